// Pictures of the effects layer and the image that shows them. The game has
// no bitmap artwork: a picture is drawn with the engine's own graphics, a
// shape (rectangle, rounded rectangle, circle) or a glyph (a word in the bold
// face or an icon of the icon font), optionally with a soft glow behind it.
// Everything that fades goes through PictureImage::SetAlpha so that the glow
// fades with its picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/components.h"
#include "engine/object.h"
#include "engine/tween.h"

namespace kf {

struct EffectPicture {
    enum class Kind { None, Shape, Glyph };

    Kind kind = Kind::None;
    std::string name;        // what tests and tree dumps call it
    Vec2 nativeSize{0, 0};   // layout units
    Color color = Color::White();
    // Shape pictures.
    Image::Shape shape = Image::Shape::Rect;
    float cornerRadius = 0;
    bool gradient = false;
    Color gradientBottom = Color::White();
    // Glyph pictures.
    std::string text;
    Label::Font font = Label::Font::Bold;
    float fontSize = 32;
    // A ring of tinted copies around the glyph (alpha 0: none) and a dark
    // copy below it.
    Color glow = Color::Clear();
    float glowRadius = 0;
    float shadowAlpha = 0;

    bool IsNone() const { return kind == Kind::None; }
    static EffectPicture Shape(std::string name, Vec2 size, Color color, Image::Shape shape = Image::Shape::Rect,
                               float cornerRadius = 0);
    static EffectPicture Glyph(std::string name, std::string text, Label::Font font, float fontSize, Vec2 size,
                               Color color);
    EffectPicture& WithGradient(Color bottom);
    EffectPicture& WithGlow(Color glow, float radius, float shadowAlpha = 0);
};

// An image that shows one EffectPicture. Its layers are children of its
// object, so it can be placed, scaled and rotated like any image; the object
// keeps its own size until SetNativeSize.
class PictureImage : public Component {
public:
    // Adds a picture image to a new child of `parent`.
    static PictureImage* Create(GameObject* parent, std::string name);

    // A new image under `parent` with this one's picture, size and alpha.
    PictureImage* Clone(GameObject* parent, std::string name) const;

    void SetPicture(const EffectPicture& picture);
    // No picture: nothing is drawn.
    void ClearPicture();
    const EffectPicture& Picture() const { return picture_; }
    const std::string& PictureName() const { return picture_.name; }
    // The object takes the picture's native size (a missing picture keeps it).
    void SetNativeSize();

    // 0 transparent .. 1 as the picture is drawn.
    float Alpha() const { return alpha_; }
    void SetAlpha(float alpha);
    // A timeline step fading the picture (and its glow).
    Tweener Fade(float toAlpha, float duration);

    // The graphic that shows the picture itself (null without a picture).
    Graphic* Body() const { return body_; }

private:
    struct Layer {
        Graphic* graphic;
        float baseAlpha;
    };
    void Rebuild();
    Layer AddGlyphLayer(std::string name, Vec2 offset, Color color);

    EffectPicture picture_;
    float alpha_ = 1;
    std::vector<Layer> layers_;
    Graphic* body_ = nullptr;
};

// A soft drop shadow under a label: a few dark, offset copies that follow
// the label's text, size, place and scale every frame. Colour marks of rich
// text are left out of the copies.
class LabelShadow : public Component {
public:
    // The shadow goes on a new object placed just before the label's object
    // among its siblings, so it is drawn underneath.
    static LabelShadow* Create(Label* target);

    void LateUpdate() override;
    Label* Target() const { return target_.Get(); }
    // The shadow's text as last copied (the label's text without marks).
    const std::string& Text() const { return text_; }

private:
    void Follow();

    Ref<Label> target_;
    std::vector<Label*> layers_;
    std::string source_;  // the label text the copies were made from
    std::string text_;
};

// `value` with as many decimals as `pattern` has digits after its point
// ("0.000" -> three), written into `out` without allocating once `out` has
// grown to fit.
void FormatWithPattern(std::string& out, std::string_view prefix, double value, std::string_view pattern,
                       std::string_view suffix = {});
// Copies rich text without its <color=...> and </color> marks.
void StripColorMarks(std::string_view text, std::string& out);

}  // namespace kf
