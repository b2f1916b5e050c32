#include "engine/sdl/shape_raster.h"

#include <algorithm>
#include <cmath>

namespace kf {

namespace {

constexpr float kTwoPi = 6.28318530717958f;

float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

// Coverage of a pixel whose centre sits (dx, dy) from an ellipse's centre,
// radii (a, b): the distance to the curve, estimated from the implicit
// function and its gradient, turned into the part of the pixel inside.
float EllipseCoverage(float dx, float dy, float a, float b) {
    if (a <= 0 || b <= 0) return 0;
    float nx = dx / a, ny = dy / b;
    float f = nx * nx + ny * ny - 1;
    float gx = nx / a, gy = ny / b;
    float g = 2 * std::sqrt(gx * gx + gy * gy);
    if (g < 1e-6f) return f < 0 ? 1.f : 0.f;
    return Clamp01(0.5f - f / g);
}

// Inside the curve's reach (ex, ey from the two outer edges of its corner).
float CornerCoverage(float ex, float ey, float rx, float ry) {
    if (ex >= rx || ey >= ry) return 1;
    return EllipseCoverage(rx - ex, ry - ey, rx, ry);
}

// Whether (x, y) lies within `sweep` clockwise of the angle `start`.
bool InSweep(float x, float y, int w, int h, float start, float sweep) {
    float u = x / float(w) - 0.5f, v = 0.5f - y / float(h);
    float a = std::atan2(u, v) - start;
    a -= kTwoPi * std::floor(a / kTwoPi);
    return a < sweep;
}

// Distance in pixels from (x, y) to the ray from the centre at angle `a`
// (clockwise from twelve o'clock, measured across the rectangle).
float RayDistance(float x, float y, int w, int h, float a) {
    float dx = std::sin(a) * float(w), dy = -std::cos(a) * float(h);
    float len = std::hypot(dx, dy);
    if (len <= 0) return 0;
    dx /= len, dy /= len;
    float rx = x - float(w) / 2, ry = y - float(h) / 2;
    float along = rx * dx + ry * dy;
    return along < 0 ? std::hypot(rx, ry) : std::fabs(rx * dy - ry * dx);
}

float RadialCoverage(float x, float y, int w, int h, float amount, float origin) {
    if (amount >= 1) return 1;
    if (amount <= 0) return 0;
    float start = kTwoPi * (origin - std::floor(origin)), sweep = kTwoPi * amount;
    // Only pixels the cut's edges pass through are sampled finely.
    if (std::min(RayDistance(x, y, w, h, start), RayDistance(x, y, w, h, start + sweep)) >= 1)
        return InSweep(x, y, w, h, start, sweep) ? 1.f : 0.f;
    int in = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            in += InSweep(x + (float(i) - 1.5f) / 4, y + (float(j) - 1.5f) / 4, w, h, start, sweep) ? 1 : 0;
    return float(in) / 16.f;
}

uint8_t Mix8(uint8_t a, uint8_t b, float t) { return uint8_t(std::lround(float(a) + (float(b) - float(a)) * t)); }

}  // namespace

SDL_Rect SectorPart(int w, int h, float amount, float origin) {
    if (amount >= 1 || w <= 0 || h <= 0) return {0, 0, w, h};
    const float start = kTwoPi * (origin - std::floor(origin)), sweep = kTwoPi * std::max(amount, 0.f);
    float x0 = float(w) / 2, x1 = x0, y0 = float(h) / 2, y1 = y0;
    auto take = [&](float a) {
        float x = float(w) / 2 * (1 + std::sin(a)), y = float(h) / 2 * (1 - std::cos(a));
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    };
    take(start);
    take(start + sweep);
    // The curve's extremes (top, right, bottom, left) the sweep passes.
    for (int k = 0; k < 8; ++k) {
        float a = kTwoPi * float(k) / 4;
        if (a > start && a < start + sweep) take(a);
    }
    int l = std::max(0, int(std::floor(x0)) - 1), t = std::max(0, int(std::floor(y0)) - 1);
    int r = std::min(w, int(std::ceil(x1)) + 1), b = std::min(h, int(std::ceil(y1)) + 1);
    return {l, t, std::max(0, r - l), std::max(0, b - t)};
}

SDL_Surface* RasterShape(const ShapeSpec& s) {
    if (s.w <= 0 || s.h <= 0) return nullptr;
    const SDL_Rect part = s.part.w > 0 && s.part.h > 0 ? s.part : SDL_Rect{0, 0, s.w, s.h};
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, part.w, part.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    const bool left = s.kind == ShapeKind::CornerTopLeft || s.kind == ShapeKind::CornerBottomLeft;
    const bool top = s.kind == ShapeKind::CornerTopLeft || s.kind == ShapeKind::CornerTopRight;
    const float w = float(s.w), h = float(s.h);
    for (int pj = 0; pj < part.h; ++pj) {
        const int j = part.y + pj;
        float t = s.h > 1 ? float(j) / float(s.h - 1) : 0.f;
        SDL_Color c{Mix8(s.first.r, s.last.r, t), Mix8(s.first.g, s.last.g, t), Mix8(s.first.b, s.last.b, t),
                    Mix8(s.first.a, s.last.a, t)};
        const uint32_t rgb = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + pj * out->pitch);
        const float py = float(j) + 0.5f;
        for (int pi = 0; pi < part.w; ++pi) {
            const int i = part.x + pi;
            const float px = float(i) + 0.5f;
            float cover = 1;
            switch (s.kind) {
                case ShapeKind::CornerTopLeft:
                case ShapeKind::CornerTopRight:
                case ShapeKind::CornerBottomLeft:
                case ShapeKind::CornerBottomRight:
                    cover = CornerCoverage(left ? px : w - px, top ? py : h - py, s.rx, s.ry);
                    break;
                case ShapeKind::Rounded:
                    cover = CornerCoverage(std::min(px, w - px), std::min(py, h - py), s.rx, s.ry);
                    break;
                case ShapeKind::Ellipse:
                    cover = EllipseCoverage(std::fabs(px - w / 2), std::fabs(py - h / 2), w / 2, h / 2);
                    break;
                case ShapeKind::Rect: break;
            }
            switch (s.cut) {
                case ShapeCut::None: break;
                case ShapeCut::Horizontal: cover *= Clamp01(s.amount * w - float(i)); break;
                case ShapeCut::Vertical: cover *= Clamp01(float(j + 1) - h * (1 - s.amount)); break;
                case ShapeCut::Radial:
                    if (cover > 0) cover *= RadialCoverage(px, py, s.w, s.h, s.amount, s.origin);
                    break;
            }
            // Outside pixels keep the colour, so filtering at the edge
            // never pulls in black.
            uint32_t a = uint32_t(std::lround(float(c.a) * cover));
            row[pi] = a << 24 | rgb;
        }
    }
    return out;
}

}  // namespace kf
