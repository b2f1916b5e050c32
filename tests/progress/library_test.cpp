// The shipped song library: every sheet loads quietly and makes tiles a
// player can play, the catalogue agrees with the sheets, and the challenge
// lists agree with the songs' speeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fmt/ranges.h>
#include <map>
#include <set>

#include "engine/headless.h"
#include "constants/constant.h"
#include "progress/lc_data_manager.h"
#include "song/gsong.h"
#include "song/song_parser.h"
#include "song/music_rs_manager.h"

using namespace kf;

namespace {

// Runs on the shipped assets, so these tests judge the real songs and fail when the data is wrong,
// not only when the code is.
HeadlessRunner::Options GameAssets() {
    HeadlessRunner::Options o;
    o.assetRoots = {KF_SOURCE_ASSETS};
    return o;
}

// Sheet names of the library ("canon" for "Sheets/canon").
std::vector<std::string> SheetNames(HeadlessRunner& run) {
    std::vector<std::string> names;
    const std::string prefix = std::string(MusicRSManager::kSheetFolder) + "/";
    for (const std::string& path : run.engine().resources().List(MusicRSManager::kSheetFolder, ResourceKind::Text))
        names.push_back(path.substr(prefix.size()));
    return names;
}

// A rest or an empty core does not sound.
bool Sounds(std::string_view core) { return !SongNotation::IsEmptySound(core); }

// Whether a score sounds at its very start: a note or chord, or a complex
// score whose first part sounds.
bool SoundsAtStart(const SongScore& score) {
    // In a complex score only the first part matters, because it is the one heard at the moment of
    // the touch.
    if (auto cut = SongNotation::CutComplexNode(score.CoreNode)) return !cut->parts.empty() && Sounds(cut->parts.front());
    return Sounds(score.CoreNode);
}

// The upper limit is needed because a length can come out as the largest float, which is finite
// and would pass the first test; the [KZ] case below gives 3.4028235e+38.
bool PlainLength(float length) { return std::isfinite(length) && length > 0 && length < 1e30f; }

// What would make the board misbehave, one line per fault. Rows are built as
// the board builds them: an entry of at least one period is one tile, a
// shorter one is paired with the entry after it.
std::vector<std::string> TileFaults(const Song& song, const GSong& game) {
    std::vector<std::string> faults;
    // Points into the GSong, which must stay alive and unchanged while the queue is in use. The
    // paragraph goes along because the length of a period, BaseBeats, belongs to it.
    struct Entry {
        const GSongScore* node;
        const GSongParagraph* paragraph;
    };
    std::vector<Entry> queue;
    // Both songs are indexed with the same k, so callers must make sure that they have equally
    // many paragraphs. All paragraphs go into one queue, as a half tile at the end of one would
    // otherwise hide that it pairs with the next.
    for (size_t k = 0; k < game.Paragraphs.size(); ++k) {
        const GSongParagraph& p = game.Paragraphs[k];
        for (const GSongScore& n : p.Nodes) queue.push_back({&n, &p});
        // Sub scores starting at or after the main line's end are never heard.
        for (const GTempStick& stick : GSongParagraph::SubScoreSticks(song.Paragraphs[k]))
            if (stick.PeriodStick >= p.MLength && Sounds(stick.Score->CoreNode))
                faults.push_back(fmt::format("paragraph {}: {} starts after the main line ends", p.ID, stick.Score->CoreNode));
    }
    for (size_t i = 0; i < queue.size(); ++i) {
        const SongScore& main = *queue[i].node->MainScore;
        const GSongParagraph& p = *queue[i].paragraph;
        // The node's index is its distance from the start of the vector, which works because the
        // queue points at the elements themselves and not at copies.
        const std::string where = fmt::format("paragraph {}, node {}", p.ID, queue[i].node - p.Nodes.data());
        if (!PlainLength(main.Length)) faults.push_back(where + fmt::format(": length {}", main.Length));
        for (const GSubScore& sub : queue[i].node->SubScores)
            if (!PlainLength(sub.Score->Length))
                faults.push_back(where + fmt::format(": sub score {} lasts {}", sub.Score->CoreNode, sub.Score->Length));
        if (queue[i].node->IsEmptyNode()) faults.push_back(where + ": a tile that sounds nothing");
        // An entry of exactly one period is a short tile and may start with a rest; only a longer
        // one has to sound at once.
        if (main.Length >= p.BaseBeats) {
            // A long tile is a held note: it has to sound as it is touched.
            if (main.Length > p.BaseBeats && !SoundsAtStart(main))
                faults.push_back(where + ": long tile " + main.CoreNode + " is not a held note");
            continue;
        }
        // A half tile needs a partner to fill its row, and the last entry has none.
        if (i + 1 == queue.size()) {
            faults.push_back(where + ": a lone half tile ends the song and is never played");
            break;
        }
        // With a period of one beat, 0.5 followed by 0.5 fills a row exactly, while 0.5 followed
        // by 0.25 is reported.
        const Entry& pair = queue[i + 1];
        // The row is drawn as tall as twice its longer half: equal halves keep
        // it as tall as the time it takes.
        if (pair.paragraph != queue[i].paragraph || pair.node->MainScore->Length != main.Length)
            faults.push_back(where + fmt::format(": half tile of {} beats pairs with one of {} beats", main.Length,
                                                 pair.node->MainScore->Length));
        // The partner is used up with this row, even when the pair is faulty; otherwise it would
        // be taken as the first half of another row.
        ++i;
    }
    return faults;
}

}  // namespace

// Tests the checker itself on tiny songs, since a rule that never fires would let every shipped
// sheet pass.
TEST(Library, TileRulesCatchWhatTheBoardCannotPlay) {
    HeadlessRunner run(GameAssets());
    MusicRSManager::Instance()->Init();  // the alphabet
    // Each case is a main line and an accompanying line in a period of one beat. In the third, [L]
    // lasts 0.5 and [M] 0.25, so C-4 is paired with D-4 and the unequal halves are reported.
    const struct {
        const char* main;
        const char* sub;
        const char* fault;  // nullptr: none
    } cases[] = {
        {"C-4[K],D-4[L],E-4[L],F-4[J]", "C-2[K],T,G-2[J]", nullptr},
        {"C-4[K],D-4[L]", "C-2[K],G-2[L]", "a lone half tile ends the song"},
        {"C-4[L],D-4[M],E-4[M],F-4[K]", "C-2[I]", "half tile of 0.5 beats pairs with one of 0.25 beats"},
        {"C-4[K],[J]", "C-2[K],G-2[J]", "long tile  is not a held note"},
        {"C-4[K],@D-4[J]", "C-2[K],G-2[J]", "long tile @D-4 is not a held note"},
        {"C-4[K],T", "C-2[K]", "a tile that sounds nothing"},
        {"C-4[K]", "C-2[K],E-2[K]", "E-2 starts after the main line ends"},
        {"C-4[K],D-4[KZ]", "C-2[K]", "length 3.4028235e+38"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.main);
        // The doubled braces are how fmt writes a single one, so the result is plain JSON with the
        // two lines filled in.
        const std::string sheet = fmt::format(R"({{"baseBpm": 120, "musics": [{{"id": 1, "baseBeats": 1,
            "instruments": ["piano", "bass"], "scores": ["{}", "{}"]}}]}})", c.main, c.sub);
        std::shared_ptr<Song> song = SongNotation::ParseSong(TextAsset("Sheets/case", sheet));
        ASSERT_NE(song, nullptr);
        std::shared_ptr<GSong> game = GSong::ParseFromSong(song);
        ASSERT_NE(game, nullptr);
        const std::vector<std::string> faults = TileFaults(*song, *game);
        if (!c.fault) {
            EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
            continue;
        }
        // One matching fault is enough, as a broken song may break further rules too.
        EXPECT_TRUE(std::any_of(faults.begin(), faults.end(),
                                [&](const std::string& f) { return f.find(c.fault) != std::string::npos; }))
            << fmt::format("{}", fmt::join(faults, "\n"));
    }
}

TEST(Library, EverySheetLoadsQuietlyAndMakesPlayableTiles) {
    HeadlessRunner run(GameAssets());
    MusicRSManager* manager = MusicRSManager::Instance();
    const std::vector<std::string> names = SheetNames(run);
    // The minimum keeps the test from passing on an empty or misplaced folder, where the loop
    // would check nothing.
    EXPECT_GE(names.size(), 40u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A new capture for each sheet makes the counts below belong to that sheet alone.
        LogCapture log;
        std::shared_ptr<Song> song = manager->ParsedSongByFileName(name);
        ASSERT_NE(song, nullptr);
        std::shared_ptr<GSong> game = GSong::ParseFromSong(song);
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0u) << fmt::format("{}", fmt::join(log.Texts(LogLevel::Warning), "\n"));
        // Every paragraph is played, so the two lists line up.
        ASSERT_EQ(game->Paragraphs.size(), song->Paragraphs.size());
        // Each fault is added as a failure that does not stop the test, so one run lists the
        // problems of all sheets.
        for (const std::string& fault : TileFaults(*song, *game)) ADD_FAILURE() << fault;
    }
}

TEST(Library, CatalogueAgreesWithTheSheets) {
    HeadlessRunner run(GameAssets());
    // The reference is good only while the manager keeps this table; a reload puts another in its
    // place.
    const auto& rows = LCDataManager::Instance()->SongTable()->RowList();
    ASSERT_GE(rows.size(), 40u);
    const std::vector<std::string> sheets = SheetNames(run);
    // The ids reveal duplicates, and the files serve the reverse check below: every row needs a
    // sheet, and every sheet needs a row.
    std::set<std::string> ids, files;
    std::map<int, int> perLevel;
    for (const SongTable::RowPtr& row : rows) {
        SCOPED_TRACE(row->SongName);
        EXPECT_TRUE(ids.insert(row->SongID).second) << "song id " << row->SongID << " is used twice";
        files.insert(row->SongFile);
        EXPECT_NE(std::find(sheets.begin(), sheets.end(), row->SongFile), sheets.end()) << "no sheet " << row->SongFile;
        EXPECT_FALSE(row->Author.empty());
        EXPECT_FALSE(row->CardImage.empty());
        // Only songs opened by a level are counted; paid songs (zero) and the challenge songs
        // (negative) stay out of the per-level limits.
        if (row->LevelToUnlock > 0) ++perLevel[row->LevelToUnlock];
        if (row->LevelToUnlock == 0) {
            EXPECT_TRUE(row->MusicToUnlock > 0 || row->DiamondToUnlock > 0) << "a paid song without a price";
        }
    }
    for (const std::string& sheet : sheets) EXPECT_TRUE(files.count(sheet)) << sheet << " is in no catalogue row";
    for (auto [level, count] : perLevel) {
        EXPECT_LE(level, 10);
        // The list of free songs for a level shows four at most, so a fifth would not appear in
        // it.
        EXPECT_LE(count, 4) << "level " << level;
    }
    // Looking up a level without songs adds it with a count of zero, so a gap fails the check like
    // any other empty level.
    for (int level = 1; level <= 10; ++level) EXPECT_GT(perLevel[level], 0) << "no song opens at level " << level;

    const SongTable& table = *LCDataManager::Instance()->SongTable();
    // Stops here if the song is missing, because the next lines read through the pointer.
    ASSERT_NE(table.FindByID(Constant::DEFAULT_SONG_ID), nullptr);
    EXPECT_EQ(table.FindByID(Constant::DEFAULT_SONG_ID)->SongName, "Canon");
    EXPECT_EQ(table.FindByID(Constant::DEFAULT_SONG_ID)->LevelToUnlock, 1);
    for (const std::string& title : Constant::FEATURED_SONGS) {
        auto row = table.FindByName(title);
        ASSERT_NE(row, nullptr) << "featured song " << title << " is not in the catalogue";
        EXPECT_EQ(row->LevelToUnlock, 0) << title << " is featured among the paid songs";
    }
    for (const char* title : {"Beginner Challenge", "Skilled Challenge", "Master Challenge"}) {
        auto row = table.FindByName(title);
        ASSERT_NE(row, nullptr) << title;
        EXPECT_LT(row->LevelToUnlock, 0) << title << " belongs to neither group";
    }
}

TEST(Library, ChallengeListsAreTheCataloguesSongsBySpeed) {
    HeadlessRunner run(GameAssets());
    LCDataManager* data = LCDataManager::Instance();
    run.Step();  // Start splits the built-in lists
    const SongTable& table = *data->SongTable();
    // The lists are held by reference, so they must already be filled by the Step above when they
    // are read.
    const struct {
        const std::vector<std::string>& list;
        const char* own;
    } lists[] = {{data->BeginnerSongs, "Beginner Challenge"},
                 {data->SkilledSongs, "Skilled Challenge"},
                 {data->MasteredSongs, "Master Challenge"}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.own);
        EXPECT_NE(std::find(l.list.begin(), l.list.end(), l.own), l.list.end()) << "the list lacks its own song";
        for (const std::string& title : l.list) EXPECT_NE(table.FindByName(title), nullptr) << "unknown title " << title;
    }

    // The built-in lists are what the proposal makes of today's sheets.
    MusicRSManager::Instance()->Init();
    // Starts after Init, so messages from loading the alphabet are not captured.
    LogCapture log;
    const LCDataManager::ChallengeProposal proposal = data->FindSongsForChallenges();
    // Whole strings are compared, so the order of titles counts as well. A sheet edit that moves a
    // song into another speed group fails here until the built-in list is changed to match.
    EXPECT_EQ(proposal.beginner, DefaultBeginnerSongs());
    EXPECT_EQ(proposal.skilled, DefaultSkilledSongs());
    EXPECT_EQ(proposal.mastered, DefaultMasteredSongs());
    std::vector<std::string> infos = log.Texts(LogLevel::Info);
    ASSERT_GE(infos.size(), 3u);
    // The proposal ends by logging its three lists, slowest group first; other messages may come
    // before them.
    EXPECT_EQ(std::vector<std::string>(infos.end() - 3, infos.end()),
              (std::vector<std::string>{proposal.beginner, proposal.skilled, proposal.mastered}));
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}
