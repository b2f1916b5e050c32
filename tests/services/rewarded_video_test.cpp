// Rewarded videos end to end: the ad layer over both adapters and our two
// networks, the full-screen video, and what the caller hears.
#include <gtest/gtest.h>

#include "services/ads_test_support.h"

using namespace kf;
using kf::test::AdsTest;

namespace {

// Adds to the shared ad fixture a record of the results callers get. Results are kept in the order
// they arrive, so the size of the vector tells how often a callback ran and its last element is
// the latest outcome.
struct Videos : AdsTest {
    std::vector<VideoAdResult> heard;
    // The returned callback holds a pointer to the fixture and appends to the one vector, so
    // several showings in a test share a single history. It must not run after the fixture is
    // gone.
    VideoAdCallback Record() {
        return [this](VideoAdResult r) { heard.push_back(r); };
    }
};

}  // namespace

TEST_F(Videos, WithBothNetworksReadyTheFirstIsShownAndAWatchedVideoFinishesAfterTheNextIsRequested) {
    InhouseSDK* sdk = ReadyBoth();
    ASSERT_TRUE(StepUntil([&] { return sdk->IsThereAnyVideoAd(); }, 1.5)) << "the watcher follows within a second";
    // Getting ready has already logged requests, so the count so far is the baseline that the
    // callback compares with.
    size_t requests = Lines("[AdAdmobManager] Request rewarded ad");
    VideoAdResult seenAtRequest{};
    ASSERT_TRUE(sdk->ShowVideoAdFlow([&](VideoAdResult r) {
        heard.push_back(r);
        seenAtRequest = r;
        // Checking inside the callback is what proves the order: if the next request followed the
        // result, the count would still equal the baseline here.
        EXPECT_EQ(Lines("[AdAdmobManager] Request rewarded ad"), requests + 1) << "the next video is already asked for";
    }));
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[InhouseSDK] Show ADMOB video ad"));
    EXPECT_FALSE(run.log().Has(LogLevel::Info, "[InhouseSDK] Show VEXA video ad"));
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_EQ(run.engine().time().timeScale(), 0) << "the first network stops the game's clock while it covers it";

    // Mid-video: the countdown runs on the real clock, and stands still
    // while the game is in the background.
    run.StepSeconds(1.5);
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_EQ(Overlay()->CountdownText->text, "2");
    // Taken just before the pause. The 5 s in the background are longer than the video still has
    // to run, so counting them would end it. The step after resuming must take nothing off either.
    const float remaining = Overlay()->Remaining();
    run.engine().SetPaused(true);
    run.StepSeconds(5);
    run.engine().SetPaused(false);
    run.Step();
    EXPECT_FLOAT_EQ(Overlay()->Remaining(), remaining);
    EXPECT_TRUE(heard.empty());
    // Reaching the end of the video and closing it are separate events. The end card gets two
    // frames to appear, and the caller still hears nothing until the close button is tapped.
    ASSERT_TRUE(StepUntil([&] { return Overlay()->Completed(); }, 3));
    run.Step(2);
    EXPECT_TRUE(Overlay()->EndCard->ActiveInHierarchy());
    EXPECT_TRUE(heard.empty()) << "nothing before the video closes";
    TapClose();
    ASSERT_TRUE(StepUntil([&] { return !heard.empty(); }, 1));
    EXPECT_EQ(heard, std::vector{VideoAdResult::Finished});
    EXPECT_EQ(Overlay(), nullptr);
    EXPECT_EQ(run.engine().time().timeScale(), 1);
    // Only the presence of each line is checked here, not the order in which they were logged.
    for (const char* line : {"[AdAdmobManager] Admob Reward Ad - OnAdOpening event received",
                             "[AdAdmobManager] Admob Reward Ad - OnAdDidRecordImpression event received",
                             "[AdAdmobManager] Admob Reward Ad - OnPaidEvent event received",
                             "[AdAdmobManager] Admob Reward Ad - OnUserEarnedReward event received",
                             "[AdAdmobManager] Admob Reward Ad - OnAdClosed event received",
                             "[AdAdmobManager] Destroy current rewarded ads"})
        EXPECT_TRUE(run.log().Has(LogLevel::Info, line)) << line;
    // Two more seconds give a late or repeated callback the chance to show itself.
    run.StepSeconds(2);
    EXPECT_EQ(heard.size(), 1u) << "once per showing";
}

// One second is too early for the reward, since the countdown in the test above still reads 2
// after 1.5 s. The caller must then hear Skipped, and no reward event may be logged.
TEST_F(Videos, AFirstNetworkVideoClosedBeforeItsRewardIsSkipped) {
    InhouseSDK* sdk = ReadyBoth();
    ASSERT_TRUE(sdk->ShowVideoAdFlow(Record()));
    run.StepSeconds(1);
    TapClose();
    ASSERT_TRUE(StepUntil([&] { return !heard.empty(); }, 1));
    EXPECT_EQ(heard, std::vector{VideoAdResult::Skipped});
    EXPECT_FALSE(run.log().Has(LogLevel::Info, "[AdAdmobManager] Admob Reward Ad - OnUserEarnedReward event received"));
}

namespace {
// Switches the first network off in the constructor, before Ready() asks for the SDK, so that the
// flow has only the second network to choose.
struct SecondNetwork : Videos {
    SecondNetwork() : Videos() { Set("ADMOB_REWARD_AD", "false"); }
    // Uses EXPECT because the ASSERT macros need a function that returns void. After a failure
    // here the test goes on and still receives the SDK.
    InhouseSDK* Ready() {
        QuickNetworks();
        InhouseSDK* sdk = InhouseSDK::Instance();
        EXPECT_TRUE(StepUntil([] { return AdVexaManager::Instance()->IsRewardAdLoaded(); }, 3));
        EXPECT_FALSE(AdAdmobManager::Instance()->IsInitialized()) << "switched off";
        return sdk;
    }
};
}  // namespace

TEST_F(SecondNetwork, AVideoWatchedToTheEndFinishesAndOneClosedEarlyIsSkipped) {
    InhouseSDK* sdk = Ready();
    ASSERT_TRUE(sdk->ShowVideoAdFlow(Record()));
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[InhouseSDK] Show VEXA video ad"));
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[AdVexaManager] Show Rewarded Ad: Rewarded_Android"));
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_EQ(run.engine().time().timeScale(), 1) << "this network leaves the game's clock alone";
    // The start event is looked for after two frames, not straight after the call that shows the
    // video.
    run.Step(2);
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[AdVexaManager] Ad Start: Rewarded_Android"));
    // A tap on the advertisement is logged as a click but neither closes the video nor reports a
    // result.
    run.Tap(Overlay()->CallToAction->gameObject());
    run.Step();
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[AdVexaManager] Ad Click: Rewarded_Android"));
    ASSERT_TRUE(StepUntil([&] { return Overlay()->Completed(); }, 4));
    EXPECT_TRUE(heard.empty());
    TapClose();
    ASSERT_TRUE(StepUntil([&] { return !heard.empty(); }, 1));
    EXPECT_EQ(heard, std::vector{VideoAdResult::Finished});
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[AdVexaManager] Rewarded Ad Complete: Rewarded_Android"));
    // One request came from getting ready, the second from the video that has just been watched.
    EXPECT_EQ(Lines("[AdVexaManager] Request rewarded ad"), 2u) << "the next one at once";

    ASSERT_TRUE(StepUntil([] { return AdVexaManager::Instance()->IsRewardAdLoaded(); }, 2));
    ASSERT_TRUE(sdk->ShowVideoAdFlow(Record()));
    run.StepSeconds(1);
    TapClose();
    // The first showing left Finished in the vector, so the second result is recognised by the
    // size reaching 2.
    ASSERT_TRUE(StepUntil([&] { return heard.size() == 2; }, 1));
    EXPECT_EQ(heard.back(), VideoAdResult::Skipped);
    run.StepSeconds(2);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(SecondNetwork, AShowFailureNeverCallsBackAndReloads120SecondsLater) {
    InhouseSDK* sdk = Ready();
    // Set only once a video is loaded, so that the load succeeds and the showing fails.
    Set("VEXA_NET_SHOW_FAIL_RATE", "1");
    AdVexaManager* vexa = AdVexaManager::Instance();
    // The flow answers true because it had a video to start. The failure comes later and reaches
    // the log, not the caller.
    ASSERT_TRUE(sdk->ShowVideoAdFlow(Record())) << "a video was loaded";
    ASSERT_TRUE(WaitForLine("[AdVexaManager] Rewarded Ad Failed To Load: Rewarded_Android - VIDEO_PLAYER_ERROR - "
                            "The video could not be played",
                            1));
    const double failedAt = Now();
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[AdVexaManager] Rewarded Ad - Wait for 120 seconds and reload ad"));
    EXPECT_FALSE(vexa->IsRewardAdLoaded());
    EXPECT_FALSE(RewardedVideoOverlay::IsShowing());
    EXPECT_FALSE(sdk->ShowVideoAdFlow(Record())) << "nothing left to show";
    const std::string request = "[AdVexaManager] Request rewarded ad";
    // Still one request here, which makes a count of 2 below mean the delayed reload.
    ASSERT_EQ(Lines(request), 1u);
    ASSERT_TRUE(StepUntil([&] { return Lines(request) == 2; }, 125));
    // The margin is 1/120 s plus a little for rounding: a reload 120.008 s after the failure
    // passes, one at 120.02 s does not.
    EXPECT_NEAR(Now() - failedAt, 120, 1.0 / 120 + 1e-6);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(run.log().Contains("[AdVexaManager] Rewarded Ad Complete"));
}

TEST_F(Videos, WithNoVideoAnywhereTheFlowSaysSoAndNeverCallsBack) {
    QuickNetworks();
    // Both rates are set before the SDK is first asked for, so that the very first requests
    // already come back without a video.
    Set("ADMOB_NET_FILL_RATE", "0");
    Set("VEXA_NET_FILL_RATE", "0");
    InhouseSDK* sdk = InhouseSDK::Instance();
    run.StepSeconds(3);
    EXPECT_TRUE(run.log().Contains("[AdVexaManager] Rewarded Ad Failed To Load: Rewarded_Android - NO_FILL"));
    EXPECT_FALSE(sdk->IsThereAnyVideoAd());
    EXPECT_FALSE(sdk->ShowVideoAdFlow(Record()));
    run.StepSeconds(1);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(RewardedVideoOverlay::IsShowing());
}

TEST_F(Videos, TheVideoCoversTheScreenAndNamesSongsItIsGiven) {
    RewardedVideoOverlay::SetAdvertisedSongs([] { return std::vector<std::string>{"Canon", "Minuet", "Etude"}; });
    InhouseSDK* sdk = ReadyBoth();
    // Something of a lower layer that counts taps.
    GameObject* below = run.world().Create("Below");
    // Anchors from corner to corner with no extra size make the button fill its parent, so a tap
    // in the middle hits it unless something lies above.
    below->SetAnchors({0, 0}, {1, 1});
    below->SetSizeDelta({0, 0});
    below->AddComponent<Image>();
    int taps = 0;
    below->AddComponent<Button>()->AddListener([&] { ++taps; });
    ASSERT_TRUE(sdk->ShowVideoAdFlow(Record()));
    // The song source is static, so it is cleared for the tests that follow. The second title is
    // still expected later, which shows that the running video no longer needs the source.
    RewardedVideoOverlay::SetAdvertisedSongs(nullptr);
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_EQ(run.world().SortLayer(Overlay()->gameObject()), RewardedVideoOverlay::kSortLayer);
    EXPECT_EQ(Overlay()->SongTitle->text, "Canon");
    run.Tap(Vec2{540, 960});
    run.Step();
    EXPECT_EQ(taps, 0) << "nothing behind the video is touched";
    run.StepSeconds(2.9);
    EXPECT_EQ(Overlay()->SongTitle->text, "Minuet");
    // Another video while one shows: the second network refuses it.
    ASSERT_TRUE(AdVexaManager::Instance()->IsRewardAdLoaded());
    // Asks the second network directly, because the flow would prefer the first one while both are
    // ready.
    AdVexaManager::Instance()->ShowRewardAd(Record());
    ASSERT_TRUE(WaitForLine("[AdVexaManager] Rewarded Ad Failed To Load: Rewarded_Android - ALREADY_SHOWING - "
                            "Another ad is on screen",
                            1));
    TapClose();
    run.Step(2);
    run.Tap(Vec2{540, 960});
    run.Step();
    // The same tap now arrives, which proves that the zero above was due to the video and not to a
    // badly placed button.
    EXPECT_EQ(taps, 1);
}
