/*
 * Builds home's free diamond tile and hands a tap on it to StoreOffers, which runs the offer. The
 * badge's text and the amount passed on come from the same constant, kHomeFreeDiamond, so the
 * number shown is the number asked for.
 */
#include "ui/game_ui_free_diamond.h"

#include <string>

#include "engine/components.h"
#include "services/firebase_analytics_event.h"
#include "ui/menu_look.h"
#include "ui/store_offers.h"

namespace kf {

using namespace menu_look;

void GameUIFreeDiamond::OnClick() {
    StoreOffers::GetFreeDiamond(gameObject(), StoreOffers::kHomeFreeDiamond, false,
                                FirebaseAnalyticsEvent::get_video_award_diamond_home);
}

GameObject* GameUIFreeDiamond::BuildTemplate(World& world, GameObject* parent) {
    // Without a parent the tile is created directly in the world and needs a size of its own; with
    // one it takes the parent's.
    GameObject* tile = parent ? Fill(parent, "GameUIFreeDiamond") : world.Create("GameUIFreeDiamond");
    if (!parent) tile->SetSizeDelta({292, 104});
    Surface(tile, 28);
    auto* element = tile->AddComponent<GameUIFreeDiamond>();
    auto* button = tile->AddComponent<Button>();
    button->AddListener([ref = Ref<GameUIFreeDiamond>(element)] {
        if (auto* self = ref.Get()) self->OnClick();
    });
    tile->AddComponent<PressFeedback>();

    // The diamond with a video mark, and what it gives under it.
    GameObject* badge = tile->CreateChild("Badge");
    // The centre is the 18 margin plus half of the 72 wide badge, 54 from the tile's left edge. It
    // sits 8 above the middle because the gain pill hangs over the badge's lower edge.
    badge->SetAnchors({0, 0.5f}, {0, 0.5f});
    badge->SetAnchoredPosition({18 + 36, 8});
    badge->SetSizeDelta({72, 72});
    Gradient(badge, Image::Shape::Circle, kDiamond, Color::Rgba8(40, 120, 230))->raycastTarget = false;
    Icon(Place(badge, "Icon", {0, 0}, {72, 72}), "diamond", 32, Color::White());
    GameObject* gain = Place(badge, "Gain", {0, -36}, {54, 26});
    Shape(gain, Image::Shape::RoundedRect, kBarTop, 13)->raycastTarget = false;
    Line(Place(gain, "Text", {0, 0}, {48, 24}), 19, kGold, Label::Font::Bold, Label::Align::Center)->text =
        "+" + std::to_string(StoreOffers::kHomeFreeDiamond);

    GameObject* text = tile->CreateChild("Text");
    text->SetAnchors({0, 0.5f}, {1, 0.5f});
    // The text column stretches with the tile, less 104 on the left for the badge and 14 on the
    // right. On a tile 292 wide it is 174 wide and shifted right by 45, which leaves exactly those
    // margins.
    const float left = 18 + 72 + 14, right = 14;
    text->SetSizeDelta({-(left + right), 88});
    text->SetAnchoredPosition({(left - right) / 2, 0});
    auto line = [text](const char* name, float y, float height) {
        GameObject* o = text->CreateChild(name);
        o->SetAnchors({0, 0.5f}, {1, 0.5f});
        o->SetSizeDelta({0, height});
        o->SetAnchoredPosition({0, y});
        return o;
    };
    LocalisedLine(line("Title", 16, 40), "home_free_diamond", 30, kInk, Label::Font::Bold);
    GameObject* tip = line("Tip", -26, 28);
    // Re-anchored to the left edge of the line, where x = 13 is half the icon's width, so it stays
    // at the start however wide the tile is.
    Icon(Place(tip, "Icon", {0, 0}, {26, 26}), "video", 17, kAccentTop)->gameObject()->SetAnchors({0, 0.5f}, {0, 0.5f});
    tip->FindChild("Icon")->SetAnchoredPosition({13, 0});
    GameObject* watch = tip->CreateChild("Text");
    watch->SetAnchors({0, 0}, {1, 1});
    // Begins 32 from the left, 6 past the 26 wide icon, and ends at the line's right edge: 32
    // narrower, moved right by half of that.
    watch->SetSizeDelta({-32, 0});
    watch->SetAnchoredPosition({16, 0});
    LocalisedLine(watch, "button_watch_video", 21, kInkSoft);
    return tile;
}

}  // namespace kf
