// The two adapters over our two networks: initialisation, the ids each
// network checks, failed loads and their fixed reload delays, and on which
// thread the first network's events arrive.
#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <thread>

#include "engine/log.h"
#include "services/ads_test_support.h"
#include "services/inhouse_constant.h"

using namespace kf;
using kf::test::AdsTest;

namespace {

// Frames of 1/60 s, twice the fixture's default of 1/120 s, halve the steps needed for the
// minute-long waits below. The reload check allows one such frame of lateness, so its tolerance
// must change with this value.
struct Adapters : AdsTest {
    Adapters() : AdsTest(1.0 / 60.0) {}
};

// Which thread logged each line, for the lines that begin with `prefix`.
struct ThreadsOfLines {
    // The sink runs on whichever thread logs, so asking for the current thread's id inside it
    // gives the logging thread. It captures `this`, so the object must stay where it is until the
    // destructor has removed the sink.
    explicit ThreadsOfLines(std::string prefix) : prefix_(std::move(prefix)) {
        id_ = log::AddSink([this](LogLevel, std::string_view text) {
            // A text shorter than the prefix yields a shorter piece and simply doesn't match.
            // `prefix_` doesn't change after construction, so it is read before the lock is taken;
            // `lines_` needs the lock.
            if (text.substr(0, prefix_.size()) != prefix_) return;
            std::lock_guard lock(mutex_);
            lines_.push_back({std::string(text), std::this_thread::get_id()});
        });
    }
    ~ThreadsOfLines() { log::RemoveSink(id_); }
    // The thread of the first line equal to `text`; a default id if none.
    std::thread::id Of(const std::string& text) {
        // The network's own thread may still be logging while the test reads.
        std::lock_guard lock(mutex_);
        for (auto& [line, thread] : lines_)
            if (line == text) return thread;
        return {};
    }

private:
    std::string prefix_;
    int id_ = 0;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::thread::id>> lines_;
};

}  // namespace

// A fill rate of 0 makes the loads end in "No fill.". Each round then waits for the failure to
// schedule a reload, notes the time and waits for the next request.
TEST_F(Adapters, AFailedLoadOfTheFirstNetworkIsRetriedExactly60SecondsLaterAndAgainAfterEach) {
    QuickNetworks();
    Set("ADMOB_NET_FILL_RATE", "0");
    Set("VEXA_REWARD_AD", "false");
    // Listening has to begin before the ad layer is created, or lines logged during its start
    // would be missed.
    ThreadsOfLines threads("[A");
    InhouseSDK::Instance();
    const std::string request = "[AdAdmobManager] Request rewarded ad";
    ASSERT_TRUE(WaitForLine(request, 2));
    AdAdmobManager* admob = AdAdmobManager::InstanceIfExists();
    ASSERT_NE(admob, nullptr);
    // At the start of round n the log holds n requests, so more than n of them means that the
    // reload has happened.
    for (size_t attempt = 1; attempt <= 3; ++attempt) {
        // The failure reaches the main thread and schedules the reload.
        ASSERT_TRUE(StepUntil([&] { return run.engine().tweens().IsTweening(admob->REWARDED_ADS_TAG); }, 2));
        // Stepping stopped at the first frame on which the reload's tween was seen, so this time
        // is exact to about one frame.
        const double scheduledAt = Now();
        EXPECT_EQ(Lines("[AdAdmobManager] Admob Reward Ad - OnAdFailedToLoad event received with message: No fill."),
                  attempt);
        EXPECT_EQ(Lines("[Ad Manager] Admob Reward Ad - Wait for 60 seconds and reload ad"), attempt);
        // The 61 seconds are game time, about 3660 frames, and not a real minute.
        ASSERT_TRUE(StepUntil([&] { return Lines(request) > attempt; }, 61));
        // A reload can only happen on a frame, so it may come up to 1/60 s late; the 1e-6 absorbs
        // rounding in the summed steps. A gap of 60.016 s passes and one of 60.034 s fails.
        EXPECT_NEAR(Now() - scheduledAt, 60, 1.0 / 60.0 + 1e-6) << "attempt " << attempt;
        EXPECT_FALSE(admob->IsRewardAdLoaded());
    }
    // The network's events are logged on its own thread, the requests on ours.
    const auto main = std::this_thread::get_id();
    EXPECT_EQ(threads.Of(request), main);
    const auto failure =
        threads.Of("[AdAdmobManager] Admob Reward Ad - OnAdFailedToLoad event received with message: No fill.");
    // A default id means that the line was never logged. Without this check a missing line would
    // also pass as "not the main thread".
    EXPECT_NE(failure, std::thread::id());
    EXPECT_NE(failure, main);
    EXPECT_EQ(threads.Of("[AdAdmobManager] Initialization complete."), failure) << "one thread of the network";
}

// Each case spoils one setting, waits for the exact line that reports it and then checks that only
// the network concerned is without an ad.
TEST(AdNetworks, EachChecksTheIdsItIsGivenAndFailsLikeAnSdk) {
    struct Case {
        const char* key;
        const char* value;
        const char* line;
    };
    for (const Case& c : {
             Case{"ADMOB_VIDEO_AD_ID", "ca-pub-123/456",
                  "[AdAdmobManager] Admob Reward Ad - OnAdFailedToLoad event received with message: "
                  "Invalid ad unit id: \"ca-pub-123/456\"."},
             Case{"VEXA_AD_PLACEMENT_ID_REWARDED_AD", "Rewarded_Nowhere",
                  "[AdVexaManager] Rewarded Ad Failed To Load: Rewarded_Nowhere - INVALID_ARGUMENT - "
                  "Placement \"Rewarded_Nowhere\" does not exist for game 5183607"},
             Case{"VEXA_AD_ID", "51836", "[AdVexaManager] Vexa Ads Initialization Failed: INVALID_ARGUMENT - "
                                         "Game id \"51836\" is not a valid game id"},
             Case{"VEXA_NET_INIT_FAILS", "true", "[AdVexaManager] Vexa Ads Initialization Failed: INTERNAL_ERROR - "
                                                 "The ad server refused the game's configuration"},
             Case{"ADMOB_NET_INIT_FAILS", "true",
                  "[AdAdmobManager] Admob Reward Ad - OnAdFailedToLoad event received with message: "
                  "Internal error: the network failed to initialise."},
         }) {
        // A new run for each case, so that one case's override and log lines don't count in the
        // next.
        HeadlessRunner one;
        one.engine().settings().Override("ADMOB_NET_INIT_SECONDS", "0.1");
        one.engine().settings().Override("VEXA_NET_INIT_SECONDS", "0.1");
        // Set before the ad layer is created, so that the networks start with the spoiled value.
        one.engine().settings().Override(c.key, c.value);
        InhouseSDK* sdk = InhouseSDK::Instance();
        // Gives up after 600 frames without stopping the test; the check below then names the key.
        for (int i = 0; i < 600 && !one.log().Has(LogLevel::Info, c.line); ++i) one.Step();
        EXPECT_TRUE(one.log().Has(LogLevel::Info, c.line)) << c.key;
        one.StepSeconds(3);
        // The other network goes on serving.
        const bool first = std::string(c.key).rfind("ADMOB", 0) == 0;
        // `rfind` from position 0 matches only at the start, so `first` is true for the ADMOB_
        // keys and selects the adapter that must have no ad.
        EXPECT_FALSE((first ? AdAdmobManager::Instance()->IsRewardAdLoaded()
                            : AdVexaManager::Instance()->IsRewardAdLoaded()))
            << c.key;
        EXPECT_TRUE((first ? AdVexaManager::Instance()->IsRewardAdLoaded()
                           : AdAdmobManager::Instance()->IsRewardAdLoaded()))
            << c.key;
        EXPECT_TRUE(sdk->IsThereAnyVideoAd());
    }
}

TEST_F(Adapters, ASecondNetworkThatFailedToStartNeverLoads) {
    QuickNetworks();
    Set("VEXA_NET_INIT_FAILS", "true");
    InhouseSDK::Instance();
    AdVexaManager* vexa = AdVexaManager::InstanceIfExists();
    ASSERT_TRUE(WaitForLine("[AdVexaManager] Vexa Ads Initialization Failed: INTERNAL_ERROR - "
                            "The ad server refused the game's configuration",
                            2));
    // Far longer than the 60-second reload delay of the first network, so a retry would have had
    // time to show up in the log.
    run.StepSeconds(200);
    EXPECT_FALSE(vexa->IsInitialized());
    EXPECT_FALSE(run.log().Contains("[AdVexaManager] Request rewarded ad"));
    vexa->LoadRewardedAd();
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[AdVexaManager] LoadRewardedAd, not initialized, return"));
}

// No frame is stepped between creating the ad layer and these calls, so both adapters are still
// starting.
TEST_F(Adapters, CallsBeforeInitialisationAreRefused) {
    InhouseSDK::Instance();
    AdAdmobManager* admob = AdAdmobManager::InstanceIfExists();
    AdVexaManager* vexa = AdVexaManager::InstanceIfExists();
    admob->RequestRewardAd();
    vexa->LoadRewardedAd();
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[AdAdmobManager] RequestRewardAd, not initialized, return"));
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[AdVexaManager] LoadRewardedAd, not initialized, return"));
    bool called = false;
    admob->ShowRewardAd([&](VideoAdResult) { called = true; });
    vexa->ShowRewardAd([&](VideoAdResult) { called = true; });
    EXPECT_FALSE(InhouseSDK::Instance()->ShowVideoAdFlow([&](VideoAdResult) { called = true; }));
    // Catches a callback that is put off to a later frame instead of being dropped.
    run.StepSeconds(1);
    EXPECT_FALSE(called);
    EXPECT_FALSE(RewardedVideoOverlay::IsShowing());
}

TEST_F(Adapters, TheFirstNetworksRequestsCarryTheTestDevicesKeywordAndColour) {
    ReadyBoth();
    AdAdmobManager* admob = AdAdmobManager::InstanceIfExists();
    const auto& devices = admob->Network()->GetRequestConfiguration().TestDeviceIds;
    // Asserted because the next line reads the first element.
    ASSERT_EQ(devices.size(), 6u);
    EXPECT_EQ(devices[0], "SIMULATOR");
    for (size_t i = 1; i < devices.size(); ++i)
        EXPECT_TRUE(std::regex_match(devices[i], std::regex("[0-9A-F]{32}"))) << devices[i];
    EXPECT_EQ(admob->Network()->GetRequestConfiguration().TagForChildDirectedTreatment,
              admob::ChildDirectedTreatment::Unspecified);
    // The same text as `devices[0]`, which makes this run a test device; the badge checked at the
    // end depends on it.
    EXPECT_EQ(admob->Network()->DeviceId(), "SIMULATOR") << "a headless run";
    // `ReadyBoth` only records a failure and returns, so the ad is checked here before it is used.
    ASSERT_NE(admob->RewardedAD, nullptr);
    EXPECT_EQ(admob->RewardedAD->AdUnitId(), InhouseConstant::ADMOB_VIDEO_AD_ID());
    EXPECT_EQ(admob->RewardedAD->Request().Keywords, std::vector<std::string>{"game"});
    EXPECT_EQ(admob->RewardedAD->Request().Extras, (std::map<std::string, std::string>{{"color_bg", "9B30FF"}}));

    // The colour is the video's, and a test device gets a test ad.
    ASSERT_TRUE(InhouseSDK::Instance()->ShowVideoAdFlow(nullptr));
    ASSERT_NE(Overlay(), nullptr);
    auto* backdrop = Overlay()->gameObject()->FindChild("Backdrop")->GetComponent<Image>();
    // The same three bytes as the "9B30FF" sent with the request above.
    EXPECT_EQ(backdrop->color, Color::Rgba8(0x9B, 0x30, 0xFF));
    auto* badge = Overlay()->gameObject()->FindChild("AdBadge/Text")->GetComponent<Label>();
    EXPECT_EQ(badge->text, "Test ad");
}
