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
// rectangle's screen bounds. Labels render through TextSystem.
//
// Nothing is filled triangle by triangle on the way: software renderers do
// that pixel by pixel at a crawl. Rectangles and gradients are runs of
// filled rows (opaque ones without blending); curves, circles, radial fills
// and nine-slices are drawn once at their pixel size into textures that are
// then only copied; rounded rectangles are four corner pieces around filled
// rows, so a rounded bar that grows every frame reuses the same corners.
// Texts and shapes are cached by what they look like, alpha included (a
// faded text is a faded copy of its texture, as copies with alpha
// modulation are slow in software); what goes unused for a while, or past a
// budget, is let go. Rotated graphics are copies turned by SDL; only skewed
// ones and pictures cut to a shape still go through triangles.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/components.h"
#include "engine/geometry.h"
#include "engine/sdl/shape_raster.h"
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
        int culled = 0;        // graphics outside the screen or their mask
        int textRenders = 0;   // labels that missed the text cache
        int shapeRenders = 0;  // shape textures drawn this frame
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

    // Text textures (faded copies included) kept at most; the least
    // recently drawn go first.
    void SetTextCacheBudget(size_t bytes) { textBudget_ = bytes; }
    size_t TextCacheEntries() const { return textCache_.size(); }
    size_t TextCacheBytes() const { return textBytes_; }
    // The same for shape textures.
    void SetShapeCacheBudget(size_t bytes) { shapeBudget_ = bytes; }
    size_t ShapeCacheEntries() const { return shapeCache_.size(); }
    size_t ShapeCacheBytes() const { return shapeBytes_; }

private:
    struct Picture {
        SDL_Texture* texture = nullptr;
        SDL_Surface* surface = nullptr;  // ARGB8888, kept for nine-slices
        int w = 0, h = 0;
        int id = 0;
    };
    struct TextEntry {
        SDL_Surface* surface = nullptr;  // the text at full alpha, for faded copies
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        struct Faded {
            SDL_Texture* texture;
            uint8_t alpha;
            uint64_t lastFrame;
        };
        std::vector<Faded> faded;
        size_t bytes = 0;
        uint64_t lastFrame = 0;
    };
    // A shape texture by what it looks like; sizes and radii in pixels
    // (radii in sixteenths), colours as RGBA8.
    struct ShapeKey {
        ShapeKind kind = ShapeKind::Rect;
        ShapeCut cut = ShapeCut::None;
        uint16_t amount = 0;  // of the cut, in 1/4096
        uint16_t origin = 0;  // of a radial cut, in 1/4096 of a turn
        int32_t picture = -1;  // a nine-slice of that picture (kind unused)
        int32_t w = 0, h = 0;
        int32_t rx = 0, ry = 0;  // nine-slice: the border in the picture and on screen
        uint32_t first = 0, last = 0;
        bool operator==(const ShapeKey&) const = default;
    };
    struct ShapeKeyHash {
        size_t operator()(const ShapeKey& k) const noexcept;
    };
    struct ShapeEntry {
        SDL_Texture* texture = nullptr;
        size_t bytes = 0;
        uint64_t lastFrame = 0;
    };
    // A vertical gradient over a box of pixel rows (one colour when
    // top == bottom): the colour of each row is the mix at its centre.
    struct RowColors {
        int top = 0, height = 1;
        Color upper, lower;
        bool gradient = false;
        SDL_Color At(int y) const;
    };
    // A pixel box on screen.
    struct Box {
        int l = 0, t = 0, r = 0, b = 0;
        int w() const { return r - l; }
        int h() const { return b - t; }
    };

    void BeginFrame();
    void EndFrame();
    void Node(const GameObject* o, const Affine& parent, const Rect& parentRect);
    void DrawImage(const Image& image, const Rect& rect, const Affine& m);
    void DrawLabel(const Label& label, const Rect& rect, const Affine& m);
    // Axis-aligned solid shapes, without a picture.
    void DrawAlignedShape(const Image& img, const Box& box, const RowColors& colors, float rxPx, float ryPx,
                          float fill);
    void DrawRounded(const Box& box, const RowColors& colors, float rx, float ry);
    void FillRows(int x0, int x1, int y0, int y1, const RowColors& colors);
    void FillRect(const SDL_Rect& r, SDL_Color c);
    // Copies a texture turned and scaled as `m` places `rect`: false when
    // the placement is skewed and cannot be a turned copy.
    bool CopyPlaced(SDL_Texture* texture, const Affine& m, const Rect& rect);
    // The old way, triangle by triangle: skewed graphics, pictures cut to a
    // shape or tinted with a gradient.
    void DrawGeometry(const Image& img, const Rect& rect, const Affine& m, const SDL_FRect& bounds, const Picture* pic);
    void Geometry(SDL_Texture* texture);
    SDL_Texture* ShapeTexture(const ShapeKey& key);
    // The pixels of the shape its texture holds: a radial cut of an ellipse
    // keeps only the box round its sector, anything else all of it.
    static SDL_Rect PartOf(const ShapeKey& key);
    SDL_Texture* SlicedTexture(const Picture& pic, int w, int h, int border, int screenBorderX, int screenBorderY);
    const Picture* PictureOf(const std::string& sprite);
    TextEntry* TextOf(const Label& label, int px, int minPx, int boxW, int boxH, float hAlign);
    SDL_Texture* FadedText(TextEntry& entry, uint8_t alpha);
    bool Visible(const SDL_FRect& bounds) const;
    // Narrows the clip to `r` within the one in force; false when nothing
    // is left. Pop with PopClip.
    bool PushClip(const SDL_Rect& r);
    void PopClip();
    void SetFillBlend(bool opaque);
    void EvictText();
    void EvictShapes();
    void Record(const SDL_FRect& bounds, SDL_Color color);

    SDL_Renderer* renderer_;
    const Resources* resources_;
    bool software_ = false;
    TextSystem text_;
    Color clear_ = Color::Black();
    int width_ = 0, height_ = 0;
    Affine view_;  // layout units -> pixels, y down
    std::vector<SDL_Rect> clips_;
    int fillBlend_ = -1;  // the draw blend mode set: 0 none, 1 blend
    std::unordered_map<std::string, Picture> pictures_;
    std::unordered_map<std::string, TextEntry> textCache_;
    size_t textBytes_ = 0;
    size_t textBudget_ = size_t(48) << 20;
    std::unordered_map<ShapeKey, ShapeEntry, ShapeKeyHash> shapeCache_;
    size_t shapeBytes_ = 0;
    size_t shapeBudget_ = size_t(32) << 20;
    uint64_t frame_ = 0;
    Stats stats_;
    std::vector<DrawnRect>* recorded_ = nullptr;
    // Scratch buffers reused across draws.
    std::vector<Vec2> outline_, clipped_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<uint32_t> pixels_;
    std::string key_;
};

}  // namespace kf
