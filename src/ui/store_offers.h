// The offers of the store, the two shops and home's free diamond: music
// packs bought with diamonds, and free diamonds and music paid for with a
// rewarded video. Each screen keeps its own buttons and calls these, so the
// store panel and a shop give exactly the same thing for the same press.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/object.h"
#include "services/firebase_analytics_event.h"

namespace kf {

struct MusicPackOffer {
    int price;  // diamonds
    int music;
    FirebaseAnalyticsEvent event;
};

class StoreOffers {
public:
    static constexpr int kFreeMusic = 100;
    // Home's button gives one diamond whatever the store's video gives.
    static constexpr int kHomeFreeDiamond = 1;
    static constexpr std::array<MusicPackOffer, 3> kMusicPacks{{
        {2, 250, FirebaseAnalyticsEvent::shop_music_pack_1},
        {5, 640, FirebaseAnalyticsEvent::shop_music_pack_2},
        {10, 1400, FirebaseAnalyticsEvent::shop_music_pack_3},
    }};

    // Free diamonds for a video: without a network or a ready video, the
    // "message_video_not_load" notice and nothing else. A finished video
    // grants `diamonds` at the next update, with the diamond sound, the
    // notice when `notice` is set, and `event`. `screen` tags the grant.
    static void GetFreeDiamond(const GameObject* screen, int diamonds, bool notice, FirebaseAnalyticsEvent event);
    // Free music for a video: with no video ready nothing happens at all.
    static void GetFreeMusic(const GameObject* screen);
    // Pack 1, 2 or 3. Short of its price the diamond shop opens and nothing
    // changes; else music up, money sound, diamonds down, notice, event.
    static void BuyMusicPack(int pack);
    // The diamond shop, when the menu is there to open it.
    static void ShowDiamondIfCan();

    // The notice of a language-table text with its values.
    static void Notice(const std::string& key, const std::vector<std::string>& values = {});
    // What a pack's price buys per diamond, rounded down.
    static int MusicPerDiamond(int pack);
};

}  // namespace kf
