/*
 * Builds the common parts of a dialog out of engine objects and hands back what it made, so the
 * caller can go on adjusting it. A dialog starts with PopupRoot, puts one Card in it and then
 * places shapes, labels and buttons on that card. The two button builders are put together from
 * the smaller helpers. No state is kept here between calls.
 */
#include "ui/popup_look.h"

#include "engine/icons.h"
#include "engine/world.h"
#include "flow/popup_controller.h"
#include "i18n/n_multi_language.h"

namespace kf::popup_look {

GameObject* PopupRoot(World& world, GameObject* parent, const char* name) {
    // Without a parent the root is made directly in the world.
    GameObject* root = parent ? parent->CreateChild(name) : world.Create(name);
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSizeDelta({0, 0});
    return root;
}

GameObject* Card(GameObject* root, Vec2 size) {
    // The card has to carry the name PopupController defines for its content, not one of the
    // caller's choosing.
    GameObject* card = root->CreateChild(PopupController::kContentName);
    card->SetSizeDelta(size);
    Shape(card, Image::Shape::RoundedRect, kCard, kCardRadius);
    return card;
}

GameObject* Place(GameObject* parent, const char* name, Vec2 at, Vec2 size) {
    GameObject* o = parent->CreateChild(name);
    o->SetLocalPosition({at.x, at.y, 0});
    o->SetSizeDelta(size);
    return o;
}

Image* Shape(GameObject* o, Image::Shape shape, Color colour, float radius) {
    auto* image = o->AddComponent<Image>();
    image->shape = shape;
    image->color = colour;
    image->cornerRadius = radius;
    return image;
}

Label* Text(GameObject* o, float size, Color colour, Label::Font font) {
    auto* label = o->AddComponent<Label>();
    label->fontSize = size;
    label->color = colour;
    label->font = font;
    label->bestFit = true;
    // Best fit may shrink the text to 60 percent of the asked size: a 40 unit title goes down to
    // 24.
    label->minFontSize = size * 0.6f;
    return label;
}

Label* LocalisedText(GameObject* o, const std::string& key, float size, Color colour, Label::Font font) {
    Label* label = Text(o, size, colour, font);
    o->AddComponent<NMultiLanguageUIText>()->Key = key;
    return label;
}

Label* Icon(GameObject* o, const char* icon, float size, Color colour) {
    auto* label = o->AddComponent<Label>();
    label->font = Label::Font::Icons;
    label->text = IconText(icon);
    label->fontSize = size;
    label->color = colour;
    label->wrap = false;
    return label;
}

Button* PillButton(GameObject* parent, const char* name, Vec2 at, Vec2 size, const char* icon,
                   const std::string& textKey, Color fill, Color ink, std::function<void()> onClick) {
    GameObject* o = Place(parent, name, at, size);
    Shape(o, Image::Shape::RoundedRect, fill, size.y / 2);
    auto* button = o->AddComponent<Button>();
    button->AddListener(std::move(onClick));
    // The icon leads; the text takes the rest of the pill, with as much room
    // at its right end as the icon has at the left.
    const float iconSize = size.y * 0.42f;
    // The layout scales with the pill. For 300 by 80 the icon is 33.6 wide with a pad of 24, so it
    // runs from -126 to -92.4; after a gap of 9.6 the text runs from -82.8 to 126, which puts its
    // box at 21.6 with a width of 208.8.
    const float pad = size.y * 0.3f;
    const float iconLeft = -size.x / 2 + pad;
    GameObject* glyph = Place(o, "Icon", {iconLeft + iconSize / 2, 0}, {iconSize * 1.4f, size.y * 0.7f});
    Icon(glyph, icon, iconSize, ink);
    const float textLeft = iconLeft + iconSize + size.y * 0.12f, textRight = size.x / 2 - pad;
    GameObject* text = Place(o, "Text", {(textLeft + textRight) / 2, 0}, {textRight - textLeft, size.y - 12});
    // One line only: a long translation shrinks through best fit instead of breaking inside the
    // pill.
    LocalisedText(text, textKey, size.y * 0.4f, ink, Label::Font::Bold)->wrap = false;
    return button;
}

Button* RoundButton(GameObject* parent, const char* name, Vec2 at, float diameter, const char* icon, Color fill,
                    Color ink, std::function<void()> onClick) {
    GameObject* o = Place(parent, name, at, {diameter, diameter});
    Shape(o, Image::Shape::Circle, fill);
    auto* button = o->AddComponent<Button>();
    button->AddListener(std::move(onClick));
    GameObject* glyph = Place(o, "Icon", {0, 0}, {diameter, diameter});
    Icon(glyph, icon, diameter * 0.42f, ink);
    return button;
}

}  // namespace kf::popup_look
