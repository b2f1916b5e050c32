// keyfall itself, headless: an autoplayed run of Canon that misses after 60
// tiles ends on its result panel, and the player record in the data folder
// then holds the song's score and level and the run's experience, with the
// analytics events of the run; a battle leaves the event of its outcome.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/headless.h"
#include "progress/user_data_manager.h"
#include "services/analytics_sink.h"

using namespace kf;

namespace {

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
    return nlohmann::json::parse(out.substr(out.rfind('\n') + 1), nullptr, false);
}

IUser RecordIn(const std::filesystem::path& dir) {
    HeadlessRunner::Options o;
    o.dataDir = dir;
    HeadlessRunner run(o);
    return UserDataManager::Instance()->CurrentUser;
}

std::vector<std::string> EventsIn(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    std::ifstream in(dir / AnalyticsSink::kFileName);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object()) out.push_back(j.value("event", ""));
    }
    return out;
}

}  // namespace

TEST(ResultRun, CanonEndsOnItsResultPanelAndTheRecordKeepsTheRun) {
    auto dir = std::filesystem::temp_directory_path() / ("kf-result-run-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string common = "--headless --data-dir " + dir.string() + " --autoplay --song 227 --miss-after 60";

    // A new player: the run's experience is enough for level 2, whose
    // surplus is dropped.
    nlohmann::json first = RunKeyfall(common);
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first["panel"], "result");
    EXPECT_EQ(first["missed"], true);
    EXPECT_EQ(first["tiles"], 60);
    IUser after = RecordIn(dir);
    ASSERT_EQ(after.SongRecords.size(), 1u);
    EXPECT_EQ(after.SongRecords[0].Id, "227");
    EXPECT_EQ(after.SongRecords[0].Sc, first["score"].get<int>());
    EXPECT_EQ(after.SongRecords[0].Lv, first["paragraphStt"].get<int>() - 1);
    EXPECT_GE(first["exp"].get<double>(), 4) << "enough to leave level 1";
    EXPECT_EQ(after.Level, 2);
    EXPECT_EQ(after.Exp, 0);
    EXPECT_GT(after.Diamond, 0) << "the level-up dialog paid its rewards";
    EXPECT_EQ(EventsIn(dir), std::vector<std::string>{"level_up"});

    // At level 2 the same run's experience is kept whole; the miss is
    // offered a revive, declined, and the result follows.
    nlohmann::json second = RunKeyfall(common);
    ASSERT_TRUE(second.is_object());
    EXPECT_EQ(second["panel"], "result");
    IUser later = RecordIn(dir);
    EXPECT_EQ(later.Level, 2);
    EXPECT_EQ(later.Exp, int(std::floor(second["exp"].get<double>())));
    ASSERT_EQ(later.SongRecords.size(), 1u);
    EXPECT_EQ(later.SongRecords[0].Sc, std::max(first["score"].get<int>(), second["score"].get<int>()));
    std::filesystem::remove_all(dir);
}

TEST(ResultRun, ABattleLeavesTheEventOfItsOutcome) {
    auto dir = std::filesystem::temp_directory_path() / ("kf-battle-run-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    nlohmann::json battle = RunKeyfall("--headless --data-dir " + dir.string() + " --autoplay --mode battle --miss-after 24");
    ASSERT_TRUE(battle.is_object());
    EXPECT_EQ(battle["panel"], "result");
    bool won = battle["won"].get<bool>();
    EXPECT_EQ(EventsIn(dir), std::vector<std::string>{won ? "win_battle" : "lose_battle"});
    std::filesystem::remove_all(dir);
}
