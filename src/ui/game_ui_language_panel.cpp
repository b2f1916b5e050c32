/*
 * Builds the language popup and carries the choice from a click to the language manager.
 * BuildTemplate draws the card with its two choices and connects the buttons; Start copies the
 * current language into TempLanguage. Clicks on a choice change TempLanguage and redraw the marks
 * through SetupLanguageInfo, and OnDoneClick is the one place that hands it to NLANG. Done and
 * Exit both end in Close, which takes the panel down at once.
 */
#include "ui/game_ui_language_panel.h"

#include <cmath>
#include <functional>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/screenshot.h"
#include "gameplay/play_popups.h"
#include "ui/menu_look.h"

namespace kf {

using namespace menu_look;

namespace {

constexpr Vec2 kCard{560, 600};
constexpr Vec2 kChoice{480, 120};
constexpr Vec2 kFlag{120, 72};  // 5:3, a proportion both flags are flown at
constexpr float kCheck = 44;

// The Union flag: blue field, the white and red saltires, the white-edged
// red cross. Thicknesses in thirtieths of the height, as it is drawn.
void UnionFlag(GameObject* flag) {
    Image* field = Shape(flag, Image::Shape::Rect, Color::Rgba8(1, 33, 105));
    field->raycastTarget = false;
    field->mask = true;  // the saltires' ends stay inside
    // For a height of 72 a unit is 2.4. The field's diagonal is about 140, and 12 units more make
    // the bars about 169 long, so their ends run past the corners and the mask trims them.
    const float u = kFlag.y / 30, diagonal = std::hypot(kFlag.x, kFlag.y) + 12 * u;
    const float angle = std::atan2(kFlag.y, kFlag.x) * 180.f / 3.14159265f;
    auto bar = [flag](const char* name, Vec2 size, float degrees, Color colour) {
        GameObject* o = Place(flag, name, {0, 0}, size);
        o->SetLocalRotationZ(degrees);
        Shape(o, Image::Shape::Rect, colour)->raycastTarget = false;
    };
    const Color white = Color::White(), red = Color::Rgba8(200, 16, 46);
    // Order matters, as later bars cover earlier ones: both white saltires, then the red ones
    // inside them, then the white cross over all four and the red cross on top.
    bar("Saltire1", {diagonal, 6 * u}, angle, white);
    bar("Saltire2", {diagonal, 6 * u}, -angle, white);
    bar("RedSaltire1", {diagonal, 2 * u}, angle, red);
    bar("RedSaltire2", {diagonal, 2 * u}, -angle, red);
    bar("CrossH", {kFlag.x, 10 * u}, 0, white);
    bar("CrossV", {10 * u, kFlag.y}, 0, white);
    bar("RedCrossH", {kFlag.x, 6 * u}, 0, red);
    bar("RedCrossV", {6 * u, kFlag.y}, 0, red);
}

// Red field, a yellow five-pointed star in the middle.
void VietNamFlag(GameObject* flag) {
    Shape(flag, Image::Shape::Rect, Color::Rgba8(218, 37, 29))->raycastTarget = false;
    Icon(Place(flag, "Star", {0, -1}, kFlag), "star", kFlag.y * 0.62f, Color::Rgba8(255, 221, 0));
}

// A choice: the flag, the language's own name, and the round mark at the
// right end. `mark` (returned) lights the whole choice: an accent ring and a
// filled check over the empty one.
GameObject* Choice(GameObject* card, const char* name, const char* markName, float y, void (*drawFlag)(GameObject*),
                   const char* key, std::function<void()> onClick) {
    GameObject* o = Place(card, name, {0, y}, kChoice);
    Shape(o, Image::Shape::RoundedRect, kGlass, 26);
    o->AddComponent<Button>()->AddListener(std::move(onClick));
    o->AddComponent<PressFeedback>()->pressedScale = 0.97f;
    // Shared by the empty circle and the filled check, so the check lands exactly on it: 240 - 26
    // - 22 = 192 from the centre.
    const Vec2 checkAt{kChoice.x / 2 - 26 - kCheck / 2, 0};
    Shape(Place(o, "Radio", checkAt, {kCheck, kCheck}), Image::Shape::Circle, kGlassStrong)->raycastTarget = false;

    // Everything that shows the selection hangs under this object, so switching it on or off is
    // enough. It is made before the flag and the name, which stay visible over its fill.
    GameObject* mark = Fill(o, markName);
    Gradient(mark, Image::Shape::RoundedRect, kAccentTop, kAccentBottom, 26)->raycastTarget = false;
    // Inset by 3 with the corner radius cut from 26 to 23, which leaves an even ring of accent
    // around it.
    Gradient(Fill(mark, "Inner", 3), Image::Shape::RoundedRect, Color::Rgba8(84, 54, 134), Color::Rgba8(58, 40, 104), 23)
        ->raycastTarget = false;
    GameObject* check = Place(mark, "Check", checkAt, {kCheck, kCheck});
    Gradient(check, Image::Shape::Circle, kAccentTop, kAccentBottom)->raycastTarget = false;
    Icon(Place(check, "Icon", {0, 0}, {kCheck, kCheck}), "check", 22, Color::White());

    const float flagX = -kChoice.x / 2 + 24 + kFlag.x / 2;
    GameObject* frame = Place(o, "FlagFrame", {flagX, 0}, kFlag + Vec2{6, 6});
    Shape(frame, Image::Shape::RoundedRect, Color::White().WithAlpha(0.18f), 6)->raycastTarget = false;
    drawFlag(Place(frame, "Flag", {0, 0}, kFlag));
    // The name gets what lies between the flag and the check: from -156 + 60 + 22 = -74 to 192 -
    // 22 - 12 = 158, so 232 wide and centred at 42.
    const float left = flagX + kFlag.x / 2 + 22, right = checkAt.x - kCheck / 2 - 12;
    LocalisedLine(Place(o, "Name", {(left + right) / 2, 0}, {right - left, 48}), key, 32, kInk, Label::Font::Bold);
    return mark;
}

}  // namespace

GameObject* GameUILanguagePanel::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = popup_look::PopupRoot(world, parent, "LanguagePanel");
    auto* panel = root->AddComponent<GameUILanguagePanel>();
    GameObject* card = root->CreateChild(kContentName);
    card->SetSizeDelta(kCard);
    // The menu's surface, opaque: the list behind must not show through.
    Image* body = Surface(card, 34);
    body->color = kSurfaceTop.WithAlpha(1);
    body->gradientBottom = kSurfaceBottom.WithAlpha(1);

    GameObject* badge = Place(card, "Badge", {0, kCard.y / 2 - 74}, {88, 88});
    Gradient(badge, Image::Shape::Circle, Color::Rgba8(96, 220, 255), Color::Rgba8(40, 140, 230))->raycastTarget = false;
    Icon(Place(badge, "Icon", {0, 0}, {88, 88}), "globe", 42, Color::White());
    LocalisedLine(Place(card, "Title", {0, kCard.y / 2 - 158}, {kCard.x - 60, 52}), "language_title", 38, kInk,
                  Label::Font::Bold, Label::Align::Center);

    // The buttons reach the panel through a Ref, so a click after its destruction does nothing.
    Ref<GameUILanguagePanel> ref(panel);
    auto call = [ref](void (GameUILanguagePanel::*what)()) {
        return [ref, what] {
            if (auto* self = ref.Get()) (self->*what)();
        };
    };
    // The choices stand 136 apart and are 120 high, which leaves 16 between them.
    panel->EnglishImage =
        Choice(card, "EnglishChoice", "EnglishImage", 46, &UnionFlag, "language_english", call(&GameUILanguagePanel::OnEnglishClick));
    panel->VietNamImage = Choice(card, "VietNamChoice", "VietNamImage", -90, &VietNamFlag, "language_vietnamese",
                                 call(&GameUILanguagePanel::OnVietNamClick));
    AccentPill(card, "DoneButton", {0, -kCard.y / 2 + 70}, {300, 84}, "check", "button_done",
               call(&GameUILanguagePanel::OnDoneClick));
    RoundIconButton(card, play_popups::kCloseButton, {kCard.x / 2 - 50, kCard.y / 2 - 50}, 56, "close", false,
                    call(&GameUILanguagePanel::OnExitClick));
    return root;
}

void GameUILanguagePanel::Start() {
    // Without a language manager TempLanguage stays UNKNOWN, and SetupLanguageInfo then warns and
    // marks nothing new.
    if (NLANG* lang = NLANG::Instance()) TempLanguage = lang->CurrentLanguage();
    SetupLanguageInfo();
    DoOpenAnim(PopupAnimationStyle::BUMP, [] { Screenshots::Request("language_panel"); });
}

void GameUILanguagePanel::SetupLanguageInfo() {
    if (TempLanguage != NLanguage::EN && TempLanguage != NLanguage::VN) {
        log::Warning("LANGUAGE WRONG, PLEASE CHECK");
        return;
    }
    // Both marks are set from the same value, so choosing one language always clears the other.
    EnglishImage->SetActive(TempLanguage == NLanguage::EN);
    VietNamImage->SetActive(TempLanguage == NLanguage::VN);
}

void GameUILanguagePanel::OnEnglishClick() {
    TempLanguage = NLanguage::EN;
    SetupLanguageInfo();
}

void GameUILanguagePanel::OnVietNamClick() {
    TempLanguage = NLanguage::VN;
    SetupLanguageInfo();
}

void GameUILanguagePanel::OnDoneClick() {
    NLANG* lang = NLANG::Instance();
    // Pressing Done on an unchanged choice skips the switch and just closes.
    if (lang && TempLanguage != lang->CurrentLanguage()) lang->SwitchLanguageTo(TempLanguage);
    Close();
}

void GameUILanguagePanel::OnExitClick() { Close(); }

void GameUILanguagePanel::Close() {
    // A second click while the panel is going must not destroy it twice.
    if (closing) return;
    closing = true;
    // The opening animation may still be running; it is stopped before the objects it moves are
    // destroyed. The buttons are disabled so that no further click is taken on the way out.
    Engine::Get().tweens().Kill(TweenTag(this));
    DisableAllChildButton(gameObject());
    gameObject()->world().Destroy(gameObject());
}

}  // namespace kf
