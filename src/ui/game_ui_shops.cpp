/*
 * Builds the diamond shop and the music shop and passes their taps on to StoreOffers, which
 * handles the offers themselves. Each BuildTemplate makes a scaled root, adds the popup component,
 * then fills a card with a hint, its offers and a close button. The component has to exist before
 * the buttons, because their callbacks are bound to it. RegisterStoreTemplates makes both shops,
 * and home's free diamond popup, available by name.
 */
#include "ui/game_ui_shops.h"

#include "constants/constant.h"
#include "engine/engine.h"
#include "engine/prefab.h"
#include "engine/screenshot.h"
#include "gameplay/play_popups.h"
#include "ui/game_ui_free_diamond.h"
#include "ui/game_ui_home.h"
#include "ui/menu_look.h"
#include "ui/store_look.h"
#include "ui/store_offers.h"

namespace kf {

using namespace menu_look;

namespace {

constexpr Color kDiamondDeep = Color::Rgba8(40, 120, 230);

// Binds a popup's method as a button callback through a Ref, so a tap after the popup is gone does
// nothing.
template <typename T>
auto Call(T* popup, void (T::*what)()) {
    return [ref = Ref<T>(popup), what] {
        if (auto* self = ref.Get()) (self->*what)();
    };
}

// A popup's root, scaled down with the screen's shape as the menus are, so
// the tallest shop fits a tablet.
GameObject* ShopRoot(World& world, GameObject* parent, const char* name) {
    GameObject* root = popup_look::PopupRoot(world, parent, name);
    root->AddComponent<ScreenScaler>();
    return root;
}

// An offer card at `y` of the shop's card.
void OfferAt(GameObject* card, const store_look::OfferLook& look, float width, float height, float y,
             std::function<void()> onClick) {
    // OfferCard hands back a component one level below the offer's outer object, so it is the
    // parent that has to be anchored and moved.
    GameObject* offer = store_look::OfferCard(card, look, width, std::move(onClick), height)->gameObject()->Parent();
    offer->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    offer->SetAnchoredPosition({0, y});
}

template <typename T>
void CloseButton(GameObject* card, Vec2 size, T* popup) {
    // The centre is 46 units in from the card's top and right edges; with a 58 unit button that
    // leaves a margin of 17.
    RoundIconButton(card, play_popups::kCloseButton, {size.x / 2 - 46, size.y / 2 - 46}, 58, "close", false,
                    Call(popup, &T::Quit));
}

void Hint(GameObject* card, const char* key, float y, float width) {
    Label* hint = LocalisedLine(Place(card, "Hint", {0, y}, {width, 60}), key, 23, kInkSoft, Label::Font::Text,
                                Label::Align::Center);
    // Long translations wrap inside the 60 unit box and may shrink from size 23 down to 17.
    hint->wrap = true;
    hint->bestFit = true;
    hint->minFontSize = 17;
}

}  // namespace

// --- GameUIShopDiamond ---

void GameUIShopDiamond::Start() {
    DoOpenAnim(PopupAnimationStyle::BUMP, [] { Screenshots::Request("shop_diamond"); });
}

void GameUIShopDiamond::Quit() {
    // Running tweens keyed to this popup are killed before the closing one starts; in the other
    // order the kill could take the closing animation with it, and Dismiss waits on its callback.
    Engine::Get().tweens().Kill(this);
    DoCloseAnim(PopupAnimationStyle::BUMP, [this] { Dismiss(); });
}

void GameUIShopDiamond::GetFreeDiamondClick() {
    // The same constant sets the amount on the offer card in BuildTemplate, so what is shown and
    // what is asked for stay equal.
    StoreOffers::GetFreeDiamond(gameObject(), Constant::DIAMOND_WATCH_VIDEO, true,
                                FirebaseAnalyticsEvent::shop_diamond_free);
}

void GameUIShopDiamond::ShowDiamondIfCan() { StoreOffers::ShowDiamondIfCan(); }

GameObject* GameUIShopDiamond::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = ShopRoot(world, parent, "ShopDiamondPanel");
    auto* shop = root->AddComponent<GameUIShopDiamond>();
    constexpr Vec2 size{560, 400};
    GameObject* card = store_look::ShopCard(root, size, "diamond", kDiamond, kDiamondDeep, "shop_diamond_title");
    Hint(card, "shop_diamond_hint", size.y / 2 - 152, size.x - 80);
    // Placed from the bottom up: adding half the card height to -200 + 24 keeps the offer's lower
    // edge 24 units above the shop card's, whatever kCardHeight is.
    OfferAt(card, store_look::FreeDiamondOffer(Constant::DIAMOND_WATCH_VIDEO), size.x - 48, store_look::kCardHeight,
            -size.y / 2 + 24 + store_look::kCardHeight / 2, Call(shop, &GameUIShopDiamond::GetFreeDiamondClick));
    CloseButton(card, size, shop);
    return root;
}

// --- GameUIShopMusic ---

void GameUIShopMusic::Start() {
    DoOpenAnim(PopupAnimationStyle::BUMP, [] { Screenshots::Request("shop_music"); });
}

void GameUIShopMusic::Quit() {
    Engine::Get().tweens().Kill(this);
    DoCloseAnim(PopupAnimationStyle::BUMP, [this] { Dismiss(); });
}

void GameUIShopMusic::GetFreeMusicClick() { StoreOffers::GetFreeMusic(gameObject()); }
void GameUIShopMusic::BuyMusicPack1() { StoreOffers::BuyMusicPack(1); }
void GameUIShopMusic::BuyMusicPack2() { StoreOffers::BuyMusicPack(2); }
void GameUIShopMusic::BuyMusicPack3() { StoreOffers::BuyMusicPack(3); }
void GameUIShopMusic::ShowDiamondIfCan() { StoreOffers::ShowDiamondIfCan(); }

GameObject* GameUIShopMusic::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = ShopRoot(world, parent, "ShopMusicPanel");
    auto* shop = root->AddComponent<GameUIShopMusic>();
    constexpr Vec2 size{580, 770};
    constexpr float kOffer = 128, kGap = 10, kWidth = size.x - 44;
    GameObject* card = store_look::ShopCard(root, size, "music", kMusic, kAccentBottom, "shop_music_title");
    Hint(card, "shop_music_hint", size.y / 2 - 146, size.x - 80);
    // The first offer is centred at 385 - 186 - 64 = 135. Each pack goes 138 lower (128 + 10), at
    // -3, -141 and -279, so the last one ends at -343, 42 units above the card's bottom edge at
    // -385. A further offer would need a taller card.
    float y = size.y / 2 - 186 - kOffer / 2;
    OfferAt(card, store_look::FreeMusicOffer(), kWidth, kOffer, y, Call(shop, &GameUIShopMusic::GetFreeMusicClick));
    // Call takes methods without arguments, so each pack has its own. The order must match the
    // pack numbers: pack 1 uses entry 0.
    void (GameUIShopMusic::*packs[])() = {&GameUIShopMusic::BuyMusicPack1, &GameUIShopMusic::BuyMusicPack2,
                                          &GameUIShopMusic::BuyMusicPack3};
    for (int pack = 1; pack <= 3; ++pack) {
        y -= kOffer + kGap;
        OfferAt(card, store_look::PackOffer(pack), kWidth, kOffer, y, Call(shop, packs[pack - 1]));
    }
    CloseButton(card, size, shop);
    return root;
}

// The free diamond popup is registered under a name that belongs to the home screen, so that key
// and this line have to change together.
void RegisterStoreTemplates() {
    Prefabs::Register(GameUIShopDiamond::kTemplate, &GameUIShopDiamond::BuildTemplate);
    Prefabs::Register(GameUIShopMusic::kTemplate, &GameUIShopMusic::BuildTemplate);
    Prefabs::Register(GameUIHome::kFreeDiamondTemplate, &GameUIFreeDiamond::BuildTemplate);
}

}  // namespace kf
