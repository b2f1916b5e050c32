/*
 * Draws a world into an SDL surface through the software renderer and writes surfaces or a
 * renderer's output as PNG. OffscreenCanvas owns the surface, the SDL renderer on it and the
 * SdlRenderer that draws; Render must run before At or SavePng have a picture to show. Both saving
 * paths end in the free SavePng.
 */
#include "engine/sdl/offscreen.h"

#include <SDL_image.h>

#include "engine/log.h"

namespace kf {

OffscreenCanvas::OffscreenCanvas(int width, int height, const Resources* resources) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_) sdl_ = SDL_CreateSoftwareRenderer(surface_);
    // Also catches a failed surface, since sdl_ then stays null. Ok() reports false afterwards and
    // Render does nothing.
    if (!sdl_) {
        log::Error("[Renderer] No offscreen renderer {}x{}: {}", width, height, SDL_GetError());
        return;
    }
    renderer_ = std::make_unique<SdlRenderer>(sdl_, resources);
}

OffscreenCanvas::~OffscreenCanvas() {
    // Released in reverse order of creation: each object uses the one made before it.
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenCanvas::Render(const World& world) {
    if (!renderer_) return;
    renderer_->Render(world);
    // SDL may batch draw calls; presenting carries them out, so the surface holds the finished
    // picture.
    SDL_RenderPresent(sdl_);
}

Rgba8 OffscreenCanvas::At(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {};
    // The pitch is in bytes and may exceed four times the width. A pixel 0xFF204060 splits into r
    // 0x20, g 0x40, b 0x60, a 0xFF.
    auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)};
}

bool OffscreenCanvas::SavePng(const std::filesystem::path& file) const { return kf::SavePng(surface_, file); }

bool SavePng(SDL_Surface* surface, const std::filesystem::path& file) {
    if (!surface) return false;
    std::error_code ec;
    // A folder error is not reported here; the write below then fails and logs.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (IMG_SavePNG(surface, file.c_str()) != 0) {
        log::Error("[Screenshot] Cannot write {}: {}", file.string(), IMG_GetError());
        return false;
    }
    log::Info("[Screenshot] Wrote {}", file.string());
    return true;
}

bool SaveRendererPng(SDL_Renderer* renderer, const std::filesystem::path& file) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    // Must come before the frame is presented, as the back buffer's contents are undefined
    // afterwards.
    bool ok = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0;
    if (!ok) log::Error("[Screenshot] Cannot read the screen back: {}", SDL_GetError());
    ok = ok && SavePng(s, file);
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace kf
