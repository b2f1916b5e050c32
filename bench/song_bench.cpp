/*
 * Measures song loading from sheet text to playable form: a generated JSON sheet is parsed into a
 * song, which is then converted to a GSong. The sheet is built once, ahead of the timed loop, so
 * string building costs nothing in the result. Throughput is reported against the size of the
 * sheet's text.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "engine/resources.h"
#include "song/gsong.h"
#include "sound/song_player.h"

using namespace kf;

namespace {

// Five minutes at 120 bpm: 600 beats in ten paragraphs of fifteen 4/4 bars.
// Main line of quarters and eighths, a bass line of halves, and a chord line
// of off-beat eighths between eighth rests.
std::string FiveMinuteSheet() {
    const char* notes[] = {"C-4", "D-4", "E-4", "F-4", "G-4", "A-4", "B-4", "C-5", "#F-4", "#C-5"};
    const char* bass[] = {"C-2", "G-1", "A-1", "F-1", "E-2", "D-2"};
    const char* chords[] = {"(C-3.E-3.G-3)", "(B-2.D-3.G-3)", "(A-2.C-3.E-3)", "(A-2.D-3.F-3)"};
    std::string sheet = R"({"baseBpm": 120, "musics": [)";
    int n = 0;
    for (int p = 0; p < 10; ++p) {
        std::string main, low, comp;
        // The bar number n runs on across paragraphs, from 0 to 149, so each paragraph starts
        // elsewhere in the note tables: the second opens at n = 15 with A-4 over the bass F-1. The
        // modulos wrap the picks: at n = 8 the main line is #F-4, C-4, E-4, F-4, then #F-4 joined
        // to #C-5.
        for (int bar = 0; bar < 15; ++bar, ++n) {
            // quarter, quarter, two eighths, a complex quarter: 4 beats
            main += std::string(notes[n % 10]) + "[K]," + notes[(n + 2) % 10] + "[K]," + notes[(n + 4) % 10] + "[L]," +
                    notes[(n + 5) % 10] + "[L]," + notes[n % 10] + "@" + notes[(n + 1) % 10] + "[K];";
            low += std::string(bass[n % 6]) + "[J]," + bass[(n + 1) % 6] + "[J];";
            for (int beat = 0; beat < 4; ++beat) comp += std::string("U,") + chords[(n + beat) % 4] + "[L],";
            comp += ";";
        }
        // Scores and instruments pair up by position, so main, low and comp must keep this order.
        sheet += (p ? ", " : "") + std::string(R"({"id": )") + std::to_string(p + 1) +
                 R"(, "baseBeats": 1, "instruments": ["piano", "bass", "piano"], "scores": [")" + main + R"(", ")" +
                 low + R"(", ")" + comp + R"("]})";
    }
    return sheet + "]}";
}

void BM_ParseAndConvertFiveMinuteSheet(benchmark::State& state) {
    if (SongParser::LoadAlphabet(Resources({KF_SOURCE_ASSETS}).LoadText(SongParser::kAlphabetResource))) {
        state.SkipWithError("no notation alphabet");
        return;
    }
    const TextAsset asset("bench", FiveMinuteSheet());
    size_t nodes = 0;
    for (auto _ : state) {
        auto song = SongParser::ParseSong(asset);
        auto game = GSong::ParseFromSong(song);
        if (!game) {
            state.SkipWithError("the sheet does not load");
            return;
        }
        // Reset on each pass, so the counter gives one sheet's nodes and not a sum over
        // iterations.
        nodes = 0;
        for (const auto& p : game->Paragraphs) nodes += p.Nodes.size();
        benchmark::DoNotOptimize(game);
    }
    state.counters["sheet_bytes"] = double(asset.text.size());
    state.counters["nodes"] = double(nodes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(asset.text.size()));
}
BENCHMARK(BM_ParseAndConvertFiveMinuteSheet)->Unit(benchmark::kMicrosecond);

}  // namespace
