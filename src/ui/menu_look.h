// The menus' look: a dark, musical theme over the animated background.
// Night-violet surfaces, white ink, one pink-to-violet accent for what the
// player is meant to press, cyan diamonds, gold stars and crowns. Every
// screen of the menu builds from these pieces, so the shell, the music
// list and the hall read as one game.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/components.h"
#include "engine/geometry.h"
#include "ui/popup_look.h"

namespace kf {

namespace menu_look {

inline constexpr Color kInk = Color::Rgba8(246, 244, 255);
inline constexpr Color kInkSoft = Color::Rgba8(176, 170, 210);
inline constexpr Color kInkFaint = Color::Rgba8(120, 114, 156);
// Cards and bars: deep violet, a little lighter at the top.
inline constexpr Color kSurfaceTop = Color::Rgba8(52, 42, 96, 236);
inline constexpr Color kSurfaceBottom = Color::Rgba8(34, 27, 66, 236);
inline constexpr Color kSurfaceLine = Color::Rgba8(255, 255, 255, 20);
inline constexpr Color kBarTop = Color::Rgba8(22, 17, 44, 242);
inline constexpr Color kBarBottom = Color::Rgba8(14, 11, 30, 250);
inline constexpr Color kGlass = Color::Rgba8(255, 255, 255, 22);
inline constexpr Color kGlassStrong = Color::Rgba8(255, 255, 255, 38);
// The accent, top to bottom.
inline constexpr Color kAccentTop = Color::Rgba8(255, 84, 162);
inline constexpr Color kAccentBottom = Color::Rgba8(138, 86, 255);
inline constexpr Color kDiamond = Color::Rgba8(86, 220, 255);
inline constexpr Color kMusic = Color::Rgba8(255, 138, 206);
inline constexpr Color kGold = Color::Rgba8(255, 204, 74);
inline constexpr Color kGoldDeep = Color::Rgba8(255, 146, 40);
inline constexpr Color kGreen = Color::Rgba8(88, 224, 150);
inline constexpr Color kLiked = Color::Rgba8(255, 72, 104);
inline constexpr float kCardRadius = 26;

using popup_look::Icon;
using popup_look::LocalisedText;
using popup_look::Place;
using popup_look::Shape;
using popup_look::Text;

// An object stretched over its parent, inset by `inset` on every side.
GameObject* Fill(GameObject* parent, const char* name, float inset = 0);
// A vertical gradient on the object's image (added if missing).
Image* Gradient(GameObject* o, Image::Shape shape, Color top, Color bottom, float radius = 0);
// A card's body: the violet surface with a faint top edge.
Image* Surface(GameObject* o, float radius = kCardRadius);
// A label that does not wrap and shrinks to fit its box.
Label* Line(GameObject* o, float size, Color colour, Label::Font font = Label::Font::Text,
            Label::Align align = Label::Align::Left);
// The same keeping a key of the language table (with values) in the
// current language.
Label* LocalisedLine(GameObject* o, const std::string& key, float size, Color colour,
                     Label::Font font = Label::Font::Text, Label::Align align = Label::Align::Left,
                     std::vector<std::string> values = {""});

// The accent pill: gradient, an icon before a localised text.
Button* AccentPill(GameObject* parent, const char* name, Vec2 at, Vec2 size, const char* icon,
                   const std::string& textKey, std::function<void()> onClick);
// A round button: accent (primary) or glass (secondary).
Button* RoundIconButton(GameObject* parent, const char* name, Vec2 at, float diameter, const char* icon,
                        bool primary, std::function<void()> onClick);

// The wide-screen factor of IpadScaler (a phone's 2:3 shape as reference:
// 1 on phones, below 1 on tablets), for the screen as it is now: a window
// can be resized at any time.
float ScreenFactor();

// IpadScaler's scaling kept up to date: its object takes ScreenFactor()
// whenever the screen changes size.
class ScreenScaler : public Component {
public:
    void Start() override { Apply(); }
    void LateUpdate() override { Apply(); }
    void Apply();

private:
    float applied_ = -1;
};

// Keeps its object as wide as `width` (0: its parent's width) and as tall
// as its parent between `top` and `bottom`, at `scale`: a scaled-down list
// on a tablet still runs from the top of its area to the bottom. Follows the
// parent through resizes.
class FitArea : public Component {
public:
    float top = 0;
    float bottom = 0;
    float width = 0;
    float scale = 1;
    bool followScreen = false;  // the scale is ScreenFactor()
    void Start() override { Apply(); }
    void LateUpdate() override { Apply(); }
    void Apply();
};

// Presses sink a little and spring back, so every button answers a touch
// before anything else happens.
class PressFeedback : public Component {
public:
    float pressedScale = 0.93f;
    void Update() override;

private:
    float scale_ = 1;
};

// A row of sub-tabs (the music list's, the store's): pill buttons "Tab<i>"
// on a glass track along the top of a panel, the current one lit.
struct TabLook {
    Color top, bottom, ink;  // the fill, top to bottom, and the icon's and text's ink
};
inline constexpr TabLook kLitTab{kAccentTop, kAccentBottom, Color::White()};
inline constexpr TabLook kDarkTab{Color::Clear(), Color::Clear(), kInkSoft};
// The track, `width` by `height`, under the top of `panel`.
GameObject* TabTrack(GameObject* panel, const char* name, float width, float height);
// One pill per key, in equal shares of the track; `onClick(i)` for pill i.
std::vector<Button*> TabButtons(GameObject* track, const std::vector<const char*>& icons,
                                const std::vector<const char*>& keys, std::function<void(int)> onClick);
void LightTabs(const std::vector<Button*>& buttons, int lit, const TabLook& light, const TabLook& dark);
bool TabIsLit(const std::vector<Button*>& buttons, int index, const TabLook& light);

}  // namespace menu_look

}  // namespace kf
