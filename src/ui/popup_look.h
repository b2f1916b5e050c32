// The look every dialog of the game shares, the one the notice layer's
// dialog set: a white card with rounded corners over the container's
// dimming, a bold title, pill buttons with an icon before their text, and
// round icon buttons.
#pragma once

#include <functional>
#include <string>

#include "engine/components.h"
#include "engine/geometry.h"

namespace kf {

namespace popup_look {

inline constexpr Color kCard = Color::White();
inline constexpr Color kInk{0.15f, 0.15f, 0.18f, 1.f};
inline constexpr Color kInkSoft{0.42f, 0.44f, 0.50f, 1.f};
inline constexpr Color kPrimary = Color::Rgba8(44, 140, 240);
inline constexpr Color kSecondary = Color::Rgba8(214, 218, 226);
inline constexpr Color kGold = Color::Rgba8(255, 190, 40);
inline constexpr Color kGoldDeep = Color::Rgba8(240, 130, 20);
inline constexpr float kCardRadius = 28;

// A popup's root: fills its container, holding the card as "Content".
GameObject* PopupRoot(World& world, GameObject* parent, const char* name);
// The card (the popup's "Content"), `size` layout units, centred.
GameObject* Card(GameObject* root, Vec2 size);

GameObject* Place(GameObject* parent, const char* name, Vec2 at, Vec2 size);
Image* Shape(GameObject* o, Image::Shape shape, Color colour, float radius = 0);
// A label filling its object; shrinks to fit.
Label* Text(GameObject* o, float size, Color colour, Label::Font font = Label::Font::Text);
// A label keeping `key` of the language table in the current language.
Label* LocalisedText(GameObject* o, const std::string& key, float size, Color colour,
                     Label::Font font = Label::Font::Text);
Label* Icon(GameObject* o, const char* icon, float size, Color colour);

// A pill with an icon and a localised text; `onClick` runs on a click.
Button* PillButton(GameObject* parent, const char* name, Vec2 at, Vec2 size, const char* icon,
                   const std::string& textKey, Color fill, Color ink, std::function<void()> onClick);
// A round button showing one icon.
Button* RoundButton(GameObject* parent, const char* name, Vec2 at, float diameter, const char* icon, Color fill,
                    Color ink, std::function<void()> onClick);

}  // namespace popup_look

}  // namespace kf
