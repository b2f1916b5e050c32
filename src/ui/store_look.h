// How the store's offers look, wherever they are shown (the store panel,
// the two shops): a card per offer in the menus' dark surface, a round
// badge in the currency's colour on the left, a title and a line of
// explanation, and the price on the right as the one thing to press.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/components.h"

namespace kf {

namespace store_look {

inline constexpr float kCardHeight = 150;

struct OfferLook {
    std::string name;        // the card's object
    std::string buttonName;  // its price button's
    Color badgeTop, badgeBottom;
    const char* icon = "music";
    int icons = 1;           // glyphs fanned in the badge: a pack's size
    bool video = false;      // a video mark on the badge
    std::string gain;        // a chip under the badge ("+1"), or none
    std::string titleKey;
    std::vector<std::string> titleValues{""};
    std::string textKey;
    std::vector<std::string> textValues{""};
    std::string ribbonKey;   // a gold ribbon over the price, or none
    const char* priceIcon = "diamond";
    std::string price;       // a number on the button, else...
    std::string priceKey;    // ...a text of the language table
};

OfferLook FreeDiamondOffer(int diamonds);
OfferLook FreeMusicOffer();
OfferLook PackOffer(int pack);  // 1, 2 or 3

// The card, `width` by `height`, under `parent` (anchored to its top);
// `onClick` runs on its price button.
Button* OfferCard(GameObject* parent, const OfferLook& look, float width, std::function<void()> onClick,
                  float height = kCardHeight);

// A caption over a group of offers: an icon and a wrapped line.
GameObject* Hint(GameObject* parent, const char* name, const char* icon, const std::string& key, float width);

// A dark dialog card (the battle room's), with a badge over a title.
GameObject* ShopCard(GameObject* root, Vec2 size, const char* icon, Color top, Color bottom,
                     const std::string& titleKey);

}  // namespace store_look

}  // namespace kf
