/*
 * Keeps a rewarded video ready by moving between load, show and reload on the network's callbacks.
 * Start passes the adapter as listener, a completed initialisation triggers the first load, and a
 * load ends either in the loaded flag or in a timed reload. A show ends in a completion that
 * reports the result and loads again, or in a failure that takes the same timed path. ShowRewardAd
 * works only while both flags are set.
 */
#include "services/ad_vexa_manager.h"

#include "engine/log.h"
#include "flow/callback_helper.h"
#include "services/inhouse_constant.h"

namespace kf {

namespace {
// Called at each use; the callbacks compare against it and ignore other placements.
std::string Placement() { return InhouseConstant::VEXA_AD_PLACEMENT_ID_REWARDED_AD(); }
}  // namespace

void AdVexaManager::Start() {
    // When switched off, network_ stays null and the initialised flag false, which keeps
    // LoadRewardedAd and ShowRewardAd from reaching it.
    if (!InhouseConstant::VEXA_REWARD_AD()) return;
    network_ = std::make_unique<vexa::VexaAds>(Engine::Get());
    vexa_ad_initialized = false;
    network_->Initialize(InhouseConstant::VEXA_AD_ID(), false, this);
}

void AdVexaManager::OnDestroy() {
    Engine::Get().tweens().Kill(REWARDED_ADS_TAG);
    // Nothing more is delivered to the adapter once its network is gone.
    network_.reset();
}

void AdVexaManager::OnInitializationComplete() {
    log::Info("[AdVexaManager] Vexa Ads initialization complete.");
    vexa_ad_initialized = true;
    LoadRewardedAd();
}

void AdVexaManager::OnInitializationFailed(vexa::VexaAdsInitializationError error, const std::string& message) {
    log::Info("[AdVexaManager] Vexa Ads Initialization Failed: {} - {}", vexa::ToString(error), message);
    vexa_ad_initialized = false;
}

void AdVexaManager::LoadRewardedAd() {
    if (!vexa_ad_initialized) {
        log::Info("[AdVexaManager] LoadRewardedAd, not initialized, return");
        return;
    }
    log::Info("[AdVexaManager] Request rewarded ad");
    // Cleared before the request, so IsRewardAdLoaded is false until OnVexaAdsAdLoaded reports the
    // new video.
    vexa_ad_rewarded_ad_loaded = false;
    const std::string placement = Placement();
    log::Info("[AdVexaManager] Loading Rewarded Ad: {}", placement);
    network_->Load(placement, this);
}

void AdVexaManager::ShowRewardAd(VideoAdCallback callback) {
    if (!IsRewardAdLoaded()) return;
    const std::string placement = Placement();
    log::Info("[AdVexaManager] Show Rewarded Ad: {}", placement);
    // Stored before Show, so the callback is in place for whatever the network reports during the
    // call.
    onRewardedInterstitialFinishedEvent = std::move(callback);
    network_->Show(placement, this);
}

void AdVexaManager::OnVexaAdsAdLoaded(const std::string& placementId) {
    if (placementId != Placement()) return;
    log::Info("[AdVexaManager] Rewarded Ad Loaded: {}", placementId);
    vexa_ad_rewarded_ad_loaded = true;
}

void AdVexaManager::OnVexaAdsFailedToLoad(const std::string& placementId, vexa::VexaAdsLoadError error,
                                          const std::string& message) {
    if (placementId != Placement()) return;
    FailedAndReloadLater(placementId, vexa::ToString(error), message);
}

void AdVexaManager::OnVexaAdsShowFailure(const std::string& placementId, vexa::VexaAdsShowError error,
                                         const std::string& message) {
    if (placementId != Placement()) return;
    // The held callback is never called for this showing.
    FailedAndReloadLater(placementId, vexa::ToString(error), message);
}

// A reload that fails ends up here again, so attempts repeat at the same delay until one loads.
// The log line says load also when a show failed; kind tells which error it was.
void AdVexaManager::FailedAndReloadLater(const std::string& placementId, const char* kind,
                                         const std::string& message) {
    const float delay = InhouseConstant::VEXA_REWARD_DELAY_AFTER_FAILED();
    log::Info("[AdVexaManager] Rewarded Ad Failed To Load: {} - {} - {}", placementId, kind, message);
    log::Info("[AdVexaManager] Rewarded Ad - Wait for {} seconds and reload ad", delay);
    vexa_ad_rewarded_ad_loaded = false;
    // The timer holds a Ref and checks it, since the adapter may be gone when the delay ends.
    Ref<AdVexaManager> self = this;
    CallbackHelper::CallBlock(REWARDED_ADS_TAG, delay, [self] {
        if (AdVexaManager* vexa = self.Get()) vexa->LoadRewardedAd();
    });
}

void AdVexaManager::OnVexaAdsShowStart(const std::string& placementId) {
    if (placementId != Placement()) return;
    log::Info("[AdVexaManager] Ad Start: {}", placementId);
}

void AdVexaManager::OnVexaAdsShowClick(const std::string& placementId) {
    if (placementId != Placement()) return;
    log::Info("[AdVexaManager] Ad Click: {}", placementId);
}

void AdVexaManager::OnVexaAdsShowComplete(const std::string& placementId, vexa::VexaAdsShowCompletionState state) {
    if (placementId != Placement()) return;
    log::Info("[AdVexaManager] Rewarded Ad Complete: {}", placementId);
    // The caller hears the result before the next load starts, and any state but COMPLETED counts
    // as Skipped.
    if (onRewardedInterstitialFinishedEvent)
        onRewardedInterstitialFinishedEvent(state == vexa::VexaAdsShowCompletionState::COMPLETED
                                                ? VideoAdResult::Finished
                                                : VideoAdResult::Skipped);
    LoadRewardedAd();
}

}  // namespace kf
