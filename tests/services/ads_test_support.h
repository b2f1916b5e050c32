// What the ad layer's tests share: a headless game whose two ad networks are
// quick (settings), and stepping until something holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/headless.h"
#include "services/ad_admob_manager.h"
#include "services/ad_vexa_manager.h"
#include "services/inhouse_sdk.h"
#include "services/rewarded_video_overlay.h"

namespace kf::test {

struct AdsTest : ::testing::Test {
    // `step`: the frame's length; long waits take larger steps (at most the
    // game clock's longest frame, 1/3 s).
    explicit AdsTest(double step = 1.0 / 120.0) : run(WithStep(step)) {}
    static HeadlessRunner::Options WithStep(double step) {
        HeadlessRunner::Options o;
        o.step = step;
        return o;
    }

    HeadlessRunner run;

    Settings& settings() { return run.engine().settings(); }
    void Set(const std::string& key, const std::string& value) { settings().Override(key, value); }

    // Both networks start in 0.1 s, load in 0.5 s and play 3 s videos.
    void QuickNetworks() {
        for (const char* net : {"ADMOB_NET_", "VEXA_NET_"}) {
            Set(std::string(net) + "INIT_SECONDS", "0.1");
            Set(std::string(net) + "LOAD_SECONDS", "0.5");
            Set(std::string(net) + "VIDEO_SECONDS", "3");
        }
    }
    double Now() { return run.engine().time().unscaledTime(); }

    // Steps frames until `done` holds or `seconds` of the game's real clock
    // pass. With `realPause`, lets wall-clock time pass between frames for
    // transfers on other threads.
    bool StepUntil(const std::function<bool()>& done, double seconds, bool realPause = false) {
        const double end = Now() + seconds;
        while (!done()) {
            if (Now() >= end) return false;
            run.Step();
            if (realPause) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Lines of the log equal to `text`.
    size_t Lines(const std::string& text) const {
        size_t n = 0;
        for (const LogLine& line : run.log().Lines())
            if (line.text == text) ++n;
        return n;
    }
    bool WaitForLine(const std::string& text, double seconds, size_t count = 1) {
        return StepUntil([&] { return Lines(text) >= count; }, seconds);
    }
    // The ad layer, with a video of each network ready.
    InhouseSDK* ReadyBoth() {
        QuickNetworks();
        InhouseSDK* sdk = InhouseSDK::Instance();
        EXPECT_TRUE(StepUntil([] {
            auto* admob = AdAdmobManager::InstanceIfExists();
            auto* vexa = AdVexaManager::InstanceIfExists();
            return admob && vexa && admob->IsRewardAdLoaded() && vexa->IsRewardAdLoaded();
        }, 5));
        return sdk;
    }
    RewardedVideoOverlay* Overlay() { return RewardedVideoOverlay::Current(); }
    void TapClose() {
        ASSERT_NE(Overlay(), nullptr);
        run.Tap(Overlay()->CloseButton->gameObject());
    }
};

}  // namespace kf::test
