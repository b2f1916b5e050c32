/*
 * Runs a cycle of rewarded videos in which each step starts the next. Start creates the network,
 * its completion handler leads to the first RequestRewardAd, and from then on a closed video or a
 * failed load leads to the next request. Handlers on the network's thread hold a Ref and a copy of
 * the executor rather than going through network_. The reward and the close arrive as separate
 * events that meet in the rewarded flag, which decides between Finished and Skipped.
 */
#include "services/ad_admob_manager.h"

#include "engine/log.h"
#include "flow/callback_helper.h"
#include "services/inhouse_constant.h"

namespace kf {

void AdAdmobManager::Start() {
    // When switched off, network_ and RewardedAD stay null and the flag stays false, so
    // RequestRewardAd and ShowRewardAd return early.
    if (!InhouseConstant::ADMOB_REWARD_AD()) return;
    network_ = std::make_unique<admob::MobileAds>(Engine::Get());
    network_->SetiOSAppPauseOnBackground(true);
    admob::RequestConfiguration configuration;
    configuration.TestDeviceIds = InhouseConstant::ADMOB_TEST_DEVICE_IDS();
    configuration.TagForChildDirectedTreatment = admob::ChildDirectedTreatment::Unspecified;
    network_->SetRequestConfiguration(std::move(configuration));
    admob_ad_initialized = false;
    // On the network's thread.
    Ref<AdAdmobManager> self = this;
    network_->Initialize([this, self, toMain = network_->MainThreadExecutor()](const admob::InitializationStatus&) {
        // The status is ignored: the flag means that initialisation was reported, not that it
        // succeeded. After a failed start the loads fail and the delayed retry takes over.
        log::Info("[AdAdmobManager] Initialization complete.");
        // The network joins its thread before the adapter goes, so the
        // flag is still there.
        admob_ad_initialized = true;
        toMain([self] {
            if (AdAdmobManager* admob = self.Get()) admob->RequestRewardAd();
        });
    });
}

void AdAdmobManager::OnDestroy() {
    Engine::Get().tweens().Kill(REWARDED_ADS_TAG);
    if (RewardedAD) RewardedAD->Destroy();
    // Joins the network's thread: no handler runs after this.
    network_.reset();
}

void AdAdmobManager::RequestRewardAd() {
    if (!admob_ad_initialized) {
        log::Info("[AdAdmobManager] RequestRewardAd, not initialized, return");
        return;
    }
    // Destroy clears the old ad's handlers and makes its events still queued on the network's
    // thread do nothing.
    if (RewardedAD) {
        log::Info("[AdAdmobManager] Destroy current rewarded ads");
        RewardedAD->Destroy();
        RewardedAD.reset();
    }
    log::Info("[AdAdmobManager] Request rewarded ad");
    RewardedAD = network_->CreateRewardedAd(InhouseConstant::ADMOB_VIDEO_AD_ID());

    // Every handler runs on the network's thread: it logs and hands the rest
    // to the main thread, where the adapter may be gone by then.
    Ref<AdAdmobManager> self = this;
    admob::MobileAds::Executor toMain = network_->MainThreadExecutor();
    // Read here on the main thread and copied into the handler, which runs on the other one.
    const float retry = InhouseConstant::ADMOB_REWARD_DELAY_AFTER_FAILED();
    RewardedAD->OnAdLoaded = [] { log::Info("[AdAdmobManager] Admob Reward Ad - OnAdLoaded event received"); };
    RewardedAD->OnAdFailedToLoad = [self, toMain, retry](const std::string& message) {
        log::Info("[AdAdmobManager] Admob Reward Ad - OnAdFailedToLoad event received with message: {}", message);
        log::Info("[Ad Manager] Admob Reward Ad - Wait for {} seconds and reload ad", retry);
        toMain([self, retry] {
            AdAdmobManager* admob = self.Get();
            if (!admob) return;
            // The tag lets OnDestroy cancel the wait. A load that fails again comes back here, so
            // retries go on at this interval.
            CallbackHelper::CallBlock(admob->REWARDED_ADS_TAG, retry, [self] {
                if (AdAdmobManager* again = self.Get()) again->RequestRewardAd();
            });
        });
    };
    RewardedAD->OnAdOpening = [] { log::Info("[AdAdmobManager] Admob Reward Ad - OnAdOpening event received"); };
    RewardedAD->OnAdClosed = [self, toMain] {
        log::Info("[AdAdmobManager] Admob Reward Ad - OnAdClosed event received");
        toMain([self] {
            AdAdmobManager* admob = self.Get();
            if (!admob) return;
            // The next video is on its way before the caller hears of this one.
            admob->RequestRewardAd();
            // The callback and the reward are taken out and cleared before the call, so the
            // callback finds no showing left pending.
            VideoAdCallback callback = std::move(admob->onRewardedInterstitialFinishedEvent);
            admob->onRewardedInterstitialFinishedEvent = nullptr;
            const bool earned = admob->rewarded;
            admob->rewarded = false;
            if (callback) callback(earned ? VideoAdResult::Finished : VideoAdResult::Skipped);
        });
    };
    RewardedAD->OnAdDidRecordImpression = [] {
        log::Info("[AdAdmobManager] Admob Reward Ad - OnAdDidRecordImpression event received");
    };
    RewardedAD->OnPaidEvent = [](const admob::AdValue&) {
        log::Info("[AdAdmobManager] Admob Reward Ad - OnPaidEvent event received");
    };
    RewardedAD->OnUserEarnedReward = [self, toMain](const admob::Reward&) {
        log::Info("[AdAdmobManager] Admob Reward Ad - OnUserEarnedReward event received");
        toMain([self] {
            if (AdAdmobManager* admob = self.Get()) admob->rewarded = true;
        });
    };
    RewardedAD->LoadAd(admob::AdRequest::Builder().AddKeyword("game").AddExtra("color_bg", "9B30FF").Build());
}

void AdAdmobManager::ShowRewardAd(VideoAdCallback callback) {
    if (!IsRewardAdLoaded()) return;
    onRewardedInterstitialFinishedEvent = std::move(callback);
    // Cleared before Show so that a showing closed without a reward reports Skipped.
    rewarded = false;
    RewardedAD->Show();
}

}  // namespace kf
