// The adapter of the second ad network (vexa_network.h): initialises it with
// the game id, keeps one rewarded video of the rewarded placement loaded,
// loads the next one when a video completes, and loads again
// VEXA_REWARD_DELAY_AFTER_FAILED seconds after a failed load or show. The
// network calls its listeners on the main thread, so the adapter handles
// them directly. A failed initialisation is final for the run.
#pragma once

#include <memory>

#include "engine/tween.h"
#include "flow/singleton.h"
#include "services/vexa_network.h"
#include "services/video_ad_result.h"

namespace kf {

class AdVexaManager : public Singleton<AdVexaManager>,
                      public vexa::IVexaAdsInitializationListener,
                      public vexa::IVexaAdsLoadListener,
                      public vexa::IVexaAdsShowListener {
public:
    bool vexa_ad_initialized = false;
    bool vexa_ad_rewarded_ad_loaded = false;
    const TweenTag REWARDED_ADS_TAG{this, 1};
    // Held from ShowRewardAd until the next one replaces it.
    VideoAdCallback onRewardedInterstitialFinishedEvent;

    void Init() {}
    bool IsInitialized() const { return vexa_ad_initialized; }
    bool IsRewardAdLoaded() const { return vexa_ad_initialized && vexa_ad_rewarded_ad_loaded; }
    void ShowRewardAd(VideoAdCallback callback);
    void LoadRewardedAd();

    // Null until the adapter starts, and when the network is switched off.
    vexa::VexaAds* Network() const { return network_.get(); }

    void Start() override;
    void OnDestroy() override;

    // --- the network's listener callbacks (main thread) ---
    void OnInitializationComplete() override;
    void OnInitializationFailed(vexa::VexaAdsInitializationError error, const std::string& message) override;
    void OnVexaAdsAdLoaded(const std::string& placementId) override;
    void OnVexaAdsFailedToLoad(const std::string& placementId, vexa::VexaAdsLoadError error,
                               const std::string& message) override;
    void OnVexaAdsShowFailure(const std::string& placementId, vexa::VexaAdsShowError error,
                              const std::string& message) override;
    void OnVexaAdsShowStart(const std::string& placementId) override;
    void OnVexaAdsShowClick(const std::string& placementId) override;
    void OnVexaAdsShowComplete(const std::string& placementId, vexa::VexaAdsShowCompletionState state) override;

private:
    // A failed load or show: the same lines, the flag cleared, a reload later.
    void FailedAndReloadLater(const std::string& placementId, const char* kind, const std::string& message);
    std::unique_ptr<vexa::VexaAds> network_;
};

}  // namespace kf
