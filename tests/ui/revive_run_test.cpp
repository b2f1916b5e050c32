// keyfall itself, headless, on a player record at level 2: a run that misses
// in its second paragraph is offered a revive, and the autoplayer's answer
// (--revive) decides whether it goes on. The record is written by the game's
// own record manager; the run is the game binary, as a player would start it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/headless.h"
#include "progress/user_data_manager.h"

using namespace kf;

namespace {

// Three paragraphs of eight one-beat tiles at 120 bpm.
std::string ThreeParagraphs() {
    std::string line = "C-4[K],D-4[K],E-4[K],F-4[K],G-4[K],A-4[K],B-4[K],C-5[K]";
    std::string s = "{\"baseBpm\": 120, \"musics\": [";
    for (int i = 1; i <= 3; ++i)
        s += (i > 1 ? ", " : "") + std::string("{\"id\": ") + std::to_string(i) +
             ", \"baseBeats\": 1, \"scores\": [\"" + line + "\", \"T\"]}";
    return s + "]}";
}

// The summary: the last line keyfall prints.
nlohmann::json RunKeyfall(const std::string& args) {
    std::string command = std::string(KF_KEYFALL) + " " + args + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    std::string last = out.substr(out.rfind('\n') + 1);
    return nlohmann::json::parse(last, nullptr, false);
}

}  // namespace

TEST(ReviveRun, KeyfallGoesOnAfterAnAcceptedReviveAndEndsAfterADeclinedOne) {
    auto dir = std::filesystem::temp_directory_path() / ("kf-revive-run-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "three.json") << ThreeParagraphs();
    auto level2 = [&] {
        HeadlessRunner::Options o;
        o.dataDir = dir;
        HeadlessRunner run(o);
        UserDataManager* users = UserDataManager::Instance();
        users->CurrentUser.Level = 2;
        users->SaveUserData();
    };
    const std::string common = "--headless --data-dir " + dir.string() + " --autoplay --sheet " +
                               (dir / "three.json").string() + " --miss-after 11";

    level2();
    nlohmann::json accepted = RunKeyfall(common + " --revive accept");
    ASSERT_TRUE(accepted.is_object());
    EXPECT_EQ(accepted["revived"], 1);
    EXPECT_EQ(accepted["panel"], "result") << "the second miss may not be revived";
    EXPECT_EQ(accepted["tiles"], 22) << "eleven tiles, the revive, eleven more";
    EXPECT_EQ(accepted["paragraphStt"], 3) << "it went on into the third paragraph";
    EXPECT_EQ(accepted["missed"], true);

    level2();
    nlohmann::json declined = RunKeyfall(common + " --revive decline");
    ASSERT_TRUE(declined.is_object());
    EXPECT_EQ(declined["revived"], 0);
    EXPECT_EQ(declined["panel"], "result");
    EXPECT_EQ(declined["tiles"], 11);
    EXPECT_EQ(declined["paragraphStt"], 2) << "the miss came in the second paragraph";

    nlohmann::json byDefault = RunKeyfall(common);
    EXPECT_EQ(byDefault["revived"], 0) << "headless, the autoplayer declines unless told";
    std::filesystem::remove_all(dir);
}
