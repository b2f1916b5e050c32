/*
 * Times two costs of the engine through a headless runner: stepping a frame, and building and
 * destroying a tile-sized object tree. Each benchmark fills its world and steps once before its
 * timed loop. Spinner gives the objects a small behaviour that changes their rotation on each
 * update.
 */
#include <benchmark/benchmark.h>

#include "engine/components.h"
#include "engine/headless.h"

using namespace kf;

namespace {

struct Spinner : Component {
    float angle = 0;
    void Update() override {
        angle += Engine::Get().time().deltaTime();
        gameObject()->SetLocalRotationZ(angle);
    }
};

// A tile-sized tree: an object with six children and four components.
GameObject* MakeTile(World& w) {
    GameObject* tile = w.Create("tile");
    tile->AddComponent<Image>();
    tile->AddComponent<Button>();
    tile->AddComponent<Spinner>();
    tile->AddComponent<Label>();
    for (int i = 0; i < 6; ++i) tile->CreateChild("part");
    return tile;
}

}  // namespace

// One frame with 200 live objects (each with a behaviour) and 200 running
// timelines.
static void BM_FrameWith200ObjectsAnd200Sequences(benchmark::State& state) {
    HeadlessRunner run;
    World& w = run.world();
    std::vector<GameObject*> objs;
    for (int i = 0; i < 200; ++i) {
        GameObject* o = w.Create("o");
        o->AddComponent<Image>();
        o->AddComponent<Spinner>();
        objs.push_back(o);
    }
    // Each sequence moves its object for 1 second, then scales it for 1. Looping with -1 keeps the
    // sequences alive however many iterations the library picks; a finite count would let the load
    // drain away mid-run.
    for (int i = 0; i < 200; ++i)
        run.engine()
            .tweens()
            .NewSequence()
            .Append(tween::LocalMove(objs[i], {100, 100, 0}, 1))
            .Append(tween::Scale(objs[i], 2, 1))
            .SetLoops(-1, LoopType::Yoyo);
    run.Step();
    for (auto _ : state) run.Step();
    state.counters["objects"] = double(w.ObjectCount());
    state.counters["sequences"] = double(run.engine().tweens().Count());
}
BENCHMARK(BM_FrameWith200ObjectsAnd200Sequences);

static void BM_CreateAndDestroyTileTree(benchmark::State& state) {
    HeadlessRunner run;
    World& w = run.world();
    for (int i = 0; i < 200; ++i) MakeTile(w);  // a populated world, as on the board
    run.Step();
    for (auto _ : state) {
        GameObject* tile = MakeTile(w);
        w.Destroy(tile);
        // The loop never steps the runner, so it ends the frame itself, and that work counts
        // towards each tile's time.
        w.EndFrame();
    }
}
BENCHMARK(BM_CreateAndDestroyTileTree);
