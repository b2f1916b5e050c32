#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/resources.h"
#include "song/song.h"
#include "sound/song_player.h"
#include "authoring/listen_tool.h"
#include "support/audio_fixture.h"

using namespace kf;

namespace {

// Two paragraphs at 120 bpm (half a second a beat): the first with a note,
// a complex score of two parts and a bass note on its sub line; the second
// silent on its main line, its drums sounding from the sub line alone.
constexpr const char* kSheet = R"({"baseBpm": 120, "musics": [
    {"id": 1, "baseBeats": 1, "instruments": ["piano", "bass"],
     "scores": ["C-4[K],E-4@G-4[K];T,T", "T,T,E-1[J]"]},
    {"id": 2, "baseBeats": 1, "instruments": ["piano", "drum"],
     "scores": ["T,T,T,T", "kick[K],T;kick[K],T"]}]})";

class ListenTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto alphabet = Resources({KF_SOURCE_ASSETS}).LoadText(SongParser::kAlphabetResource);
        ASSERT_EQ(SongParser::LoadAlphabet(alphabet), std::nullopt);
        for (const char* n : {"C-4", "E-4", "G-4"}) assets.Clip(std::string("Audio/Music/piano/") + n);
        assets.Clip("Audio/Music/bass/E-1", 110);
        assets.Clip("Audio/Music/drum/kick", 60);
        song = SongParser::ParseSong(TextAsset("listen", kSheet));
        ASSERT_TRUE(song);
    }
    // Where sound begins after at least 20 ms of silence, in seconds.
    static std::vector<double> Onsets(const ListenRender& r) {
        std::vector<double> out;
        const size_t quiet = size_t(0.02 * r.sampleRate);
        size_t silentFor = quiet;
        for (size_t f = 0; f < r.Frames(); ++f) {
            bool loud = std::abs(r.samples[2 * f]) > 1e-3f;
            if (loud && silentFor >= quiet) out.push_back(double(f) / r.sampleRate);
            silentFor = loud ? 0 : silentFor + 1;
        }
        return out;
    }

    test::AssetFolder assets;
    std::shared_ptr<Song> song;
};

TEST_F(ListenTest, RendersEveryLineAtItsTimeForTheSongsLength) {
    ListenOptions options;
    options.assetRoots = {assets.Root()};
    options.tail = 0.5;
    std::string error;
    std::optional<ListenRender> r = ListenTool::Render(*song, options, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->Frames(), size_t(4.5 * 48000));
    EXPECT_DOUBLE_EQ(r->songSeconds, 4.0);
    EXPECT_TRUE(r->missingSamples.empty());
    EXPECT_TRUE(r->warnings.empty());

    ASSERT_EQ(r->paragraphStarts.size(), 2u);
    const double t0 = r->paragraphStarts[0];
    EXPECT_LT(t0, 3 * options.step);
    EXPECT_NEAR(r->paragraphStarts[1] - t0, 2.0, 1e-6);
    // Main notes, the complex score's two parts an eighth of its length
    // apart, the bass, then the second paragraph's two kicks.
    const std::vector<double> expected{0, 0.5, 0.625, 1.0, 2.0, 3.0};
    std::vector<double> heard = Onsets(*r);
    ASSERT_EQ(heard.size(), expected.size());
    // On their samples: each clip's first sample is its sine's zero.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(heard[i] - t0, expected[i], 1.5 / 48000) << i;
    for (size_t i = 0; i < 2; ++i)
        EXPECT_GT(r->Rms(r->paragraphStarts[i], r->paragraphStarts[i] + 2), 0.01) << "paragraph " << i + 1;
    EXPECT_EQ(r->Rms(1.2, 1.9), 0);  // between the bass note and the kick
    // The clips last 50 ms: the longest silence a note is written over is
    // the two-beat bass note's; the rests between the kicks do not count.
    ListenRender::Gap gap = r->LongestSilence(*song, t0);
    EXPECT_NEAR(gap.seconds, 0.95, 1e-3);
    EXPECT_NEAR(gap.at - t0, 1.05, 1e-3);
}

// The roll on an unknown letter that once took all memory: cut, and said
// once, and the song renders to its end.
TEST_F(ListenTest, ARollOfUnknownLengthIsCut) {
    assets.Clip("Audio/Music/piano/C-3");
    assets.Clip("Audio/Music/piano/E-3");
    auto rolled = SongParser::ParseSong(TextAsset("roll", R"({"baseBpm": 120, "musics": [{"id": 1, "baseBeats": 1,
        "instruments": ["piano", "piano"], "scores": ["C-4[I]", "T,C-3~E-3[KZ]"]}]})"));
    ASSERT_TRUE(rolled);
    ListenOptions options;
    options.assetRoots = {assets.Root()};
    std::string error;
    std::optional<ListenRender> r = ListenTool::Render(*rolled, options, error);
    ASSERT_TRUE(r) << error;
    EXPECT_DOUBLE_EQ(r->songSeconds, 2.0);
    ASSERT_EQ(r->warnings.size(), 1u);
    EXPECT_EQ(r->warnings[0], "Something wrong, a roll or complex run of inf steps is cut to 256: C-3~E-3");
    EXPECT_GT(r->Rms(0.6, 2.0), 0.01) << "the roll sounds from its beat on";
}

TEST_F(ListenTest, TheCommandWritesAWavAndNamesWhatCannotSound) {
    const std::filesystem::path sheet = assets.Root() / "song.json", wav = assets.Root() / "song.wav";
    {
        std::string text = kSheet;
        text.replace(text.find("C-4[K]"), 6, "D-4[K]");  // a note without a sample
        std::ofstream(sheet) << text;
    }
    std::ostringstream out, err;
    ASSERT_EQ(ListenTool::Run({sheet.string(), "--wav", wav.string(), "--seconds", "1.5", "--assets",
                                  assets.Root().string()},
                                 out, err),
              0)
        << err.str();
    EXPECT_EQ(err.str(), sheet.string() + ": no sample for piano D-4: it is silent\n");
    EXPECT_NE(out.str().find("paragraph 1: 0.00 s to 2.00 s, -"), std::string::npos) << out.str();
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_TRUE(f);
    std::vector<float> samples(size_t(info.frames) * 2);
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.frames, 72000);
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.1f);

    // Without samples there is nothing to hear, and the tool says where it looked.
    const std::filesystem::path empty = assets.Root() / "empty";
    std::filesystem::create_directories(empty);
    std::ostringstream out2, err2;
    EXPECT_EQ(ListenTool::Run({sheet.string(), "--wav", wav.string(), "--assets", empty.string()}, out2, err2), 1);
    EXPECT_NE(err2.str().find("no samples for bass, drum, piano: \"Audio/Music/<instrument>\" is empty or "
                              "missing under " + empty.string()),
              std::string::npos)
        << err2.str();
    EXPECT_NE(err2.str().find("sound_assets"), std::string::npos);
    EXPECT_EQ(ListenTool::Run({sheet.string()}, out2, err2), 2);
}

}  // namespace
