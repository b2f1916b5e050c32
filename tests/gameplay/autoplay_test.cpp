// The default song played through by the autoplayer on the real board, the
// real catalogue and the real samples: the first pass ends without a miss,
// and every note of the first paragraph sounds when the game-side song says.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "engine/headless.h"
#include "engine/text.h"
#include "flow/scenes.h"
#include "gameplay/autoplayer.h"
#include "gameplay/play_scenes.h"
#include "gameplay/playfield.h"
#include "sound/song_player.h"

using namespace kf;

namespace {

// "C-4.(E-4.G-4)" -> the clips it sounds at once; complex nodes: their first piece.
std::vector<std::string> ClipsOf(const SongScore& s) {
    std::string core = s.CoreNode;
    if (SongParser::IsComplexNode(core)) {
        auto cut = SongParser::CutComplexNode(core);
        core = cut && !cut->parts.empty() ? cut->parts.front() : "";
    }
    std::string plain;
    for (char c : core)
        if (c != '(' && c != ')') plain += c;
    std::vector<std::string> out;
    for (const std::string& note : Split(plain, '.'))
        if (!note.empty() && !SongParser::IsEmptySound(note) && note != "empty" && note != "mute")
            out.push_back("Audio/Music/" + s.InstrumentKey + "/" + note);
    return out;
}

}  // namespace

TEST(Autoplay, TheDefaultSongsFirstPassSoundsEveryNoteOnTime) {
    if (!std::filesystem::exists(std::filesystem::path(KF_BUILD_ASSETS) / "Audio/Music/piano/C-4.ogg"))
        GTEST_SKIP() << "the build renders the samples first";
    HeadlessRunner run;
    RegisterGameScenes(run.world());
    RegisterPlayScenes(run.world());
    Playfield::SHEET_OVERRIDE.reset();
    Playfield::SONGID = "227";
    Playfield::GAMEMODE = GameMode::PlayMode;
    run.LoadScene(kScenePlayMode);
    run.world().Create("Autoplayer")->AddComponent<Autoplayer>();

    run.Step();  // the board sets the song up when the scene starts
    Playfield* board = Playfield::Instance();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->CurrentSong);
    double started = -1;
    for (int n = 0; n < 120 * 600 && board->PassedSong < 1; ++n) {
        run.Step();
        ASSERT_NE(board->CurrentState, GameState::Over) << "a miss at " << run.engine().time().time() << " s";
        if (started < 0 && board->CurrentState == GameState::Playing) started = run.engine().time().time();
    }
    ASSERT_GE(board->PassedSong, 1) << "the first pass ends";

    // What sounded, by clip, in order.
    std::map<std::string, std::vector<double>> heard;
    for (auto& e : run.audio().OneShots())
        if (e.volume > 0 && e.gameTime >= started) heard[e.clip].push_back(e.gameTime);

    const GSong& song = *board->CurrentSong;
    const GSongParagraph& first = song.Paragraphs.front();
    const double frame = 1.0 / 120.0;
    // Anchor on the first sounding main note; the rest follow the song's beats
    // (the first paragraph plays at multiplier 1).
    double anchor = -1, beats = 0, anchorBeats = 0;
    size_t checked = 0;
    std::map<std::string, size_t> used;
    auto expectAt = [&](const std::string& clip, double t) {
        auto& times = heard[clip];
        auto it = std::find_if(times.begin(), times.end(), [&](double h) { return std::fabs(h - t) <= 2 * frame + 1e-6; });
        std::string got;
        for (double h : times) got += std::to_string(h) + " ";
        EXPECT_NE(it, times.end()) << clip << " expected at " << t << " s, heard at " << got;
        ++checked;
    };
    for (const GSongScore& node : first.Nodes) {
        std::vector<std::string> mains = ClipsOf(*node.MainScore);
        if (anchor < 0 && !mains.empty()) {
            anchor = heard[mains.front()].empty() ? -1 : heard[mains.front()].front();
            anchorBeats = beats;
            ASSERT_GE(anchor, 0) << "the first note " << mains.front() << " sounded";
        }
        if (anchor >= 0) {
            double t = anchor + (beats - anchorBeats) * song.BeatBaseTime;
            for (auto& clip : mains) expectAt(clip, t);
            for (const GSubScore& sub : node.SubScores)
                for (auto& clip : ClipsOf(*sub.Score)) expectAt(clip, t + sub.Delay * song.BeatBaseTime);
        }
        beats += node.MainScore->Length;
    }
    EXPECT_GT(checked, 20u) << "the first paragraph has notes to check";
}
