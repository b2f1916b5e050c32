/*
 * Drives the player record through a headless engine and checks its JSON form, its operations and
 * their events, the moments it is saved, and how old or unreadable stored text is taken over. A
 * record test starts a runner on a temporary folder, may store text in the preferences, and then
 * asks for the manager, whose first use loads the record. Ending a runner saves the record, so
 * starting another on the same folder shows what survived. Some tests fork a child and kill it,
 * which leaves just what was already written. Tests of the record type alone use no runner.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <climits>
#include <fstream>
#include <functional>
#include <locale>
#include <random>
#include <thread>

#include "engine/headless.h"
#include "engine/prefs.h"
#include "progress/gmath.h"
#include "progress/json_my_util.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "support/audio_fixture.h"

using namespace kf;
namespace fs = std::filesystem;

namespace {

using Event = std::pair<UserDataEvent, UserDataValue>;
using Events = std::vector<Event>;

// Keeps events in the order they arrive, each with its value, so a test can compare the whole
// sequence and notice an extra or missing event.
struct Recorder : UserDataDelegate {
    Events events;
    void OnUserDataChanged(UserDataEvent e, const UserDataValue& v) override { events.emplace_back(e, v); }
};

// Makes a failed event comparison readable. A value that is not an int is taken to be a string.
std::string Describe(const Events& events) {
    std::string out;
    for (auto& [e, v] : events)
        out += std::string(UserDataEventName(e)) + "(" +
               (std::holds_alternative<int>(v) ? std::to_string(std::get<int>(v)) : std::get<std::string>(v)) + ") ";
    return out;
}

// Compared as text, so the key order and the number form count too: an untouched score must be
// written as 0.0, not 0.
const std::string kDefaultJson =
    R"({"Level":1,"Exp":0,"Music":0,"Diamond":0,"LastSongID":"227","DidRated":false,"BestScore":0.0,)"
    R"("BestBeginnerChallenge":0.0,"BestSkilledChallenge":0.0,"BestMasterChallenge":0.0,"SongRecords":[],)"
    R"("FavouriteSongIDs":[],"UnlockSongs":[]})";

// The data path is worked out once, when the fixture is built, so a forked child keeps its
// parent's path and both use the same folder although their process ids differ.
struct RecordFixture : ::testing::Test {
    test::AssetFolder assets;
    fs::path data = fs::temp_directory_path() / ("kf-record-" + std::to_string(::getpid()));
    std::unique_ptr<HeadlessRunner> run;

    void SetUp() override {
        // A folder left by an earlier process with the same id would otherwise be loaded as a
        // saved record.
        fs::remove_all(data);
        fs::create_directories(assets.Root() / "Data");
        // Songs 227 and 101 are free, 300 costs 10 music and 301 costs 5 diamonds. The migration
        // test relies on this split, and on 999 being absent from the table.
        std::ofstream(assets.Root() / "Data/song.csv") << "id,name,file,author,level,video,music,diamond,card\n"
                                                          "227,Canon,canon,Pachelbel,1,0,0,0,c\n"
                                                          "101,Ode to Joy,ode,Beethoven,2,0,0,0,c\n"
                                                          "300,Paid One,p1,x,0,0,10,0,c\n"
                                                          "301,Paid Two,p2,x,0,0,0,5,c\n";
        assets.Clip("Audio/Sounds/Favorites");
    }
    void TearDown() override {
        // Ending the runner saves the record, so it has to happen before the folder is removed.
        run.reset();
        fs::remove_all(data);
    }
    // Kept apart from Start() so that a forked child can build its own runner on the same folders.
    HeadlessRunner::Options Options() const {
        HeadlessRunner::Options o;
        o.assetRoots = {assets.Root()};
        o.dataDir = data;
        return o;
    }
    void Start() {
        // Without this reset, make_unique would build the new runner while the old one was still
        // alive, before the old one had saved the record that the new one should load.
        run.reset();
        run = std::make_unique<HeadlessRunner>(Options());
    }
    // Puts stored text in place before the manager first loads.
    void Store(const std::string& key, const std::string& text) {
        run->engine().prefs().SetString(key, text);
        run->engine().prefs().Flush();
    }
    UserDataManager& Manager() { return *UserDataManager::Instance(); }
    Preferences& Prefs() { return run->engine().prefs(); }
    // Returns the saved text, not the live record, so a test can tell a change in memory from one
    // that was saved.
    std::string Stored() { return Prefs().GetString(UserDataManager::USER_DATA_KEY_NEW); }
    // Counts the log lines that begin with the save message. The log belongs to the current
    // runner, so the count starts again at 0 after Start().
    size_t Saves() {
        size_t n = 0;
        for (auto& line : run->log().Texts(LogLevel::Info)) n += line.rfind("[UserDataManager] Save user data: ", 0) == 0;
        return n;
    }
};

// Stands in for a system locale that writes 1,5 for one and a half.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

}  // namespace

TEST_F(RecordFixture, AFreshInstallStartsANewPlayer) {
    Start();
    // This first call creates the manager and loads the record, so the log lines and the analytics
    // instance checked below depend on it.
    const IUser& u = Manager().CurrentUser;
    EXPECT_EQ(u, IUser::GenerateDefaultUser());
    EXPECT_EQ(u.ToJson(), kDefaultJson);
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "[UserDataManager] Load user data ........"));
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "[UserDataManager] Load user data: " + kDefaultJson));
    EXPECT_EQ(run->log().Count(LogLevel::Warning), 0u);
    EXPECT_NE(FirebaseManager::InstanceIfExists(), nullptr) << "the record manager brings up analytics";
    EXPECT_FALSE(Prefs().HasKey(UserDataManager::USER_DATA_KEY_NEW)) << "loading alone saves nothing";
    // A default-constructed record is not the new-player record. Code that fills in missing values
    // has to choose between the two, since they differ in level.
    IUser bare;
    EXPECT_EQ(bare.Level, 0) << "only the new-player record starts at level 1";
    EXPECT_EQ(bare.LastSongID, "227");
}

TEST(PlayerRecordJson, ExactKeysAndNumbersThatReadBackWhateverTheLocale) {
    IUser u = IUser::GenerateDefaultUser();
    u.Level = 42;
    u.Exp = 2148;
    u.Music = INT_MAX;
    u.Diamond = 3;
    // The quote inside the id has to be escaped in the JSON and come back as one character.
    u.LastSongID = "30\"1";
    u.DidRated = true;
    u.BestScore = 0.1;
    u.BestBeginnerChallenge = 19.345;
    // A fixed number of decimals would lose this value, and the next one needs twelve significant
    // digits, so together they show that doubles are written in full.
    u.BestSkilledChallenge = 1e-7;
    u.BestMasterChallenge = 123456789.125;
    u.SongRecords = {{"227", 3, 1200}, {"300", 6, 9}};
    u.FavouriteSongIDs = {"300", "227"};
    u.UnlockSongs = {"300"};

    // The locale takes ownership of the facet, so nothing here deletes it. The global locale is
    // put back right after the text is made, which keeps the change away from later tests.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    std::string text = u.ToJson();
    std::locale::global(previous);

    // Under this locale a plain stream would write 19,345, which JSON would read as the end of one
    // value and the start of something else.
    EXPECT_NE(text.find("\"BestBeginnerChallenge\":19.345,"), std::string::npos) << text;
    std::vector<std::string> keys;
    // The default nlohmann object sorts its keys; ordered_json keeps them as they stand in the
    // text, which this check needs.
    auto ordered = nlohmann::ordered_json::parse(text);
    for (auto& item : ordered.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Level", "Exp", "Music", "Diamond", "LastSongID", "DidRated", "BestScore",
                                              "BestBeginnerChallenge", "BestSkilledChallenge", "BestMasterChallenge",
                                              "SongRecords", "FavouriteSongIDs", "UnlockSongs"}));
    EXPECT_EQ(ordered["SongRecords"][0].dump(), R"({"Id":"227","Lv":3,"Sc":1200})");

    UserReadResult back = IUser::FromJson(text);
    EXPECT_TRUE(back.parsed);
    EXPECT_TRUE(back.problems.empty());
    EXPECT_EQ(back.user, u) << "every field, doubles bit for bit";

    // Unknown keys are ignored; missing keys keep the new-player values.
    back = IUser::FromJson(R"({"Music": 5, "Theme": "dark", "SongRecords": [{"Id": "300"}]})");
    // The stored text names only Music and a record without level or score. Level therefore stays
    // 1 as for a new player, while the record's own missing numbers become 0. None of this counts
    // as a problem.
    IUser expected = IUser::GenerateDefaultUser();
    expected.Music = 5;
    expected.SongRecords = {{"300", 0, 0}};
    EXPECT_EQ(back.user, expected);
    EXPECT_TRUE(back.problems.empty());
}

TEST(PlayerRecordJson, ModelUtilities) {
    IUser u = IUser::GenerateDefaultUser();
    u.Music = 77;
    u.SongRecords = {{"227", 1, 2}};
    auto dict = u.ToADictionary();
    ASSERT_TRUE(dict);
    // One entry for each top-level field of the record; a new field changes this count.
    EXPECT_EQ(dict->size(), 13u);
    EXPECT_EQ(IUser::ParseFromADictionary(*dict), u);
    // There is no runner in this test, so the capture has to exist before the failing parse in
    // order to receive its warning.
    LogCapture log;
    EXPECT_EQ(IUser::ParseFromADictionary({{"Level", "ten"}}), std::nullopt);
    ASSERT_EQ(log.Texts(LogLevel::Warning).size(), 1u);
    EXPECT_EQ(log.Texts(LogLevel::Warning)[0].rfind("[IUser] Parse from Dictionary failed: ", 0), 0u);

    // Missing members behave differently here than in FromJson(): they keep the values of a bare
    // object, so Level is 0 and not 1.
    auto made = ObjectExtensions::ToObject<IUser>({{"Music", 3}, {"UnlockSongs", {"300"}}});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Level, 0) << "a bare object with the named members set";
    EXPECT_EQ(made->Music, 3);
    EXPECT_EQ(made->UnlockSongs, std::vector<std::string>{"300"});
    // An unknown name makes the whole conversion fail, whereas FromJson() skips unknown keys.
    EXPECT_FALSE(ObjectExtensions::ToObject<IUser>({{"NoSuchMember", 1}}));
    EXPECT_EQ(ObjectExtensions::AsDictionary(u)["Music"], 77);

    for (auto [text, json] : {std::pair{"{}", true}, {"[1]", true}, {"{\"a\":1}", true}, {"", false}, {" {}", false},
                              {"{]", false}, {"[}", false}, {"plain", false}})
        EXPECT_EQ(JsonMyUtil::IsJsonData(text), json) << "'" << text << "'";
    // Spaces around a number are accepted, but a number that does not fit the type is refused and
    // not cut down: "4.2" gives no int, not 4. Text asked for as a string keeps its spaces.
    EXPECT_EQ(JsonMyUtil::GetValue<int>(" 42 "), 42);
    EXPECT_EQ(JsonMyUtil::GetValue<int>("4.2"), std::nullopt);
    EXPECT_EQ(JsonMyUtil::GetValue<double>("4.25"), 4.25);
    EXPECT_EQ(JsonMyUtil::GetValue<double>("4,25"), std::nullopt) << "'.' is the only decimal point";
    EXPECT_EQ(JsonMyUtil::GetValue<bool>("True"), true);
    EXPECT_EQ(JsonMyUtil::GetValue<bool>("yes"), std::nullopt);
    EXPECT_EQ(JsonMyUtil::GetValue<std::string>(" as is "), " as is ");
}

TEST(PlayerRecord, RoundsToThreeDecimalsWithTiesToEven) {
    // Worked in thousandths, 1.0005 is 1000.5, a tie between 1000 and 1001, and goes to the even
    // 1000. 1.0015 is 1001.5 and goes to 1002. 5.12451 is 5124.51, past the tie, so it goes up to
    // 5125. Negative values mirror positive ones, and 1e20 must pass through unchanged.
    const std::pair<double, double> cases[] = {
        {1.0005, 1.0},      {1.0015, 1.002},     {1.0025, 1.002},  {2.0035, 2.004},    {19.3455, 19.346},
        {19.3445, 19.344},  {1.23449999, 1.234}, {1.2346, 1.235},  {123.4567, 123.457}, {9.9995, 10.0},
        {0.0005, 0.0},      {0.0015, 0.002},     {-1.0025, -1.002}, {-1.0035, -1.004},  {7.0, 7.0},
        {0.1 + 0.2, 0.3},   {1e-9, 0.0},         {1e20, 1e20},     {5.12451, 5.125},
    };
    // The comparison is exact, so 0.1 + 0.2 has to become the very double that the literal 0.3
    // stands for.
    for (auto [in, out] : cases) EXPECT_EQ(RoundToThreeDecimals(in), out) << in;
}

TEST_F(RecordFixture, OperationsChangeTheRecordAndRaiseTheirEvents) {
    Start();
    UserDataManager& m = Manager();
    Recorder rec;
    bool bestLevel = false, bestScore = false;
    // A reference, so each step sees the record as the steps before it left it.
    auto& u = m.CurrentUser;
    const int threshold100 = GMath::EXPToLevelUp(100);
    struct Step {
        const char* what;
        std::function<void()> op;
        Events events;
    };
    // The steps share one manager and run in order, so many of them start from the values left by
    // earlier ones. Moving or removing a step can change what the later ones should expect. An
    // empty event list means that the step must raise nothing.
    const std::vector<Step> steps = {
        {"a listener added twice is called once",
         [&] {
             // Adding a listener sends it a first event with the value -1. One such event for
             // three calls shows that the repeated add and the null are both ignored.
             m.AddDelegate(&rec);
             m.AddDelegate(&rec);
             m.AddDelegate(nullptr);
         },
         {{UserDataEvent::UserDelegateFirstAdd, -1}}},
        {"experience below the threshold",
         [&] {
             EXPECT_FALSE(m.UserChangeExp(2));
             EXPECT_EQ(u.Exp, 2);
         },
         {{UserDataEvent::UserExpChanged, 2}}},
        {"a gain past the threshold by 500 drops the surplus and saves",
         [&] {
             // Level 1 needs 4 experience. The 2 from the step before plus 502 make 504, and the
             // 500 left over is dropped, not carried into level 2. The experience event reports
             // the full 502, and the level event carries 1, not the new level.
             EXPECT_TRUE(m.UserChangeExp(502));
             EXPECT_EQ(u.Level, 2);
             EXPECT_EQ(u.Exp, 0);
             EXPECT_NE(Stored().find("\"Level\":2,\"Exp\":0"), std::string::npos);
             std::ifstream events(FirebaseManager::Instance()->sink().File());
             std::string line;
             // A failed ASSERT leaves just this lambda; the loop still goes on to compare the
             // events.
             ASSERT_TRUE(std::getline(events, line));
             EXPECT_EQ(nlohmann::json::parse(line)["event"], "level_up");
         },
         {{UserDataEvent::UserExpChanged, 502}, {UserDataEvent::UserLevelChanged, 1}}},
        {"will level up asks without changing",
         [&] {
             // Experience is 0 after the level-up, so 2149 is the smallest gain that reaches level
             // 3. Reaching the threshold exactly is enough.
             EXPECT_TRUE(m.WillUserWillLevelUpWithExp(2149));
             EXPECT_FALSE(m.WillUserWillLevelUpWithExp(2148));
         },
         {}},
        {"experience never goes below 0",
         [&] {
             m.UserChangeExp(-10);
             EXPECT_EQ(u.Exp, 0);
         },
         {{UserDataEvent::UserExpChanged, -10}}},
        {"diamonds clamp at 0 and report the change asked for",
         [&] {
             // 3 - 10 stops at 0. The event still says -10, so a listener that adds up event
             // values does not arrive at the real balance.
             m.UserChangeDiamond(3);
             m.UserChangeDiamond(-10);
             EXPECT_EQ(u.Diamond, 0);
         },
         {{UserDataEvent::UserDiamondChanged, 3}, {UserDataEvent::UserDiamondChanged, -10}}},
        {"spending diamonds",
         [&] {
             m.UserChangeDiamond(5);
             // Spending raises two events in a fixed order: the general change with -2, then the
             // use with a positive 2.
             m.UserUseDiamond(2);
             EXPECT_EQ(u.Diamond, 3);
         },
         {{UserDataEvent::UserDiamondChanged, 5},
          {UserDataEvent::UserDiamondChanged, -2},
          {UserDataEvent::UserUseDiamond, 2}}},
        {"music clamps at 0 and stops at the largest value instead of wrapping",
         [&] {
             m.UserChangeMusic(250);
             m.UserChangeMusic(-1000);
             EXPECT_EQ(u.Music, 0);
             // The second gain would overflow an int; the balance stays at INT_MAX, and the event
             // is raised all the same.
             m.UserChangeMusic(INT_MAX);
             m.UserChangeMusic(INT_MAX);
             EXPECT_EQ(u.Music, INT_MAX);
         },
         {{UserDataEvent::UserMusicChanged, 250},
          {UserDataEvent::UserMusicChanged, -1000},
          {UserDataEvent::UserMusicChanged, INT_MAX},
          {UserDataEvent::UserMusicChanged, INT_MAX}}},
        {"unlocking a song",
         [&] {
             EXPECT_FALSE(m.DidUserUnlockThisSong("300"));
             // Song 300 costs 10 music in the table, yet no music event is expected: unlocking by
             // itself does not take the price.
             m.UserUnlockSong("300");
             EXPECT_TRUE(m.DidUserUnlockThisSong("300"));
         },
         {{UserDataEvent::UserUnlockSong, std::string("300")}}},
        {"a first result is a best level and a best score",
         [&] {
             m.UserPlaySong("300", 2, 100, bestLevel, bestScore);
             EXPECT_TRUE(bestLevel && bestScore);
         },
         {{UserDataEvent::UserPlaySongWithLevel, std::string("300")}}},
        {"the same result again is neither, and still raises the event",
         [&] {
             // Both flags are still true from the step before, so this also shows that the call
             // writes false and does not merely leave them alone.
             m.UserPlaySong("300", 2, 100, bestLevel, bestScore);
             EXPECT_FALSE(bestLevel || bestScore);
         },
         {{UserDataEvent::UserPlaySongWithLevel, std::string("300")}}},
        {"a lower level with a higher score",
         [&] {
             // Level and score are compared separately. Level 1 does not replace 2, but 150
             // replaces 100, so the one record for the song joins results from two different
             // plays.
             m.UserPlaySong("300", 1, 150, bestLevel, bestScore);
             EXPECT_FALSE(bestLevel);
             EXPECT_TRUE(bestScore);
             EXPECT_EQ(u.SongRecords, (std::vector<IUser::SongRecord>{{"300", 2, 150}}));
         },
         {{UserDataEvent::UserPlaySongWithLevel, std::string("300")}}},
        {"liking twice adds once and sounds once",
         [&] {
             // The second call finds the song already in the list and ends without an event or a
             // sound.
             m.UserLikeSong("227");
             m.UserLikeSong("227");
             EXPECT_EQ(u.FavouriteSongIDs, std::vector<std::string>{"227"});
             size_t sounds = 0;
             for (auto& e : run->audio().OneShots()) sounds += e.clip == "Audio/Sounds/Favorites";
             EXPECT_EQ(sounds, 1u);
         },
         {{UserDataEvent::UserLikeOrUnlikeSong, std::string("227")}}},
        {"disliking a song that is not liked raises nothing", [&] { m.UserDislikeSong("101"); }, {}},
        {"disliking a liked song; nothing of this was saved",
         [&] {
             m.UserDislikeSong("227");
             EXPECT_TRUE(u.FavouriteSongIDs.empty());
             // The live record holds INT_MAX music and 3 diamonds by now, while the stored text
             // still has the zeros from the level-up.
             EXPECT_NE(Stored().find("\"Music\":0,\"Diamond\":0"), std::string::npos) << "saved only at the level-up";
         },
         {{UserDataEvent::UserLikeOrUnlikeSong, std::string("227")}}},
        {"at the top level experience still resets and the level event repeats",
         [&] {
             // Set directly on the record, so no event is raised. Experience is 0 here, so a gain
             // of the whole threshold just reaches it.
             u.Level = Constant::USER_MAX_LEVEL;
             EXPECT_TRUE(m.UserChangeExp(threshold100));
             EXPECT_EQ(u.Level, Constant::USER_MAX_LEVEL);
             EXPECT_EQ(u.Exp, 0);
         },
         {{UserDataEvent::UserExpChanged, threshold100}, {UserDataEvent::UserLevelChanged, 1}}},
        {"a removed listener hears nothing",
         [&] {
             m.RemoveDelegate(&rec);
             m.UserChangeMusic(1);
         },
         {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Cleared before each step, so a step is compared with its own events alone.
        rec.events.clear();
        s.op();
        EXPECT_EQ(rec.events, s.events) << Describe(rec.events);
    }
}

TEST_F(RecordFixture, ChallengeBestsAndWorldRecords) {
    Start();
    UserDataManager& m = Manager();
    EXPECT_EQ(m.LocalMasterWorldRecord(), 22.362);
    // The order matters, since each speed is compared with the best so far, and it is rounded
    // before that comparison. 5.1229 is below 5.1234, but both round to 5.123, so the second is
    // equal and not a new best.
    const std::pair<double, bool> beginner[] = {
        {5.1234, true},    // 5.123
        {5.1229, false},   // 5.123 again: not a new best
        {5.1235, true},    // tie, odd: 5.124
        {5.1245, false},   // tie, even: 5.124 again
        {5.12451, true},   // 5.125
        {4.0, false},
    };
    for (auto [tps, best] : beginner) EXPECT_EQ(m.UserPlayBeginnerChallenge(tps), best) << tps;
    EXPECT_EQ(m.CurrentUser.BestBeginnerChallenge, 5.125);
    // The local world record is the higher of a built-in value and the player's best; 5.125 does
    // not reach 19.345.
    EXPECT_EQ(m.LocalBeginnerWorldRecord(), 19.345);
    EXPECT_FALSE(m.UserPlaySkilledChallenge(std::nan("")));
    EXPECT_TRUE(m.UserPlaySkilledChallenge(21.9345));
    EXPECT_EQ(m.LocalSkilledWorldRecord(), 21.934) << "21.9345 rounds to 21.934, not above the world record";
    // The player's best, rounded to 30.0, is above the 22.362 seen at the start and takes its
    // place.
    EXPECT_TRUE(m.UserPlayMasterChallenge(30.0004));
    EXPECT_EQ(m.LocalMasterWorldRecord(), 30.0);

    // A speed that is no number is never kept: stored, it would be written
    // as null and read back as 0.
    for (double bad : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        // Positive infinity is greater than any stored best, so a plain comparison would accept
        // it; NaN would fail such a comparison by itself.
        EXPECT_FALSE(m.UserPlayMasterChallenge(bad)) << bad;
        EXPECT_FALSE(m.UserPlayBeginnerChallenge(bad)) << bad;
    }
    EXPECT_EQ(m.CurrentUser.BestMasterChallenge, 30.0);
    EXPECT_EQ(m.CurrentUser.BestBeginnerChallenge, 5.125);
    m.SaveUserData();
    UserReadResult back = IUser::FromJson(Engine::Get().prefs().GetString(UserDataManager::USER_DATA_KEY_NEW));
    ASSERT_TRUE(back.parsed);
    EXPECT_TRUE(back.problems.empty());
    EXPECT_EQ(back.user.BestMasterChallenge, 30.0);
}

TEST_F(RecordFixture, ListenersMayChangeTheListDuringABroadcast) {
    Start();
    UserDataManager& m = Manager();
    std::vector<std::string> calls;
    struct Named : UserDataDelegate {
        std::string name;
        std::vector<std::string>* calls;
        std::function<void()> onChange;
        Named(std::string n, std::vector<std::string>* c) : name(std::move(n)), calls(c) {}
        void OnUserDataChanged(UserDataEvent e, const UserDataValue&) override {
            calls->push_back(name + ":" + UserDataEventName(e));
            // The first-add event is left out because a has its action set before it is added:
            // reacting to that event would remove a from the list at once, before the broadcast
            // under test.
            if (e != UserDataEvent::UserDelegateFirstAdd && onChange) onChange();
        }
    };
    Named a("a", &calls), b("b", &calls), c("c", &calls);
    a.onChange = [&] {
        m.RemoveDelegate(&a);
        m.AddDelegate(&c);
    };
    // A listener that is also a component, so the world can destroy it while the manager still has
    // it in its list.
    struct Dying : Component, UserDataDelegate {
        std::vector<std::string>* calls = nullptr;
        void OnUserDataChanged(UserDataEvent e, const UserDataValue&) override { calls->push_back(std::string("dying:") + UserDataEventName(e)); }
    };
    auto* dying = run->world().Create("Listener")->AddComponent<Dying>();
    dying->calls = &calls;
    m.AddDelegate(&a);
    m.AddDelegate(dying);
    m.AddDelegate(&b);
    run->world().Destroy(dying->gameObject());  // never unregisters
    run->Step();
    // Drops the first-add calls made during registration.
    calls.clear();

    m.UserChangeMusic(1);
    // The list is a, the destroyed listener, b. During its call a removes itself and adds c, whose
    // first-add event arrives at once, before b is reached. Then b still gets its turn although
    // the list has changed, c does not hear the change already under way, and the destroyed
    // listener is passed over.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:UserMusicChanged", "c:UserDelegateFirstAdd", "b:UserMusicChanged"}));
    calls.clear();
    m.UserChangeMusic(1);
    // Now a is gone and c stands after b, in the order of adding.
    EXPECT_EQ(calls, (std::vector<std::string>{"b:UserMusicChanged", "c:UserMusicChanged"}));
}

TEST_F(RecordFixture, SavedAtTheBackgroundResetAndDestructionOnly) {
    Start();
    Manager().UserChangeMusic(7);
    EXPECT_FALSE(Prefs().HasKey(UserDataManager::USER_DATA_KEY_NEW));
    run->engine().SetPaused(true);
    // Going to the background wrote the record, so the 7 music that was only in memory a moment
    // ago is now in the stored text.
    EXPECT_EQ(IUser::FromJson(Stored()).user.Music, 7);
    EXPECT_EQ(Saves(), 1u);
    Manager().UserChangeMusic(1);
    run->engine().SetPaused(false);
    EXPECT_EQ(Saves(), 1u) << "coming back saves nothing";

    // A reset saves at once, so the 8 music cannot come back on the next start.
    Manager().ResetUserData();
    EXPECT_EQ(Stored(), kDefaultJson);
    EXPECT_EQ(Saves(), 2u);

    Manager().UserChangeDiamond(4);
    Start();  // the old engine, and the manager with it, is destroyed
    // The 4 diamonds were saved by the end of the old runner alone, since neither a pause nor a
    // level-up came between.
    EXPECT_EQ(Manager().CurrentUser.Diamond, 4);
}

TEST_F(RecordFixture, ASavedRecordSurvivesTheProcessBeingKilled) {
    // No runner may exist at the fork: the child would get a copy of its state, but only the
    // calling thread goes on in a child.
    ASSERT_FALSE(run);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HeadlessRunner r(Options());
        UserDataManager* m = UserDataManager::Instance();
        // Not saved by itself. It reaches the disk because the level-up on the next line saves the
        // whole record.
        m->UserChangeMusic(321);
        m->UserChangeExp(4);  // level-up: saved
        m->UserChangeDiamond(9);  // in memory only
        ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exit code instead of the signal would mean that the child ended in another way, and the
    // test would prove nothing about being killed.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    Start();
    const IUser& u = Manager().CurrentUser;
    EXPECT_EQ(u.Level, 2);
    EXPECT_EQ(u.Music, 321);
    EXPECT_EQ(u.Diamond, 0) << "changed after the last save, so lost with the process";
}

TEST_F(RecordFixture, AnOldFormRecordMigratesAndWinsOverTheJsonOne) {
    // The fields run level, experience, one that is not carried over (999), music, diamonds, last
    // song, best score, the three challenge bests, song results and favourites. Results are
    // written as id-level-score and separated by bars.
    const std::string old = "5,120,999,300,7,300,12.5,3.2105,4.0015,0,101-2-340|300-0-0|227-3-1200|301-1-50,300|227";
    Start();
    Store(UserDataManager::USER_DATA_KEY, old);
    Store(UserDataManager::USER_DATA_KEY_NEW, R"({"Level":50})");
    const IUser& u = Manager().CurrentUser;

    IUser expected;
    expected.Level = 5;
    expected.Exp = 120;
    expected.Music = 300;
    expected.Diamond = 7;
    expected.LastSongID = "300";
    expected.BestScore = 12.5;
    // The challenge bests are rounded on the way in: 3.2105 is a tie that goes to the even 3.210,
    // and 4.0015 one that goes to 4.002.
    expected.BestBeginnerChallenge = 3.21;
    expected.BestSkilledChallenge = 4.002;
    // The 300-0-0 entry leaves no result behind, as its level and score are both 0.
    expected.SongRecords = {{"101", 2, 340}, {"227", 3, 1200}, {"301", 1, 50}};
    expected.FavouriteSongIDs = {"300", "227"};
    // Entries for songs with a price also mean that the song was unlocked: 300 even without a
    // result, and 301 too. The free songs 101 and 227 are not listed.
    expected.UnlockSongs = {"300", "301"};
    EXPECT_EQ(u, expected) << u.ToJson();
    EXPECT_TRUE(run->log().Has(LogLevel::Warning, "[UserDataManager] Old version of data found, parse then delete it !!!"));
    EXPECT_FALSE(Prefs().HasKey(UserDataManager::USER_DATA_KEY));
    EXPECT_EQ(Prefs().GetString(UserDataManager::USER_DATA_KEY_NEW_BACKUP), R"({"Level":50})")
        << "the superseded JSON record is kept aside";

    Start();  // destruction saved the migrated record over the JSON one
    EXPECT_EQ(Manager().CurrentUser, expected);
    EXPECT_EQ(run->log().Count(LogLevel::Warning), 0u) << "migrated once only";
}

TEST_F(RecordFixture, AMigrationKilledAtAnyMomentLosesNothing) {
    // The old form is deleted in the transaction that writes the migrated
    // record, so a kill at any point leaves the one or the other.
    const std::string old = "5,120,999,300,7,300,12.5,3.2105,4.0015,0,101-2-340,300";
    // A fixed seed gives the same series of delays in each run of the test.
    std::mt19937 random(20261224);
    for (int attempt = 0; attempt < 24; ++attempt) {
        SCOPED_TRACE(attempt);
        fs::remove_all(data);
        Start();
        // The manager is never asked for in this run, so the old text stays unmigrated and the
        // child is the first to load it.
        Store(UserDataManager::USER_DATA_KEY, old);
        run.reset();
        // Up to 30 milliseconds, so that the kills are spread over the child's start and its
        // migration.
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30'000)(random));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            HeadlessRunner r(Options());
            UserDataManager::Instance()->UserChangeMusic(1);  // in memory only, as in play
            // The child must never leave this loop, or it would go on to run the rest of the test
            // as a second copy of the parent.
            for (;;) ::pause();
        }
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        Start();
        const IUser& u = Manager().CurrentUser;
        // A lost record would load as a new player at level 1. Level 5 comes out whether this
        // start finds the old text and migrates it, or finds the record the child wrote.
        EXPECT_EQ(u.Level, 5) << u.ToJson();
        EXPECT_EQ(u.Diamond, 7);
        // A lower bound, which leaves room for the 1 music the child added in memory.
        EXPECT_GE(u.Music, 300);
        EXPECT_EQ(u.SongRecords.size(), 1u);
    }
}

TEST_F(RecordFixture, UnreadableRecordsAreBackedUpAndThePlayerStartsFresh) {
    struct Case {
        const char* what;
        const char* oldText;   // under USER_DATA_KEY, or null
        const char* jsonText;  // under USER_DATA_KEY_NEW, or null
        const char* backupKey;
        int level, music;
        bool oldFormError;
    };
    // With a bad old form the JSON record is used if there is one, hence level 7 and 70 music in
    // the fourth case. In the last case just the unreadable parts are lost: the level falls back
    // to 1, the music stays 9, and the favourites keep "227" without the 5.
    const Case cases[] = {
        {"old form with too few fields", "1,2,3", nullptr, "USER_DATA_KEY_BACKUP", 1, 0, true},
        {"old form with a bad number", "x,0,0,0,0,227,0,0,0,0,,", nullptr, "USER_DATA_KEY_BACKUP", 1, 0, true},
        {"old form naming an unknown song", "2,0,0,0,0,227,0,0,0,0,999-1-1,", nullptr, "USER_DATA_KEY_BACKUP", 1, 0, true},
        {"bad old form beside a good JSON record", "1,2,3", R"({"Level":7,"Music":70})", "USER_DATA_KEY_BACKUP", 7, 70,
         true},
        {"JSON that does not parse", nullptr, R"({"Level":7,)", "USER_DATA_KEY_NEW_BACKUP", 1, 0, false},
        {"JSON that is not an object", nullptr, "[1,2]", "USER_DATA_KEY_NEW_BACKUP", 1, 0, false},
        {"JSON with unreadable values", nullptr, R"({"Level":"ten","Music":9,"FavouriteSongIDs":["227",5]})",
         "USER_DATA_KEY_NEW_BACKUP", 1, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ended before the folder is removed, as its save would otherwise put the record of the
        // previous case back.
        run.reset();
        fs::remove_all(data);
        Start();
        if (c.oldText) Store(UserDataManager::USER_DATA_KEY, c.oldText);
        if (c.jsonText) Store(UserDataManager::USER_DATA_KEY_NEW, c.jsonText);
        const IUser& u = Manager().CurrentUser;
        EXPECT_EQ(u.Level, c.level);
        EXPECT_EQ(u.Music, c.music);
        // Where both texts are stored, the old form is the bad one, so it is the one expected in
        // the backup.
        EXPECT_EQ(Prefs().GetString(c.backupKey), c.oldText ? c.oldText : c.jsonText);
        EXPECT_EQ(run->log().Has(LogLevel::Warning, "[IUser] User ParseFromUserDataString() Error"), c.oldFormError);
        EXPECT_TRUE(run->log().Contains("was copied to \"" + std::string(c.backupKey) + "\""));
        // The old text is removed even when it cannot be read, so the next start does not try it
        // again.
        EXPECT_FALSE(Prefs().HasKey(UserDataManager::USER_DATA_KEY));
    }
    EXPECT_EQ(Manager().CurrentUser.FavouriteSongIDs, std::vector<std::string>{"227"});

    // A later, different unreadable text does not overwrite the first backup.
    std::string first = Prefs().GetString(UserDataManager::USER_DATA_KEY_NEW_BACKUP);
    // The folder is kept this time, so the backup from the last case is still there. The old
    // runner saves a good record as it ends, and the garbage stored next takes its place.
    Start();
    Store(UserDataManager::USER_DATA_KEY_NEW, "garbage");
    // Called for its effect alone: this first use loads the record and makes the backup.
    Manager();
    EXPECT_EQ(Prefs().GetString(UserDataManager::USER_DATA_KEY_NEW_BACKUP), first);
    EXPECT_EQ(Prefs().GetString(UserDataManager::USER_DATA_KEY_NEW_BACKUP + "_2"), "garbage");
}
