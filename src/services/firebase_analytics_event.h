// The analytics events the game records, sent under their member names. The
// numbers are fixed: gaps are members no rule records, kept reserved.
#pragma once

#include <cstdint>
#include <string>

namespace kf {

// RecordEvent turns a member into its text and sends that text, not the number, to the event file
// and the collector. The text is spelled out separately in FirebaseAnalyticsEventName, so a new
// member needs a case there too, and renaming a member here does not change what is recorded.
enum class FirebaseAnalyticsEvent : int32_t {
    level_up = 0,
    // Values are written out wherever they matter, so adding a member in a gap, such as 1 to 3
    // here, shifts none of the others.
    play_song = 4,
    play_beginner_challenge = 5,
    play_skilled_challenge = 6,
    play_mastered_challenge = 7,
    win_battle = 9,
    lose_battle = 10,
    rated = 11,
    open_lucky_spin = 15,
    play_lucky_spin = 16,
    top_tab_click_level = 21,
    top_tab_click_diamond = 22,
    top_tab_click_music = 23,
    shop_diamond_free = 26,
    shop_music_free = 30,
    shop_music_pack_1 = 31,
    shop_music_pack_2 = 32,
    shop_music_pack_3 = 33,
    get_video_award_diamond_home = 34,
    setting_click_sound = 39,
    setting_click_background_music = 40,
    setting_click_more_game = 42,
    setting_click_rate = 43,
    setting_click_language = 44,
    setting_click_fanpage = 45,
    setting_click_leaderboards = 46,
    setting_click_about_us = 47,
    // The values jump from 47 to 58. Because the underlying type is fixed, a cast of 50 is still a
    // legal value of this enum; it has no name and is recorded as "50".
    music_tab_favor = 58,
    store_tab_services = 59,
    store_tab_items = 60,
};

// The member name ("level_up"); a value with no member gives its number.
inline std::string FirebaseAnalyticsEventName(FirebaseAnalyticsEvent e) {
    using E = FirebaseAnalyticsEvent;
    // There is no default case, which lets a compiler with switch warnings on point out a member
    // that has no name yet.
    switch (e) {
        case E::level_up: return "level_up";
        case E::play_song: return "play_song";
        case E::play_beginner_challenge: return "play_beginner_challenge";
        case E::play_skilled_challenge: return "play_skilled_challenge";
        case E::play_mastered_challenge: return "play_mastered_challenge";
        case E::win_battle: return "win_battle";
        case E::lose_battle: return "lose_battle";
        case E::rated: return "rated";
        case E::open_lucky_spin: return "open_lucky_spin";
        case E::play_lucky_spin: return "play_lucky_spin";
        case E::top_tab_click_level: return "top_tab_click_level";
        case E::top_tab_click_diamond: return "top_tab_click_diamond";
        case E::top_tab_click_music: return "top_tab_click_music";
        case E::shop_diamond_free: return "shop_diamond_free";
        case E::shop_music_free: return "shop_music_free";
        case E::shop_music_pack_1: return "shop_music_pack_1";
        case E::shop_music_pack_2: return "shop_music_pack_2";
        case E::shop_music_pack_3: return "shop_music_pack_3";
        case E::get_video_award_diamond_home: return "get_video_award_diamond_home";
        case E::setting_click_sound: return "setting_click_sound";
        case E::setting_click_background_music: return "setting_click_background_music";
        case E::setting_click_more_game: return "setting_click_more_game";
        case E::setting_click_rate: return "setting_click_rate";
        case E::setting_click_language: return "setting_click_language";
        case E::setting_click_fanpage: return "setting_click_fanpage";
        case E::setting_click_leaderboards: return "setting_click_leaderboards";
        case E::setting_click_about_us: return "setting_click_about_us";
        case E::music_tab_favor: return "music_tab_favor";
        case E::store_tab_services: return "store_tab_services";
        case E::store_tab_items: return "store_tab_items";
    }
    // Reached only by values without a case. The cast is needed because a scoped enum does not
    // convert to a number by itself.
    return std::to_string(static_cast<int32_t>(e));
}

}  // namespace kf
