/*
 * Draws a world of game objects with SDL, one frame at a time. Render sets up a view with y up and
 * the origin at the centre of the output, and walks the object tree depth first, so later siblings
 * paint over earlier ones. Upright shapes and text are copied or filled on whole pixels; turned
 * ones are copied with a rotation, and what a copy cannot express becomes triangles. Shapes and
 * texts stay as textures in two caches stamped with the frame counter, which EndFrame trims. The
 * clip stack and remembered blend mode must match SDL's state.
 */
#include "engine/sdl/renderer.h"

#include <SDL_image.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/log.h"
#include "engine/resources.h"
#include "engine/world.h"

namespace kf {

namespace {

constexpr float kTwoPi = 6.28318530717958f;

// Clamps before scaling, so an out-of-range colour saturates instead of wrapping in the cast.
// Rounds to nearest: 0.5 gives 127.5 and so 128.
uint8_t Channel(float v) { return uint8_t(std::lround(Clamp01(v) * 255.f)); }
SDL_Color ToSdl(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }
Color Mix(Color a, Color b, float t) { return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)}; }
// The z part of the 3D cross product; zero when the two vectors are parallel, which RayHit tests
// for.
float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// Where the points of a rectangle land in pixels, given as (u, v) in 0..1
// across it with v up. An unrotated, unflipped rectangle snaps to whole
// pixels so its edges stay crisp.
struct Placement {
    Affine m;
    Rect rect;
    // Chooses between the two descriptions of the same rectangle: l, t, r, b in whole pixels when
    // set, m applied to rect when not. The four edges stay zero for a turned rectangle, so check
    // this before reading them.
    bool aligned = false;
    float l = 0, t = 0, r = 0, b = 0;

    SDL_FPoint At(float u, float v) const {
        // Pixel y grows downward while v grows upward, hence the subtraction from the bottom edge:
        // v = 0 gives b and v = 1 gives t.
        if (aligned) return {l + u * (r - l), b - v * (b - t)};
        Vec2 p = m.Apply({rect.x + u * rect.w, rect.y + v * rect.h});
        return {p.x, p.y};
    }
    SDL_FRect Bounds() const {
        if (aligned) return {l, t, r - l, b - t};
        // A turned rectangle reports the upright box around its four corners, which is larger than
        // the shape itself. That is enough for culling and clipping but is no outline.
        SDL_FPoint c[4] = {At(0, 0), At(1, 0), At(0, 1), At(1, 1)};
        float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        for (auto& p : c) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

Placement Place(const Affine& m, const Rect& rect) {
    Placement p{m, rect};
    // Aligned means no turn or shear, x still running right (a > 0) and y up on screen (d < 0,
    // since the view flips y). A mirrored rectangle fails the sign tests and goes the turned way.
    p.aligned = std::fabs(m.b) < 1e-5f && std::fabs(m.c) < 1e-5f && m.a > 0 && m.d < 0;
    if (p.aligned) {
        Vec2 lo = m.Apply({rect.x, rect.y});
        Vec2 hi = m.Apply({rect.xMax(), rect.yMax()});
        // Edges are rounded one by one rather than as position plus size, so two rectangles
        // sharing an edge in the world share it in pixels too, with no gap or overlap. A thin
        // rectangle can end up with zero width: 10.1 to 10.4 becomes 10 to 10.
        p.l = std::round(lo.x), p.r = std::round(hi.x);
        p.b = std::round(lo.y), p.t = std::round(hi.y);
    }
    return p;
}

// The shape's outline in the rectangle's (u, v) space, clockwise from the
// top centre, closed (the last point repeats the first). rx, ry: corner
// radii as fractions of the width and height.
void Outline(Image::Shape shape, float rx, float ry, int quarter, std::vector<Vec2>& out) {
    out.clear();
    // The top centre comes first for all shapes because RayHit and RadialCut measure angles from
    // there and rely on the points going round in rising angle.
    out.push_back({0.5f, 1});
    if (shape == Image::Shape::Circle) {
        int n = 4 * quarter;
        // Starts at 1 and stops before n because the top centre is added before and after the
        // loop. With quarter = 2 that makes 7 points here and 9 in all.
        for (int k = 1; k < n; ++k) {
            float a = kTwoPi * float(k) / float(n);
            out.push_back({0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)});
        }
    } else if (shape == Image::Shape::RoundedRect && rx > 0 && ry > 0) {
        // Corner centres in clockwise order from the top right, matching the quarter turn that
        // `corner` adds to the angle below. Both ends of an arc are included, so the straight
        // sides come from joining one arc's last point to the next one's first.
        const Vec2 centres[4] = {{1 - rx, 1 - ry}, {1 - rx, ry}, {rx, ry}, {rx, 1 - ry}};
        for (int corner = 0; corner < 4; ++corner)
            for (int k = 0; k <= quarter; ++k) {
                float a = kTwoPi * (float(corner) + float(k) / float(quarter)) / 4.f;
                out.push_back({centres[corner].x + rx * std::sin(a), centres[corner].y + ry * std::cos(a)});
            }
    } else {
        out.insert(out.end(), {{1, 1}, {1, 0}, {0, 0}, {0, 1}});
    }
    out.push_back({0.5f, 1});
}

float AngleOf(Vec2 p) {
    // The arguments are swapped from the usual atan2(y, x) so that zero points up and angles grow
    // clockwise: the right middle (1, 0.5) gives a quarter turn. Negative results, from the left
    // half, move up into the range 0 to a full turn.
    float a = std::atan2(p.x - 0.5f, p.y - 0.5f);
    return a < 0 ? a + kTwoPi : a;
}

// Where the ray from the centre at angle `a` (clockwise from twelve
// o'clock) leaves a closed outline that starts there.
Vec2 RayHit(const std::vector<Vec2>& ring, float a) {
    const Vec2 c{0.5f, 0.5f}, d{std::sin(a), std::cos(a)};
    for (size_t i = 1; i < ring.size(); ++i) {
        // The closing point lies at twelve o'clock, where AngleOf gives 0; it has to count as a
        // full turn here or rays into the last segment would find no end.
        float ai = i + 1 == ring.size() ? kTwoPi : AngleOf(ring[i]);
        if (ai < a) continue;
        Vec2 e = ring[i] - ring[i - 1];
        float den = Cross(e, d);
        // Solves for the crossing along the segment by crossing both sides with the ray's
        // direction. On a plain rectangle at a quarter turn, the segment from (1, 1) to (1, 0)
        // gives den = 1 and t = 0.5, so the hit is (1, 0.5). A segment parallel to the ray takes
        // its end point, and the clamp keeps rounding from stepping off the segment.
        float t = den == 0 ? 1.f : std::clamp(Cross(c - ring[i - 1], d) / den, 0.f, 1.f);
        return ring[i - 1] + e * t;
    }
    return ring.back();
}

// The part of a closed outline swept clockwise from `origin` (turns from
// twelve o'clock) by `amount` of a turn, as an open chain for a fan around
// the centre.
void RadialCut(const std::vector<Vec2>& ring, float origin, float amount, std::vector<Vec2>& out) {
    out.clear();
    // Only the fraction of the origin counts, so -0.25 and 0.75 start at the same place. The
    // amount is not wrapped; DrawGeometry calls this with a value between 0 and 1.
    const float start = kTwoPi * (origin - std::floor(origin)), sweep = kTwoPi * amount;
    out.push_back(RayHit(ring, start));
    // The outline's own points (the last repeats the first) from the first
    // past the start, once round.
    const size_t n = ring.size() - 1;
    size_t first = 1;  // ring[0] is twelve o'clock itself
    while (first < n && AngleOf(ring[first]) <= start) ++first;
    for (size_t k = 0; k < n; ++k) {
        // The modulo carries the walk past twelve o'clock. With start at 270 degrees and a sweep
        // of 180 on a plain rectangle, it takes the corner at 315, the top centre, then the corner
        // at 45, and stops at the one at 135.
        const Vec2 q = ring[(first + k) % n];
        float rel = AngleOf(q) - start;
        // Points before the start in angle are reached after passing twelve o'clock, so their
        // distance along the sweep is a turn larger.
        if (rel <= 0) rel += kTwoPi;
        if (rel >= sweep) break;
        out.push_back(q);
    }
    float end = start + sweep;
    // RayHit expects an angle within one turn, so an end beyond twelve o'clock comes back round:
    // 450 degrees becomes 90.
    if (end > kTwoPi) end -= kTwoPi;
    out.push_back(RayHit(ring, end));
}

// Keeps the part of a closed convex outline with coordinate `axis` (0: u,
// 1: v) at most `limit`; the result is an open polygon.
void LinearCut(const std::vector<Vec2>& ring, int axis, float limit, std::vector<Vec2>& out) {
    out.clear();
    auto value = [axis](Vec2 p) { return axis == 0 ? p.x : p.y; };
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        Vec2 a = ring[i], b = ring[i + 1];
        bool ina = value(a) <= limit, inb = value(b) <= limit;
        // Walks the edges, keeping the points inside and adding one where an edge crosses the
        // limit. The division below cannot be by zero, as the two ends lie on different sides. For
        // a rectangle cut at u = 0.25, the bottom edge from (1, 0) to (0, 0) crosses at t = 0.75,
        // giving (0.25, 0).
        if (ina) out.push_back(a);
        if (ina != inb) {
            float t = (limit - value(a)) / (value(b) - value(a));
            out.push_back(a + (b - a) * t);
        }
    }
}

SDL_Rect Intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect r;
    // Rectangles that do not overlap give a plain zero size, which callers test for.
    if (!SDL_IntersectRect(&a, &b, &r)) return {0, 0, 0, 0};
    return r;
}

}  // namespace

namespace {

// Red in the top byte, alpha in the lowest. Unpack must mirror this order, since ShapeKey carries
// colours in this form and ShapeTexture turns them back. FillRows uses it to compare two colours
// in one step.
uint32_t Pack(SDL_Color c) { return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a; }
SDL_Color Unpack(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
// Radii enter the cache key in sixteenths of a pixel, so tiny float differences between frames
// reuse one texture: 2.5 px and 2.51 px both become 40.
int32_t Sixteenths(float px) { return int32_t(std::lround(px * 16)); }

// The surface remains the caller's to free. Returns null when SDL cannot create the texture, and
// callers store that null in their caches.
SDL_Texture* TextureOf(SDL_Renderer* renderer, SDL_Surface* surface) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, surface);
    if (t) {
        // Blend and scale mode belong to the texture, so setting them once here holds for later
        // copies, whatever the renderer's draw blend mode is.
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
}

// A full shape needs no cut whatever its fill method, so it shares its cache entry with shapes
// that are not filled at all.
ShapeCut CutOf(const Image& img, float fill) {
    if (fill >= 1) return ShapeCut::None;
    switch (img.fillMethod) {
        case Image::Fill::Radial360: return ShapeCut::Radial;
        case Image::Fill::Horizontal: return ShapeCut::Horizontal;
        case Image::Fill::Vertical: return ShapeCut::Vertical;
    }
    return ShapeCut::None;
}

uint16_t OriginOf(const Image& img, ShapeCut cut) {
    // Only a radial cut depends on the origin. Zero for the rest stops identical pictures from
    // being cached under different keys.
    if (cut != ShapeCut::Radial) return 0;
    float turns = img.fillOrigin - std::floor(img.fillOrigin);
    // Rounding can reach a whole turn: 0.99995 of a turn gives 4095.8 and so 4096, which the
    // modulo folds back to 0.
    return uint16_t(std::lround(turns * 4096) % 4096);
}

// Texts and shapes not drawn for this many frames go (counters that
// changed, closed screens, finished fades).
constexpr uint64_t kIdleFrames = 600;
// Faded copies kept per text: a glow's rings and a fade in progress.
constexpr size_t kFadedCopies = 4;

}  // namespace

size_t SdlRenderer::ShapeKeyHash::operator()(const ShapeKey& k) const noexcept {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    // Packs several fields into one word before mixing: kind in the lowest byte, cut from bit 8,
    // amount from bit 16 and picture in the upper half. The amount goes up to 4096, so it stays
    // clear of the picture. Whatever else is added to ShapeKey belongs in one of these words, or
    // keys differing only there will collide.
    mix(uint64_t(k.kind) | uint64_t(k.cut) << 8 | uint64_t(k.amount) << 16 | uint64_t(uint32_t(k.picture)) << 32);
    mix(uint64_t(uint32_t(k.w)) | uint64_t(uint32_t(k.h)) << 32);
    mix(uint64_t(uint32_t(k.rx)) | uint64_t(uint32_t(k.ry)) << 32);
    mix(uint64_t(k.first) | uint64_t(k.last) << 32);
    mix(uint64_t(k.origin));
    return size_t(h);
}

SDL_Color SdlRenderer::RowColors::At(int y) const {
    if (!gradient) return ToSdl(upper);
    // Samples at the middle of a pixel row, with v = 1 at the top of the shape. For a height of 4
    // the rows get 0.875, 0.625, 0.375 and 0.125, so neither end colour is hit exactly. The height
    // must not be zero when `gradient` is set.
    float v = 1 - (float(y - top) + 0.5f) / float(height);
    return ToSdl(Mix(lower, upper, v));
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, const Resources* resources)
    : renderer_(renderer), resources_(resources) {
    SDL_RendererInfo info{};
    // Remembered because Geometry submits triangles differently to SDL's software renderer. If the
    // query fails, the renderer counts as hardware.
    software_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// Releases the textures and surfaces held by the picture, text and shape caches. The SDL renderer
// is not destroyed here and has to outlive this object, since its textures must go before it does.
SdlRenderer::~SdlRenderer() {
    for (auto& [path, pic] : pictures_) {
        if (pic.texture) SDL_DestroyTexture(pic.texture);
        if (pic.surface) SDL_FreeSurface(pic.surface);
    }
    for (auto& [key, entry] : textCache_) {
        if (entry.texture) SDL_DestroyTexture(entry.texture);
        for (auto& f : entry.faded) SDL_DestroyTexture(f.texture);
        if (entry.surface) SDL_FreeSurface(entry.surface);
    }
    for (auto& [key, entry] : shapeCache_)
        if (entry.texture) SDL_DestroyTexture(entry.texture);
}

void SdlRenderer::BeginFrame() {
    // Advances first: cache entries touched from here on carry the new number, which is how
    // eviction knows what the current frame used.
    ++frame_;
    stats_ = {};
    SDL_GetRendererOutputSize(renderer_, &width_, &height_);
    // 640 world units span the output's width whatever its height. At 1280 x 720 one unit is 2
    // pixels and the view maps (x, y) to (640 + 2x, 360 - 2y); the negative scale turns y up into
    // SDL's y down.
    float ppu = float(width_) / 640.f;
    view_ = {ppu, 0, 0, -ppu, float(width_) / 2.f, float(height_) / 2.f};
    clips_.clear();
    if (recorded_) recorded_->clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Matches the blend mode set on the line before. SetFillBlend skips the SDL call when this
    // already holds the wanted mode, so the two must not drift apart.
    fillBlend_ = 1;
}

void SdlRenderer::Render(const World& world) {
    BeginFrame();
    SDL_Color c = ToSdl(clear_);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
    Vec2 canvas = world.CanvasSize();
    // The rectangle the root objects lay themselves out in, centred on the world origin just as
    // the view is.
    Rect screen{-canvas.x / 2, -canvas.y / 2, canvas.x, canvas.y};
    for (size_t i = 0; i < world.RootCount(); ++i) Node(world.Root(i), view_, screen);
    EndFrame();
}

void SdlRenderer::EndFrame() {
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Trimming comes after drawing, so pointers to cache entries handed out during the frame stay
    // valid while it is being drawn.
    EvictText();
    EvictShapes();
}

bool SdlRenderer::Visible(const SDL_FRect& b) const {
    if (b.w <= 0 || b.h <= 0) return false;
    SDL_FRect area = clips_.empty() ? SDL_FRect{0, 0, float(width_), float(height_)}
                                    : SDL_FRect{float(clips_.back().x), float(clips_.back().y),
                                                float(clips_.back().w), float(clips_.back().h)};
    // Strict comparisons: a box that merely touches the edge of the clip counts as hidden.
    return b.x < area.x + area.w && b.x + b.w > area.x && b.y < area.y + area.h && b.y + b.h > area.y;
}

// Narrows the clip to the part of `r` inside the current one, so nested masks can only shrink it.
// On false nothing was pushed, and the caller must not call PopClip.
bool SdlRenderer::PushClip(const SDL_Rect& r) {
    SDL_Rect outer = clips_.empty() ? SDL_Rect{0, 0, width_, height_} : clips_.back();
    SDL_Rect clip = Intersect(r, outer);
    // An empty clip would read as "no clip" to some renderers.
    if (clip.w <= 0 || clip.h <= 0) return false;
    clips_.push_back(clip);
    SDL_RenderSetClipRect(renderer_, &clips_.back());
    return true;
}

void SdlRenderer::PopClip() {
    // Needs a matching PushClip that returned true; the outer clip, or none at all, becomes active
    // again.
    clips_.pop_back();
    SDL_RenderSetClipRect(renderer_, clips_.empty() ? nullptr : &clips_.back());
}

void SdlRenderer::Record(const SDL_FRect& b, SDL_Color color) {
    // The last two fields hold the right and bottom edges until the next line turns them into a
    // size. Rounding edges keeps neighbours flush: x = 10.4 with width 5.3 runs from 10 to 16, a
    // width of 6, where rounding the width alone would give 5.
    SDL_Rect r{int(std::lround(b.x)), int(std::lround(b.y)), int(std::lround(b.x + b.w)), int(std::lround(b.y + b.h))};
    r.w -= r.x, r.h -= r.y;
    SDL_Rect area = clips_.empty() ? SDL_Rect{0, 0, width_, height_} : clips_.back();
    SDL_Rect shown = Intersect(r, area);
    // Expects recorded_ to be set, which the callers check. What the clip hides entirely is left
    // out.
    if (shown.w > 0 && shown.h > 0) recorded_->push_back({shown, color});
}

void SdlRenderer::Node(const GameObject* o, const Affine& parent, const Rect& parentRect) {
    // Skips the whole subtree, as the children are reached only from here.
    if (!o->ActiveSelf() || o->IsDestroyed()) return;
    ++stats_.objects;
    Rect rect = o->LocalRectIn(parentRect);
    // Both rectangle and matrix are worked out against the parent's rectangle, so a parent has to
    // be resolved before its children; the recursion hands down m and rect for that.
    Affine m = parent * o->LocalMatrixIn(parentRect);
    bool masks = false;
    for (size_t i = 0; i < o->ComponentCount(); ++i) {
        const Component* c = o->ComponentAt(i);
        if (c->IsDestroyed() || !c->Enabled()) continue;
        const Graphic* g = c->AsGraphic();
        if (!g) continue;
        if (const Image* image = g->AsImage()) {
            DrawImage(*image, rect, m);
            // Set even when DrawImage drew nothing, for instance because the image is transparent
            // or off screen. A disabled image was skipped above and does not mask.
            masks = masks || image->mask;
        } else if (const Label* label = g->AsLabel()) {
            DrawLabel(*label, rect, m);
        }
    }
    if (o->ChildCount() == 0) return;
    if (masks) {
        // The mask clips to the upright box around the rectangle, even for a turned or round
        // image, since an SDL clip is an upright rectangle. The object's own graphics are already
        // drawn and are not affected.
        SDL_FRect b = Place(m, rect).Bounds();
        int x0 = int(std::floor(b.x + 0.5f)), y0 = int(std::floor(b.y + 0.5f));
        int x1 = int(std::floor(b.x + b.w + 0.5f)), y1 = int(std::floor(b.y + b.h + 0.5f));
        // Nothing of the children can show outside it.
        if (!PushClip({x0, y0, x1 - x0, y1 - y0})) return;
        for (size_t i = 0; i < o->ChildCount(); ++i) Node(o->Child(i), m, rect);
        PopClip();
        return;
    }
    for (size_t i = 0; i < o->ChildCount(); ++i) Node(o->Child(i), m, rect);
}

void SdlRenderer::SetFillBlend(bool opaque) {
    // 0 stands for no blending, 1 for blending. Changes to the draw blend mode within a frame go
    // through here, because a direct SDL call would leave fillBlend_ out of date.
    int want = opaque ? 0 : 1;
    if (fillBlend_ == want) return;
    fillBlend_ = want;
    SDL_SetRenderDrawBlendMode(renderer_, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

void SdlRenderer::FillRect(const SDL_Rect& r, SDL_Color c) {
    if (c.a == 0 || r.w <= 0 || r.h <= 0) return;
    // Opaque fills need no blending: far cheaper in software.
    SetFillBlend(c.a == 255);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(renderer_, &r);
}

// Fills the columns x0 to x1 and rows y0 to y1, both ends exclusive. Rows are absolute pixel
// positions, so several calls for one shape continue the same gradient.
void SdlRenderer::FillRows(int x0, int x1, int y0, int y1, const RowColors& colors) {
    if (x1 <= x0 || y1 <= y0) return;
    if (!colors.gradient) {
        FillRect({x0, y0, x1 - x0, y1 - y0}, colors.At(y0));
        return;
    }
    // Only the rows that can show, in runs of one colour.
    SDL_Rect area = clips_.empty() ? SDL_Rect{0, 0, width_, height_} : clips_.back();
    // Trimming moves the range but not the colours, which At derives from the shape's own top. If
    // nothing is left, the loop does not run and the last fill is skipped.
    y0 = std::max(y0, area.y);
    y1 = std::min(y1, area.y + area.h);
    int start = y0;
    SDL_Color run{};
    for (int y = y0; y < y1; ++y) {
        SDL_Color c = colors.At(y);
        if (y == y0) {
            // Neighbouring rows often round to the same 8-bit colour, so a tall, soft gradient
            // takes far fewer fills than it has rows. A change closes the run above it; the last
            // run is closed after the loop.
            run = c;
        } else if (Pack(c) != Pack(run)) {
            FillRect({x0, start, x1 - x0, y - start}, run);
            start = y;
            run = c;
        }
    }
    if (y1 > start) FillRect({x0, start, x1 - x0, y1 - start}, run);
}

SDL_Rect SdlRenderer::PartOf(const ShapeKey& key) {
    // An ellipse with a radial cut is stored as just the part SectorPart gives. ShapeTexture uses
    // this to draw the texture and the callers use it to place the copy, so both must get the same
    // key or the sector lands in the wrong spot.
    if (key.kind == ShapeKind::Ellipse && key.cut == ShapeCut::Radial && key.picture < 0)
        return SectorPart(key.w, key.h, float(key.amount) / 4096.f, float(key.origin) / 4096.f);
    return {0, 0, key.w, key.h};
}

// Everything in the picture comes from the key, with fractions turned back from 4096ths and
// sixteenths. A property that changes the look has to be part of the key, or one shape will show
// up with another's texture.
SDL_Texture* SdlRenderer::ShapeTexture(const ShapeKey& key) {
    if (auto it = shapeCache_.find(key); it != shapeCache_.end()) {
        it->second.lastFrame = frame_;
        return it->second.texture;
    }
    ++stats_.shapeRenders;
    ShapeSpec spec;
    spec.kind = key.kind;
    spec.w = key.w;
    spec.h = key.h;
    spec.rx = float(key.rx) / 16.f;
    spec.ry = float(key.ry) / 16.f;
    spec.first = Unpack(key.first);
    spec.last = Unpack(key.last);
    spec.cut = key.cut;
    spec.amount = float(key.amount) / 4096.f;
    spec.origin = float(key.origin) / 4096.f;
    spec.part = PartOf(key);
    ShapeEntry entry;
    entry.lastFrame = frame_;
    if (SDL_Surface* surface = RasterShape(spec)) {
        // The surface is needed only until its texture exists. If drawing or uploading fails, the
        // entry is stored with a null texture, so the attempt is not repeated every frame; callers
        // check for null.
        entry.texture = TextureOf(renderer_, surface);
        entry.bytes = size_t(surface->w) * size_t(surface->h) * 4;
        SDL_FreeSurface(surface);
    }
    shapeBytes_ += entry.bytes;
    return shapeCache_.emplace(key, entry).first->second.texture;
}

void SdlRenderer::DrawRounded(const Box& box, const RowColors& colors, float rx, float ry) {
    const int w = box.w(), h = box.h();
    // A radius beyond half the box would make opposite corners overlap, so it stops there, at half
    // a circle per side.
    rx = std::min(rx, float(w) / 2);
    ry = std::min(ry, float(h) / 2);
    // Corner pieces hold the curves; everything between them is inside.
    const int cx = int(std::ceil(rx - 1e-3f)), cy = int(std::ceil(ry - 1e-3f));
    // The right side gets what the left leaves over. At width 5 and radius 2.5, cx is 3, left is 2
    // and right is 3, so the two pieces meet without a gap or a shared column.
    const int left = std::min(cx, w / 2), right = std::min(cx, w - left);
    const int upper = std::min(cy, h / 2), lower = std::min(cy, h - upper);
    struct Piece {
        ShapeKind kind;
        int x, y, w, h;
    };
    const Piece pieces[4] = {{ShapeKind::CornerTopLeft, box.l, box.t, left, upper},
                             {ShapeKind::CornerTopRight, box.r - right, box.t, right, upper},
                             {ShapeKind::CornerBottomLeft, box.l, box.b - lower, left, lower},
                             {ShapeKind::CornerBottomRight, box.r - right, box.b - lower, right, lower}};
    for (const Piece& piece : pieces) {
        if (piece.w <= 0 || piece.h <= 0) continue;
        if (!Visible({float(piece.x), float(piece.y), float(piece.w), float(piece.h)})) continue;
        // The key holds size, radii and the colours of the piece's first and last row, but no
        // position. Boxes of different sizes with the same corners and flat colour therefore share
        // these four small textures.
        ShapeKey key;
        key.kind = piece.kind;
        key.w = piece.w;
        key.h = piece.h;
        key.rx = Sixteenths(rx);
        key.ry = Sixteenths(ry);
        key.first = Pack(colors.At(piece.y));
        key.last = Pack(colors.At(piece.y + piece.h - 1));
        if (SDL_Texture* t = ShapeTexture(key)) {
            SDL_Rect dst{piece.x, piece.y, piece.w, piece.h};
            SDL_RenderCopy(renderer_, t, nullptr, &dst);
        }
    }
    // Three bands fill the rest: between the upper corners, the full width in the middle, and
    // between the lower corners. They do not overlap the corner pieces, which would show as darker
    // areas when the colour is translucent.
    FillRows(box.l + left, box.r - right, box.t, box.t + upper, colors);
    FillRows(box.l, box.r, box.t + upper, box.b - lower, colors);
    FillRows(box.l + left, box.r - right, box.b - lower, box.b, colors);
}

void SdlRenderer::DrawAlignedShape(const Image& img, const Box& box, const RowColors& colors, float rxPx, float ryPx,
                                   float fill) {
    ShapeCut cut = CutOf(img, fill);
    // A straight cut is a clip of the whole shape.
    bool clipped = cut == ShapeCut::Horizontal || cut == ShapeCut::Vertical;
    if (clipped) {
        // Horizontal keeps the left part, vertical the bottom part. A box 200 pixels wide at fill
        // 0.25 keeps 50. The shape is then drawn whole under this clip, so a moving bar does not
        // put a new texture in the cache for each amount.
        SDL_Rect keep{box.l, box.t, box.w(), box.h()};
        if (cut == ShapeCut::Horizontal) {
            keep.w = int(std::lround(fill * float(box.w())));
        } else {
            keep.h = int(std::lround(fill * float(box.h())));
            keep.y = box.b - keep.h;
        }
        // Nothing was pushed, so there is nothing to pop on this way out.
        if (!PushClip(keep)) return;
        cut = ShapeCut::None;
    }
    bool rounded = img.shape == Image::Shape::RoundedRect && Sixteenths(rxPx) > 0 && Sixteenths(ryPx) > 0;
    if (img.shape == Image::Shape::Circle || cut == ShapeCut::Radial) {
        ShapeKey key;
        key.kind = img.shape == Image::Shape::Circle ? ShapeKind::Ellipse
                   : rounded                         ? ShapeKind::Rounded
                                                     : ShapeKind::Rect;
        key.cut = cut;
        // In 4096ths of a turn, so a radial fill in motion renders a new texture when it reaches
        // another step. The uncut value is 0 to share one key.
        key.amount = cut == ShapeCut::None ? 0 : uint16_t(std::lround(fill * 4096));
        key.w = box.w();
        key.h = box.h();
        if (rounded) {
            key.rx = Sixteenths(std::min(rxPx, float(box.w()) / 2));
            key.ry = Sixteenths(std::min(ryPx, float(box.h()) / 2));
        }
        key.origin = OriginOf(img, cut);
        key.first = Pack(colors.At(box.t));
        key.last = Pack(colors.At(box.b - 1));
        // The cut may leave a texture smaller than the box, so the copy goes to that part's place
        // in the box at its own size, unscaled.
        if (SDL_Texture* t = ShapeTexture(key)) {
            SDL_Rect part = PartOf(key);
            SDL_Rect dst{box.l + part.x, box.t + part.y, part.w, part.h};
            SDL_RenderCopy(renderer_, t, nullptr, &dst);
        }
    } else if (rounded) {
        DrawRounded(box, colors, rxPx, ryPx);
    } else {
        FillRows(box.l, box.r, box.t, box.b, colors);
    }
    if (clipped) PopClip();
}

// Copies a whole texture onto a rectangle under a turn, scale or mirroring. Returns false, with
// nothing drawn, when the matrix shears, as a rotated copy cannot show that; callers then fall
// back on triangles. Tint and alpha are the caller's business.
bool SdlRenderer::CopyPlaced(SDL_Texture* texture, const Affine& m, const Rect& rect) {
    float sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    if (sx <= 0 || sy <= 0) return true;  // scaled to nothing
    // The dot product of the two transformed axes is zero when they stand at right angles. Scaling
    // the tolerance by their lengths makes the test independent of size.
    if (std::fabs(m.a * m.c + m.b * m.d) > 1e-3f * sx * sy) return false;
    Vec2 centre = m.Apply(rect.center());
    float w = rect.w * sx, h = rect.h * sy;
    // The turn of the rectangle's x axis in pixels. With y down, a positive angle is clockwise,
    // which is also how SDL turns a copy, about the centre of dst when no pivot is given.
    float angle = std::atan2(m.b, m.a);
    // The picture's downward axis is the rectangle's -y; mirrored when that
    // lands against the turn.
    float down = -m.c * -std::sin(angle) + -m.d * std::cos(angle);
    SDL_RendererFlip flip = down < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
    SDL_FRect dst{centre.x - w / 2, centre.y - h / 2, w, h};
    SDL_RenderCopyExF(renderer_, texture, nullptr, &dst, double(angle) * 180.0 / 3.14159265358979, nullptr, flip);
    return true;
}

// Builds a nine-part picture at its exact pixel size and keeps it in the shape cache. Corners go
// to screenX by screenY pixels, sides stretch one way and the middle both ways. The tint is not
// part of the key: DrawImage sets it on the texture at each use.
SDL_Texture* SdlRenderer::SlicedTexture(const Picture& pic, int w, int h, int border, int screenX, int screenY) {
    ShapeKey key;
    // The picture's id, 1 or more, separates these keys from those of plain shapes. The radius and
    // colour fields are reused for the borders, so they mean something else here.
    key.picture = pic.id;
    key.w = w;
    key.h = h;
    key.rx = border;
    key.first = uint32_t(screenX);
    key.last = uint32_t(screenY);
    if (auto it = shapeCache_.find(key); it != shapeCache_.end()) {
        it->second.lastFrame = frame_;
        return it->second.texture;
    }
    ++stats_.shapeRenders;
    ShapeEntry entry;
    entry.lastFrame = frame_;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (out && pic.surface) {
        SDL_FillRect(out, nullptr, 0);
        const int bx = std::min(border, pic.w / 2), by = std::min(border, pic.h / 2);
        // Cut positions in the source and the target. A 64 pixel wide picture with border 16 is
        // cut at 0, 16, 48, 64; drawn 200 wide with screenX 24, these land at 0, 24, 176, 200.
        const int sxs[4] = {0, bx, pic.w - bx, pic.w}, sys[4] = {0, by, pic.h - by, pic.h};
        const int dxs[4] = {0, screenX, w - screenX, w}, dys[4] = {0, screenY, h - screenY, h};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                SDL_Rect src{sxs[i], sys[j], sxs[i + 1] - sxs[i], sys[j + 1] - sys[j]};
                SDL_Rect dst{dxs[i], dys[j], dxs[i + 1] - dxs[i], dys[j + 1] - dys[j]};
                // Parts without area are skipped, for instance the middle column when the borders
                // take up the whole width. Both surfaces are ARGB8888, as PictureOf converts on
                // loading; the stretch needs equal formats.
                if (src.w > 0 && src.h > 0 && dst.w > 0 && dst.h > 0) SDL_SoftStretchLinear(pic.surface, &src, out, &dst);
            }
        entry.texture = TextureOf(renderer_, out);
        entry.bytes = size_t(w) * size_t(h) * 4;
    }
    if (out) SDL_FreeSurface(out);
    shapeBytes_ += entry.bytes;
    return shapeCache_.emplace(key, entry).first->second.texture;
}

void SdlRenderer::DrawImage(const Image& img, const Rect& rect, const Affine& m) {
    if (rect.w <= 0 || rect.h <= 0) return;
    // A clear top colour alone does not hide the image, as a gradient can still be visible lower
    // down.
    if (img.color.a <= 0 && !(img.gradient && img.gradientBottom.a > 0)) return;
    float fill = img.type == Image::Type::Filled ? Clamp01(img.fillAmount) : 1.f;
    if (fill <= 0) return;
    Placement p = Place(m, rect);
    SDL_FRect bounds = p.Bounds();
    if (!Visible(bounds)) {
        ++stats_.culled;
        return;
    }
    ++stats_.images;
    if (recorded_) Record(bounds, ToSdl(img.color));
    const Picture* pic = img.sprite.empty() ? nullptr : PictureOf(img.sprite);
    SDL_Texture* tex = pic ? pic->texture : nullptr;
    // A rounded rectangle without a radius is as good as a rectangle, which lets its picture take
    // the plain copy below.
    bool plainRect = img.shape == Image::Shape::Rect || (img.shape == Image::Shape::RoundedRect && img.cornerRadius <= 0);
    float sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);

    if (tex) {
        // A plain copy has neither outline, colour per row nor cut, so these pictures are drawn as
        // textured triangles. A picture without a texture skips this block and becomes a plain
        // shape.
        if (!plainRect || img.gradient || fill < 1) {
            DrawGeometry(img, rect, m, bounds, pic);
            return;
        }
        // Pixel size of the picture on screen (before any turn).
        int w = p.aligned ? int(p.r - p.l) : std::max(1, int(std::lround(rect.w * sx)));
        int h = p.aligned ? int(p.b - p.t) : std::max(1, int(std::lround(rect.h * sy)));
        if (w <= 0 || h <= 0) return;
        SDL_Texture* t = tex;
        if (img.type == Image::Type::Sliced && img.sliceBorder > 0) {
            // Half the rectangle is the most a border can take. The source border goes in
            // unscaled, the screen borders in pixels: 20 units on a rectangle 100 units wide and
            // 200 pixels across give 40.
            float bx = std::min(img.sliceBorder, rect.w / 2), by = std::min(img.sliceBorder, rect.h / 2);
            t = SlicedTexture(*pic, w, h, int(std::lround(img.sliceBorder)), int(std::lround(bx / rect.w * float(w))),
                              int(std::lround(by / rect.h * float(h))));
            if (!t) return;
        }
        SDL_Color c = ToSdl(img.color);
        // The tint stays on the texture after the copy and the texture may be shared by several
        // images, so it is set before each use.
        SDL_SetTextureColorMod(t, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(t, c.a);
        if (p.aligned) {
            SDL_Rect dst{int(p.l), int(p.t), w, h};
            SDL_RenderCopy(renderer_, t, nullptr, &dst);
        } else if (!CopyPlaced(t, m, rect)) {
            DrawGeometry(img, rect, m, bounds, pic);
        }
        return;
    }

    RowColors colors;
    colors.upper = img.color;
    colors.lower = img.gradient ? img.gradientBottom : img.color;
    // A gradient between equal colours counts as flat, which lets FillRows use a single fill.
    colors.gradient = img.gradient && !(colors.upper == colors.lower);
    float radius = img.shape == Image::Shape::RoundedRect ? std::min({img.cornerRadius, rect.w / 2, rect.h / 2}) : 0;
    if (p.aligned) {
        Box box{int(p.l), int(p.t), int(p.r), int(p.b)};
        if (box.w() <= 0 || box.h() <= 0) return;
        colors.top = box.t;
        colors.height = box.h();
        DrawAlignedShape(img, box, colors, radius * sx, radius * sy, fill);
        return;
    }
    // Turned or mirrored: the whole shape at its own pixel size, copied turned.
    ShapeKey key;
    // Size before the turn, at least one pixel so that a very thin shape still gets a texture.
    key.w = std::max(1, int(std::lround(rect.w * sx)));
    key.h = std::max(1, int(std::lround(rect.h * sy)));
    bool rounded = radius > 0 && Sixteenths(radius * sx) > 0 && Sixteenths(radius * sy) > 0;
    key.kind = img.shape == Image::Shape::Circle ? ShapeKind::Ellipse : rounded ? ShapeKind::Rounded : ShapeKind::Rect;
    if (rounded) {
        key.rx = Sixteenths(std::min(radius * sx, float(key.w) / 2));
        key.ry = Sixteenths(std::min(radius * sy, float(key.h) / 2));
    }
    key.cut = CutOf(img, fill);
    key.amount = key.cut == ShapeCut::None ? 0 : uint16_t(std::lround(fill * 4096));
    key.origin = OriginOf(img, key.cut);
    // Rows count from the top of the texture here, not from the screen, so the key does not depend
    // on where the shape is.
    colors.top = 0;
    colors.height = key.h;
    key.first = Pack(colors.At(0));
    key.last = Pack(colors.At(key.h - 1));
    SDL_Texture* t = ShapeTexture(key);
    // The texture may hold only the part of the shape the cut leaves.
    SDL_Rect part = PartOf(key);
    // The part is given in pixels from the top, the rectangle in units with y up, hence the 1
    // minus the part's lower edge. With key.h = 100, a part at y 0 and 50 high starts halfway up
    // and covers the upper half.
    Rect placed{rect.x + rect.w * float(part.x) / float(key.w),
                rect.y + rect.h * (1 - float(part.y + part.h) / float(key.h)), rect.w * float(part.w) / float(key.w),
                rect.h * float(part.h) / float(key.h)};
    if (t && CopyPlaced(t, m, placed)) return;
    // Reached when the matrix shears or no texture could be made.
    DrawGeometry(img, rect, m, bounds, nullptr);
}

// Draws the triangles that the caller has put in vertices_ and indices_, three indices to a
// triangle. A null texture means plain coloured triangles.
void SdlRenderer::Geometry(SDL_Texture* texture) {
    if (indices_.empty()) return;
    if (texture) {
        // Vertex colours carry the tint here.
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }
    // Untextured triangles use the renderer's draw blend mode, which an opaque fill may have left
    // switched off.
    SetFillBlend(false);
    if (!software_) {
        SDL_RenderGeometry(renderer_, texture, vertices_.data(), int(vertices_.size()), indices_.data(),
                           int(indices_.size()));
        return;
    }
    // SDL's software renderer reads each pair of consecutive triangles that
    // share an edge as a possible rectangle, and gets some fans wrong (a
    // rotated square comes out as two axis-aligned blocks). One triangle per
    // call leaves it nothing to pair.
    for (size_t i = 0; i + 2 < indices_.size(); i += 3) {
        SDL_Vertex tri[3] = {vertices_[size_t(indices_[i])], vertices_[size_t(indices_[i + 1])],
                             vertices_[size_t(indices_[i + 2])]};
        SDL_RenderGeometry(renderer_, texture, tri, 3, nullptr, 0);
    }
}

void SdlRenderer::DrawGeometry(const Image& img, const Rect& rect, const Affine& m, const SDL_FRect& bounds,
                               const Picture* pic) {
    float fill = img.type == Image::Type::Filled ? Clamp01(img.fillAmount) : 1.f;
    Placement p = Place(m, rect);
    SDL_Texture* tex = pic ? pic->texture : nullptr;
    bool sliced = img.type == Image::Type::Sliced && tex && img.sliceBorder > 0;
    // These buffers are shared scratch space, also used by DrawLabel; they have to be emptied
    // before new vertices go in.
    vertices_.clear();
    indices_.clear();
    auto vertex = [&](Vec2 uv, Vec2 tc) {
        // uv has v up, so v = 1 takes the top colour. The alpha is part of the vertex colour,
        // which is why Geometry resets the texture's own tint.
        Color c = img.gradient ? Mix(img.gradientBottom, img.color, uv.y) : img.color;
        vertices_.push_back({p.At(uv.x, uv.y), ToSdl(c), {tc.x, tc.y}});
    };

    if (sliced) {
        float bx = std::min(img.sliceBorder, rect.w / 2), by = std::min(img.sliceBorder, rect.h / 2);
        // Limited to half the picture so that the borders from both sides do not cross.
        float tu = std::min(img.sliceBorder / float(pic->w), 0.5f), tv = std::min(img.sliceBorder / float(pic->h), 0.5f);
        const float us[4] = {0, bx / rect.w, 1 - bx / rect.w, 1}, vs[4] = {0, by / rect.h, 1 - by / rect.h, 1};
        // The rows of vertices go from the bottom up while texture coordinates start at the top,
        // so tvs runs from 1 down to 0.
        const float tus[4] = {0, tu, 1 - tu, 1}, tvs[4] = {1, 1 - tv, tv, 0};
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) vertex({us[i], vs[j]}, {tus[i], tvs[j]});
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                // The 16 vertices lie row by row, four to a row, so a + 4 is the one above a. The
                // cell with i = 1 and j = 2 has a = 9 and gives the triangles 9, 10, 14 and 9, 14,
                // 13.
                int a = j * 4 + i;
                indices_.insert(indices_.end(), {a, a + 1, a + 5, a, a + 5, a + 4});
            }
        Geometry(tex);
        return;
    }

    // Curves get more segments the larger they are on screen.
    float pixelsPerUnit = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
    float rx = 0, ry = 0, radiusPx = std::min(bounds.w, bounds.h) / 2;
    if (img.shape == Image::Shape::RoundedRect) {
        float r = std::min({img.cornerRadius, rect.w / 2, rect.h / 2});
        // Separate fractions for width and height: on a rectangle that is not square, equal radii
        // in units are different shares of each side.
        rx = r / rect.w, ry = r / rect.h;
        radiusPx = r * pixelsPerUnit;
    }
    // Grows with the square root of the radius: 100 pixels give 16 segments per quarter, and from
    // about 225 on it stays at 24. Small curves keep at least 2.
    int quarter = std::clamp(int(std::sqrt(std::max(radiusPx, 1.f)) * 1.6f), 2, 24);
    Outline(img.shape, rx, ry, quarter, outline_);

    const std::vector<Vec2>* poly = &outline_;
    Vec2 centre{0.5f, 0.5f};
    if (fill < 1) {
        if (img.fillMethod == Image::Fill::Radial360) {
            RadialCut(outline_, img.fillOrigin, fill, clipped_);
        } else {
            LinearCut(outline_, img.fillMethod == Image::Fill::Horizontal ? 0 : 1, fill, clipped_);
            // Fewer than three points enclose no area.
            if (clipped_.size() < 3) return;
            centre = {};
            // The middle of the full shape may lie outside what is left, so the fan starts from
            // the average of the kept points, which is inside because the part is convex. For a
            // radial cut the middle of the shape stays the hub, as the sector's tip is there.
            for (auto q : clipped_) centre = centre + q;
            centre = centre * (1.f / float(clipped_.size()));
            // LinearCut returns an open polygon; repeating the first point gives the fan its last
            // triangle.
            clipped_.push_back(clipped_.front());
        }
        poly = &clipped_;
    }
    vertex(centre, {centre.x, 1 - centre.y});
    for (Vec2 q : *poly) vertex(q, {q.x, 1 - q.y});
    // Vertex 0 is the hub and each neighbouring pair on the rim makes a triangle with it. A full
    // rectangle has 6 rim points, so 7 vertices and 5 triangles.
    for (int i = 1; i + 1 < int(vertices_.size()); ++i) indices_.insert(indices_.end(), {0, i, i + 1});
    Geometry(tex);
}

void SdlRenderer::DrawLabel(const Label& label, const Rect& rect, const Affine& m) {
    if (label.text.empty() || label.color.a <= 0) return;
    float sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    if (sx <= 0 || sy <= 0) return;
    Placement p = Place(m, rect);
    // Text may spill out of its rectangle; only a label far off screen is skipped.
    SDL_FRect b = p.Bounds();
    // Room on each side of at least the font size and at least the box itself, so a label is
    // culled only when its spill is unlikely to show.
    float padX = std::max(b.w, label.fontSize * sy), padY = std::max(b.h, label.fontSize * sy);
    if (!Visible({b.x - padX, b.y - padY, b.w + 2 * padX, b.h + 2 * padY})) {
        ++stats_.culled;
        return;
    }
    ++stats_.labels;
    int align = static_cast<int>(label.align);
    // The alignment counts through a 3 by 3 grid, row by row from the top left. Value 5 gives ha =
    // 1 and va = 0.5: right and halfway down.
    float ha = float(align % 3) / 2.f, va = float(align / 3) / 2.f;
    float boxW = p.aligned ? p.r - p.l : rect.w * sx;
    float boxH = p.aligned ? p.b - p.t : rect.h * sy;
    // Text is rendered at its size on screen instead of being scaled afterwards, so a change of
    // scale leads to a new entry in the cache.
    int px = std::max(1, int(std::lround(label.fontSize * sy)));
    int minPx = std::max(1, int(std::lround(label.minFontSize * sy)));
    TextEntry* e = TextOf(label, px, minPx, int(std::lround(boxW)), int(std::lround(boxH)), ha);
    if (!e || !e->texture) return;
    // Becomes negative when the text is larger than its box; the spill is then shared out
    // according to the alignment.
    float x = (boxW - float(e->w)) * ha, y = (boxH - float(e->h)) * va;  // from the box's top left
    if (recorded_) {
        SDL_FRect text = p.aligned ? SDL_FRect{p.l + std::round(x), p.t + std::round(y), float(e->w), float(e->h)} : b;
        Record(text, ToSdl(label.color));
    }
    // The cached text is opaque, so the label's alpha comes in here.
    SDL_Texture* texture = FadedText(*e, Channel(label.color.a));
    if (!texture) return;
    if (p.aligned) {
        SDL_Rect dst{int(p.l + std::round(x)), int(p.t + std::round(y)), e->w, e->h};
        SDL_RenderCopy(renderer_, texture, nullptr, &dst);
        return;
    }
    float bw = std::max(boxW, 1.f), bh = std::max(boxH, 1.f);
    // Turns pixels from the box's top left into fractions with v up. Text 100 wide centred in a
    // box of 200 has x = 50, so u runs from 0.25 to 0.75.
    float u0 = x / bw, u1 = (x + float(e->w)) / bw, vTop = 1 - y / bh, vBottom = 1 - (y + float(e->h)) / bh;
    // The text's own rectangle in the label's space, copied turned.
    Rect quad{rect.x + u0 * rect.w, rect.y + vBottom * rect.h, (u1 - u0) * rect.w, (vTop - vBottom) * rect.h};
    if (CopyPlaced(texture, m, quad)) return;
    // White, because the text's colour and alpha are already in the texture.
    SDL_Color c{255, 255, 255, 255};
    vertices_.clear();
    indices_.clear();
    vertices_.push_back({p.At(u0, vTop), c, {0, 0}});
    vertices_.push_back({p.At(u1, vTop), c, {1, 0}});
    vertices_.push_back({p.At(u1, vBottom), c, {1, 1}});
    vertices_.push_back({p.At(u0, vBottom), c, {0, 1}});
    indices_ = {0, 1, 2, 0, 2, 3};
    Geometry(texture);
}

const SdlRenderer::Picture* SdlRenderer::PictureOf(const std::string& sprite) {
    if (auto it = pictures_.find(sprite); it != pictures_.end()) return &it->second;
    // The entry is made before loading, so a failure is remembered too: the warning appears once
    // and later calls return the same empty picture. Callers look at the texture for null.
    Picture& pic = pictures_[sprite];
    // Taken after the insertion, so ids start at 1, and as entries are not removed no two pictures
    // share one.
    pic.id = int(pictures_.size());
    SDL_Surface* surface = nullptr;
    std::error_code ec;
    if (std::filesystem::path(sprite).is_absolute() && std::filesystem::is_regular_file(sprite, ec)) {
        surface = IMG_Load(sprite.c_str());
    } else if (resources_) {
        // The stream only points at the loaded bytes, so they have to live until decoding is done,
        // which is within this statement. The final 1 makes SDL_image close the stream.
        if (auto bytes = resources_->LoadBytes(sprite, ResourceKind::Picture))
            surface = IMG_Load_RW(SDL_RWFromConstMem(bytes->data(), int(bytes->size())), 1);
        else {
            log::Warning("[Renderer] Picture \"{}\" not found: drawn as a plain shape", sprite);
            return &pic;
        }
    }
    if (!surface) {
        log::Warning("[Renderer] Picture \"{}\" cannot be read ({}): drawn as a plain shape", sprite, IMG_GetError());
        return &pic;
    }
    // The converted surface is kept beside the texture because SlicedTexture reads its pixels.
    pic.surface = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    if (!pic.surface) return &pic;
    pic.texture = TextureOf(renderer_, pic.surface);
    pic.w = pic.surface->w;
    pic.h = pic.surface->h;
    return &pic;
}

SdlRenderer::TextEntry* SdlRenderer::TextOf(const Label& label, int px, int minPx, int boxW, int boxH, float hAlign) {
    TextStyle style;
    style.font = label.font;
    style.pixelSize = px;
    style.bestFit = label.bestFit;
    style.minPixelSize = minPx;
    style.wrap = label.wrap;
    style.richText = label.richText;
    // A box size that does not influence the layout goes in as 0, so the same text in boxes of
    // different sizes shares one entry.
    style.boxWidth = label.wrap || label.bestFit ? boxW : 0;
    style.boxHeight = label.bestFit ? boxH : 0;
    style.hAlign = hAlign;
    // Rendered without the label's alpha, or a fade would lay the text out anew at each step;
    // FadedText applies it later.
    style.color = label.color.WithAlpha(1);
    SDL_Color c = ToSdl(style.color);

    key_.clear();
    // Lists what changes the rendered result. A new style option has to be added here, or labels
    // will get a text rendered with other settings. The text itself comes last, so separators
    // inside it cannot be mistaken for those between the fields.
    fmt::format_to(std::back_inserter(key_), "{}|{}|{}|{}|{}|{}|{}|{:02x}{:02x}{:02x}|", int(style.font), px,
                   style.bestFit ? minPx : 0, style.boxWidth, style.boxHeight, int(hAlign * 2), style.richText ? 1 : 0,
                   c.r, c.g, c.b);
    key_ += label.text;
    if (auto it = textCache_.find(key_); it != textCache_.end()) {
        it->second.lastFrame = frame_;
        return &it->second;
    }
    ++stats_.textRenders;
    TextEntry entry;
    entry.lastFrame = frame_;
    TextBlock block = text_.Render(label.text, style);
    if (block.surface) {
        entry.surface = block.surface;
        entry.texture = TextureOf(renderer_, block.surface);
        entry.w = block.surface->w;
        entry.h = block.surface->h;
        // Counted twice, since surface and texture are both kept: 100 by 20 pixels make 16000
        // bytes. An entry without a surface costs nothing and still prevents rendering again.
        entry.bytes = 2 * size_t(entry.w) * size_t(entry.h) * 4;
    }
    textBytes_ += entry.bytes;
    // Points into the cache. DrawLabel uses it at once, before EndFrame can evict the entry.
    return &textCache_.emplace(key_, std::move(entry)).first->second;
}

SDL_Texture* SdlRenderer::FadedText(TextEntry& e, uint8_t alpha) {
    if (alpha == 255 || !e.surface) return e.texture;
    for (auto& f : e.faded)
        if (f.alpha == alpha) {
            f.lastFrame = frame_;
            return f.texture;
        }
    // A copy with the alpha multiplied in: drawing it is a plain copy, where
    // alpha modulation takes software renderers' slowest path.
    TextEntry::Faded* slot = nullptr;
    if (e.faded.size() < kFadedCopies) {
        SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, e.w, e.h);
        if (!t) return nullptr;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        e.faded.push_back({t, alpha, frame_});
        size_t bytes = size_t(e.w) * size_t(e.h) * 4;
        e.bytes += bytes;
        textBytes_ += bytes;
        slot = &e.faded.back();
    } else {
        // With all copies taken, the one unused for longest is overwritten. Its size is the same,
        // so the byte count does not change.
        slot = &*std::min_element(e.faded.begin(), e.faded.end(),
                                  [](const auto& a, const auto& b) { return a.lastFrame < b.lastFrame; });
    }
    slot->alpha = alpha;
    slot->lastFrame = frame_;
    pixels_.resize(size_t(e.w) * size_t(e.h));
    const uint32_t scale = alpha;
    for (int y = 0; y < e.h; ++y) {
        // Rows of the surface may be padded, so they are found by its pitch, while pixels_ is
        // packed tightly. Reads 32-bit pixels with alpha in the top byte.
        const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(e.surface->pixels) +
                                                            y * e.surface->pitch);
        uint32_t* dst = pixels_.data() + size_t(y) * size_t(e.w);
        for (int x = 0; x < e.w; ++x) {
            // Scales alpha with rounding: 200 at a fade of 128 gives 25727 / 255 and so 100. The
            // colour bits stay as they are, since blending multiplies by alpha.
            uint32_t a = ((src[x] >> 24) * scale + 127) / 255;
            dst[x] = a << 24 | (src[x] & 0xFFFFFF);
        }
    }
    SDL_UpdateTexture(slot->texture, nullptr, pixels_.data(), e.w * 4);
    return slot->texture;
}

void SdlRenderer::EvictText() {
    // Past the budget the least recently drawn go too.
    auto drop = [this](auto it) {
        // The entry's bytes include its faded copies, so one subtraction covers all that is
        // released. The next iterator is returned because erasing invalidates this one.
        TextEntry& e = it->second;
        if (e.texture) SDL_DestroyTexture(e.texture);
        for (auto& f : e.faded) SDL_DestroyTexture(f.texture);
        if (e.surface) SDL_FreeSurface(e.surface);
        textBytes_ -= e.bytes;
        return textCache_.erase(it);
    };
    // The full sweep runs on every 60th frame, so an idle text can last up to 660 frames after it
    // was drawn.
    if (frame_ % 60 == 0)
        for (auto it = textCache_.begin(); it != textCache_.end();)
            it = it->second.lastFrame + kIdleFrames < frame_ ? drop(it) : std::next(it);
    if (textBytes_ <= textBudget_) return;
    std::vector<std::pair<uint64_t, std::string>> order;
    // Texts drawn in this frame are left alone, as they are probably needed in the next one. If
    // they alone exceed the budget, the cache stays above it.
    for (auto& [key, e] : textCache_)
        if (e.lastFrame < frame_) order.emplace_back(e.lastFrame, key);
    // Pairs sort by frame first, so the oldest come first. The keys are copies and stay valid
    // while the entries are erased.
    std::sort(order.begin(), order.end());
    for (auto& [last, key] : order) {
        if (textBytes_ <= textBudget_) break;
        drop(textCache_.find(key));
    }
}

// The same two steps as EvictText, for shapes and sliced pictures, which share one budget. The
// pictures themselves are not evicted.
void SdlRenderer::EvictShapes() {
    auto drop = [this](auto it) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        shapeBytes_ -= it->second.bytes;
        return shapeCache_.erase(it);
    };
    if (frame_ % 60 == 0)
        for (auto it = shapeCache_.begin(); it != shapeCache_.end();)
            it = it->second.lastFrame + kIdleFrames < frame_ ? drop(it) : std::next(it);
    if (shapeBytes_ <= shapeBudget_) return;
    std::vector<std::pair<uint64_t, ShapeKey>> order;
    for (auto& [key, e] : shapeCache_)
        if (e.lastFrame < frame_) order.emplace_back(e.lastFrame, key);
    // Compares the frame alone, so the order among shapes last drawn in the same frame is left
    // open.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [last, key] : order) {
        if (shapeBytes_ <= shapeBudget_) break;
        drop(shapeCache_.find(key));
    }
}

}  // namespace kf
