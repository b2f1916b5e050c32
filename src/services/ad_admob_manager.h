// The adapter of the first ad network (admob_network.h): initialises it once,
// keeps one rewarded video loaded, requests a new one as soon as a video has
// closed, and requests again ADMOB_REWARD_DELAY_AFTER_FAILED seconds after a
// failed load. The network's events arrive on its own thread: the handlers
// only log there (and the initialisation handler sets its flag), and hand
// every other change to the main thread through the network's executor.
#pragma once

#include <atomic>
#include <memory>

#include "engine/tween.h"
#include "flow/singleton.h"
#include "services/admob_network.h"
#include "services/video_ad_result.h"

namespace kf {

class AdAdmobManager : public Singleton<AdAdmobManager> {
public:
    // The network's current rewarded ad; null until the first request.
    std::shared_ptr<admob::RewardedAd> RewardedAD;
    // Set on the network's thread when initialisation completes.
    std::atomic<bool> admob_ad_initialized{false};
    // The delayed reloads' tag.
    const TweenTag REWARDED_ADS_TAG{this, 1};
    // Whether the player earned the reward during the current showing.
    bool rewarded = false;
    // The caller's callback, held while a video shows.
    VideoAdCallback onRewardedInterstitialFinishedEvent;

    void Init() {}
    bool IsInitialized() const { return admob_ad_initialized.load(); }
    bool IsRewardAdLoaded() const { return RewardedAD && RewardedAD->IsLoaded(); }
    // Shows the loaded video and holds `callback` for its result; without a
    // loaded video nothing happens and the callback is dropped.
    void ShowRewardAd(VideoAdCallback callback);
    // Replaces the rewarded ad by a new one and loads it.
    void RequestRewardAd();

    // Null until the adapter starts, and when the network is switched off.
    admob::MobileAds* Network() const { return network_.get(); }

    void Start() override;
    void OnDestroy() override;

private:
    std::unique_ptr<admob::MobileAds> network_;
};

}  // namespace kf
