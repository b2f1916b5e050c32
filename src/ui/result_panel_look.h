// What the end-of-run panels share: the night backdrop, the big pill
// buttons, the star and crown marks, and their common behaviour (no
// multi-touch, the screen's input held off during an animation).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/components.h"
#include "engine/geometry.h"
#include "flow/singleton.h"
#include "gameplay/result_panels.h"
#include "ui/popup_look.h"

namespace kf {

class PictureImage;

namespace result_look {

inline constexpr Color kInk = Color::White();
inline constexpr Color kSoftInk = Color::Rgba8(186, 194, 222);
inline constexpr Color kGold = Color::Rgba8(255, 200, 48);
inline constexpr Color kRowFill = Color::Rgba8(255, 255, 255, 22);
// The buttons: the way on (next) is green, replay blue, home quiet.
inline constexpr Color kGo = Color::Rgba8(64, 200, 110);
inline constexpr Color kGoDeep = Color::Rgba8(30, 150, 80);
inline constexpr Color kAgain = Color::Rgba8(66, 150, 245);
inline constexpr Color kAgainDeep = Color::Rgba8(36, 100, 210);
inline constexpr Color kQuiet = Color::Rgba8(255, 255, 255, 40);

using popup_look::Place;
// An image filling `o`: a top-to-bottom gradient when the colours differ.
Image* Fill(GameObject* o, Image::Shape shape, Color top, Color bottom, float radius = 0, bool hits = false);

// A panel's root filling `parent`, with a full-screen night backdrop
// (dark blue at the top to near black) that also takes the touches meant
// for the board behind.
GameObject* PanelRoot(World& world, GameObject* parent, const char* name);
// A label in `o`'s rectangle that shrinks to fit and does not wrap.
Label* Text(GameObject* o, float size, Color colour, Label::Font font = Label::Font::Bold);
// A big rounded button: a pill with a top-to-bottom gradient, a darker
// lip under it, an icon and a localised text (no icon: the text alone; no
// text key: the icon alone, centred).
Button* BigButton(GameObject* parent, const char* name, Vec2 at, Vec2 size, const char* icon,
                  const std::string& textKey, Color top, Color bottom, std::function<void()> onClick);

// The row the play and challenge results end with: home, replay and next,
// calling the panel's OnHomeClick, OnReplayClick and OnNextClick.
template <typename Panel>
void HomeReplayNextButtons(GameObject* content, Panel* panel) {
    Ref<Panel> ref(panel);
    BigButton(content, result_panels::kHomeButton, {-226, -478}, {104, 96}, "home", "", kQuiet, kQuiet, [ref] {
        if (auto* p = ref.Get()) p->OnHomeClick();
    });
    BigButton(content, result_panels::kReplayButton, {-54, -478}, {212, 96}, "repeat", "button_replay", kAgain,
              kAgainDeep, [ref] {
                  if (auto* p = ref.Get()) p->OnReplayClick();
              });
    BigButton(content, result_panels::kNextButton, {172, -478}, {212, 96}, "play", "button_next", kGo, kGoDeep, [ref] {
        if (auto* p = ref.Get()) p->OnNextClick();
    });
}

}  // namespace result_look

// How a star or a crown mark is drawn: unlit marks are slate, lit ones gold
// with a glow. The game has no bitmap artwork, so a mark is built from the
// engine's shapes and the icon font.
struct MarkPicture {
    enum class Kind { None, Star, Crown };
    Kind kind = Kind::None;
    bool lit = false;
    std::string name;  // what tests and tree dumps call it
    Vec2 nativeSize{0, 0};

    static MarkPicture Star(bool lit);
    static MarkPicture Crown(bool lit);
};

// An image showing one MarkPicture, its layers children of its object.
class MarkImage : public Component {
public:
    static MarkImage* Create(GameObject* parent, std::string name);
    void SetPicture(const MarkPicture& picture);
    const MarkPicture& Picture() const { return picture_; }
    const std::string& PictureName() const { return picture_.name; }
    void SetNativeSize();

private:
    void Rebuild();
    GameObject* layers_ = nullptr;
    MarkPicture picture_;
};

// The panels' common behaviour. When created: multi-touch off. The screen's
// input (the event system) can be held off while an animation runs; it is
// on again at the latest when the panel goes with its scene. Each panel is
// the one of its kind in the scene (T::Instance()).
namespace result_look {
void MultiTouchOff();
// The board stopped the ad layer's watching; a panel starts it again.
void AdCheckingOn();
void SetScreenInput(bool on);
}  // namespace result_look

template <typename T>
class ResultPanel : public SingletonMono<T> {
public:
    void Awake() override {
        result_look::MultiTouchOff();
        result_look::AdCheckingOn();
    }
    void OnDestroy() override { ReleaseInput(); }

    bool HoldsInput() const { return holdsInput_; }

protected:
    void HoldInput() {
        result_look::SetScreenInput(false);
        holdsInput_ = true;
    }
    void ReleaseInput() {
        if (!holdsInput_) return;
        holdsInput_ = false;
        result_look::SetScreenInput(true);
    }

private:
    bool holdsInput_ = false;
};

}  // namespace kf
