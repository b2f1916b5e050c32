/*
 * Builds the backdrop, buttons and marks of the end-of-run panels and holds the engine switches
 * those panels flip. A mark is drawn from data: a MarkPicture says which kind and whether it is
 * lit, and MarkImage turns that into a fresh set of child layers at each SetPicture. The switches
 * for multi-touch, ad checking and screen input act on shared engine or service objects, so their
 * effect reaches beyond the panel that calls them.
 */
#include "ui/result_panel_look.h"

#include "engine/engine.h"
#include "engine/icons.h"
#include "gameplay/effects/effect_picture.h"
#include "i18n/n_multi_language.h"
#include "services/inhouse_sdk.h"

namespace kf {

namespace result_look {

Image* Fill(GameObject* o, Image::Shape shape, Color top, Color bottom, float radius, bool hits) {
    auto* image = o->AddComponent<Image>();
    image->shape = shape;
    image->color = top;
    // Equal colours switch the gradient off, so a flat fill is asked for by passing the same
    // colour twice.
    image->gradient = !(top == bottom);
    image->gradientBottom = bottom;
    image->cornerRadius = radius;
    // Off unless the caller asks for it, so that decoration does not take touches meant for a
    // button.
    image->raycastTarget = hits;
    return image;
}

GameObject* PanelRoot(World& world, GameObject* parent, const char* name) {
    GameObject* root = parent ? parent->CreateChild(name) : world.Create(name);
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSizeDelta({0, 0});
    // The last argument makes the backdrop a touch target; without it, taps would pass through to
    // the board.
    Fill(root, Image::Shape::Rect, Color::Rgba8(34, 40, 86), Color::Rgba8(10, 10, 26), 0, true);
    return root;
}

Label* Text(GameObject* o, float size, Color colour, Label::Font font) {
    auto* label = o->AddComponent<Label>();
    label->fontSize = size;
    label->color = colour;
    label->font = font;
    label->wrap = false;
    label->bestFit = true;
    label->minFontSize = size * 0.5f;
    return label;
}

// Lip and button are siblings under `parent`, not one inside the other: moving, hiding or
// destroying the returned button leaves its lip where it was.
Button* BigButton(GameObject* parent, const char* name, Vec2 at, Vec2 size, const char* icon,
                  const std::string& textKey, Color top, Color bottom, std::function<void()> onClick) {
    const float radius = size.y / 2;
    // The lip: the same pill a little lower and darker, so the button
    // stands off the backdrop.
    GameObject* lip = Place(parent, "Lip", {at.x, at.y - 6}, size);
    // The alpha is scaled, not replaced, so the lip of a translucent button stays fainter than the
    // button itself. It takes no touches.
    Fill(lip, Image::Shape::RoundedRect, bottom.WithAlpha(bottom.a * 0.55f), bottom.WithAlpha(bottom.a * 0.55f),
         radius, false);
    GameObject* o = Place(parent, name, at, size);
    Fill(o, Image::Shape::RoundedRect, top, bottom, radius, true);
    auto* button = o->AddComponent<Button>();
    button->AddListener(std::move(onClick));

    // A null icon and an empty one both count as no icon.
    const bool hasIcon = icon && *icon, hasText = !textKey.empty();
    const float iconSize = size.y * 0.4f;
    // An icon alone sits in the middle, a tenth larger than beside a text, and no language
    // component is added.
    if (hasIcon && !hasText) {
        GameObject* glyph = Place(o, "Icon", {0, 0}, size);
        Text(glyph, iconSize * 1.1f, kInk, Label::Font::Icons)->text = IconText(icon);
        return button;
    }
    // For a 212 by 96 button the icon is 38.4 wide and the pad 32.64, so the icon starts at
    // -73.36. The text then runs from -21.52 to 73.36. Without an icon textLeft stays at the pad,
    // and the text is centred on the pill.
    const float pad = size.y * 0.34f;
    float textLeft = -size.x / 2 + pad;
    if (hasIcon) {
        GameObject* glyph = Place(o, "Icon", {textLeft + iconSize / 2, 0}, {iconSize * 1.4f, size.y * 0.7f});
        Text(glyph, iconSize, kInk, Label::Font::Icons)->text = IconText(icon);
        textLeft += iconSize + size.y * 0.14f;
    }
    const float textRight = size.x / 2 - pad;
    GameObject* text = Place(o, "Text", {(textLeft + textRight) / 2, 0}, {textRight - textLeft, size.y - 14});
    Text(text, size.y * 0.4f, kInk);
    text->AddComponent<NMultiLanguageUIText>()->Key = textKey;
    return button;
}

}  // namespace result_look

// --- marks ---

namespace {

constexpr Color kSlate = Color::Rgba8(56, 62, 96);
constexpr Color kSlateLight = Color::Rgba8(78, 86, 124);
constexpr Color kGoldLight = Color::Rgba8(255, 232, 120);
constexpr Color kGoldMid = Color::Rgba8(255, 196, 40);
constexpr Color kGoldDeep = Color::Rgba8(238, 132, 22);

PictureImage* Glyph(GameObject* parent, const char* name, Vec2 at, float size, Color colour, Color glow,
                    float shadow) {
    PictureImage* image = PictureImage::Create(parent, name);
    EffectPicture picture =
        EffectPicture::Glyph(name, IconText("star"), Label::Font::Icons, size, {size * 1.15f, size * 1.15f}, colour);
    // A shadow alone is enough to come here, as with the unlit star's body, which passes a clear
    // glow. The shine passes neither and stays plain.
    if (glow.a > 0 || shadow > 0) picture.WithGlow(glow, size * 0.045f, shadow);
    image->SetPicture(picture);
    image->SetNativeSize();
    image->gameObject()->SetLocalPosition({at.x, at.y, 0});
    return image;
}

Image* Piece(GameObject* parent, const char* name, Vec2 at, Vec2 size, Image::Shape shape, Color top, Color bottom,
             float radius = 0) {
    GameObject* o = parent->CreateChild(name);
    o->SetLocalPosition({at.x, at.y, 0});
    o->SetSizeDelta(size);
    auto* image = o->AddComponent<Image>();
    image->shape = shape;
    image->color = top;
    image->gradient = !(top == bottom);
    image->gradientBottom = bottom;
    image->cornerRadius = radius;
    // Marks are decoration, so their pieces let touches through.
    image->raycastTarget = false;
    return image;
}

// A crown of three points on a band, each point a square turned on its
// corner and stretched upwards, its lower half hidden by the band.
void BuildCrown(GameObject* layers, bool lit) {
    const Color top = lit ? kGoldLight : kSlateLight, bottom = lit ? kGoldDeep : kSlate;
    const Color band = lit ? kGoldMid : kSlateLight, bandLow = lit ? kGoldDeep : kSlate;
    GameObject* points = layers->CreateChild("Points");
    points->SetLocalPosition({0, 10, 0});
    points->SetSizeDelta({170, 100});
    // An invisible mask, 100 high around y 10, so it cuts at y -40. The side points would
    // otherwise reach down to about -80 and show below the band, which covers -55 to -21.
    auto* clip = points->AddComponent<Image>();
    clip->color = Color::Clear();
    clip->mask = true;
    clip->raycastTarget = false;
    struct Point {
        float x, side, stretch;
    };
    // The middle point comes last so that it is drawn over the two beside it.
    for (const Point& p : {Point{-44, 44, 1.8f}, Point{44, 44, 1.8f}, Point{0, 52, 2.0f}}) {
        GameObject* stretch = points->CreateChild("Point");
        stretch->SetLocalPosition({p.x, -34, 0});
        // The stretch is on the parent and the turn on the child, so the stretch works on the
        // square already standing on its corner and lengthens its upright diagonal. Swapping them
        // would lengthen one side and give a slanted bar.
        stretch->SetLocalScale({1, p.stretch, 1});
        Image* square = Piece(stretch, "Square", {0, 0}, {p.side, p.side}, Image::Shape::Rect, top, bottom);
        square->gameObject()->SetLocalRotationZ(45);
    }
    Piece(layers, "Band", {0, -38}, {142, 34}, Image::Shape::RoundedRect, band, bandLow, 9);
    const Color jewel = lit ? Color::White() : Color::Rgba8(96, 104, 146);
    const Color gem = lit ? Color::Rgba8(236, 64, 96) : Color::Rgba8(70, 76, 112);
    // A pearl on each point's tip (half its diagonal, stretched, above -24).
    for (float x : {-44.f, 0.f, 44.f}) {
        // For a side point, half the diagonal of 44 is about 31; times 1.8 that is 56, so the tip
        // is near 32. The middle one has 37 times 2.0 and its tip near 50. Changing a side or a
        // stretch above means changing these heights too.
        float y = x == 0 ? 49 : 31;
        Piece(layers, "Jewel", {x, y}, {16, 16}, Image::Shape::Circle, jewel, jewel);
        Piece(layers, "Gem", {x, -38}, {x == 0 ? 18.f : 13.f, x == 0 ? 18.f : 13.f}, Image::Shape::Circle, gem, gem);
    }
}

void BuildStar(GameObject* layers, bool lit) {
    if (lit) {
        Glyph(layers, "Body", {0, 0}, 132, kGoldMid, Color::Rgba8(255, 150, 30, 110), 0.3f);
        Glyph(layers, "Shine", {0, 8}, 74, kGoldLight, Color::Clear(), 0);
    } else {
        Glyph(layers, "Body", {0, 0}, 132, kSlate, Color::Clear(), 0.25f);
        Glyph(layers, "Shine", {0, 8}, 74, kSlateLight, Color::Clear(), 0);
    }
}

}  // namespace

MarkPicture MarkPicture::Star(bool lit) { return {Kind::Star, lit, lit ? "StarLight" : "StarDark", {150, 150}}; }
MarkPicture MarkPicture::Crown(bool lit) { return {Kind::Crown, lit, lit ? "CubLight" : "CubDark", {150, 136}}; }

MarkImage* MarkImage::Create(GameObject* parent, std::string name) {
    GameObject* o = parent->CreateChild(std::move(name));
    return o->AddComponent<MarkImage>();
}

// Replaces the drawing but not the object's size; call SetNativeSize afterwards if the mark should
// take the picture's own size.
void MarkImage::SetPicture(const MarkPicture& picture) {
    picture_ = picture;
    Rebuild();
}

void MarkImage::SetNativeSize() {
    // An empty picture has a native size of zero, so the object keeps the size it had.
    if (picture_.kind != MarkPicture::Kind::None) gameObject()->SetSizeDelta(picture_.nativeSize);
}

void MarkImage::Rebuild() {
    // The layers sit first among the object's children: whatever else the
    // mark holds (a lit core, a burst) is drawn over them.
    GameObject* o = gameObject();
    // Only the layers of the last build go; other children of the mark stay. Kind None leaves an
    // empty layer object, which clears the mark.
    if (layers_) o->world().Destroy(layers_);
    layers_ = o->CreateChild("Layers");
    layers_->SetSizeDelta({0, 0});
    layers_->SetAsFirstSibling();
    switch (picture_.kind) {
        case MarkPicture::Kind::Star: BuildStar(layers_, picture_.lit); break;
        case MarkPicture::Kind::Crown: BuildCrown(layers_, picture_.lit); break;
        case MarkPicture::Kind::None: break;
    }
}

// --- the panels' common behaviour ---

void result_look::MultiTouchOff() { Engine::Get().input().SetMultiTouchEnabled(false); }

void result_look::AdCheckingOn() {
    // Without an SDK instance there is nothing to switch on, and the panel opens all the same.
    if (auto* ads = InhouseSDK::Instance()) ads->AdChecking = true;
}

void result_look::SetScreenInput(bool on) {
    // Panels also come here from OnDestroy to give the input back, so a missing engine is accepted
    // and the call does nothing.
    if (Engine* engine = Engine::Current()) engine->events().SetEnabled(on);
}

}  // namespace kf
