/*
 * Checks the manager that loads the notation alphabet and hands out parsed song sheets. Each test
 * starts a headless engine on chosen asset folders and asks for the manager, whose creation loads
 * the alphabet that every sheet depends on. Results are read from returned songs, the log and the
 * engine's request to quit.
 */
#include <gtest/gtest.h>

#include "engine/headless.h"
#include "song/music_rs_manager.h"
#include "song_test_support.h"

using namespace kf;
using song_test::GameAssets;
using song_test::SheetData;

namespace {

HeadlessRunner::Options WithRoots(std::vector<std::filesystem::path> roots) {
    HeadlessRunner::Options o;
    o.assetRoots = std::move(roots);
    return o;
}

TEST(MusicRSManager, MadeOnceNamedAndLoadsTheAlphabetOnce) {
    HeadlessRunner run(WithRoots({GameAssets(), SheetData()}));
    EXPECT_FALSE(SongNotation::ENCRYPTED());  // a new run of the engine loads afresh
    MusicRSManager* manager = MusicRSManager::Instance();
    ASSERT_NE(manager, nullptr);
    // Asking for the instance has already loaded the alphabet, so this further call must change
    // nothing; the log line counted below would otherwise appear twice.
    manager->Init();
    EXPECT_EQ(MusicRSManager::Instance(), manager);
    EXPECT_EQ(manager->gameObject()->Name(), "Song Manager");
    EXPECT_TRUE(SongNotation::ENCRYPTED());
    EXPECT_EQ(SongNotation::Alphabet().LENGTH_CHAR_D, u'K');
    auto infos = run.log().Texts(LogLevel::Info);
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "Now begin encrypt"), 1);
    EXPECT_FALSE(run.engine().QuitRequested());
}

TEST(MusicRSManager, SheetsByFileNameWithOrWithoutExtension) {
    HeadlessRunner run(WithRoots({GameAssets(), SheetData()}));
    MusicRSManager* manager = MusicRSManager::Instance();
    auto a = manager->ParsedSongByFileName("two_paragraphs");
    auto b = manager->ParsedSongByFileName("two_paragraphs.json");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);  // no cache: every caller gets its own song
    // Separate objects with the same content: the extension in the name makes no difference to
    // what is read.
    EXPECT_EQ(a->ToString(), b->ToString());
    EXPECT_EQ(a->Length, 13.0f);
    EXPECT_TRUE(manager->ParsedSongByFileName("ode_to_joy"));

    for (const char* name : {"no_such_song", "../Sheets/two_paragraphs", ""}) {
        SCOPED_TRACE(name);
        // A new capture for each name, so that exactly one warning per failed lookup can be
        // demanded.
        LogCapture log;
        EXPECT_EQ(manager->ParsedSongByFileName(name), nullptr);
        EXPECT_EQ(log.Texts(LogLevel::Warning), std::vector<std::string>{"Source not found"});
    }
    EXPECT_EQ(manager->ParsedSongByFileName("zero_bpm"), nullptr);
}

// A bad alphabet does not keep the manager from being made. The failure shows in the error log, in
// the request to quit and in the stored reason.
TEST(MusicRSManager, StopsTheGameWithoutAUsableAlphabet) {
    struct Row {
        std::filesystem::path root;
        const char* why;
    };
    const Row rows[] = {
        {SheetData() / "Sheets", "the resource is missing"},
        {SheetData() / "broken_alphabet", "it holds 23 entries, 24 are needed"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The game's own assets are left out here, since their working alphabet would otherwise be
        // found.
        HeadlessRunner run(WithRoots({r.root}));
        ASSERT_NE(MusicRSManager::Instance(), nullptr);
        EXPECT_TRUE(run.log().Has(LogLevel::Error, std::string("[SongParser] The notation alphabet \"Private/ENCRYPT\" "
                                                               "cannot be used: ") + r.why));
        EXPECT_TRUE(run.log().Contains("No song sheet can be read without the notation alphabet"));
        EXPECT_TRUE(run.engine().QuitRequested());
        EXPECT_EQ(SongNotation::AlphabetError(), r.why);
    }
}

// The caller passes the names it knows, and the result lists the remaining sheets, one per line.
TEST(MusicRSManager, FindsSheetsNoCatalogueRowNames) {
    HeadlessRunner run(WithRoots({GameAssets(), SheetData()}));
    std::string lost = MusicRSManager::Instance()->FindDataLostSong({"two_paragraphs", "zero_bpm", "ode_to_joy"});
    EXPECT_NE(lost.find("bad_score\n"), std::string::npos);
    EXPECT_NE(lost.find("truncated\n"), std::string::npos);
    EXPECT_EQ(lost.find("two_paragraphs"), std::string::npos);
    EXPECT_EQ(lost.find("zero_bpm"), std::string::npos);
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "Finding lost song:"));
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "-----------------------\n" + lost));
}

}  // namespace
