// Listening to whole songs: paragraphs after their main line's length, lines
// side by side, pause and resume, stop, and the song's listener.
#include <gtest/gtest.h>

#include <utility>

#include "engine/headless.h"
#include "song/music_rs_manager.h"
#include "sound/listen.h"
#include "sound/song_player.h"
#include "sound/sound_manager.h"
#include "support/audio_fixture.h"

using namespace kf;

namespace {

// Starts the song from inside a frame, as a panel's button does.
struct Starter : Component {
    std::function<void()> run;
    void Update() override {
        if (run) std::exchange(run, nullptr)();
    }
};

struct Recorder : SongPlayerListener {
    std::vector<std::string> mains, subs;
    void PlayMainSongScore(const SongScore& s) override { mains.push_back(s.CoreNode); }
    void PlaySubSongScore(const SongScore& s) override { subs.push_back(s.CoreNode); }
};

struct Listening : ::testing::Test {
    test::AssetFolder assets;
    std::unique_ptr<HeadlessRunner> run;
    Starter* starter = nullptr;
    double startedAt = 0;

    void SetUp() override {
        for (const char* n : {"C-4", "E-4", "G-4", "C-5"}) assets.Clip(std::string("Audio/Music/piano/") + n);
        assets.Clip("Audio/Music/bass/E-1");
        HeadlessRunner::Options o;
        o.assetRoots = {assets.Root(), KF_SOURCE_ASSETS};
        run = std::make_unique<HeadlessRunner>(o);
        MusicRSManager::Instance()->Init();
        SoundManager::Instance();
        starter = run->world().Create("panel")->AddComponent<Starter>();
        run->Step(2);
        run->audio().Clear();
    }
    std::shared_ptr<Song> Parse(const std::string& paragraphs) {
        auto song = SongParser::ParseSong(TextAsset("test", "{\"baseBpm\": 120, \"musics\": [" + paragraphs + "]}"));
        EXPECT_TRUE(song);
        return song;
    }
    void Start(const std::shared_ptr<const Song>& song, bool loop = false) {
        starter->run = [this, song, loop] {
            startedAt = run->engine().time().time();
            SongListening::Play(song, 1, loop);
        };
        run->Step();
    }
    // (clip name, seconds after the start) of every audible note.
    std::vector<std::pair<std::string, double>> Heard() const {
        std::vector<std::pair<std::string, double>> out;
        for (auto& e : run->audio().OneShots())
            if (e.volume > 0) out.push_back({e.clip.substr(e.clip.find("Music/") + 6), e.gameTime - startedAt});
        return out;
    }
    std::vector<double> TimesOf(const std::string& clip) const {
        std::vector<double> out;
        for (auto& [c, t] : Heard())
            if (c == clip) out.push_back(t);
        return out;
    }
};

constexpr double kFrame = 1.0 / 120;
// A paragraph's lines are timelines started by the song's own timeline, so
// they first move a frame after it reaches them.
constexpr double kLate = 2 * kFrame + 1e-6;

std::string Paragraph(int id, const std::string& main, const std::string& sub, const char* subInstrument = "piano") {
    return "{\"id\": " + std::to_string(id) + ", \"baseBeats\": 1, \"instruments\": [\"piano\", \"" + subInstrument +
           "\"], \"scores\": [\"" + main + "\", \"" + sub + "\"]}";
}

}  // namespace

TEST_F(Listening, ParagraphsFollowTheirMainLineAndLongSubLinesRunOn) {
    // Two main lines of 16 beats at half a second a beat; the first
    // paragraph's bass line lasts 20 beats.
    auto song = Parse(Paragraph(1, "C-4[I],E-4[I],G-4[I],C-4[I]", "E-1[H],E-1[H],E-1[I]", "bass") + ", " +
                      Paragraph(2, "C-5[I],C-5[I],C-5[I],C-5[I]", "R"));
    ASSERT_FLOAT_EQ(song->Paragraphs[0].Length, 16);
    ASSERT_FLOAT_EQ(song->BeatBaseTime, 0.5f);
    Recorder recorder;
    song->SetListernerDelegate(&recorder);
    Start(song);
    run->StepSeconds(17);

    auto near = [](const std::vector<double>& got, std::vector<double> want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], kLate) << i;
    };
    near(TimesOf("piano/C-5"), {8, 10, 12, 14});  // the second paragraph 8 s after the first
    near(TimesOf("piano/E-4"), {2});
    near(TimesOf("bass/E-1"), {0, 4, 8});  // its third note sounds as the next paragraph begins
    EXPECT_EQ(recorder.mains, (std::vector<std::string>{"C-4", "E-4", "G-4", "C-4", "C-5", "C-5", "C-5", "C-5"}));
    EXPECT_EQ(recorder.subs, (std::vector<std::string>{"E-1", "E-1", "E-1", "R"})) << "rests are scores too";
}

TEST_F(Listening, PauseHoldsEveryLineAndResumeGoesOnFromThere) {
    // Notes two seconds apart, and a bass line of four-second notes.
    auto song = Parse(Paragraph(1, "C-4[I],E-4[I],G-4[I],C-5[I]", "E-1[H],E-1[H]", "bass"));
    Start(song);
    run->StepSeconds(3);
    SongListening::Pause();
    run->StepSeconds(2);
    EXPECT_TRUE(TimesOf("piano/G-4").empty()) << "nothing sounds while paused";
    SongListening::Resume();
    run->StepSeconds(4);
    // G-4 was due 1 s after the pause, E-1's second note also 1 s after it:
    // both come 1 s after the resume.
    ASSERT_EQ(TimesOf("piano/G-4").size(), 1u);
    EXPECT_NEAR(TimesOf("piano/G-4")[0], 6, kLate);
    ASSERT_EQ(TimesOf("bass/E-1").size(), 2u);
    EXPECT_NEAR(TimesOf("bass/E-1")[1], 6, kLate);
}

TEST_F(Listening, StoppingSilencesPendingSubNotesAndPlayStopsThePreviousSong) {
    // A complex score of four notes half a second apart (quarter steps of 2 s).
    auto song = Parse(Paragraph(1, "C-4@E-4@G-4@C-5[I]", "R"));
    Start(song);
    run->StepSeconds(0.7);
    SongListening::Stop();
    run->StepSeconds(3);
    std::vector<std::string> notes;
    for (auto& [n, t] : Heard()) notes.push_back(n);
    EXPECT_EQ(notes, (std::vector<std::string>{"piano/C-4", "piano/E-4"}));

    run->audio().Clear();
    auto other = Parse(Paragraph(1, "G-4[K],G-4[K]", "R"));
    Start(song);
    run->StepSeconds(0.2);
    Start(other);  // one song at a time
    run->StepSeconds(3);
    EXPECT_EQ(TimesOf("piano/G-4").size(), 2u);
    EXPECT_EQ(TimesOf("piano/G-4").size() + TimesOf("piano/C-4").size(), Heard().size())
        << "the first song's pending notes went with it";
}

TEST_F(Listening, ASongThatIsGoneSoundsNoMoreAndALoopStartsOver) {
    auto song = Parse(Paragraph(1, "C-4[K],E-4[K]", "R"));
    Start(song, true);
    run->StepSeconds(2.9);
    EXPECT_EQ(TimesOf("piano/C-4").size(), 3u) << "a one-second song at 0, 1 and 2 s: over and over";
    EXPECT_EQ(TimesOf("piano/E-4").size(), 3u);
    song.reset();
    run->StepSeconds(2);
    EXPECT_EQ(TimesOf("piano/C-4").size(), 3u);
    EXPECT_EQ(TimesOf("piano/E-4").size(), 3u);
}
