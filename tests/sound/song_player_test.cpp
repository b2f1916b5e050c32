#include <gtest/gtest.h>

#include <cmath>

#include "engine/headless.h"
#include "constants/constant.h"
#include "song/gsong.h"
#include "song/music_rs_manager.h"
#include "sound/listen.h"
#include "sound/note_schedule.h"
#include "sound/song_player.h"
#include "sound/sound_manager.h"
#include "support/audio_fixture.h"

using namespace kf;

namespace {

// Scores are sounded from a tile's Update, as on the board; this does the
// same so that times count from the frame of the tap.
struct Tapper : Component {
    std::function<void()> tap;
    void Update() override {
        if (tap) std::exchange(tap, nullptr)();
    }
};

struct PlayFixture : ::testing::Test {
    test::AssetFolder assets;
    std::unique_ptr<HeadlessRunner> run;
    Tapper* tapper = nullptr;
    int64_t tapFrame = 0;

    void SetUp() override {
        for (const char* n : {"C-4", "E-4", "G-4", "#A-3"}) assets.Clip(std::string("Audio/Music/piano/") + n);
        assets.Clip("Audio/Music/bass/E-1");
        assets.Clip("Audio/Music/bass2/E-1");
        HeadlessRunner::Options o;
        o.step = 1.0 / 64.0;
        o.assetRoots = {assets.Root(), KF_SOURCE_ASSETS};  // the notation alphabet
        run = std::make_unique<HeadlessRunner>(o);
        MusicRSManager::Instance()->Init();
        ASSERT_TRUE(SongParser::AlphabetError().empty());
        SoundManager::Instance();
        tapper = run->world().Create("tile")->AddComponent<Tapper>();
        run->Step(2);
        run->audio().Clear();
    }
    // Sounds the score at the next frame, from inside that frame.
    void Tap(std::function<void()> play) {
        tapper->tap = [this, play] {
            tapFrame = run->engine().audio().StreamFrame();
            play();
        };
        run->Step();
    }
    // (note, seconds after the tap on the output stream) of every audible
    // one-shot started or queued so far.
    std::vector<std::pair<std::string, double>> Heard() {
        std::vector<std::pair<std::string, double>> out;
        for (auto& e : run->audio().OneShots())
            if (e.volume > 0)
                out.push_back({e.clip.substr(e.clip.rfind('/') + 1), double(e.streamFrame - tapFrame) / 48000});
        return out;
    }
    // Those that have reached the stream.
    size_t Sounded() {
        size_t n = 0;
        for (auto& e : run->audio().OneShots()) n += e.volume > 0 && e.streamFrame < run->audio().StreamFrame();
        return n;
    }
    std::string Alpha(char which) const {
        const NotationAlphabet& a = SongParser::Alphabet();
        switch (which) {
            case 'A': return a.COMPLEX_STRI_A;
            case 'B': return a.COMPLEX_STRI_B;
            case 'C': return a.COMPLEX_STRI_C;
            case 'F': return a.COMPLEX_STRI_F;
        }
        return {};
    }
};

}  // namespace

TEST_F(PlayFixture, ChordsSoundAtOneInstant) {
    Tap([] { SongParser::PlayScoreNode("(C-4.E-4).G-4", 1, 0.5f, true, 1, "piano", 1); });
    auto heard = Heard();
    ASSERT_EQ(heard.size(), 3u);
    for (auto& [note, t] : heard) EXPECT_EQ(t, 0) << note;

    run->audio().Clear();
    Tap([] { SongParser::PlayScoreNode("C-4..E-4", 1, 0.5f, true, 1, "piano", 1); });  // one silent piece
    EXPECT_EQ(Heard().size(), 2u);

    run->audio().Clear();
    std::string rest(1, char(SongParser::Alphabet().AVAILABLE_EMPTY_LETTERS[0]));
    Tap([rest] { SongParser::PlayScoreNode(rest + rest, 2, 0.5f, true, 1, "piano", 1); });
    EXPECT_TRUE(Heard().empty()) << "silent letters sound nothing";

    Tap([] { SongParser::PlayScoreNode("E-1", 1, 0.5f, false, 1, "bass2", 1); });
    EXPECT_EQ(run->audio().OneShots().back().clip, "Audio/Music/bass2/E-1");
}

TEST_F(PlayFixture, ComplexNodesStepAFractionOfTheirLength) {
    struct Case {
        char sep;
        float speed;
        std::vector<double> times;
    };
    const Case cases[] = {
        {'A', 1, {0, 0.125, 0.25, 0.375}},       // quarter steps of L x T = 0.5 s
        {'A', 2, {0, 0.0625, 0.125, 0.1875}},    // halved at speed 2
        {'B', 1, {0, 0.0625, 0.125, 0.1875}},    // eighth steps
        {'C', 1, {0, 0.03125, 0.0625, 0.09375}}, // sixteenth steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.sep) + " at speed " + std::to_string(c.speed));
        run->audio().Clear();
        std::string s = Alpha(c.sep);
        std::string node = "C-4" + s + "E-4" + s + "G-4" + s + "#A-3";
        Tap([&] { SongParser::PlayScoreNode(node, 1, 0.5f, true, c.speed, "piano", 1); });
        run->StepSeconds(1);
        auto heard = Heard();
        ASSERT_EQ(heard.size(), 4u);
        const char* order[] = {"C-4", "E-4", "G-4", "#A-3"};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(heard[k].first, order[k]);
            EXPECT_DOUBLE_EQ(heard[k].second, c.times[k]);
        }
    }
}

// Within half a sample of the time asked for.
constexpr double kSample = 1.0 / 48000;

TEST_F(PlayFixture, RollsRepeatTheirRowOnExactFramesAndStopWhenCancelled) {
    struct Case {
        float beatTime;
        size_t repeats;
    };
    for (const Case& c : {Case{0.5f, 4}, Case{0.4f, 5}}) {
        SCOPED_TRACE(c.beatTime);
        run->audio().Clear();
        std::string f = Alpha('F');
        Tap([&] { SongParser::PlayScoreNode("C-4" + f + "E-4", 1, c.beatTime, true, 1, "piano", 1); });
        run->StepSeconds(3);
        auto heard = Heard();
        ASSERT_EQ(heard.size(), 2 * c.repeats);
        double step = c.beatTime * 0.125;
        for (size_t k = 0; k < heard.size(); ++k) {
            EXPECT_EQ(heard[k].first, k % 2 == 0 ? "C-4" : "E-4");
            EXPECT_NEAR(heard[k].second, double(k) * step, kSample / 2) << "on its own sample, not on a frame";
        }
    }

    run->audio().Clear();
    std::string f = Alpha('F');
    Tap([&] { SongParser::PlayScoreNode("C-4" + f + "E-4", 1, 0.5f, true, 1, "piano", 1); });
    run->StepSeconds(0.1);
    size_t sounded = Sounded();
    EXPECT_GT(sounded, 0u);
    EXPECT_GT(Heard().size(), sounded) << "the next steps are queued ahead";
    run->engine().tweens().Kill(Constant::ACTION_TAG_PLAYING_SONG, false);
    run->StepSeconds(1);
    EXPECT_EQ(Heard().size(), sounded) << "cancelling by tag withdraws what was queued and stops the roll";
}

// A roll on an unknown letter has the largest length there is: some 1e39
// steps, which once took all memory. It is cut, and said so once.
TEST_F(PlayFixture, ARollOfUnknownLengthIsCutAndSaysSoOnce) {
    std::string f = Alpha('F');
    for (int tap = 0; tap < 2; ++tap) {
        Tap([&] { SongParser::PlayScoreNode("C-4" + f + "E-4", kLengthSentinel, 0.5f, false, 1, "piano", 1); });
        run->StepSeconds(0.1);
    }
    EXPECT_EQ(run->log().Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(run->log().Contains("Something wrong, a roll or complex run of inf steps is cut to 256: C-4~E-4"));
    run->StepSeconds(20);
    EXPECT_EQ(Heard().size(), 2 * NoteSchedule::kMaxRunSteps);

    // A run of a finite length keeps every step the sheet asks for.
    run->audio().Clear();
    Tap([&] { SongParser::PlayScoreNode("C-4" + f + "E-4", 8, 0.25f, true, 1, "piano", 1); });
    run->StepSeconds(5);
    EXPECT_EQ(Heard().size(), 128u) << "64 rows of two";
    EXPECT_EQ(run->log().Count(LogLevel::Warning), 1u);
}

TEST_F(PlayFixture, PausingKeepsTheRemainingDelays) {
    std::string a = Alpha('A');
    // Quarter steps of 0.125 s; paused for half a second after the second.
    Tap([&] { SongParser::PlayScoreNode("C-4" + a + "E-4" + a + "G-4" + a + "#A-3", 1, 0.5f, true, 1, "piano", 1); });
    run->StepSeconds(0.15);
    TweenManager& tweens = run->engine().tweens();
    EXPECT_EQ(tweens.Pause(Constant::ACTION_TAG_PLAYING_SONG), 1);
    const double pausedAt = double(run->audio().StreamFrame() - tapFrame) / 48000;
    run->StepSeconds(0.5);
    EXPECT_EQ(Heard().size(), 2u) << "nothing sounds while paused, queued or not";
    tweens.Resume(Constant::ACTION_TAG_PLAYING_SONG);
    const double pause = double(run->audio().StreamFrame() - tapFrame) / 48000 - pausedAt;
    run->StepSeconds(1);
    auto heard = Heard();
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_NEAR(heard[2].second, 0.25 + pause, kSample);
    EXPECT_NEAR(heard[3].second, 0.375 + pause, kSample);
}

TEST_F(PlayFixture, ATapsSubScoresKeepTheirDistanceFromItsNoteAndStopWithTheTile) {
    // A one-beat note over sub scores a quarter beat apart, one of them a
    // complex node, at 97 bpm: no delay is a whole number of frames.
    auto song = SongParser::ParseSong(TextAsset("tap", R"({"baseBpm": 97, "musics": [{"id": 1, "baseBeats": 1,
        "instruments": ["piano", "piano"], "scores": ["C-4[K]", "E-4[M],G-4[M],(E-4)@(G-4)[M],#A-3[M]"]}]})"));
    ASSERT_TRUE(song);
    auto game = GSong::ParseFromSong(song);
    ASSERT_TRUE(game);
    const GSongScore& node = game->Paragraphs[0].Nodes[0];
    ASSERT_EQ(node.SubScores.size(), 4u);
    const double T = 60.0 / 97;
    Tap([&] { SongParser::PlayNode(node, song->BeatBaseTime, 1, tapper); });
    run->StepSeconds(1);
    const std::vector<std::pair<std::string, double>> expected = {
        {"C-4", 0}, {"E-4", 0}, {"G-4", 0.25 * T}, {"E-4", 0.5 * T}, {"G-4", 0.5625 * T}, {"#A-3", 0.75 * T}};
    auto heard = Heard();
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].first, expected[i].first) << i;
        EXPECT_NEAR(heard[i].second, expected[i].second, kSample) << i;
    }

    // The tile gone, what it had not sounded yet never does.
    run->audio().Clear();
    Tap([&] { SongParser::PlayNode(node, song->BeatBaseTime, 1, tapper); });
    run->StepSeconds(0.45 * T);
    EXPECT_EQ(Heard().size(), 4u) << "the note at half a beat is queued already";
    run->world().Destroy(tapper->gameObject());
    run->StepSeconds(1);
    EXPECT_EQ(Heard().size(), 3u) << "the main note and the first two sub notes";
}

// The listening player's paragraphs follow one another on their exact
// frames, and the device is handed each note only a frame or two ahead, not
// the whole song at once.
TEST_F(PlayFixture, ListeningQueuesNotesShortlyBeforeTheirFrames) {
    auto song = SongParser::ParseSong(TextAsset("listen", R"({"baseBpm": 120, "musics": [
        {"id": 1, "baseBeats": 1, "instruments": ["piano", "piano"], "scores": ["C-4[K],E-4[K],G-4[K],C-4[K]", "T,E-4[L],E-4[L],T"]},
        {"id": 2, "baseBeats": 1, "instruments": ["piano", "piano"], "scores": ["G-4[J],E-4[J]", "#A-3[H]"]}]})"));
    ASSERT_TRUE(song);
    Tap([&] { SongListening::Play(*song, 1); });
    run->StepSeconds(5);
    const std::vector<std::pair<std::string, double>> expected = {
        {"C-4", 0},   {"E-4", 0.5}, {"E-4", 0.5},  {"E-4", 0.75}, {"G-4", 1},
        {"C-4", 1.5}, {"G-4", 2},   {"#A-3", 2}, {"E-4", 3}};
    auto heard = Heard();
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].first, expected[i].first) << i;
        EXPECT_NEAR(heard[i].second, expected[i].second, kSample) << i;
    }
    for (const AudioEvent& e : run->audio().OneShots()) {
        double ahead = double(e.streamFrame) / 48000 - e.realTime;
        EXPECT_GE(ahead, 0) << e.clip;
        EXPECT_LT(ahead, 2.0 / 64 + 0.006) << e.clip << ": queued too early";
    }
}

TEST_F(PlayFixture, APieceWithAnotherSeparatorIsRefused) {
    std::string a = Alpha('A'), b = Alpha('B');
    Tap([&] { SongParser::PlayScoreNode("C-4" + a + "E-4" + b + "G-4" + a + "#A-3", 1, 0.5f, true, 1, "piano", 1); });
    run->StepSeconds(1);
    std::vector<std::string> notes;
    for (auto& [n, t] : Heard()) notes.push_back(n);
    EXPECT_EQ(notes, (std::vector<std::string>{"C-4", "#A-3"}));
    EXPECT_TRUE(run->log().Has(LogLevel::Warning, "Something wrong, this is a complex node: E-4" + b + "G-4"));
}
