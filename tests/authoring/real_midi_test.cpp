// MIDI files nobody here wrote (tests/data/midi, see its README), imported
// as an author would, with no option: the sheet lasts what the file lasts,
// a tile has a note wherever a part has one, and the first pass plays to
// its end under the autoplayer on the real board.
#include <gtest/gtest.h>

#include <filesystem>

#include "authoring/midi_import.h"
#include "authoring/midi_reader.h"
#include "authoring/sheet_tool.h"
#include "engine/headless.h"
#include "flow/scenes.h"
#include "gameplay/autoplayer.h"
#include "gameplay/play_scenes.h"
#include "gameplay/playfield.h"
#include "song/music_rs_manager.h"

using namespace kf;

namespace {

namespace fs = std::filesystem;

fs::path MidiFolder() { return fs::path(KF_SOURCE_ASSETS).parent_path() / "tests" / "data" / "midi"; }

struct RealFile {
    const char* name;
    int format;
    size_t tempoEvents;  // at least
};

class RealMidi : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealMidi, ImportsIntoASheetTheAutoplayerPlaysToTheEnd) {
    if (!fs::exists(fs::path(KF_BUILD_ASSETS) / "Audio/Music/piano/C-4.ogg"))
        GTEST_SKIP() << "the build renders the samples first";
    const RealFile& f = GetParam();
    std::string error;
    std::optional<MidiFile> midi = MidiReader::ReadFile(MidiFolder() / f.name, error);
    ASSERT_TRUE(midi) << error;
    EXPECT_EQ(midi->format, f.format);
    EXPECT_GE(midi->tempos.size(), f.tempoEvents);

    HeadlessRunner run;
    RegisterGameScenes(run.world());
    RegisterPlayScenes(run.world());
    MusicRSManager::Instance()->Init();  // the alphabet
    std::optional<MidiImport> import = MidiImporter::Import(*midi, {}, SongNotation::Alphabet(), error);
    ASSERT_TRUE(import) << error;
    SheetReport sheet = SheetTool::Load(TextAsset(f.name, import->sheet));
    ASSERT_TRUE(sheet.Loaded());
    EXPECT_EQ(sheet.warnings, std::vector<std::string>{});

    // The file's time through its tempo map, to within 1 %: the sheet ends
    // on the grid step (a sixteenth note) nearest the last note's end.
    const double step = 60.0 / import->baseBpm / 4;
    EXPECT_NEAR(sheet.song->LengthInSecond(), import->fileSeconds, std::min(0.01 * import->fileSeconds, step));
    EXPECT_LT(import->restShareSounding, 0.15);
    EXPECT_GE(import->firstPassSeconds, 0.85 * import->sheetSeconds);

    // The first pass on the real board, through the real input path.
    Playfield::SHEET_OVERRIDE = sheet.song;
    Playfield::GAMEMODE = GameMode::PlayMode;
    run.LoadScene(kScenePlayMode);
    run.world().Create("Autoplayer")->AddComponent<Autoplayer>();
    run.Step();
    Playfield* board = Playfield::Instance();
    ASSERT_NE(board, nullptr);
    const int steps = int((import->firstPassSeconds + 30) * 120);
    double started = -1;
    for (int n = 0; n < steps && board->PassedSong < 1; ++n) {
        run.Step();
        ASSERT_NE(board->CurrentState, GameState::Over) << "a miss at " << run.engine().time().time() << " s";
        if (started < 0 && board->CurrentState == GameState::Playing) started = run.engine().time().time();
    }
    EXPECT_GE(board->PassedSong, 1) << "the first pass ends";
    // After all of its taps, not at a marker placed short of them.
    EXPECT_GE(run.engine().time().time() - started, import->firstPassSeconds);
    Playfield::SHEET_OVERRIDE.reset();
}

INSTANTIATE_TEST_SUITE_P(Files, RealMidi,
                         ::testing::Values(RealFile{"mma-frankie.mid", 1, 1}, RealFile{"mma-frankie4.mid", 1, 6},
                                           RealFile{"mma-rec1.mid", 0, 1},
                                           RealFile{"playmidi-bach-invention-01.mid", 1, 1},
                                           RealFile{"rosegarden-mandolin-sonatina.mid", 1, 399}),
                         [](const ::testing::TestParamInfo<RealFile>& p) {
                             std::string name = fs::path(p.param.name).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
