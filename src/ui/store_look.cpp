/*
 * Describes and draws the store's offers. FreeDiamondOffer, FreeMusicOffer and PackOffer only fill
 * in an OfferLook; OfferCard turns such a look into objects, with the badge at the left, the price
 * button at the right and the words in what is left between them. The look's empty fields decide
 * which parts are left out, so a new offer needs a new look and not new drawing code. Hint and
 * ShopCard build the rows of advice and the dialog card in the same style.
 */
#include "ui/store_look.h"

#include "flow/popup_controller.h"
#include "ui/menu_look.h"
#include "ui/store_offers.h"

namespace kf::store_look {

using namespace menu_look;

namespace {

constexpr float kEdge = 22;
constexpr Vec2 kPrice{150, 68};
constexpr Color kDialogTop = Color::Rgba8(46, 37, 88);
constexpr Color kDialogBottom = Color::Rgba8(22, 17, 44);
constexpr Color kMusicDeep = Color::Rgba8(196, 64, 200);
constexpr Color kDiamondDeep = Color::Rgba8(40, 120, 230);

void Badge(GameObject* card, const OfferLook& look, Vec2 size) {
    // The badge takes two thirds of the card's height; OfferCard repeats this sum to find where
    // the words begin, so the two must change together.
    const float width = size.x, badgeSize = size.y * 2 / 3;
    // Makes room for the gain chip. On a card 150 high the badge moves up by 10 and ends at -40,
    // while the chip spans -67 to -35 and so overlaps its lower rim a little.
    float y = look.gain.empty() ? 0 : size.y / 15;
    GameObject* badge = Place(card, "Badge", {-width / 2 + kEdge + badgeSize / 2, y}, {badgeSize, badgeSize});
    Gradient(badge, Image::Shape::Circle, look.badgeTop, look.badgeBottom)->raycastTarget = false;
    GameObject* ring = Place(badge, "Ring", {0, 0}, {badgeSize - 14, badgeSize - 14});
    Shape(ring, Image::Shape::Circle, Color::White().WithAlpha(0.16f))->raycastTarget = false;
    // A bigger pack shows more notes, fanned and a little smaller each.
    const int n = look.icons;
    // On a badge of 100 one icon is 46 high, two are 39 and three are 32. The size reaches zero
    // between seven and eight icons, so `icons` has to stay below eight.
    const float glyph = (46 - 7 * float(n - 1)) * badgeSize / 100;
    for (int i = 0; i < n; ++i) {
        // Spreads the icons evenly about the middle: three on a badge of 100 sit at -22, 0 and 22.
        float x = (float(i) - float(n - 1) / 2) * badgeSize * 0.22f;
        // Neighbours alternate up and down by 9 percent of the badge; a single icon stays centred.
        float dy = n == 1 ? 0 : (i % 2 ? -0.09f : 0.09f) * badgeSize;
        Icon(Place(badge, "Icon", {x, dy}, {badgeSize, badgeSize}), look.icon, glyph, Color::White());
    }
    if (look.video) {
        GameObject* mark = Place(badge, "Video", {badgeSize / 2 - 12, -badgeSize / 2 + 12}, {40, 40});
        Shape(mark, Image::Shape::Circle, Color::White())->raycastTarget = false;
        Icon(Place(mark, "Icon", {0, 0}, {40, 40}), "video", 19, kAccentBottom);
    }
    if (!look.gain.empty()) {
        GameObject* chip = Place(card, "Gain", {-width / 2 + kEdge + badgeSize / 2, -size.y / 2 + 24}, {78, 32});
        Shape(chip, Image::Shape::RoundedRect, kBarTop, 16)->raycastTarget = false;
        Line(Place(chip, "Text", {0, 0}, {70, 28}), 21, kGold, Label::Font::Bold, Label::Align::Center)->text = look.gain;
    }
}

Button* PriceButton(GameObject* card, const OfferLook& look, Vec2 at, std::function<void()> onClick) {
    GameObject* o = Place(card, look.buttonName.c_str(), at, kPrice);
    Gradient(o, Image::Shape::RoundedRect, kAccentTop, kAccentBottom, kPrice.y / 2);
    auto* button = o->AddComponent<Button>();
    button->AddListener(std::move(onClick));
    o->AddComponent<PressFeedback>();
    Icon(Place(o, "Icon", {-kPrice.x / 2 + 34, 0}, {40, 48}), look.priceIcon, 25, Color::White());
    GameObject* text = Place(o, "Text", {18, 0}, {kPrice.x - 64, kPrice.y - 14});
    // A key gives a translated word such as the one for a free offer; without it the literal price
    // is shown.
    if (look.priceKey.empty())
        Line(text, 32, Color::White(), Label::Font::Bold, Label::Align::Center)->text = look.price;
    else
        LocalisedLine(text, look.priceKey, 26, Color::White(), Label::Font::Bold, Label::Align::Center);
    return button;
}

}  // namespace

OfferLook FreeDiamondOffer(int diamonds) {
    OfferLook s;
    s.name = "FreeDiamondOffer";
    s.buttonName = "GetFreeDiamond";
    s.badgeTop = kDiamond, s.badgeBottom = kDiamondDeep;
    s.icon = "diamond";
    s.video = true;
    // The amount comes from the caller, unlike the free music offer, which reads a constant.
    s.gain = "+" + std::to_string(diamonds);
    s.titleKey = "store_free_diamonds";
    s.textKey = "store_free_diamonds_desc";
    s.priceIcon = "play";
    s.priceKey = "button_free";
    return s;
}

OfferLook FreeMusicOffer() {
    OfferLook s;
    s.name = "FreeMusicOffer";
    s.buttonName = "GetFreeMusic";
    s.badgeTop = kMusic, s.badgeBottom = kMusicDeep;
    s.icon = "music";
    s.video = true;
    s.gain = "+" + std::to_string(StoreOffers::kFreeMusic);
    s.titleKey = "store_free_music";
    s.textKey = "store_free_music_desc";
    // The same constant fills the chip and the description, so the two cannot disagree.
    s.textValues = {std::to_string(StoreOffers::kFreeMusic)};
    s.priceIcon = "play";
    s.priceKey = "button_free";
    return s;
}

OfferLook PackOffer(int pack) {
    // Packs count from 1, so `pack` must lie between 1 and the size of the table; 0 would wrap
    // round to a huge index.
    const kf::MusicPackOffer& offer = StoreOffers::kMusicPacks[size_t(pack - 1)];
    OfferLook s;
    s.name = "MusicPack" + std::to_string(pack);
    s.buttonName = "BuyMusicPack" + std::to_string(pack);
    s.badgeTop = kMusic, s.badgeBottom = kAccentBottom;
    s.icon = "music";
    // The pack's number is also its number of notes, so a longer table draws ever smaller ones.
    s.icons = pack;
    s.titleKey = "store_music_pack";
    s.titleValues = {std::to_string(offer.music)};
    s.textKey = "store_pack_rate";
    s.textValues = {std::to_string(StoreOffers::MusicPerDiamond(pack))};
    // Only the last pack of the table gets the ribbon, whatever its rate; reordering the table
    // moves it.
    if (pack == int(StoreOffers::kMusicPacks.size())) s.ribbonKey = "store_best_value";
    s.priceIcon = "diamond";
    // priceKey stays empty here, which makes the button show this number.
    s.price = std::to_string(offer.price);
    return s;
}

Button* OfferCard(GameObject* parent, const OfferLook& look, float width, std::function<void()> onClick,
                  float height) {
    GameObject* card = parent->CreateChild(look.name);
    // Fixed to the middle of the parent's top edge, with a size of its own; the caller still has
    // to set how far down it sits.
    card->SetAnchors({0.5f, 1}, {0.5f, 1});
    card->SetSizeDelta({width, height});
    Surface(card)->raycastTarget = false;
    Badge(card, look, {width, height});
    const float badgeSize = height * 2 / 3;

    const float priceX = width / 2 - kEdge - kPrice.x / 2;
    // Moves the button down to clear the ribbon. At a height of 150 the ribbon ends at 36 and the
    // button's top drops from 34 to 20, which widens the gap from 2 to 16.
    const float priceY = look.ribbonKey.empty() ? 0 : -14;
    Button* button = PriceButton(card, look, {priceX, priceY}, std::move(onClick));
    if (!look.ribbonKey.empty()) {
        GameObject* ribbon = Place(card, "Ribbon", {priceX, height / 2 - 24}, {kPrice.x, 30});
        Gradient(ribbon, Image::Shape::RoundedRect, kGold, kGoldDeep, 15)->raycastTarget = false;
        LocalisedLine(Place(ribbon, "Text", {0, 0}, {kPrice.x - 16, 26}), look.ribbonKey, 18, Color::Rgba8(60, 30, 0),
                      Label::Font::Bold, Label::Align::Center);
    }

    // The words between the badge and the price.
    const float left = kEdge + badgeSize + 20, right = kEdge + kPrice.x + 18;
    auto column = [&](const char* name, float y, float h) {
        GameObject* o = card->CreateChild(name);
        o->SetAnchors({0, 0.5f}, {1, 0.5f});
        // The anchors span the card's width, so a negative size is an inset. A card 640 wide
        // leaves 640 - 332 = 308, and the shift of -24 below puts that between 142 and 450.
        o->SetSizeDelta({-(left + right), h});
        o->SetAnchoredPosition({(left - right) / 2, y});
        return o;
    };
    LocalisedLine(column("Title", height * 0.16f, 44), look.titleKey, 31, kInk, Label::Font::Bold, Label::Align::Left,
                  look.titleValues);
    Label* text = LocalisedLine(column("Text", -height * 0.15f, 54), look.textKey, 22, kInkSoft, Label::Font::Text,
                                Label::Align::TopLeft, look.textValues);
    // Explanations may take two lines in the longer language.
    text->wrap = true;
    // Once two lines are not enough, the text shrinks from 22, but not below 17.
    text->bestFit = true;
    text->minFontSize = 17;
    return button;
}

GameObject* Hint(GameObject* parent, const char* name, const char* icon, const std::string& key, float width) {
    GameObject* hint = parent->CreateChild(name);
    hint->SetAnchors({0.5f, 1}, {0.5f, 1});
    hint->SetSizeDelta({width, 66});
    GameObject* disc = Place(hint, "Icon", {-width / 2 + 30, 0}, {48, 48});
    Shape(disc, Image::Shape::Circle, kGlass)->raycastTarget = false;
    Icon(Place(disc, "Glyph", {0, 0}, {48, 48}), icon, 22, kAccentTop);
    GameObject* text = hint->CreateChild("Text");
    text->SetAnchors({0, 0.5f}, {1, 0.5f});
    // The insets are 72 at the left, past the disc that ends at 54, and 8 at the right. At a width
    // of 600 the text is 520 wide and moves 32 to the right, so it covers 72 to 592.
    text->SetSizeDelta({-(72 + 8), 62});
    text->SetAnchoredPosition({(72 - 8) / 2.f, 0});
    Label* label = LocalisedLine(text, key, 23, kInkSoft);
    label->wrap = true;
    label->bestFit = true;
    label->minFontSize = 17;
    return hint;
}

GameObject* ShopCard(GameObject* root, Vec2 size, const char* icon, Color top, Color bottom,
                     const std::string& titleKey) {
    // As with the plain card, the name has to be the one PopupController gives its content.
    GameObject* card = root->CreateChild(PopupController::kContentName);
    card->SetSizeDelta(size);
    Gradient(card, Image::Shape::RoundedRect, kDialogTop, kDialogBottom, 32);
    GameObject* edge = Place(card, "Edge", {0, size.y / 2 - 1}, {size.x - 64, 2});
    Shape(edge, Image::Shape::Rect, kSurfaceLine)->raycastTarget = false;
    // The badge sits on the card's top edge, half out.
    GameObject* badge = Place(card, "Badge", {0, size.y / 2}, {112, 112});
    // In the colour of the card's top and 16 wider than the disc, so it shows as a rim 8 wide. The
    // upper half stands 56 above the card, which the layout around it has to leave free.
    Shape(badge, Image::Shape::Circle, kDialogTop)->raycastTarget = false;
    GameObject* disc = Place(badge, "Disc", {0, 0}, {96, 96});
    Gradient(disc, Image::Shape::Circle, top, bottom)->raycastTarget = false;
    Icon(Place(disc, "Icon", {0, 0}, {96, 96}), icon, 44, Color::White());
    // The title's box starts 68 below the card's top edge, 12 clear of the badge's lower end.
    LocalisedLine(Place(card, "Title", {0, size.y / 2 - 96}, {size.x - 140, 56}), titleKey, 40, kInk,
                  Label::Font::Bold, Label::Align::Center);
    return card;
}

}  // namespace kf::store_look
