// Frames as the software renderer draws them (machines without a GPU, every
// headless run), each beside the floor measured in the same run: plain SDL
// filling the same rectangles, one SDL_RenderFillRect per graphic drawn, in
// the same colours and order, into the same target; opaque ones without
// blending, as plain SDL would best fill them. `vs_plain_sdl` is the ratio of
// the two medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "board_player.h"
#include "engine/sdl/offscreen.h"
#include "flow/ui_native_popup.h"
#include "ui/game_ui.h"
#include "ui/game_ui_home.h"
#include "ui/game_ui_intro.h"
#include "ui/game_ui_lucky_spin.h"
#include "ui/game_ui_music.h"

using namespace kf;
using kf::bench::Player;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void FillRects(SDL_Renderer* r, const std::vector<SdlRenderer::DrawnRect>& rects) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (const auto& d : rects) {
        SDL_SetRenderDrawBlendMode(r, d.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r, d.color.r, d.color.g, d.color.b, d.color.a);
        SDL_RenderFillRect(r, &d.rect);
    }
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_RenderPresent(r);
}

// Steps the game one frame between draws (not timed), then draws the frame
// with the renderer and with the floor. With KF_BENCH_SHOTS naming a folder
// the last frame is kept there as `name`.png, to see what was measured.
// The game headless at the benchmark's size (its two arguments), with the
// game's scenes registered and nothing recorded.
std::unique_ptr<HeadlessRunner> GameAtSize(const benchmark::State& state) {
    HeadlessRunner::Options o;
    o.width = int(state.range(0));
    o.height = int(state.range(1));
    o.record = false;
    auto run = std::make_unique<HeadlessRunner>(o);
    RegisterGameScenes(run->world());
    RegisterUIScenes(run->world());
    return run;
}

void MeasureFrames(benchmark::State& state, HeadlessRunner& run, const char* name,
                   const std::function<void()>& between) {
    const int w = int(state.range(0)), h = int(state.range(1));
    OffscreenCanvas canvas(w, h, &run.engine().resources());
    if (!canvas.Ok()) {
        state.SkipWithError("no software renderer");
        return;
    }
    std::vector<SdlRenderer::DrawnRect> rects;
    canvas.Renderer().RecordDrawnRects(&rects);
    std::vector<double> frames, floors;
    canvas.Render(run.world());  // fonts opened, pictures read
    for (auto _ : state) {
        between();
        auto t0 = Clock::now();
        canvas.Render(run.world());
        double frame = Seconds(t0);
        t0 = Clock::now();
        FillRects(canvas.Renderer().Target(), rects);
        floors.push_back(Seconds(t0));
        frames.push_back(frame);
        state.SetIterationTime(frame);
    }
    if (const char* dir = std::getenv("KF_BENCH_SHOTS")) {
        canvas.Render(run.world());
        canvas.SavePng(std::filesystem::path(dir) / fmt::format("{}_{}x{}.png", name, w, h));
    }
    const auto& stats = canvas.Renderer().LastStats();
    double frame = Median(frames), floor = Median(floors);
    state.counters["frame_ms"] = frame * 1e3;
    state.counters["plain_sdl_ms"] = floor * 1e3;
    state.counters["vs_plain_sdl"] = floor > 0 ? frame / floor : 0;
    state.counters["images"] = stats.images;
    state.counters["labels"] = stats.labels;
    state.counters["text_renders"] = stats.textRenders;
    state.counters["shape_cache_mb"] = double(canvas.Renderer().ShapeCacheBytes()) / 1e6;
}

// The board during play: tiles, a held long tile and its fill, the score,
// judgement bursts, the progress bar with its marks, over the background.
void BM_RenderBoardFrame(benchmark::State& state) {
    Player player(false, int(state.range(0)), int(state.range(1)));
    if (!player.Open()) {
        state.SkipWithError("the default song does not load");
        return;
    }
    player.Start();
    for (int i = 0; i < 600; ++i) {
        player.Prepare();
        player.run().Step();
    }
    MeasureFrames(state, player.run(), "board", [&] {
        player.Prepare();
        player.run().Step();
    });
    if (player.Over()) state.SkipWithError("the player missed a tile");
}
BENCHMARK(BM_RenderBoardFrame)->Args({540, 960})->Args({1080, 1920})->UseManualTime()->Unit(benchmark::kMillisecond);

// A menu-like screen: the loading scene (background gradient, particles,
// the mark and title) under a notice and a two-button dialog.
void BM_RenderMenuFrame(benchmark::State& state) {
    std::unique_ptr<HeadlessRunner> game = GameAtSize(state);
    HeadlessRunner& run = *game;
    run.LoadScene(kSceneIntro);
    run.engine().tweens().KillAll();  // hold the loading scene, no fade to the menu
    UINativePopup* popup = UINativePopup::Instance();
    if (!popup) {
        state.SkipWithError("no popups");
        return;
    }
    popup->ShowNotifier("Tiếng Việt: đã lưu tiến độ", false);
    popup->ShowDialog("Bạn có muốn chơi lại bài này không?", "Chơi lại", "Thoát", true, nullptr, nullptr);
    run.StepSeconds(0.3);
    MeasureFrames(state, run, "menu", [&] { run.Step(); });
}
BENCHMARK(BM_RenderMenuFrame)->Args({540, 960})->Args({1080, 1920})->UseManualTime()->Unit(benchmark::kMillisecond);

// The music list as a player scrolls it: the top and bottom bars, the
// sub-tabs and the song cards with their pictures, the list moving on every
// frame, so cards leave, are bound to new rows and come back.
void BM_RenderMusicListScrolling(benchmark::State& state) {
    std::unique_ptr<HeadlessRunner> game = GameAtSize(state);
    HeadlessRunner& run = *game;
    GameUI::LastSessionIndex = GameUI::kMusic;
    run.LoadScene(kSceneMenu);
    run.StepSeconds(0.5);
    GameUIMusic* music = GameUIMusic::Instance();
    if (!music) {
        state.SkipWithError("no music list");
        return;
    }
    ScrollRect* scroll = music->ScrollRect;
    float offset = 0, direction = 1;
    MeasureFrames(state, run, "music_list", [&] {
        // Up and down the whole list at a brisk flick's pace.
        offset += direction * 14;
        if (offset > scroll->MaxOffset() || offset < 0) direction = -direction;
        scroll->SetScrollOffset(std::clamp(offset, 0.f, scroll->MaxOffset()));
        run.Step();
    });
}
BENCHMARK(BM_RenderMusicListScrolling)->Args({540, 960})->Args({1080, 1920})->UseManualTime()->Unit(benchmark::kMillisecond);

// The lucky spin as it turns: the two rings of lights, the wedges with their
// pictures, the highlight and its trail racing round, over the dimmed home;
// each time it stops and its win has flown, it turns again.
void BM_RenderLuckySpinTurning(benchmark::State& state) {
    std::unique_ptr<HeadlessRunner> game = GameAtSize(state);
    HeadlessRunner& run = *game;
    GameUI::LastSessionIndex = GameUI::kHome;
    run.LoadScene(kSceneMenu);
    run.StepSeconds(0.5);
    GameUI* menu = GameUI::Instance();
    if (!menu || !menu->HomePanel) {
        state.SkipWithError("no home");
        return;
    }
    run.Tap(menu->HomePanel->LuckySpinButton->gameObject());
    run.StepSeconds(0.6);
    auto* wheel = run.world().FindObjectOfType<GameUILuckySpin>();
    if (!wheel) {
        state.SkipWithError("no lucky spin");
        return;
    }
    int target = 0;
    MeasureFrames(state, run, "lucky_spin", [&] {
        if (!wheel->IsRotating() && wheel->ActionArea->ActiveSelf()) wheel->RotateSpinToIndex(target++ % 8);
        run.Step();
    });
}
BENCHMARK(BM_RenderLuckySpinTurning)->Args({540, 960})->Args({1080, 1920})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
