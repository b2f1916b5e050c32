/*
 * Checks the song data from raw text upwards: CSV parsing, loading and sorting the song table, the
 * groups of songs offered to the player, the level rewards and the random picks. The fixture
 * writes a song table to a temporary folder and starts a headless run that loads it. The group
 * queries take no table argument and work on the catalogue of that run, so the rows must be
 * written before Start, or reloaded afterwards. Tests outside the fixture need no run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/headless.h"
#include "engine/text.h"
#include "progress/csv_reader.h"
#include "progress/gmath.h"
#include "progress/lc_data_manager.h"

using namespace kf;
namespace fs = std::filesystem;

// The first row ends in CRLF and the others in LF, and both must end a row. Inside quotes a comma
// or a line end is plain text, and a doubled quote stands for one.
TEST(Csv, QuotesCommasAndLineEndsInsideFields) {
    std::vector<CsvRow> rows;
    ASSERT_TRUE(ParseCsv("a,b,c\r\n\"x, y\",\"say \"\"hi\"\"\",\"two\nlines\"\n,,\n", rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (CsvRow{"x, y", "say \"hi\"", "two\nlines"}));
    // Two commas alone make a row of three empty fields, not a blank line to skip.
    EXPECT_EQ(rows[2], (CsvRow{"", "", ""}));
    std::string err;
    EXPECT_FALSE(ParseCsv("a,\"never closed\n", rows, &err));
    EXPECT_FALSE(err.empty());
}

TEST(SongTable, LoadsSortsAndReportsBadRows) {
    const char* header = "SongID,SongName,SongFile,Author,LevelToUnlock,VideoToUnlock,MusicToUnlock,DiamondToUnlock,CardImage\n";
    SongTable empty;
    // A header without rows is a valid, empty table, and it still counts as loaded.
    empty.Load(header);
    EXPECT_TRUE(empty.IsLoaded());
    EXPECT_TRUE(empty.RowList().empty());

    LogCapture log;
    SongTable t;
    // Two good rows out of name order, one with too few fields, and one whose level is a word.
    t.Load(std::string(header) +
           "2,B,b,Someone,0,0,10,5,card_b\n"
           "1,A,a,\"Bach, J. S.\",1,0,0,0,card_a\n"
           "3,Short,s,x\n"
           "4,Bad,bad,x,one,0,0,0,c\n");
    // A bad row is dropped on its own and the rest of the table stays usable; each one logs an
    // error, hence the two errors expected below.
    ASSERT_EQ(t.RowList().size(), 2u);
    EXPECT_EQ(t.RowList()[0]->SongName, "A") << "sorted by name";
    EXPECT_EQ(t.RowList()[0]->Author, "Bach, J. S.");
    EXPECT_EQ(t.RowList()[1]->MusicToUnlock, 10);
    EXPECT_EQ(t.RowList()[1]->DiamondToUnlock, 5);
    EXPECT_EQ(t.FindByID("2")->SongName, "B");
    EXPECT_EQ(t.FindByName("Nope"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

// Accents and case only break ties between otherwise equal letters. Plain byte order would put
// "apple" after "Zebra" and "Ánh trăng" last.
TEST(SongTable, TitlesSortTheWayReadersExpect) {
    std::vector<std::string> names = {"Zebra", "Für Elise", "apple", "Fur", "Ánh trăng", "Anh", "10 Bells", "Apple"};
    std::sort(names.begin(), names.end(), CultureLess);
    EXPECT_EQ(names, (std::vector<std::string>{"10 Bells", "Anh", "Ánh trăng", "apple", "Apple", "Fur", "Für Elise", "Zebra"}));
}

namespace {

struct CatalogueFixture : ::testing::Test {
    fs::path root = fs::temp_directory_path() / ("kf-cat-" + std::to_string(::getpid()));
    std::unique_ptr<HeadlessRunner> run;

    // Replaces the whole file on every call. The column titles differ from those in the test
    // above, which works because fields are read by position.
    void WriteTable(const std::string& rows) {
        fs::create_directories(root / "Data");
        std::ofstream(root / "Data/song.csv")
            << "id,name,file,author,level,video,music,diamond,card\n" << rows;
    }
    // The table is loaded here, but no frame is run: work done in a component's Start waits for
    // the first Step.
    void Start() {
        HeadlessRunner::Options o;
        o.assetRoots = {root};
        run = std::make_unique<HeadlessRunner>(o);
    }
    void TearDown() override {
        run.reset();
        fs::remove_all(root);
    }
    static std::vector<std::string> Names(const GMath::Rows& rows) {
        std::vector<std::string> out;
        for (auto& r : rows) out.push_back(r->SongName);
        return out;
    }
};

}  // namespace

TEST_F(CatalogueFixture, ReloadReplacesTheTableAndListsSplit) {
    WriteTable("227,Canon,canon,Pachelbel,1,0,0,0,c\n");
    Start();
    LCDataManager* data = LCDataManager::Instance();
    // Holding the old table across the reload shows that LoadLocalData puts a new table in place
    // and does not empty the old one.
    auto old = data->SongTable();
    ASSERT_EQ(old->RowList().size(), 1u);
    WriteTable("");
    data->LoadLocalData();
    EXPECT_EQ(old->RowList().size(), 1u) << "holders of the old table keep its rows";
    EXPECT_TRUE(data->SongTable()->RowList().empty());
    // This must be set before the first Step, which splits it. The separator is a single "|", so
    // the doubled one leaves an empty title in the middle.
    data->MSkilledSongs = "A||B";
    run->Step();  // Start fills the lists
    EXPECT_EQ(data->SkilledSongs, (std::vector<std::string>{"A", "", "B"}));
    EXPECT_NE(std::find(data->BeginnerSongs.begin(), data->BeginnerSongs.end(), "Beginner Challenge"),
              data->BeginnerSongs.end()) << "each list holds its own challenge song";
}

TEST_F(CatalogueFixture, SongGroups) {
    // A level above zero marks a free song, zero a paid one, and a negative level keeps the song
    // out of both groups.
    WriteTable(
        "1,L3 f,f,x,3,0,0,0,c\n2,L3 b,f,x,3,0,0,0,c\n3,L3 a,f,x,3,0,0,0,c\n4,L3 e,f,x,3,0,0,0,c\n"
        "5,L3 c,f,x,3,0,0,0,c\n6,L3 d,f,x,3,0,0,0,c\n7,L1,f,x,1,0,0,0,c\n"
        "10,Zed,f,x,0,0,0,5,c\n11,Swan Lake,f,x,0,0,0,5,c\n12,Alpha,f,x,0,0,9,0,c\n"
        "13,Für Elise,f,x,0,0,9,0,c\n14,Hidden,f,x,-1,0,0,0,c\n");
    Start();
    // At most four songs of a level are listed, by name, so "L3 e" and "L3 f" are left out here
    // but still count among the seven free songs.
    EXPECT_EQ(Names(GMath::AllFreeSongOfLevel(3)), (std::vector<std::string>{"L3 a", "L3 b", "L3 c", "L3 d"}));
    EXPECT_EQ(GMath::AllFreeSongs().size(), 7u);
    EXPECT_EQ(GMath::AllFreeSongs().front()->SongName, "L1");
    // Featured first in table order (by name), then the rest by name.
    EXPECT_EQ(Names(GMath::AllPaidSongs()), (std::vector<std::string>{"Für Elise", "Swan Lake", "Alpha", "Zed"}));
    EXPECT_EQ(Names(GMath::AllUnlockedPaidSongs()), Names(GMath::AllPaidSongs()));
    // The paid order is 13, 11, 12, 10. The result is what follows the given song, without
    // wrapping round: after 12 only 10 is left, and after the last one nothing. Song 14 is not in
    // that order, so it has no followers.
    EXPECT_EQ(Names(GMath::AllUnlockedNextFourPaidSongs("13")), (std::vector<std::string>{"Swan Lake", "Alpha", "Zed"}));
    EXPECT_EQ(Names(GMath::AllUnlockedNextFourPaidSongs("12")), (std::vector<std::string>{"Zed"}));
    EXPECT_TRUE(GMath::AllUnlockedNextFourPaidSongs("10").empty());
    EXPECT_TRUE(GMath::AllUnlockedNextFourPaidSongs("14").empty());
}

// The diamond values fit two for every five full levels, held between 2 and 30: level 14 gives 4,
// level 15 gives 6, and level 99 stops at 30.
TEST(GMath, LevelFormulas) {
    struct Case {
        int level, exp, diamond, music;
    };
    // exp = -1: not given by the rules' examples
    const Case cases[] = {
        {1, 4, 2, 33},        {2, 2149, 2, 35},      {3, 3791, 2, -1},    {4, 5672, 2, -1},
        {5, 7751, 2, 42},     {9, -1, 2, -1},        {10, 20457, 4, 57},  {14, -1, 4, -1},
        {15, -1, 6, -1},      {20, 53987, 8, 102},   {50, 194720, 20, 589}, {70, -1, 28, 1890},
        {71, -1, 28, 2000},   {75, -1, 30, -1},      {99, 506690, 30, 2000}, {100, -1, 30, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        if (c.exp >= 0) {
            EXPECT_EQ(GMath::EXPToLevelUp(c.level), c.exp);
        }
        EXPECT_EQ(GMath::DiamondByLevelUp(c.level), c.diamond);
        // A music value of -1 is likewise skipped.
        if (c.music >= 0) {
            EXPECT_EQ(GMath::MusicByLevelUp(c.level), c.music);
        }
    }
    EXPECT_EQ(GMath::Clamp(5, 0, 3), 3);
    EXPECT_EQ(GMath::Clamp(-1, 0, 3), 0);
}

TEST(GMath, RandomSelection) {
    // A fixed seed makes the picks the same on every run.
    Random::SetSeed(7);
    std::vector<int> values = {5, 5, 7};
    for (int round = 0; round < 50; ++round) {
        auto two = GMath::RandomSelectedIntFromList(&values, 2);
        ASSERT_EQ(two.size(), 2u);
        // Never the same element twice: two 7s are impossible.
        EXPECT_FALSE(two[0] == 7 && two[1] == 7);
    }
    // Asking for as many elements as there are, or more, returns the whole list in its own order.
    EXPECT_EQ(GMath::RandomSelectedIntFromList(&values, 3), values);
    EXPECT_EQ(GMath::RandomSelectedIntFromList(&values, 9), values);
    // A count of zero or a null list gives an empty result.
    EXPECT_TRUE(GMath::RandomSelectedIntFromList(&values, 0).empty());
    EXPECT_TRUE(GMath::RandomSelectedIntFromList(nullptr, 2).empty());

    // Opponents are told apart by who they are, not by name: two of the
    // same name are two picks.
    auto a = OLUser::ParseFromStringData("Ana|https://avatars.test/1.png");
    // Without a "|" the whole text is the name and the picture address stays empty.
    auto b = OLUser::ParseFromStringData("Ana");
    auto c = OLUser::ParseFromStringData("Ben|");
    EXPECT_EQ(a->OLAvatarURL, "https://avatars.test/1.png");
    EXPECT_EQ(b->OLAvatarURL, "");
    EXPECT_FALSE(a->IsMe);
    EXPECT_EQ(a->CurrentState, OLUserState::Unknown);
    OLUserList users = {a, b, c};
    for (int round = 0; round < 50; ++round) {
        OLUserList two = GMath::RandomSelectedOLUserFromList(&users, 2);
        ASSERT_EQ(two.size(), 2u);
        // Pointers are compared here, so both users called Ana may be picked together, but never
        // one of them twice.
        EXPECT_NE(two[0], two[1]);
    }
    EXPECT_EQ(GMath::RandomSelectedOLUserFromList(&users, 5), users);
    EXPECT_TRUE(GMath::RandomSelectedOLUserFromList(&users, 0).empty());
    EXPECT_TRUE(GMath::RandomSelectedOLUserFromList(nullptr, 1).empty());
}
