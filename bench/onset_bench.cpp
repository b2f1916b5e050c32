// How exactly notes land: a sheet of short, sharp notes (the rendered
// claves) at 97 bpm, where no beat or quarter beat is a whole number of
// frames, each one-beat tile over three sub-notes a quarter beat apart. It
// is rendered the two ways a player's sound is: `keyfall-sheet listen` (in
// process) and the game itself, `keyfall --headless --autoplay --wav`.
// Counters, in milliseconds: how far each sub-note lands from its ideal
// distance to its tile's note (listen: every note from the song's start as
// well), median and worst, beside the floor of the same run: the same notes
// put on their ideal frames by the bare mixer and found by the same onset
// detector.
//
// Before notes were placed on stream frames, listen's notes on a 97 bpm grid
// were off by 1.9 ms in the median and up to 4 ms; the game's sub-notes by up
// to a frame (8.3 ms) plus an audio buffer.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/headless.h"
#include "engine/sdl/mixer.h"
#include "engine/resources.h"
#include "sound/song_player.h"
#include "authoring/listen_tool.h"

using namespace kf;
namespace fs = std::filesystem;

namespace {

constexpr int kBpm = 97;
constexpr double kBeat = 60.0 / kBpm;
constexpr int kTiles = 16;

std::string Sheet() {
    std::string main, sub;
    for (int i = 0; i < kTiles; ++i) {
        main += std::string(i ? "," : "") + "claves[K]";
        sub += std::string(i ? "," : "") + "V,claves[M],claves[M],claves[M]";
    }
    return fmt::format(R"({{"baseBpm": {}, "musics": [{{"id": 1, "baseBeats": 1, "instruments": ["drum", "drum"],
        "scores": ["{}", "{}"]}}]}})", kBpm, main, sub);
}

// Seconds off, for every sub-note from its tile's note (four onsets a
// tile), and with `fromStart` for every note from the first.
std::vector<double> Errors(const std::vector<double>& onsets, bool fromStart) {
    std::vector<double> errors;
    for (size_t tile = 0; tile + 4 <= onsets.size(); tile += 4)
        for (size_t j = 1; j < 4; ++j) errors.push_back(std::abs(onsets[tile + j] - onsets[tile] - double(j) * kBeat / 4));
    if (fromStart)
        for (size_t i = 0; i < onsets.size(); ++i) errors.push_back(std::abs(onsets[i] - onsets[0] - double(i) * kBeat / 4));
    return errors;
}

void Report(benchmark::State& state, std::vector<double> errors, const std::vector<double>& floor, size_t onsets) {
    if (errors.empty() || onsets != size_t(4 * kTiles)) {
        state.SkipWithError(fmt::format("found {} onsets, not {}", onsets, 4 * kTiles).c_str());
        return;
    }
    std::sort(errors.begin(), errors.end());
    state.counters["notes"] = double(onsets);
    state.counters["median_ms"] = errors[errors.size() / 2] * 1000;
    state.counters["worst_ms"] = errors.back() * 1000;
    state.counters["floor_worst_ms"] = *std::max_element(floor.begin(), floor.end()) * 1000;
}

// The floor: the bare mixer with every note on its ideal frame.
std::vector<double> Floor(bool fromStart) {
    HeadlessRunner run;
    ClipPtr claves = run.engine().LoadClip("Audio/Music/drum/claves");
    if (!claves) return {1};
    AudioMixer mixer;
    const int64_t start = 4800;
    for (int i = 0; i < 4 * kTiles; ++i) mixer.Start(claves, 1, start + std::llround(double(i) * kBeat / 4 * 48000));
    ListenRender r;
    r.samples.resize(size_t(start + std::llround(kTiles * kBeat * 48000) + 48000) * 2);
    mixer.Render(r.samples.data(), int(r.Frames()));
    return Errors(r.Onsets(), fromStart);
}

}  // namespace

static void BM_NoteOnsetsThroughListen(benchmark::State& state) {
    std::vector<double> errors;
    size_t onsets = 0;
    SongParser::LoadAlphabet(Resources().LoadText(SongParser::kAlphabetResource));
    auto song = SongParser::ParseSong(TextAsset("onsets", Sheet()));
    if (!song) {
        state.SkipWithError("the sheet does not load");
        return;
    }
    for (auto _ : state) {
        std::string error;
        std::optional<ListenRender> r = ListenTool::Render(*song, ListenOptions{}, error);
        if (!r) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<double> found = r->Onsets();
        onsets = found.size();
        errors = Errors(found, true);
    }
    Report(state, errors, Floor(true), onsets);
}
BENCHMARK(BM_NoteOnsetsThroughListen)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_NoteOnsetsThroughTheGame(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("kf-onsets-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "sheet.json") << Sheet();
    std::vector<double> errors;
    size_t onsets = 0;
    for (auto _ : state) {
        const std::string command = fmt::format(
            "'{}' --headless --data-dir '{}' --autoplay --sheet '{}' --until first-pass --wav '{}' > '{}' 2>&1",
            KF_GAME_PROGRAM, dir.string(), (dir / "sheet.json").string(), (dir / "run.wav").string(),
            (dir / "out.txt").string());
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the game did not run");
            break;
        }
        std::string error;
        std::optional<ListenRender> r = ListenTool::ReadWav(dir / "run.wav", error);
        if (!r) {
            state.SkipWithError(error.c_str());
            break;
        }
        // The pass's end sounds its fanfare after the last tile.
        std::vector<double> found = r->Onsets();
        if (found.size() > size_t(4 * kTiles)) found.resize(size_t(4 * kTiles));
        onsets = found.size();
        errors = Errors(found, false);
    }
    fs::remove_all(dir);
    Report(state, errors, Floor(false), onsets);
}
BENCHMARK(BM_NoteOnsetsThroughTheGame)->Unit(benchmark::kMillisecond)->Iterations(1);
