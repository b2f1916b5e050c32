// The window: a resizable portrait window (540x960 by default, shrunk to
// fit a smaller display), its renderer, the frame clock and pacing, and
// the system's language and browser. Frames run at the clock's target rate:
// with vsync when the display refreshes at least that fast, else paced by
// sleeping, since a 60 Hz vsync would halve the rate the game asks for.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/sdl/events.h"
#include "engine/sdl/renderer.h"

namespace kf {

class SdlAudioDevice;

struct SdlWindowOptions {
    int width = 540;
    int height = 960;
    std::string title = "Keyfall";
};

class SdlBackend : public Backend {
public:
    // Needs SDL's video subsystem started. Null, with the reason in
    // `error`, when no window can be made.
    static std::unique_ptr<SdlBackend> Create(const SdlWindowOptions& options, std::string* error);
    ~SdlBackend() override;

    // The drawable size in pixels and the display's dots per inch, for the
    // engine's configuration.
    int PixelWidth() const { return pixelW_; }
    int PixelHeight() const { return pixelH_; }
    float Dpi() const { return dpi_; }

    // Once the engine exists: screen, language, browser, the renderer's
    // pictures; `audio` (may be null) pauses with the background.
    void Attach(Engine& engine, SdlAudioDevice* audio);

    double FrameDelta() override;
    void PollEvents(Engine& engine) override;
    void Present(Engine& engine) override;

    SdlRenderer* Renderer() { return renderer_.get(); }
    SDL_Window* Window() const { return window_; }

private:
    SdlBackend() = default;
    void UpdateSizes(Engine* engine);
    void UpdateVsync(int targetFps);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    SdlEvents events_;
    SdlAudioDevice* audio_ = nullptr;
    int pixelW_ = 0, pixelH_ = 0;
    float dpi_ = 96;
    int refreshRate_ = 0;
    bool vsync_ = false;
    bool vsyncKnown_ = false;
    uint64_t frameStart_ = 0;
    uint64_t deadline_ = 0;  // when the current frame should end
    uint64_t lastCounter_ = 0;
};

// Sets the platform's language from the system's preferred locales.
void ApplySystemLanguage(Platform& platform);

}  // namespace kf
