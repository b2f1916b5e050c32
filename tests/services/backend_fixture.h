// A headless game with its own data folder (kept across restarts within a
// test) and settings set for the run, for the tests of the backend services.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/headless.h"
#include "services/firebase_manager.h"

namespace kf::test {

struct BackendFixture : ::testing::Test {
    std::filesystem::path data =
        std::filesystem::temp_directory_path() /
        ("kf-backend-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<HeadlessRunner> run;

    void SetUp() override { std::filesystem::create_directories(data); }
    void TearDown() override {
        run.reset();
        std::filesystem::remove_all(data);
    }

    // A fresh run over the same data folder (a restart of the game).
    FirebaseManager* Start(const std::map<std::string, std::string>& settings, std::string language = "en",
                           double step = 1.0 / 60) {
        run.reset();
        HeadlessRunner::Options o;
        o.dataDir = data;
        o.language = std::move(language);
        o.step = step;
        run = std::make_unique<HeadlessRunner>(o);
        for (const auto& [key, value] : settings) run->engine().settings().Override(key, value);
        return FirebaseManager::Instance();
    }

    // Frames (and a little wall time for the HTTP workers) until `done`.
    template <typename Pred>
    bool StepUntil(Pred done, double wallSeconds = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            run->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Wall time without frames: for what the server sees.
    template <typename Pred>
    static bool WaitFor(Pred done, double wallSeconds = 5) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // None of these may appear anywhere in the log.
    void ExpectNotLogged(std::initializer_list<std::string> secrets) const {
        for (const std::string& secret : secrets) {
            ASSERT_FALSE(secret.empty());
            EXPECT_FALSE(run->log().Contains(secret)) << "logged in full: " << secret;
        }
    }
};

}  // namespace kf::test
