// Notes on their exact samples, through both renderings of what a player
// hears: keyfall-sheet listen, and the game itself run with --headless
// --autoplay --wav. At 97 bpm no beat or quarter beat is a whole number of
// frames, so a note timed by frames would land up to a frame late, by a
// different amount each time.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/resources.h"
#include "song/song.h"
#include "sound/song_player.h"
#include "authoring/listen_tool.h"
#include "support/audio_fixture.h"

using namespace kf;
namespace fs = std::filesystem;

namespace {

constexpr int kBpm = 97;
constexpr double kBeat = 60.0 / kBpm;
constexpr int kTiles = 6;

// One-beat clicks, each over three clicks a quarter beat apart.
std::string Sheet() {
    std::string main, sub;
    for (int i = 0; i < kTiles; ++i) {
        main += std::string(i ? "," : "") + "C-4[K]";
        sub += std::string(i ? "," : "") + "V,E-4[M],E-4[M],E-4[M]";
    }
    return fmt::format(R"({{"baseBpm": {}, "musics": [{{"id": 1, "baseBeats": 1, "instruments": ["piano", "piano"],
        "scores": ["{}", "{}"]}}]}})", kBpm, main, sub);
}

// How far each sub-note lands from a quarter, a half and three quarters of
// a beat after its tile's note, in seconds; the onsets come four to a tile.
std::vector<double> SubNoteErrors(const std::vector<double>& onsets) {
    std::vector<double> errors;
    for (size_t tile = 0; tile + 4 <= onsets.size(); tile += 4)
        for (size_t j = 1; j < 4; ++j) errors.push_back(std::abs(onsets[tile + j] - onsets[tile] - double(j) * kBeat / 4));
    return errors;
}

class OnsetTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto alphabet = Resources({KF_SOURCE_ASSETS}).LoadText(SongParser::kAlphabetResource);
        ASSERT_EQ(SongParser::LoadAlphabet(alphabet), std::nullopt);
        assets.Click("Audio/Music/piano/C-4");
        assets.Click("Audio/Music/piano/E-4");
        std::ofstream(assets.Root() / "sheet.json") << Sheet();
    }
    test::AssetFolder assets;
    static constexpr double kSample = 1.0 / 48000;
};

}  // namespace

TEST_F(OnsetTest, ListenPutsEveryNoteOnItsSample) {
    auto song = SongParser::ParseSong(TextAsset("onsets", Sheet()));
    ASSERT_TRUE(song);
    ListenOptions options;
    options.assetRoots = {assets.Root()};
    std::string error;
    std::optional<ListenRender> r = ListenTool::Render(*song, options, error);
    ASSERT_TRUE(r) << error;
    std::vector<double> onsets = r->Onsets();
    ASSERT_EQ(onsets.size(), size_t(4 * kTiles));
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i] - onsets[0], double(i) * kBeat / 4, kSample) << i;
    for (double e : SubNoteErrors(onsets)) EXPECT_LE(e, kSample);
}

TEST_F(OnsetTest, TheGamesWavPutsEverySubNoteOnItsSampleFromItsTap) {
    const fs::path data = assets.Root() / "data", wav = assets.Root() / "run.wav";
    fs::create_directories(data);
    const std::string command = fmt::format(
        "KEYFALL_ASSETS='{}:{}' '{}' --headless --data-dir '{}' --autoplay --sheet '{}' --until first-pass --wav '{}'"
        " > '{}' 2>&1",
        assets.Root().string(), KF_SOURCE_ASSETS, KF_GAME_PROGRAM, data.string(), (assets.Root() / "sheet.json").string(),
        wav.string(), (assets.Root() / "out.txt").string());
    ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(assets.Root() / "out.txt").rdbuf();
    std::string error;
    std::optional<ListenRender> r = ListenTool::ReadWav(wav, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->sampleRate, 48000);
    std::vector<double> onsets = r->Onsets();
    ASSERT_EQ(onsets.size(), size_t(4 * kTiles));
    std::vector<double> errors = SubNoteErrors(onsets);
    ASSERT_EQ(errors.size(), size_t(3 * kTiles));
    // Within a sample: the tap is where the tile's note begins, and every
    // sub-note keeps its distance from it (1 ms is what a listener could
    // begin to hear).
    for (double e : errors) EXPECT_LE(e, kSample);
}
