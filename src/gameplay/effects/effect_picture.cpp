/*
 * Turns picture descriptions into engine objects and keeps text shadows in step with their labels.
 * A PictureImage rebuilds its child layers whenever its picture changes, but holds its alpha apart
 * and multiplies it into each layer's own, so a fade needs no rebuild. A LabelShadow works the
 * other way round: it reads its label on every late update and copies the state to five offset
 * labels. The text helpers at the end write into a string of the caller's, so its memory is reused
 * from frame to frame.
 */
#include "gameplay/effects/effect_picture.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <array>
#include <cmath>

#include "engine/world.h"

namespace kf {

EffectPicture EffectPicture::Shape(std::string name, Vec2 size, Color color, Image::Shape shape, float cornerRadius) {
    EffectPicture p;
    p.kind = Kind::Shape;
    p.name = std::move(name);
    p.nativeSize = size;
    p.color = color;
    p.shape = shape;
    p.cornerRadius = cornerRadius;
    return p;
}

EffectPicture EffectPicture::Glyph(std::string name, std::string text, Label::Font font, float fontSize, Vec2 size,
                                   Color color) {
    EffectPicture p;
    p.kind = Kind::Glyph;
    p.name = std::move(name);
    p.text = std::move(text);
    p.font = font;
    p.fontSize = fontSize;
    p.nativeSize = size;
    p.color = color;
    return p;
}

// Takes effect on shape pictures only, since Rebuild does not read the gradient for a glyph.
// Returns the picture itself for chaining, so a chain begun on a temporary has to be copied within
// the same expression.
EffectPicture& EffectPicture::WithGradient(Color bottom) {
    gradient = true;
    gradientBottom = bottom;
    return *this;
}

// Takes effect on glyph pictures only. A glow needs both an alpha and a radius above zero, and the
// shadow is drawn whenever its own alpha is above zero.
EffectPicture& EffectPicture::WithGlow(Color glowColor, float radius, float shadow) {
    glow = glowColor;
    glowRadius = radius;
    shadowAlpha = shadow;
    return *this;
}

// --- PictureImage ---

PictureImage* PictureImage::Create(GameObject* parent, std::string name) {
    // Without a parent nothing is made and the result is null.
    GameObject* o = parent ? parent->CreateChild(std::move(name)) : nullptr;
    return o ? o->AddComponent<PictureImage>() : nullptr;
}

// `parent` must not be null, because the copy is used at once. The anchored position and the
// active state are not copied: the caller places the copy, and a hidden template does not make
// hidden copies.
PictureImage* PictureImage::Clone(GameObject* parent, std::string name) const {
    PictureImage* copy = Create(parent, std::move(name));
    GameObject* from = gameObject();
    GameObject* to = copy->gameObject();
    to->SetAnchors(from->AnchorMin(), from->AnchorMax());
    to->SetPivot(from->Pivot());
    to->SetSizeDelta(from->SizeDelta());
    to->SetLocalScale(from->LocalScale());
    to->SetLocalRotationZ(from->LocalRotationZ());
    // Set before the picture, because SetPicture ends by applying this alpha to the new layers.
    copy->alpha_ = alpha_;
    copy->SetPicture(picture_);
    return copy;
}

void PictureImage::SetPicture(const EffectPicture& picture) {
    picture_ = picture;
    Rebuild();
}

// The alpha stays as it is and applies again to the next picture.
void PictureImage::ClearPicture() {
    picture_ = EffectPicture{};
    Rebuild();
}

void PictureImage::SetNativeSize() {
    if (!picture_.IsNone()) gameObject()->SetSizeDelta(picture_.nativeSize);
}

void PictureImage::SetAlpha(float alpha) {
    alpha_ = alpha;
    // Scales from the stored base and not from the current colour, so repeated fades do not add
    // up. A halo layer of 0.3 goes to 0.15 at alpha 0.5 and back to 0.3 at alpha 1.
    for (auto& layer : layers_) layer.graphic->color.a = layer.baseAlpha * alpha;
}

Tweener PictureImage::Fade(float toAlpha, float duration) {
    return tween::Float([this] { return alpha_; }, [this](float a) { SetAlpha(a); }, toAlpha, duration, this);
}

// The stretched anchors make the layer as large as the picture's object, and `offset` then shifts
// it. The colour's alpha is returned as the base that SetAlpha scales.
PictureImage::Layer PictureImage::AddGlyphLayer(std::string name, Vec2 offset, Color color) {
    GameObject* o = gameObject()->CreateChild(std::move(name));
    o->SetAnchors({0, 0}, {1, 1});
    o->SetSizeDelta({0, 0});
    o->SetAnchoredPosition(offset);
    auto* label = o->AddComponent<Label>();
    label->text = picture_.text;
    label->font = picture_.font;
    label->fontSize = picture_.fontSize;
    label->align = Label::Align::Center;
    label->wrap = false;
    // Marks in the text are drawn as written and cannot override the tint of a halo or shadow
    // copy.
    label->richText = false;
    label->color = color;
    return {label, color.a};
}

void PictureImage::Rebuild() {
    World& world = gameObject()->world();
    // The list and the body pointer are emptied together with the objects they point into, so that
    // SetAlpha and Body do not reach destroyed graphics.
    for (auto& layer : layers_) world.Destroy(layer.graphic->gameObject());
    layers_.clear();
    body_ = nullptr;
    switch (picture_.kind) {
        case EffectPicture::Kind::None:
            break;
        case EffectPicture::Kind::Shape: {
            GameObject* o = gameObject()->CreateChild(picture_.name);
            o->SetAnchors({0, 0}, {1, 1});
            o->SetSizeDelta({0, 0});
            auto* image = o->AddComponent<Image>();
            image->raycastTarget = false;
            image->shape = picture_.shape;
            image->cornerRadius = picture_.cornerRadius;
            image->color = picture_.color;
            image->gradient = picture_.gradient;
            image->gradientBottom = picture_.gradientBottom;
            layers_.push_back({image, picture_.color.a});
            body_ = image;
            break;
        }
        case EffectPicture::Kind::Glyph: {
            // Layers are made from back to front: shadow, halo, then the glyph itself. A glyph
            // with both extras costs 1 + 16 + 1 = 18 labels, which is why pictures that are used
            // often are better kept than rebuilt.
            if (picture_.shadowAlpha > 0) {
                // The drop grows with the glow but is at least 2: a radius of 4 gives 3.2, while a
                // radius of 2 would give 1.6 and is raised to 2.
                float drop = std::max(2.f, picture_.glowRadius * 0.8f);
                layers_.push_back(AddGlyphLayer("Shadow", {0, -drop}, Color::Black().WithAlpha(picture_.shadowAlpha)));
            }
            if (picture_.glow.a > 0 && picture_.glowRadius > 0) {
                // Two rings of eight copies, the outer one fainter, read as a
                // soft halo at the sizes used here.
                for (int ring = 2; ring >= 1; --ring) {
                    // The outer ring is built first so that the inner one lies over it. With a
                    // glow radius of 3 they sit at 6 and 3, and the outer ring has a quarter of
                    // the glow's alpha.
                    float radius = picture_.glowRadius * float(ring);
                    Color c = picture_.glow.WithAlpha(picture_.glow.a / float(ring * ring));
                    for (int i = 0; i < 8; ++i) {
                        // Copies stand 45 degrees apart. The outer ring is turned by half of that,
                        // 22.5 degrees, so its copies fall between those of the inner ring.
                        float angle = (float(i) + 0.5f * float(ring - 1)) * 3.14159265f / 4.f;
                        layers_.push_back(AddGlyphLayer("Glow", {std::cos(angle) * radius, std::sin(angle) * radius}, c));
                    }
                }
            }
            auto layer = AddGlyphLayer(picture_.name, {0, 0}, picture_.color);
            layers_.push_back(layer);
            body_ = layer.graphic;
            break;
        }
    }
    // New layers start with their full alpha, so the current fade has to be applied again.
    SetAlpha(alpha_);
}

// --- LabelShadow ---

namespace {

// The alpha is a share of the label's own alpha.
struct ShadowLayer {
    Vec2 offset;
    float alpha;
};
// Offsets grow with the blur: together they read as one soft shadow.
constexpr std::array<ShadowLayer, 5> kShadowLayers{{
    {{0, -2}, 0.20f},
    {{0, -5}, 0.14f},
    {{-3, -5}, 0.07f},
    {{3, -5}, 0.07f},
    {{0, -8}, 0.07f},
}};

}  // namespace

LabelShadow* LabelShadow::Create(Label* target) {
    GameObject* of = target->gameObject();
    GameObject* parent = of->Parent();
    GameObject* o = parent ? parent->CreateChild(of->Name() + " Shadow") : of->world().Create(of->Name() + " Shadow");
    // Taking the label's index puts the shadow in its place and moves the label one further, so
    // the label is drawn on top.
    if (parent) o->SetSiblingIndex(of->SiblingIndex());
    auto* shadow = o->AddComponent<LabelShadow>();
    shadow->target_ = target;
    for (const auto& l : kShadowLayers) {
        GameObject* layer = o->CreateChild("Layer");
        layer->SetAnchors({0, 0}, {1, 1});
        layer->SetSizeDelta({0, 0});
        layer->SetAnchoredPosition(l.offset);
        auto* label = layer->AddComponent<Label>();
        label->richText = false;
        label->color = Color::Black().WithAlpha(l.alpha);
        // The layers are kept in the order of kShadowLayers, because Follow uses one index for
        // both.
        shadow->layers_.push_back(label);
    }
    shadow->source_.reserve(64);
    shadow->text_.reserve(64);
    // Copies the label now, so the shadow is already right before its first late update.
    shadow->Follow();
    return shadow;
}

void LabelShadow::LateUpdate() { Follow(); }

void LabelShadow::Follow() {
    Label* target = target_.Get();
    GameObject* o = gameObject();
    // The label is gone. The shadow object stays but draws nothing.
    if (!target) {
        for (auto* layer : layers_) layer->SetEnabled(false);
        return;
    }
    GameObject* t = target->gameObject();
    // Copying these values puts the shadow in the label's place only while both have the same
    // parent.
    o->SetAnchors(t->AnchorMin(), t->AnchorMax());
    o->SetPivot(t->Pivot());
    o->SetSizeDelta(t->SizeDelta());
    o->SetAnchoredPosition(t->AnchoredPosition());
    o->SetLocalScale(t->LocalScale());
    o->SetLocalRotationZ(t->LocalRotationZ());
    // The label's own flag is enough: a hidden ancestor hides the shadow as well, as it is a
    // sibling.
    bool shown = t->ActiveSelf() && target->Enabled();
    // The text is stripped and copied only when it differs from the last one seen. Both start
    // empty, so an empty label needs no first copy.
    bool changed = source_ != target->text;
    if (changed) {
        source_.assign(target->text);
        StripColorMarks(source_, text_);
    }
    float alpha = target->color.a;
    for (size_t i = 0; i < layers_.size(); ++i) {
        Label* layer = layers_[i];
        layer->SetEnabled(shown);
        if (changed) layer->text.assign(text_);
        layer->font = target->font;
        layer->fontSize = target->fontSize;
        layer->align = target->align;
        layer->wrap = target->wrap;
        layer->bestFit = target->bestFit;
        layer->minFontSize = target->minFontSize;
        // With the label at alpha 0.5 the first layer gets 0.20 * 0.5 = 0.10, so the shadow fades
        // along.
        layer->color.a = kShadowLayers[i].alpha * alpha;
    }
}

// --- text helpers ---

void FormatWithPattern(std::string& out, std::string_view prefix, double value, std::string_view pattern,
                       std::string_view suffix) {
    // Counts the 0 and # characters right after the point and stops at anything else: "0.00" gives
    // 2, and a pattern without a point gives 0.
    int decimals = 0;
    if (auto dot = pattern.find('.'); dot != std::string_view::npos)
        for (size_t i = dot + 1; i < pattern.size() && (pattern[i] == '0' || pattern[i] == '#'); ++i) ++decimals;
    // The patterns in use are formatted from compiled formats: read-outs
    // change every frame, and parsing the format cost more than the number.
    char buf[64];
    fmt::format_to_n_result<char*> r;
    switch (decimals) {
        case 0: r = fmt::format_to_n(buf, sizeof buf, FMT_COMPILE("{:.0f}"), value); break;
        case 2: r = fmt::format_to_n(buf, sizeof buf, FMT_COMPILE("{:.2f}"), value); break;
        case 3: r = fmt::format_to_n(buf, sizeof buf, FMT_COMPILE("{:.3f}"), value); break;
        default: r = fmt::format_to_n(buf, sizeof buf, "{:.{}f}", value, decimals); break;
    }
    // The size reported is the length the whole number needs, which can exceed the buffer. Longer
    // output is cut to 64 characters.
    size_t n = std::min(r.size, sizeof buf);
    out.clear();
    out.append(prefix);
    out.append(buf, n);
    out.append(suffix);
}

// "<color=red>A</color>B" becomes "AB". `text` must not point into `out`, which is cleared first.
void StripColorMarks(std::string_view text, std::string& out) {
    out.clear();
    constexpr std::string_view open = "<color=", close = "</color>";
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            if (text.substr(i, close.size()) == close) {
                i += close.size();
                continue;
            }
            if (text.substr(i, open.size()) == open) {
                size_t end = text.find('>', i);
                // An opening mark that is never closed by '>' is no mark: its characters are
                // copied like any others.
                if (end != std::string_view::npos) {
                    i = end + 1;
                    continue;
                }
            }
        }
        out.push_back(text[i]);
        ++i;
    }
}

}  // namespace kf
