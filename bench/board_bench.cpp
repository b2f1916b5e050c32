// The board under load: one frame of game logic with the screen full of
// tiles being played (sounds, judgement bursts, score bumps, the progress
// bar), the play scene's start, and a long run of passes at rising speed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "board_player.h"

using namespace kf;
using kf::bench::Player;

namespace {

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Every frame is timed on its own. Frames in which a finger goes down (a
// tap: the event system's raycast, the tiles' hit tests, a note, a burst)
// are set against frames in which no finger goes down or up, in the same
// run: `tap_vs_plain` is the ratio of their medians.
void BM_BoardFrameStep(benchmark::State& state) {
    Player player(false);
    if (!player.Open()) {
        state.SkipWithError("the default song does not load");
        return;
    }
    player.Start();
    // Into the song, so that the screen is full and bursts are running.
    for (int i = 0; i < 600; ++i) {
        player.Prepare();
        player.run().Step();
    }
    double tiles = 0;
    std::vector<double> tapFrames, plainFrames;
    for (auto _ : state) {
        Player::Fingers f = player.Prepare();
        tiles += double(player.board()->CurrentPianoTiles.size());
        auto t0 = std::chrono::steady_clock::now();
        player.run().Step();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        if (f.downs > 0)
            tapFrames.push_back(s);
        else if (f.ups == 0)
            plainFrames.push_back(s);
    }
    if (player.Over()) state.SkipWithError("the player missed a tile");
    state.counters["tiles"] = tiles / double(state.iterations());
    state.counters["timelines"] = double(player.run().engine().tweens().Count());
    state.counters["objects"] = double(player.run().world().ObjectCount());
    double tap = Median(tapFrames), plain = Median(plainFrames);
    state.counters["tap_frame_us"] = tap * 1e6;
    state.counters["plain_frame_us"] = plain * 1e6;
    state.counters["tap_vs_plain"] = plain > 0 ? tap / plain : 0;
}
BENCHMARK(BM_BoardFrameStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Catalogue lookup, sheet parse, conversion, scheduling and the first rows:
// the play scene built and through its first frame.
void BM_BoardSceneStart(benchmark::State& state) {
    Player player(false);
    for (auto _ : state) {
        if (!player.Open()) {
            state.SkipWithError("the default song does not load");
            return;
        }
    }
    state.counters["tiles"] = double(player.board()->CurrentPianoTiles.size());
}
BENCHMARK(BM_BoardSceneStart)->Unit(benchmark::kMillisecond);

// Passes of the song back to back for a stretch of game time, faster and
// faster: what is alive stays within the board's bound.
void BM_BoardLongRun(benchmark::State& state) {
    const int minutes = int(state.range(0));
    for (auto _ : state) {
        Player player(true);
        if (!player.Open()) {
            state.SkipWithError("the default song does not load");
            return;
        }
        player.Start();
        size_t maxObjects = 0, maxTimelines = 0, maxQueue = 0, maxTiles = 0;
        size_t objectsAfterAMinute = 0;
        const int frames = minutes * 60 * 120;
        for (int f = 0; f < frames && !player.Over(); ++f) {
            player.Prepare();
            player.run().Step();
            Playfield* b = player.board();
            maxObjects = std::max(maxObjects, player.run().world().ObjectCount());
            maxTimelines = std::max(maxTimelines, player.run().engine().tweens().Count());
            maxQueue = std::max(maxQueue, b->SchedulingNodes.size());
            maxTiles = std::max(maxTiles, b->CurrentPianoTiles.size());
            if (f == 60 * 120) objectsAfterAMinute = maxObjects;
        }
        Playfield* b = player.board();
        if (player.Over()) state.SkipWithError("the player missed a tile");
        state.counters["passes"] = double(b->PassedSong);
        state.counters["paragraphs"] = double(b->ParagraphStt);
        state.counters["final_speed_scale"] = double(b->ScrollDownSpeedScale);
        state.counters["max_objects"] = double(maxObjects);
        state.counters["max_objects_first_minute"] = double(objectsAfterAMinute);
        state.counters["max_timelines"] = double(maxTimelines);
        state.counters["max_queue"] = double(maxQueue);
        state.counters["max_tiles"] = double(maxTiles);
    }
}
BENCHMARK(BM_BoardLongRun)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
