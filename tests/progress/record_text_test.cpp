// Record text that did not come through the JSON reader (the old comma form,
// values set while playing) may hold any bytes; the record must still load,
// log, save and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/headless.h"
#include "engine/prefs.h"
#include "progress/user_data_manager.h"
#include "support/audio_fixture.h"

using namespace kf;
namespace fs = std::filesystem;

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD, what an invalid byte becomes

// Each test works in one data folder named after the process id. Every Start() uses that folder
// again, so a later run reads what an earlier one left.
struct OldFormText : ::testing::Test {
    test::AssetFolder assets;
    fs::path data = fs::temp_directory_path() / ("kf-record-text-" + std::to_string(::getpid()));
    std::unique_ptr<HeadlessRunner> run;

    void SetUp() override {
        fs::create_directories(assets.Root() / "Data");
        std::ofstream(assets.Root() / "Data/song.csv") << "id,name,file,author,level,video,music,diamond,card\n"
                                                          "227,Canon,canon,Pachelbel,1,0,0,0,c\n"
                                                          "301,Paid,p,x,0,0,0,5,c\n";
        assets.Clip("Audio/Sounds/Favorites");
    }
    void TearDown() override {
        // The runner goes first because ending it saves the record, which would write into the
        // folder being removed.
        run.reset();
        fs::remove_all(data);
    }
    void Start() {
        // The old runner must be gone before the new one is built: its end writes the record that
        // the new run is to load.
        run.reset();
        HeadlessRunner::Options o;
        o.assetRoots = {assets.Root()};
        o.dataDir = data;
        run = std::make_unique<HeadlessRunner>(o);
    }
};

}  // namespace

TEST_F(OldFormText, BytesThatAreNotUtf8AreReplacedAndTheRecordSaves) {
    struct Case {
        const char* what;
        std::string old;
        std::string lastSong;
        std::vector<std::string> favourites;
    };
    // The number of replacements depends on the bytes: three 0xFF bytes give three, but the three
    // bytes of an encoded surrogate give one. The literal after \x80 is split because the hex
    // escape would otherwise take in the 7. In the last case 0xFE and 0xFF both turn into the same
    // replacement, so four favourites end as three.
    const Case cases[] = {
        {"0xFF bytes", "1,0,0,0,0,\xFF\xFF\xFF,0,0,0,0,,", R + R + R, {}},
        {"a lone continuation byte", "1,0,0,0,0,22\x80" "7,0,0,0,0,,", "22" + R + "7", {}},
        {"a sequence cut short", "1,0,0,0,0,Fr\xC3,0,0,0,0,,", "Fr" + R, {}},
        {"an encoded surrogate", "1,0,0,0,0,\xED\xA0\x80,0,0,0,0,,", R, {}},
        {"valid text stays as it is", "1,0,0,0,0,Fr\xC3\xA8re,0,0,0,0,,", "Fr\xC3\xA8re", {}},
        {"favourites that become the same text are kept once", "1,0,0,0,0,227,0,0,0,0,227-1-5,227|\xFE|\xFF|301",
         "227", {"227", R, "301"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run.reset();
        fs::remove_all(data);
        Start();
        // The text has to be stored before the first Instance() call, since that call loads the
        // record.
        run->engine().prefs().SetString(UserDataManager::USER_DATA_KEY, c.old);
        run->engine().prefs().Flush();
        // This is a copy, not a reference, because the manager is destroyed by the Start() below
        // and the record is compared after it.
        const IUser loaded = UserDataManager::Instance()->CurrentUser;
        EXPECT_EQ(loaded.LastSongID, c.lastSong);
        EXPECT_EQ(loaded.FavouriteSongIDs, c.favourites);
        EXPECT_TRUE(run->log().Has(LogLevel::Info, "[UserDataManager] Load user data: " + loaded.ToJson()));

        Start();  // saved when the last run ended
        EXPECT_EQ(UserDataManager::Instance()->CurrentUser, loaded);
        // A warning here would mean that the saved text needed repair or migration a second time.
        EXPECT_EQ(run->log().Count(LogLevel::Warning), 0u);
    }
}

TEST(PlayerRecordJson, TextThatIsNotUtf8IsWrittenReplaced) {
    IUser u = IUser::GenerateDefaultUser();
    u.LastSongID = "a\xFF";
    u.SongRecords = {{"\xC3", 1, 2}};
    u.UnlockSongs = {"\x80", "ok"};
    std::string text;
    ASSERT_NO_THROW(text = u.ToJson());
    UserReadResult back = IUser::FromJson(text);
    ASSERT_TRUE(back.parsed) << back.error;
    EXPECT_TRUE(back.problems.empty());
    EXPECT_EQ(back.user.LastSongID, "a" + R);
    EXPECT_EQ(back.user.SongRecords, (std::vector<IUser::SongRecord>{{R, 1, 2}}));
    EXPECT_EQ(back.user.UnlockSongs, (std::vector<std::string>{R, "ok"}));

    // The record itself still holds the raw 0xFF byte, so the dictionary has to replace it on its
    // own; the earlier ToJson() call did not change it.
    auto dictionary = u.ToADictionary();
    ASSERT_TRUE(dictionary);
    EXPECT_EQ((*dictionary)["LastSongID"], "a" + R);
}
