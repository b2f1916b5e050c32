/*
 * Holds the building blocks the menu's screens share: styled shapes, labels and buttons,
 * components that fit objects to the screen, and the row of sub-tabs. The builders add to or
 * restyle objects made by popup_look and rely on the children named "Icon" and "Text".
 * ScreenFactor is the one source of the wide-screen scale, used by ScreenScaler and, on request,
 * by FitArea. Tab rows are made in steps: TabTrack, then TabButtons, then LightTabs whenever the
 * choice changes.
 */
#include "ui/menu_look.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/engine.h"
#include "engine/icons.h"
#include "flow/ipad_scaler.h"
#include "i18n/n_multi_language.h"

namespace kf::menu_look {

GameObject* Fill(GameObject* parent, const char* name, float inset) {
    GameObject* o = parent->CreateChild(name);
    o->SetAnchors({0, 0}, {1, 1});
    // With stretched anchors the size is relative to the parent: an inset of 10 gives -20, which
    // is 10 off each side.
    o->SetSizeDelta({-2 * inset, -2 * inset});
    o->SetAnchoredPosition({0, 0});
    return o;
}

Image* Gradient(GameObject* o, Image::Shape shape, Color top, Color bottom, float radius) {
    // An image already on the object is restyled, so this can be called again or after another
    // builder.
    auto* image = o->GetComponent<Image>();
    if (!image) image = o->AddComponent<Image>();
    image->shape = shape;
    image->cornerRadius = radius;
    image->color = top;
    image->gradient = true;
    image->gradientBottom = bottom;
    return image;
}

Image* Surface(GameObject* o, float radius) {
    Image* body = Gradient(o, Image::Shape::RoundedRect, kSurfaceTop, kSurfaceBottom, radius);
    // A hairline of light along the top edge lifts the card off the page.
    GameObject* edge = o->CreateChild("Edge");
    edge->SetAnchors({0, 1}, {1, 1});
    edge->SetPivot({0.5f, 1});
    // Shorter by the radius at both ends, so the line stays on the straight part of the edge and
    // clear of the rounded corners.
    edge->SetSizeDelta({-2 * radius, 2});
    edge->SetAnchoredPosition({0, 0});
    Shape(edge, Image::Shape::Rect, kSurfaceLine)->raycastTarget = false;
    return body;
}

Label* Line(GameObject* o, float size, Color colour, Label::Font font, Label::Align align) {
    Label* label = Text(o, size, colour, font);
    label->wrap = false;
    label->align = align;
    // Text too long for its box may shrink to 55% of its size, so 30 goes down to 16.5 at the
    // least.
    label->minFontSize = size * 0.55f;
    return label;
}

Label* LocalisedLine(GameObject* o, const std::string& key, float size, Color colour, Label::Font font,
                     Label::Align align, std::vector<std::string> values) {
    Label* label = Line(o, size, colour, font, align);
    auto* text = o->AddComponent<NMultiLanguageUIText>();
    text->Key = key;
    text->Values = std::move(values);
    return label;
}

Button* AccentPill(GameObject* parent, const char* name, Vec2 at, Vec2 size, const char* icon,
                   const std::string& textKey, std::function<void()> onClick) {
    Button* button = popup_look::PillButton(parent, name, at, size, icon, textKey, kAccentTop, Color::White(),
                                            std::move(onClick));
    GameObject* o = button->gameObject();
    Image* fill = o->GetComponent<Image>();
    // PillButton was given the upper accent colour as its fill, so adding the lower one completes
    // the gradient.
    fill->gradient = true;
    fill->gradientBottom = kAccentBottom;
    o->AddComponent<PressFeedback>();
    return button;
}

Button* RoundIconButton(GameObject* parent, const char* name, Vec2 at, float diameter, const char* icon, bool primary,
                        std::function<void()> onClick) {
    Button* button = popup_look::RoundButton(parent, name, at, diameter, icon, primary ? kAccentTop : kGlassStrong,
                                             Color::White(), std::move(onClick));
    GameObject* o = button->gameObject();
    // Small buttons carry a larger icon for their size, to read as well.
    if (diameter < 60)
        if (GameObject* glyph = o->FindChild("Icon")) glyph->GetComponent<Label>()->fontSize = diameter * 0.5f;
    if (primary) {
        Image* fill = o->GetComponent<Image>();
        fill->gradient = true;
        fill->gradientBottom = kAccentBottom;
    }
    o->AddComponent<PressFeedback>();
    return button;
}

// Base ratio times height over width, held to 1 at most. With a base of 2/3, a 1536 by 2048 screen
// gives 0.89, while 1080 by 1920 gives 1.19 and so 1. A width of 0 gives 1, which avoids the
// division.
float ScreenFactor() {
    const Platform& p = Engine::Get().platform();
    if (p.ScreenWidth() <= 0) return 1;
    return std::clamp(IpadScaler::BaseRatioFromType(IpadScalerBaseRatioType::Iphone4S) * float(p.ScreenHeight()) /
                          float(p.ScreenWidth()),
                      0.f, 1.f);
}

void ScreenScaler::Apply() {
    float k = ScreenFactor();
    // applied_ starts at -1, a value ScreenFactor cannot return, so the first call sets the scale;
    // later frames write it just when it changes.
    if (k == applied_) return;
    applied_ = k;
    gameObject()->SetLocalScale(k);
}

// The size is divided by the scale because the scale shrinks it again on screen. In a parent 1000
// high with top 98 and scale 0.8, the height is 902 / 0.8 = 1127.5 and shows as 902. A given width
// is not divided, so 604 shows as 483.2. The top pivot keeps the upper edge in place while
// scaling, and a parent shorter than its margins gives height 0.
void FitArea::Apply() {
    if (followScreen) scale = ScreenFactor();
    GameObject* o = gameObject();
    GameObject* parent = o->Parent();
    if (!parent || scale <= 0) return;
    Vec2 area = parent->Size();
    o->SetAnchors({0.5f, 1}, {0.5f, 1});
    o->SetPivot({0.5f, 1});
    o->SetAnchoredPosition({0, -top});
    o->SetLocalScale(scale);
    float w = width > 0 ? width : area.x / scale;
    o->SetSizeDelta({w, std::max(0.f, area.y - top - bottom) / scale});
}

void PressFeedback::Update() {
    auto* button = gameObject()->GetComponent<Button>();
    float target = button && button->Pressed() && button->interactable ? pressedScale : 1.f;
    if (scale_ == target) return;
    float dt = Engine::Get().time().unscaledDeltaTime();
    // Closes a share of the gap per frame: at 1/60 s it is 0.4, so a press goes from 1 to 0.972
    // first. The cap at 1 stops a slow frame from overshooting. Unscaled time keeps buttons
    // answering when game time is slowed or stopped.
    scale_ += (target - scale_) * std::min(1.f, dt * 24);
    // Easing alone would creep towards the target, so the last 0.002 is skipped and the early
    // return above takes over.
    if (std::fabs(scale_ - target) < 0.002f) scale_ = target;
    gameObject()->SetLocalScale(scale_);
}

GameObject* TabTrack(GameObject* panel, const char* name, float width, float height) {
    GameObject* track = panel->CreateChild(name);
    track->SetAnchors({0.5f, 1}, {0.5f, 1});
    track->SetAnchoredPosition({0, -14 - height / 2});
    track->SetSizeDelta({width, height});
    Shape(track, Image::Shape::RoundedRect, kGlass, height / 2)->raycastTarget = false;
    return track;
}

std::vector<Button*> TabButtons(GameObject* track, const std::vector<const char*>& icons,
                                const std::vector<const char*>& keys, std::function<void(int)> onClick) {
    std::vector<Button*> buttons;
    const Vec2 size = track->SizeDelta();
    const int n = int(keys.size());
    // With two keys on a track of 604, a share is 296, the centres are at -148 and 148 and the
    // pills are 290 wide. The count comes from `keys`, so `icons` must hold at least as many
    // entries.
    const float w = (size.x - 12) / float(n);
    // The pills share one copy of the callback, and it lives as long as the last of them holds it.
    auto shared = std::make_shared<std::function<void(int)>>(std::move(onClick));
    for (int i = 0; i < n; ++i) {
        Button* b = popup_look::PillButton(track, "Tab", {w * (float(i) - float(n - 1) / 2), 0}, {w - 6, size.y - 12},
                                           icons[size_t(i)], keys[size_t(i)], Color::Clear(), kInkSoft,
                                           [shared, i] { (*shared)(i); });
        b->gameObject()->SetName("Tab" + std::to_string(i));
        // Switched on here with clear colours, so LightTabs has just colours to set.
        b->gameObject()->GetComponent<Image>()->gradient = true;
        buttons.push_back(b);
    }
    return buttons;
}

void LightTabs(const std::vector<Button*>& buttons, int lit, const TabLook& light, const TabLook& dark) {
    for (size_t i = 0; i < buttons.size(); ++i) {
        // An index that matches no button leaves the whole row dark.
        const TabLook& look = int(i) == lit ? light : dark;
        GameObject* b = buttons[i]->gameObject();
        Image* fill = b->GetComponent<Image>();
        fill->color = look.top;
        fill->gradientBottom = look.bottom;
        for (const char* part : {"Icon", "Text"})
            if (GameObject* o = b->FindChild(part)) o->GetComponent<Label>()->color = look.ink;
    }
}

bool TabIsLit(const std::vector<Button*>& buttons, int index, const TabLook& light) {
    if (index < 0 || index >= int(buttons.size())) return false;
    // Told by the upper fill colour alone, so the lit and dark looks must differ in it.
    return buttons[size_t(index)]->gameObject()->GetComponent<Image>()->color == light.top;
}

}  // namespace kf::menu_look
