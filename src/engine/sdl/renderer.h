// Draws the world's object tree onto an SDL renderer: the window's or an
// offscreen software one, with the same code. Drawing one object depends
// only on its components and its world matrix; the tree is drawn depth
// first, later siblings on top.
//
// The screen maps 640 layout units across its width, origin at its centre,
// +y up (as Camera does). Axis-aligned rectangles snap to whole pixels.
// Images: solid or picture, colour and alpha, vertical gradient (top
// `color`, bottom `gradientBottom`), nine-slice, rounded rectangles and
// circles, fills (radial from twelve o'clock clockwise, horizontal from the
// left, vertical from the bottom). A mask clips its children to its
// rectangle's screen bounds. Labels render through TextSystem and are
// cached as textures keyed by what they look like.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/components.h"
#include "engine/geometry.h"
#include "engine/sdl/text.h"

namespace kf {

class World;
class Resources;

class SdlRenderer {
public:
    struct Stats {
        int objects = 0;
        int images = 0;
        int labels = 0;
        int culled = 0;      // graphics outside the screen or their mask
        int textRenders = 0;  // labels that missed the text cache
    };

    // `resources` finds pictures by resource path (absolute file paths work
    // without it). Neither is owned; both must outlive the renderer.
    SdlRenderer(SDL_Renderer* renderer, const Resources* resources);
    ~SdlRenderer();
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void SetClearColor(Color c) { clear_ = c; }
    // Clears the target and draws every active root in order.
    void Render(const World& world);

    const Stats& LastStats() const { return stats_; }
    TextSystem& Text() { return text_; }
    SDL_Renderer* Target() const { return renderer_; }

    // What one drawn graphic covers on screen: its pixel bounds within the
    // clip in force and its colour. Benchmarks replay these as plain filled
    // rectangles, the floor a frame is measured against.
    struct DrawnRect {
        SDL_Rect rect;
        SDL_Color color;
    };
    // While set, every graphic drawn appends to `out` (cleared each frame).
    void RecordDrawnRects(std::vector<DrawnRect>* out) { recorded_ = out; }

    // Text textures kept at most; the least recently drawn go first.
    void SetTextCacheBudget(size_t bytes) { textBudget_ = bytes; }
    size_t TextCacheEntries() const { return textCache_.size(); }
    size_t TextCacheBytes() const { return textBytes_; }

private:
    struct Picture {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
    };
    struct TextEntry {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        size_t bytes = 0;
        uint64_t lastFrame = 0;
    };
    void BeginFrame();
    void EndFrame();
    void Node(const GameObject* o, const Affine& parent);
    void DrawImage(const Image& image, const Rect& rect, const Affine& m);
    void DrawLabel(const Label& label, const Rect& rect, const Affine& m);
    const Picture* PictureOf(const std::string& sprite);
    const TextEntry* TextOf(const Label& label, int px, int minPx, int boxW, int boxH, float hAlign);
    void Geometry(SDL_Texture* texture);
    bool Visible(const SDL_FRect& bounds) const;
    void EvictText();
    void Record(const SDL_FRect& bounds, SDL_Color color);

    SDL_Renderer* renderer_;
    const Resources* resources_;
    bool software_ = false;
    TextSystem text_;
    Color clear_ = Color::Black();
    int width_ = 0, height_ = 0;
    Affine view_;  // layout units -> pixels, y down
    std::vector<SDL_Rect> clips_;
    std::unordered_map<std::string, Picture> pictures_;
    std::unordered_map<std::string, TextEntry> textCache_;
    size_t textBytes_ = 0;
    size_t textBudget_ = size_t(48) << 20;
    uint64_t frame_ = 0;
    Stats stats_;
    std::vector<DrawnRect>* recorded_ = nullptr;
    // Scratch buffers reused across draws.
    std::vector<Vec2> outline_, clipped_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::string key_;
};

}  // namespace kf
