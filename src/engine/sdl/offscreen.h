// The world drawn into memory by SDL's software renderer: the pictures
// --screenshot writes in headless runs and the pixels tests read. It needs
// no display and no SDL_Init.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/sdl/renderer.h"

namespace kf {

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba8&) const = default;
};

class OffscreenCanvas {
public:
    OffscreenCanvas(int width, int height, const Resources* resources);
    ~OffscreenCanvas();
    OffscreenCanvas(const OffscreenCanvas&) = delete;
    OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

    bool Ok() const { return renderer_ != nullptr; }
    int Width() const { return surface_ ? surface_->w : 0; }
    int Height() const { return surface_ ? surface_->h : 0; }

    void Render(const World& world);
    // Pixel x, y counted from the top left of the picture.
    Rgba8 At(int x, int y) const;
    bool SavePng(const std::filesystem::path& file) const;

    SdlRenderer& Renderer() { return *renderer_; }
    SDL_Surface* Surface() const { return surface_; }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
};

// Writes a surface as PNG, creating the folder; logs and returns false on failure.
bool SavePng(SDL_Surface* surface, const std::filesystem::path& file);
// Reads back what the renderer has drawn so far this frame and writes it.
bool SaveRendererPng(SDL_Renderer* renderer, const std::filesystem::path& file);

}  // namespace kf
