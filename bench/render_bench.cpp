#include <benchmark/benchmark.h>

#include <string>

#include "engine/components.h"
#include "engine/headless.h"
#include "engine/sdl/offscreen.h"

using namespace kf;

namespace {

// A busy menu screen: 300 images of every kind and 50 labels over a
// 540x960 software-rendered frame, text cache warm.
void BM_SoftwareFrame540x960(benchmark::State& state) {
    HeadlessRunner::Options o;
    o.width = 540;
    o.height = 960;
    HeadlessRunner run(o);
    World& w = run.world();
    GameObject* screen = w.Create("screen");
    screen->SetAnchors({0, 0}, {1, 1});
    screen->SetSizeDelta({0, 0});
    for (int i = 0; i < 300; ++i) {
        GameObject* g = screen->CreateChild("image");
        g->SetLocalPosition({float(i % 10) * 64 - 288, float(i / 10) * 36 - 540});
        g->SetSizeDelta({60, 32});
        auto* img = g->AddComponent<Image>();
        img->color = Color{float(i % 7) / 7, 0.5f, float(i % 3) / 3, i % 4 == 0 ? 0.6f : 1.f};
        switch (i % 6) {
            case 1: img->shape = Image::Shape::RoundedRect, img->cornerRadius = 10; break;
            case 2: img->shape = Image::Shape::Circle; break;
            case 3: img->gradient = true, img->gradientBottom = Color::Black(); break;
            case 4: img->type = Image::Type::Filled, img->fillAmount = 0.6f; break;
            default: break;
        }
    }
    const char* texts[] = {"Chơi lại", "1250", "<color=orange>Mới</color> bài hát", "Tiếng Việt", "Level 12"};
    for (int i = 0; i < 50; ++i) {
        GameObject* g = screen->CreateChild("label");
        g->SetLocalPosition({float(i % 5) * 120 - 240, float(i / 5) * 90 - 420});
        g->SetSizeDelta({116, 40});
        auto* l = g->AddComponent<Label>();
        l->text = std::string(texts[i % 5]) + (i >= 25 ? " " + std::to_string(i) : "");
        l->fontSize = 24;
    }
    OffscreenCanvas canvas(540, 960, &run.engine().resources());
    canvas.Render(w);
    for (auto _ : state) {
        canvas.Render(w);
        benchmark::DoNotOptimize(canvas.At(270, 480));
    }
    auto& stats = canvas.Renderer().LastStats();
    state.counters["images"] = stats.images;
    state.counters["labels"] = stats.labels;
}
BENCHMARK(BM_SoftwareFrame540x960)->Unit(benchmark::kMillisecond);

}  // namespace
