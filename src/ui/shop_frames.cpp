/*
 * Builds the diamond shop's dialog: a card with a round badge, a localised title, an empty body
 * and a close button. BuildTemplate makes the objects and hands the body to the component; Start
 * then plays the opening animation.
 */
#include "ui/shop_frames.h"

#include "gameplay/play_popups.h"
#include "ui/popup_look.h"

namespace kf {

using namespace popup_look;

void GameUIShopDiamondFrame::Start() { DoOpenAnim(PopupAnimationStyle::BUMP, nullptr); }

GameObject* GameUIShopDiamondFrame::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = PopupRoot(world, parent, "ShopDiamondPanel");
    auto* frame = root->AddComponent<GameUIShopDiamondFrame>();
    GameObject* card = Card(root, {540, 620});
    GameObject* badge = Place(card, "Badge", {0, 246}, {96, 96});
    Shape(badge, Image::Shape::Circle, Color::Rgba8(230, 246, 255));
    Icon(Place(badge, "Icon", {0, 0}, {96, 96}), "diamond", 44, Color::Rgba8(40, 170, 230));
    LocalisedText(Place(card, "Title", {0, 168}, {460, 56}), "shop_diamond_title", 40, kInk, Label::Font::Bold);
    frame->Body = Place(card, "Body", {0, -40}, {480, 340});
    // The click looks the frame up through the reference, and does nothing once the frame is gone.
    Ref<GameUIShopDiamondFrame> ref(frame);
    RoundButton(card, play_popups::kCloseButton, {226, 266}, 64, "close", kSecondary, kInk, [ref] {
        if (auto* f = ref.Get()) f->OnCloseClick();
    });
    return root;
}

}  // namespace kf
