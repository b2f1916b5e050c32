#include <gtest/gtest.h>

#include <cmath>

#include "engine/headless.h"
#include "constants/constant.h"
#include "song/music_rs_manager.h"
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
    double tapTime = 0;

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
            tapTime = run->engine().time().time();
            play();
        };
        run->Step();
    }
    // (note, seconds after the tap) of every audible one-shot.
    std::vector<std::pair<std::string, double>> Heard() {
        std::vector<std::pair<std::string, double>> out;
        for (auto& e : run->audio().OneShots())
            if (e.volume > 0) out.push_back({e.clip.substr(e.clip.rfind('/') + 1), e.gameTime - tapTime});
        return out;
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

TEST_F(PlayFixture, RollsRepeatTheirRowAndStopWhenCancelled) {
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
            // On the first frame at or after its time.
            EXPECT_GE(heard[k].second + 1e-6, k * step);
            EXPECT_LT(heard[k].second, k * step + 1.0 / 64);
        }
    }

    run->audio().Clear();
    std::string f = Alpha('F');
    Tap([&] { SongParser::PlayScoreNode("C-4" + f + "E-4", 1, 0.5f, true, 1, "piano", 1); });
    run->StepSeconds(0.1);
    size_t before = Heard().size();
    EXPECT_GT(before, 0u);
    run->engine().tweens().Kill(Constant::ACTION_TAG_PLAYING_SONG, false);
    run->StepSeconds(1);
    EXPECT_EQ(Heard().size(), before) << "cancelling by tag stops the roll at once";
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
