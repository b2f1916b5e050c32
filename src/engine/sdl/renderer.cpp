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

uint8_t Channel(float v) { return uint8_t(std::lround(Clamp01(v) * 255.f)); }
SDL_Color ToSdl(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }
Color Mix(Color a, Color b, float t) { return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)}; }
float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// Where the points of a rectangle land in pixels, given as (u, v) in 0..1
// across it with v up. An unrotated, unflipped rectangle snaps to whole
// pixels so its edges stay crisp.
struct Placement {
    Affine m;
    Rect rect;
    bool aligned = false;
    float l = 0, t = 0, r = 0, b = 0;

    SDL_FPoint At(float u, float v) const {
        if (aligned) return {l + u * (r - l), b - v * (b - t)};
        Vec2 p = m.Apply({rect.x + u * rect.w, rect.y + v * rect.h});
        return {p.x, p.y};
    }
    SDL_FRect Bounds() const {
        if (aligned) return {l, t, r - l, b - t};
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
    p.aligned = std::fabs(m.b) < 1e-5f && std::fabs(m.c) < 1e-5f && m.a > 0 && m.d < 0;
    if (p.aligned) {
        Vec2 lo = m.Apply({rect.x, rect.y});
        Vec2 hi = m.Apply({rect.xMax(), rect.yMax()});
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
    out.push_back({0.5f, 1});
    if (shape == Image::Shape::Circle) {
        int n = 4 * quarter;
        for (int k = 1; k < n; ++k) {
            float a = kTwoPi * float(k) / float(n);
            out.push_back({0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)});
        }
    } else if (shape == Image::Shape::RoundedRect && rx > 0 && ry > 0) {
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
    float a = std::atan2(p.x - 0.5f, p.y - 0.5f);
    return a < 0 ? a + kTwoPi : a;
}

// The part of a closed outline swept clockwise from twelve o'clock by
// `amount` of a turn, as an open chain for a fan around the centre.
void RadialCut(const std::vector<Vec2>& ring, float amount, std::vector<Vec2>& out) {
    out.clear();
    float sweep = kTwoPi * amount;
    out.push_back(ring[0]);
    for (size_t i = 1; i < ring.size(); ++i) {
        float a = i + 1 == ring.size() ? kTwoPi : AngleOf(ring[i]);
        if (a < sweep) {
            out.push_back(ring[i]);
            continue;
        }
        Vec2 c{0.5f, 0.5f}, d{std::sin(sweep), std::cos(sweep)};
        Vec2 e = ring[i] - ring[i - 1];
        float den = Cross(e, d);
        float t = den == 0 ? 1.f : std::clamp(Cross(c - ring[i - 1], d) / den, 0.f, 1.f);
        out.push_back(ring[i - 1] + e * t);
        return;
    }
}

// Keeps the part of a closed convex outline with coordinate `axis` (0: u,
// 1: v) at most `limit`; the result is an open polygon.
void LinearCut(const std::vector<Vec2>& ring, int axis, float limit, std::vector<Vec2>& out) {
    out.clear();
    auto value = [axis](Vec2 p) { return axis == 0 ? p.x : p.y; };
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        Vec2 a = ring[i], b = ring[i + 1];
        bool ina = value(a) <= limit, inb = value(b) <= limit;
        if (ina) out.push_back(a);
        if (ina != inb) {
            float t = (limit - value(a)) / (value(b) - value(a));
            out.push_back(a + (b - a) * t);
        }
    }
}

SDL_Rect Intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect r;
    if (!SDL_IntersectRect(&a, &b, &r)) return {0, 0, 0, 0};
    return r;
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, const Resources* resources)
    : renderer_(renderer), resources_(resources) {
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SdlRenderer::~SdlRenderer() {
    for (auto& [path, pic] : pictures_)
        if (pic.texture) SDL_DestroyTexture(pic.texture);
    for (auto& [key, entry] : textCache_)
        if (entry.texture) SDL_DestroyTexture(entry.texture);
}

void SdlRenderer::BeginFrame() {
    ++frame_;
    stats_ = {};
    SDL_GetRendererOutputSize(renderer_, &width_, &height_);
    float ppu = float(width_) / 640.f;
    view_ = {ppu, 0, 0, -ppu, float(width_) / 2.f, float(height_) / 2.f};
    clips_.clear();
    if (recorded_) recorded_->clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void SdlRenderer::Render(const World& world) {
    BeginFrame();
    SDL_Color c = ToSdl(clear_);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
    for (size_t i = 0; i < world.RootCount(); ++i) Node(world.Root(i), view_);
    EndFrame();
}

void SdlRenderer::EndFrame() {
    SDL_RenderSetClipRect(renderer_, nullptr);
    EvictText();
}

bool SdlRenderer::Visible(const SDL_FRect& b) const {
    if (b.w <= 0 || b.h <= 0) return false;
    SDL_FRect area = clips_.empty() ? SDL_FRect{0, 0, float(width_), float(height_)}
                                    : SDL_FRect{float(clips_.back().x), float(clips_.back().y),
                                                float(clips_.back().w), float(clips_.back().h)};
    return b.x < area.x + area.w && b.x + b.w > area.x && b.y < area.y + area.h && b.y + b.h > area.y;
}

void SdlRenderer::Record(const SDL_FRect& b, SDL_Color color) {
    SDL_Rect r{int(std::lround(b.x)), int(std::lround(b.y)), int(std::lround(b.x + b.w)), int(std::lround(b.y + b.h))};
    r.w -= r.x, r.h -= r.y;
    SDL_Rect area = clips_.empty() ? SDL_Rect{0, 0, width_, height_} : clips_.back();
    SDL_Rect shown = Intersect(r, area);
    if (shown.w > 0 && shown.h > 0) recorded_->push_back({shown, color});
}

void SdlRenderer::Node(const GameObject* o, const Affine& parent) {
    if (!o->ActiveSelf() || o->IsDestroyed()) return;
    ++stats_.objects;
    Affine m = parent * o->LocalMatrix();
    Rect rect = o->LocalRect();
    bool masks = false;
    for (size_t i = 0; i < o->ComponentCount(); ++i) {
        const Component* c = o->ComponentAt(i);
        if (c->IsDestroyed() || !c->Enabled()) continue;
        if (auto* image = dynamic_cast<const Image*>(c)) {
            DrawImage(*image, rect, m);
            masks = masks || image->mask;
        } else if (auto* label = dynamic_cast<const Label*>(c)) {
            DrawLabel(*label, rect, m);
        }
    }
    if (o->ChildCount() == 0) return;
    if (masks) {
        SDL_FRect b = Place(m, rect).Bounds();
        int x0 = int(std::floor(b.x + 0.5f)), y0 = int(std::floor(b.y + 0.5f));
        int x1 = int(std::floor(b.x + b.w + 0.5f)), y1 = int(std::floor(b.y + b.h + 0.5f));
        SDL_Rect outer = clips_.empty() ? SDL_Rect{0, 0, width_, height_} : clips_.back();
        SDL_Rect clip = Intersect({x0, y0, x1 - x0, y1 - y0}, outer);
        // Nothing of the children can show; an empty clip would also read
        // as "no clip" to some renderers.
        if (clip.w <= 0 || clip.h <= 0) return;
        clips_.push_back(clip);
        SDL_RenderSetClipRect(renderer_, &clips_.back());
        for (size_t i = 0; i < o->ChildCount(); ++i) Node(o->Child(i), m);
        clips_.pop_back();
        SDL_RenderSetClipRect(renderer_, clips_.empty() ? nullptr : &clips_.back());
        return;
    }
    for (size_t i = 0; i < o->ChildCount(); ++i) Node(o->Child(i), m);
}

void SdlRenderer::Geometry(SDL_Texture* texture) {
    if (indices_.empty()) return;
    if (texture) {
        // Vertex colours carry the tint here.
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }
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

void SdlRenderer::DrawImage(const Image& img, const Rect& rect, const Affine& m) {
    if (rect.w <= 0 || rect.h <= 0) return;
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
    bool plainRect = img.shape == Image::Shape::Rect || (img.shape == Image::Shape::RoundedRect && img.cornerRadius <= 0);
    bool sliced = img.type == Image::Type::Sliced && tex && img.sliceBorder > 0;

    if (p.aligned && plainRect && fill >= 1 && !img.gradient && !sliced) {
        SDL_Rect dst{int(p.l), int(p.t), int(p.r - p.l), int(p.b - p.t)};
        if (dst.w <= 0 || dst.h <= 0) return;
        SDL_Color c = ToSdl(img.color);
        if (tex) {
            SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(tex, c.a);
            SDL_RenderCopy(renderer_, tex, nullptr, &dst);
        } else {
            SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
            SDL_RenderFillRect(renderer_, &dst);
        }
        return;
    }

    vertices_.clear();
    indices_.clear();
    auto vertex = [&](Vec2 uv, Vec2 tc) {
        Color c = img.gradient ? Mix(img.gradientBottom, img.color, uv.y) : img.color;
        vertices_.push_back({p.At(uv.x, uv.y), ToSdl(c), {tc.x, tc.y}});
    };

    if (sliced) {
        float bx = std::min(img.sliceBorder, rect.w / 2), by = std::min(img.sliceBorder, rect.h / 2);
        float tu = std::min(img.sliceBorder / float(pic->w), 0.5f), tv = std::min(img.sliceBorder / float(pic->h), 0.5f);
        const float us[4] = {0, bx / rect.w, 1 - bx / rect.w, 1}, vs[4] = {0, by / rect.h, 1 - by / rect.h, 1};
        const float tus[4] = {0, tu, 1 - tu, 1}, tvs[4] = {1, 1 - tv, tv, 0};
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) vertex({us[i], vs[j]}, {tus[i], tvs[j]});
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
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
        rx = r / rect.w, ry = r / rect.h;
        radiusPx = r * pixelsPerUnit;
    }
    int quarter = std::clamp(int(std::sqrt(std::max(radiusPx, 1.f)) * 1.6f), 2, 24);
    Outline(img.shape, rx, ry, quarter, outline_);

    const std::vector<Vec2>* poly = &outline_;
    Vec2 centre{0.5f, 0.5f};
    if (fill < 1) {
        if (img.fillMethod == Image::Fill::Radial360) {
            RadialCut(outline_, fill, clipped_);
        } else {
            LinearCut(outline_, img.fillMethod == Image::Fill::Horizontal ? 0 : 1, fill, clipped_);
            if (clipped_.size() < 3) return;
            centre = {};
            for (auto q : clipped_) centre = centre + q;
            centre = centre * (1.f / float(clipped_.size()));
            clipped_.push_back(clipped_.front());
        }
        poly = &clipped_;
    }
    vertex(centre, {centre.x, 1 - centre.y});
    for (Vec2 q : *poly) vertex(q, {q.x, 1 - q.y});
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
    float padX = std::max(b.w, label.fontSize * sy), padY = std::max(b.h, label.fontSize * sy);
    if (!Visible({b.x - padX, b.y - padY, b.w + 2 * padX, b.h + 2 * padY})) {
        ++stats_.culled;
        return;
    }
    ++stats_.labels;
    int align = static_cast<int>(label.align);
    float ha = float(align % 3) / 2.f, va = float(align / 3) / 2.f;
    float boxW = p.aligned ? p.r - p.l : rect.w * sx;
    float boxH = p.aligned ? p.b - p.t : rect.h * sy;
    int px = std::max(1, int(std::lround(label.fontSize * sy)));
    int minPx = std::max(1, int(std::lround(label.minFontSize * sy)));
    const TextEntry* e = TextOf(label, px, minPx, int(std::lround(boxW)), int(std::lround(boxH)), ha);
    if (!e || !e->texture) return;
    float x = (boxW - float(e->w)) * ha, y = (boxH - float(e->h)) * va;  // from the box's top left
    uint8_t alpha = Channel(label.color.a);
    if (recorded_) {
        SDL_FRect text = p.aligned ? SDL_FRect{p.l + x, p.t + y, float(e->w), float(e->h)} : b;
        Record(text, ToSdl(label.color));
    }
    if (p.aligned) {
        SDL_Rect dst{int(p.l + std::round(x)), int(p.t + std::round(y)), e->w, e->h};
        SDL_SetTextureColorMod(e->texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(e->texture, alpha);
        SDL_RenderCopy(renderer_, e->texture, nullptr, &dst);
        return;
    }
    float bw = std::max(boxW, 1.f), bh = std::max(boxH, 1.f);
    float u0 = x / bw, u1 = (x + float(e->w)) / bw, vTop = 1 - y / bh, vBottom = 1 - (y + float(e->h)) / bh;
    SDL_Color c{255, 255, 255, alpha};
    vertices_.clear();
    indices_.clear();
    vertices_.push_back({p.At(u0, vTop), c, {0, 0}});
    vertices_.push_back({p.At(u1, vTop), c, {1, 0}});
    vertices_.push_back({p.At(u1, vBottom), c, {1, 1}});
    vertices_.push_back({p.At(u0, vBottom), c, {0, 1}});
    indices_ = {0, 1, 2, 0, 2, 3};
    Geometry(e->texture);
}

const SdlRenderer::Picture* SdlRenderer::PictureOf(const std::string& sprite) {
    if (auto it = pictures_.find(sprite); it != pictures_.end()) return &it->second;
    Picture& pic = pictures_[sprite];
    SDL_Surface* surface = nullptr;
    std::error_code ec;
    if (std::filesystem::path(sprite).is_absolute() && std::filesystem::is_regular_file(sprite, ec)) {
        surface = IMG_Load(sprite.c_str());
    } else if (resources_) {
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
    pic.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    pic.w = surface->w;
    pic.h = surface->h;
    SDL_FreeSurface(surface);
    if (pic.texture) {
        SDL_SetTextureBlendMode(pic.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(pic.texture, SDL_ScaleModeLinear);
    }
    return &pic;
}

const SdlRenderer::TextEntry* SdlRenderer::TextOf(const Label& label, int px, int minPx, int boxW, int boxH,
                                                  float hAlign) {
    TextStyle style;
    style.font = label.font;
    style.pixelSize = px;
    style.bestFit = label.bestFit;
    style.minPixelSize = minPx;
    style.wrap = label.wrap;
    style.richText = label.richText;
    style.boxWidth = label.wrap || label.bestFit ? boxW : 0;
    style.boxHeight = label.bestFit ? boxH : 0;
    style.hAlign = hAlign;
    style.color = label.color.WithAlpha(1);
    SDL_Color c = ToSdl(style.color);

    key_.clear();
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
        entry.texture = SDL_CreateTextureFromSurface(renderer_, block.surface);
        entry.w = block.surface->w;
        entry.h = block.surface->h;
        entry.bytes = size_t(entry.w) * size_t(entry.h) * 4;
        SDL_FreeSurface(block.surface);
        if (entry.texture) {
            SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(entry.texture, SDL_ScaleModeLinear);
        }
    }
    textBytes_ += entry.bytes;
    return &textCache_.emplace(key_, entry).first->second;
}

void SdlRenderer::EvictText() {
    // Texts not drawn for a while go (counters that changed, closed screens);
    // past the budget the least recently drawn go too.
    constexpr uint64_t kIdleFrames = 600;
    auto drop = [this](auto it) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        textBytes_ -= it->second.bytes;
        return textCache_.erase(it);
    };
    if (frame_ % 60 == 0)
        for (auto it = textCache_.begin(); it != textCache_.end();)
            it = it->second.lastFrame + kIdleFrames < frame_ ? drop(it) : std::next(it);
    if (textBytes_ <= textBudget_) return;
    std::vector<std::pair<uint64_t, std::string>> order;
    for (auto& [key, e] : textCache_)
        if (e.lastFrame < frame_) order.emplace_back(e.lastFrame, key);
    std::sort(order.begin(), order.end());
    for (auto& [last, key] : order) {
        if (textBytes_ <= textBudget_) break;
        drop(textCache_.find(key));
    }
}

}  // namespace kf
