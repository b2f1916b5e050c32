/*
 * Follows analytics events from `RecordEvent` to lines of JSON in a file and, when an address is
 * configured, on to an HTTP collector in batches. The fixture holds a temporary data folder and
 * the current headless run; a second `Start()` replaces the run but keeps the folder, which is how
 * appending across restarts is tested. Whatever affects the start, such as a blocked file, a
 * settings file or the environment variable, must be in place before `Start()`. Other tests fix
 * the events' numbers and names and what is logged when the file can't be opened or written.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "engine/headless.h"
#include "services/analytics_sink.h"
#include "services/firebase_manager.h"
#include "engine/local_http_server.h"
#include "engine/text.h"

#include <chrono>
#include <thread>

using namespace kf;
namespace fs = std::filesystem;

namespace {

struct AnalyticsFixture : ::testing::Test {
    // The process id keeps test processes that run side by side apart. Tests within one process
    // share the name, so `TearDown` has to empty the place for the next one.
    fs::path data = fs::temp_directory_path() / ("kf-analytics-" + std::to_string(::getpid()));
    std::unique_ptr<HeadlessRunner> run;

    void SetUp() override { fs::create_directories(data); }
    void TearDown() override {
        // The game ends before its folder is deleted. The variable is cleared here as well,
        // because a failed ASSERT leaves a test early and the address would otherwise reach the
        // next test.
        run.reset();
        ::unsetenv("KEYFALL_ANALYTICS_URL");
        fs::remove_all(data);
    }
    FirebaseManager* Start() {
        // Ends the old game first; otherwise `make_unique` would build the second while the first
        // still lived, both over the same folder.
        run.reset();
        HeadlessRunner::Options o;
        o.dataDir = data;
        run = std::make_unique<HeadlessRunner>(o);
        // Callers must use this pointer and drop the one from an earlier start.
        return FirebaseManager::Instance();
    }
    // `parse` throws on a blank or half-written line, so a damaged file fails the test. A missing
    // file gives an empty list.
    std::vector<nlohmann::json> Lines() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(data / AnalyticsSink::kFileName);
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }
};

}  // namespace

TEST_F(AnalyticsFixture, RecordedEventsReachTheFileInOrder) {
    FirebaseManager* fb = Start();
    ASSERT_TRUE(fb->IsInitialized()) << fb->dependencyReason();
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "[Firebase Manager] Init Firebase successfully"));
    EXPECT_TRUE(fb->collectorUrl().empty()) << "no collector unless one is configured";
    fb->RecordEvent(FirebaseAnalyticsEvent::play_song);
    fb->RecordEvent(FirebaseAnalyticsEvent::level_up);
    fb->RecordEvent(FirebaseAnalyticsEvent::shop_music_pack_3);
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "[Firebase Analys]: level_up"));
    // Copied now, because the next `Start()` ends this session.
    std::string firstSession = fb->sink().SessionId();

    // A later run appends under a new session.
    fb = Start();
    fb->RecordEvent(FirebaseAnalyticsEvent::store_tab_items);
    auto lines = Lines();
    // Three events from the first run and one from the second; a file truncated on opening would
    // hold only one.
    ASSERT_EQ(lines.size(), 4u);
    const char* names[] = {"play_song", "level_up", "shop_music_pack_3", "store_tab_items"};
    // Local time with milliseconds and a numeric offset such as +02:00; a closing "Z" would not
    // match.
    static const std::regex localTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i]["event"], names[i]);
        EXPECT_FALSE(lines[i].contains("params")) << "the game's events carry no parameters";
        EXPECT_TRUE(std::regex_match(lines[i]["time"].get<std::string>(), localTime)) << lines[i]["time"];
        EXPECT_EQ(lines[i]["session"], i < 3 ? firstSession : fb->sink().SessionId());
    }
    EXPECT_NE(firstSession, fb->sink().SessionId());
    EXPECT_EQ(firstSession.size(), 32u);
}

TEST(FirebaseAnalyticsEvent, MembersKeepTheirNumbersAndNames) {
    using E = FirebaseAnalyticsEvent;
    // The numbers are written out because the enum has gaps, for example from 0 to 4. A member
    // that moves when another is inserted fails here.
    const std::pair<E, int> members[] = {
        {E::level_up, 0},
        {E::play_song, 4},
        {E::play_beginner_challenge, 5},
        {E::play_skilled_challenge, 6},
        {E::play_mastered_challenge, 7},
        {E::win_battle, 9},
        {E::lose_battle, 10},
        {E::rated, 11},
        {E::open_lucky_spin, 15},
        {E::play_lucky_spin, 16},
        {E::top_tab_click_level, 21},
        {E::top_tab_click_diamond, 22},
        {E::top_tab_click_music, 23},
        {E::shop_diamond_free, 26},
        {E::shop_music_free, 30},
        {E::shop_music_pack_1, 31},
        {E::shop_music_pack_2, 32},
        {E::shop_music_pack_3, 33},
        {E::get_video_award_diamond_home, 34},
        {E::setting_click_sound, 39},
        {E::setting_click_background_music, 40},
        {E::setting_click_more_game, 42},
        {E::setting_click_rate, 43},
        {E::setting_click_language, 44},
        {E::setting_click_fanpage, 45},
        {E::setting_click_leaderboards, 46},
        {E::setting_click_about_us, 47},
        {E::music_tab_favor, 58},
        {E::store_tab_services, 59},
        {E::store_tab_items, 60},
    };
    // Must keep the order and length of `members`, since the loop uses one index for both.
    const char* names[] = {"level_up", "play_song", "play_beginner_challenge", "play_skilled_challenge",
                           "play_mastered_challenge", "win_battle", "lose_battle", "rated", "open_lucky_spin",
                           "play_lucky_spin", "top_tab_click_level", "top_tab_click_diamond", "top_tab_click_music",
                           "shop_diamond_free", "shop_music_free", "shop_music_pack_1", "shop_music_pack_2",
                           "shop_music_pack_3", "get_video_award_diamond_home", "setting_click_sound",
                           "setting_click_background_music", "setting_click_more_game", "setting_click_rate",
                           "setting_click_language", "setting_click_fanpage", "setting_click_leaderboards",
                           "setting_click_about_us", "music_tab_favor", "store_tab_services", "store_tab_items"};
    for (size_t i = 0; i < std::size(members); ++i) {
        EXPECT_EQ(static_cast<int>(members[i].first), members[i].second) << names[i];
        EXPECT_EQ(FirebaseAnalyticsEventName(members[i].first), names[i]);
    }
    // 3 lies in the gap between `level_up` (0) and `play_song` (4), so the number itself comes
    // back as text.
    EXPECT_EQ(FirebaseAnalyticsEventName(static_cast<E>(3)), "3") << "a reserved gap has no name";
}

TEST_F(AnalyticsFixture, AnUnopenableFileLeavesAnalyticsOffWithTheReason) {
    // Opening a folder for writing fails even for root, which a file without write permission
    // would not ensure.
    fs::create_directories(data / AnalyticsSink::kFileName);  // a folder where the file should be
    FirebaseManager* fb = Start();
    EXPECT_FALSE(fb->IsInitialized());
    EXPECT_EQ(fb->dependencyStatus(), DependencyStatus::UnavailableOther);
    EXPECT_NE(fb->dependencyReason().find("Is a directory"), std::string::npos) << fb->dependencyReason();
    EXPECT_TRUE(run->log().Has(LogLevel::Error,
                               "[Firebase Manager] Could not resolve all Firebase dependencies: UnavailableOther"));
    // Recording while analytics is off must do no more than log the refusal; no event line may
    // follow.
    fb->RecordEvent(FirebaseAnalyticsEvent::level_up);
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "[Firebase Manager] Firebase not IsInitialized, can not use online function"));
    EXPECT_FALSE(run->log().Contains("[Firebase Analys]"));
}

TEST_F(AnalyticsFixture, AWriteFailureIsLoggedAndSwallowed) {
    // On Linux /dev/full opens normally and refuses each write for lack of space, so the start
    // succeeds and the failure comes with the first event.
    fs::create_symlink("/dev/full", data / AnalyticsSink::kFileName);
    FirebaseManager* fb = Start();
    ASSERT_TRUE(fb->IsInitialized());
    fb->RecordEvent(FirebaseAnalyticsEvent::win_battle);
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "[Firebase Analys]: win_battle"));
    auto warnings = run->log().Texts(LogLevel::Warning);
    // Exactly one warning: the failure is reported once, and nothing else in the run warned.
    ASSERT_EQ(warnings.size(), 1u);
    // Only the beginning is compared, as the rest is the system's error text.
    EXPECT_EQ(warnings[0].rfind("[Firebase Analys] Firebase - Record event errors: ==== ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find("No space left on device"), std::string::npos);
}

TEST_F(AnalyticsFixture, SinkLinesWithParametersAndTheCollectorSetting) {
    AnalyticsSink sink;
    ASSERT_TRUE(sink.Open(data / AnalyticsSink::kFileName));
    nlohmann::json params = {{"song", "227"}, {"stars", 3}};
    ASSERT_TRUE(sink.Append("custom", &params));
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["params"], params);
    // The raw text is read again because the default JSON type sorts its keys; `ordered_json`
    // keeps them as written, so the order in the file can be checked.
    std::ifstream in(data / AnalyticsSink::kFileName);
    std::string raw;
    std::getline(in, raw);
    auto ordered = nlohmann::ordered_json::parse(raw);
    std::vector<std::string> keys;
    for (auto& item : ordered.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"event", "params", "time", "session"}));

    Settings settings(data);
    EXPECT_EQ(AnalyticsSink::CollectorUrl(settings), "");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // `Reload()` reads it.
    std::ofstream(data / Settings::kFileName) << R"({"ANALYTICS_URL": "https://c.example/in?key=s3cret"})";
    settings.Reload();
    EXPECT_EQ(AnalyticsSink::CollectorUrl(settings), "https://c.example/in?key=s3cret");
    ::setenv("KEYFALL_ANALYTICS_URL", "https://env.example/e", 1);
    EXPECT_EQ(AnalyticsSink::CollectorUrl(settings), "https://env.example/e") << "the environment wins";
    ::unsetenv("KEYFALL_ANALYTICS_URL");

    // Configured but not postable: said once, without the address's secrets.
    FirebaseManager* fb = Start();
    // The variable is unset again, so this run takes its address from the settings file left in
    // the folder.
    EXPECT_TRUE(fb->IsInitialized());
    EXPECT_TRUE(run->log().Contains("https://c.example/in"));
    // This value stands in the address's query, which must be cut off before the address is
    // logged.
    EXPECT_FALSE(run->log().Contains("s3cret"));
}

TEST_F(AnalyticsFixture, BatchesGoToAConfiguredCollectorInOrder) {
    test::LocalHttpReply ok;
    ok.body = "ok";
    test::LocalHttpServer collector({{"/collect", ok}});
    ::setenv("KEYFALL_ANALYTICS_URL", collector.Url("/collect?key=k").c_str(), 1);
    FirebaseManager* fb = Start();
    ASSERT_TRUE(fb->IsInitialized());
    // 25 events make one full batch of 20 and leave 5 waiting. Even numbers are `level_up`, odd
    // ones `play_song`.
    for (int i = 0; i < 25; ++i)
        fb->RecordEvent(i % 2 ? FirebaseAnalyticsEvent::play_song : FirebaseAnalyticsEvent::level_up);
    // Frames go on until the collector's answer has come back to the game.
    auto waitUntilPending = [&](size_t left) {
        // The sleep gives the transfer real time between frames. After 2000 frames it gives up
        // silently, and the checks that follow report the difference.
        for (int i = 0; i < 2000 && fb->PendingForCollector() != left; ++i) {
            run->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    waitUntilPending(5);
    std::vector<std::string> posted = Split(collector.LastBody(), '\n');
    // Asserted because the loop below reads entries 0 to 19.
    ASSERT_EQ(posted.size(), 21u) << "20 lines and the final line end";
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(nlohmann::json::parse(posted[size_t(i)])["event"], i % 2 ? "play_song" : "level_up") << i;
    EXPECT_EQ(fb->PendingForCollector(), 5u);
    run->engine().SetPaused(true);  // going to the background sends the rest
    waitUntilPending(0);
    // The 5 remaining lines and the empty piece after the last line end.
    EXPECT_EQ(Split(collector.LastBody(), '\n').size(), 6u);
    EXPECT_EQ(fb->PendingForCollector(), 0u);
    EXPECT_EQ(Lines().size(), 25u) << "the file keeps every event";
}
