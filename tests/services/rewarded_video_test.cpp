// Rewarded videos end to end: the ad layer over both adapters and our two
// networks, the full-screen video, and what the caller hears.
#include <gtest/gtest.h>

#include <optional>

#include "services/ads_test_support.h"
#include "flow/callback_helper.h"

using namespace kf;
using kf::test::AdsTest;

namespace {

struct Videos : AdsTest {
    std::vector<VideoAdResult> heard;
    VideoAdCallback Record() {
        return [this](VideoAdResult r) { heard.push_back(r); };
    }
};

}  // namespace

TEST_F(Videos, WithBothNetworksReadyTheFirstIsShownAndAWatchedVideoFinishesAfterTheNextIsRequested) {
    InhouseSDK* sdk = ReadyBoth();
    ASSERT_TRUE(StepUntil([&] { return sdk->IsThereAnyVideoAd(); }, 1.5)) << "the watcher follows within a second";
    size_t requests = Lines("[AdAdmobManager] Request rewarded ad");
    VideoAdResult seenAtRequest{};
    ASSERT_TRUE(sdk->ShowVideoAdFlow([&](VideoAdResult r) {
        heard.push_back(r);
        seenAtRequest = r;
        EXPECT_EQ(Lines("[AdAdmobManager] Request rewarded ad"), requests + 1) << "the next video is already asked for";
    }));
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[InhouseSDK] Show ADMOB video ad"));
    EXPECT_FALSE(run.log().Has(LogLevel::Info, "[InhouseSDK] Show VEXA video ad"));
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_EQ(run.engine().time().timeScale(), 0) << "the first network stops the game's clock while it covers it";

    // Mid-video: the countdown runs on the real clock.
    run.StepSeconds(1.5);
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_EQ(Overlay()->CountdownText->text, "2");
    EXPECT_TRUE(heard.empty());
    ASSERT_TRUE(StepUntil([&] { return Overlay()->Completed(); }, 3));
    run.Step(2);
    EXPECT_TRUE(Overlay()->EndCard->ActiveInHierarchy());
    EXPECT_TRUE(heard.empty()) << "nothing before the video closes";
    TapClose();
    ASSERT_TRUE(StepUntil([&] { return !heard.empty(); }, 1));
    EXPECT_EQ(heard, std::vector{VideoAdResult::Finished});
    EXPECT_EQ(Overlay(), nullptr);
    EXPECT_EQ(run.engine().time().timeScale(), 1);
    for (const char* line : {"[AdAdmobManager] Admob Reward Ad - OnAdOpening event received",
                             "[AdAdmobManager] Admob Reward Ad - OnAdDidRecordImpression event received",
                             "[AdAdmobManager] Admob Reward Ad - OnPaidEvent event received",
                             "[AdAdmobManager] Admob Reward Ad - OnUserEarnedReward event received",
                             "[AdAdmobManager] Admob Reward Ad - OnAdClosed event received",
                             "[AdAdmobManager] Destroy current rewarded ads"})
        EXPECT_TRUE(run.log().Has(LogLevel::Info, line)) << line;
    run.StepSeconds(2);
    EXPECT_EQ(heard.size(), 1u) << "once per showing";
}

TEST_F(Videos, AFirstNetworkVideoClosedBeforeItsRewardIsSkipped) {
    InhouseSDK* sdk = ReadyBoth();
    ASSERT_TRUE(sdk->ShowVideoAdFlow(Record()));
    run.StepSeconds(1);
    TapClose();
    ASSERT_TRUE(StepUntil([&] { return !heard.empty(); }, 1));
    EXPECT_EQ(heard, std::vector{VideoAdResult::Skipped});
    EXPECT_FALSE(run.log().Has(LogLevel::Info, "[AdAdmobManager] Admob Reward Ad - OnUserEarnedReward event received"));
}
