/*
 * Runs the SDL side of the game: window, renderer, events and frame pacing. Create makes the
 * window and renderer, and Attach must follow with the engine before Present draws anything. In
 * each frame FrameDelta takes the start time, PollEvents passes input on, and Present draws, saves
 * due screenshots, shows the picture and waits if the clock sets the pace. FrameDelta and Present
 * share frameStart_, from which the first deadline is counted.
 */
#include "engine/sdl/backend.h"

#include "engine/log.h"
#include "engine/screenshot.h"
#include "engine/sdl/audio_device.h"
#include "engine/sdl/offscreen.h"

namespace kf {

void ApplySystemLanguage(Platform& platform) {
    SDL_Locale* locales = SDL_GetPreferredLocales();
    // The list is ordered by preference, so the first entry counts; without one the platform keeps
    // its language.
    if (locales && locales[0].language) platform.SetSystemLanguage(locales[0].language);
    SDL_free(locales);
}

std::unique_ptr<SdlBackend> SdlBackend::Create(const SdlWindowOptions& o, std::string* error) {
    std::unique_ptr<SdlBackend> b(new SdlBackend());
    int w = std::max(1, o.width), h = std::max(1, o.height);
    // A window taller than the display shrinks, keeping its shape.
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && h > usable.h * 9 / 10) {
        // With 1000 usable units, a 1080 by 1920 window is scaled by 0.46875 to 506 by 900.
        float k = float(usable.h) * 0.9f / float(h);
        w = std::max(1, int(float(w) * k));
        h = std::max(1, int(float(h) * k));
    }
    b->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!b->window_) {
        // The error is copied before returning, because b's destructor then makes further SDL
        // calls to free what was created.
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    b->sdl_ = SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_ACCELERATED);
    if (!b->sdl_) b->sdl_ = SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!b->sdl_) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(b->sdl_, &info);
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(b->window_);
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0) b->refreshRate_ = mode.refresh_rate;
    float ddpi = 0;
    if (SDL_GetDisplayDPI(display < 0 ? 0 : display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) b->dpi_ = ddpi;
    // No engine exists here yet; Attach repeats this so the platform learns the size as well.
    b->UpdateSizes(nullptr);
    log::Info("[Sdl] Window {}x{} ({}x{} pixels) on \"{}\" with the {} renderer, display at {} Hz", w, h, b->pixelW_,
              b->pixelH_, SDL_GetCurrentVideoDriver(), info.name ? info.name : "?", b->refreshRate_);
    b->lastCounter_ = SDL_GetPerformanceCounter();
    return b;
}

SdlBackend::~SdlBackend() {
    // Goes first because it draws through sdl_, which in turn belongs to the window.
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (window_) SDL_DestroyWindow(window_);
}

void SdlBackend::UpdateSizes(Engine* engine) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // On high-density displays the output has more pixels than the window has units, so the event
    // code gets both sizes. If the query fails, they are taken as equal.
    if (SDL_GetRendererOutputSize(sdl_, &pixelW_, &pixelH_) != 0) pixelW_ = ww, pixelH_ = wh;
    events_.SetSizes(ww, wh, pixelW_, pixelH_);
    if (engine) engine->platform().SetScreen(pixelW_, pixelH_, dpi_);
}

void SdlBackend::Attach(Engine& engine, SdlAudioDevice* audio) {
    audio_ = audio;
    renderer_ = std::make_unique<SdlRenderer>(sdl_, &engine.resources());
    UpdateSizes(&engine);
    ApplySystemLanguage(engine.platform());
    engine.platform().SetUrlOpener([](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; });
    events_.onBackground = [this](bool background) {
        if (audio_) audio_->SetPaused(background);
    };
    // The first frame's time starts now, not when the window was made.
    lastCounter_ = SDL_GetPerformanceCounter();
}

double SdlBackend::FrameDelta() {
    // Call once per frame: each call restarts the measurement, so a second one would return almost
    // nothing.
    uint64_t now = SDL_GetPerformanceCounter();
    double dt = double(now - lastCounter_) / double(SDL_GetPerformanceFrequency());
    lastCounter_ = now;
    frameStart_ = now;
    return dt;
}

void SdlBackend::PollEvents(Engine& engine) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Sizes are refreshed before the event is handled, so the handler already works with the
        // new ones.
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateSizes(&engine);
        events_.Handle(engine, e);
    }
    // In the background a mobile system forbids drawing: wait to come back.
    while (events_.InBackground() && !engine.QuitRequested() && SDL_WaitEvent(&e)) events_.Handle(engine, e);
}

void SdlBackend::UpdateVsync(int target) {
    bool want = refreshRate_ > 0 && refreshRate_ >= target;
    if (vsyncKnown_ && want == vsync_) return;
    vsyncKnown_ = true;
    vsync_ = want && SDL_RenderSetVSync(sdl_, 1) == 0;
    if (!vsync_) SDL_RenderSetVSync(sdl_, 0);
    log::Info("[Sdl] {} frames per second {}", target, vsync_ ? "with vsync" : "paced by the clock, vsync off");
}

void SdlBackend::Present(Engine& engine) {
    if (!renderer_) return;
    int target = engine.time().targetFrameRate();
    UpdateVsync(target);
    renderer_->Render(engine.world());
    // Pixels must be read between drawing and presenting, since SDL does not keep the back
    // buffer's contents after a present.
    for (auto& file : Screenshots::TakeDue(engine.time().frameCount())) SaveRendererPng(sdl_, file);
    SDL_RenderPresent(sdl_);
    if (vsync_ || target <= 0) {
        // Zero means no grid is running; the next clock-paced frame starts one from its own start
        // time.
        deadline_ = 0;
        return;
    }
    // Frames end on a fixed grid, so the rate holds on average; after a long
    // stall the grid starts over instead of rushing to catch up. Sleep most
    // of the wait, then spin for the last bit.
    const double freq = double(SDL_GetPerformanceFrequency());
    // A counter of 10 MHz and a target of 60 give 166666 ticks.
    const uint64_t period = uint64_t(freq / target);
    deadline_ = deadline_ == 0 ? frameStart_ + period : deadline_ + period;
    // Being late by less than a period keeps the grid, and the next frame is shortened to make up
    // for it.
    if (SDL_GetPerformanceCounter() > deadline_ + period) deadline_ = SDL_GetPerformanceCounter();
    while (true) {
        uint64_t now = SDL_GetPerformanceCounter();
        if (now >= deadline_) break;
        double left = double(deadline_ - now) / freq;
        // SDL_Delay may sleep longer than asked, so 1.5 ms are held back: with 10 ms left it
        // sleeps 8, and the last 2 ms or less are spun.
        if (left > 0.002) SDL_Delay(Uint32((left - 0.0015) * 1000));
    }
}

}  // namespace kf
