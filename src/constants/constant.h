// Game-wide tuning values, fixed at start-up. Names are the game's own,
// spelling included, since rules all over the game refer to them.
#pragma once

#include <string>
#include <vector>

namespace kf {

// Gathers tuning numbers, strings and one song list as static members of a struct, so they are
// read without an instance. The scalars are constexpr and get built into the code that reads them,
// so a changed value needs every including file rebuilt; the strings and the list are inline
// objects constructed at program start and shared by all files. Nothing here checks one value
// against another, so relations such as a minimum below its maximum rest on whoever edits them.
// The last member differs: it is a pointer used for its identity, not for what it points to.
enum class Theme { LIGHT_THEME = 0, DARK_THEME = 1 };

struct Constant {
    static constexpr bool TEST_MODE = false;
    static constexpr Theme DEFAULT_THEME = Theme::DARK_THEME;
    static inline const std::string DEFAULT_SONG_ID = "227";
    static constexpr float POPUP_AINMATION_TIME = 0.6f;
    // Featured paid songs, listed first among the paid songs.
    static inline const std::vector<std::string> FEATURED_SONGS = {
        "Für Elise",
        "Turkish March",
        "Moonlight Sonata",
        "Clair de Lune",
        "The Entertainer",
        "Symphony No. 40",
        "Swan Lake",
        "In the Hall of the Mountain King",
        "Spring",
        "Nocturne in E-flat",
        "Hungarian Dance No. 5",
        "The Blue Danube",
        "Can-Can",
        "William Tell Overture",
        "Gymnopédie No. 1",
        "Toccata and Fugue",
    };
    static constexpr float OL_REAL_USER_PERCENT = 20;
    static inline const std::string INSTRUMENT_DEFAULT_KEY = "piano";
    static constexpr int FB_LOGIN_DIAMOND = 8;
    static constexpr float INTRO_FADE_OUT_TIME = 0.8f;
    static constexpr float INTRO_FADE_IN_TIME = 0.8f;
    static constexpr float GENERAL_FADE_OUT_TIME = 0.8f;
    static constexpr float GENERAL_FADE_IN_TIME = 0.8f;
    static constexpr float SPLASH_DELAY = 1;
    static constexpr float INTRO_DELAY = 1.2f;
    static constexpr float LUCKY_SPIN_BIG_AWARD_PERCENT = 10;
    static constexpr float ONLINE_ROOM_WAITING_TIME_MAX = 5;
    static constexpr float ONLINE_BATTLE_MAX_WAITING_TIME = 5;
    static constexpr int ONLINE_MAX_USERS = 4;
    static constexpr float ONLINE_WIN_PERCENT = 35;
    // Each MIN has to stay at or below its MAX, since a standard uniform distribution requires
    // that of its bounds. The winning range of 7 to 30 and the losing range of 10 to 80 overlap
    // from 10 to 30.
    static constexpr float ONLINE_BATTLE_ME_WIN_CIRCLE_MIN_TIME = 7;
    static constexpr float ONLINE_BATTLE_ME_WIN_CIRCLE_MAX_TIME = 30;
    static constexpr float ONLINE_BATTLE_ME_LOSE_CIRCLE_MIN_TIME = 10;
    static constexpr float ONLINE_BATTLE_ME_LOSE_CIRCLE_MAX_TIME = 80;
    // Written as 0.125, and GIFT_TILE_PERCENT as 0.2, while other _PERCENT values here are 10, 20,
    // 30 or 35. The suffix does not settle the scale, so check how a constant is read before
    // changing it.
    static constexpr float SCREEN_FAIL_PERCENT = 0.125f;
    static constexpr int DIAMOND_WATCH_VIDEO = 1;
    static constexpr float MAIN_BOARD_PLAY_VOLUME = 1;
    static constexpr float SUB_BOARD_PLAY_VOLUME = 1;
    static constexpr float MAIN_BOARD_LISTEN_VOLUME = 1;
    static constexpr float SUB_BOARD_LISTEN_VOLUME = 1;
    static constexpr float OTHER_SOUND_VOLUME = 0.65f;
    static constexpr float BACKGROUND_VOLUME = 0.65f;
    static constexpr float TIME_TO_REVIVE = 4.5f;
    static constexpr int MIN_LEVEL_TO_REBORN = 2;
    static constexpr int MIN_PARAGRAPH_TO_REBORN = 1;
    static constexpr int MIN_LEVEL_TO_GET_GIFT_TILE = 1;
    static constexpr int REBORN_TIMES_ALLOW = 1;
    static constexpr float TPS_MILSTONE_TO_CALCULATE_EXP = 5.6f;
    static constexpr int MAX_TILE_IN_PLAYSCENE = 18;
    // An int, so 1 / APPLICATION_FRAME_RATE is integer division and gives 0; a frame's length
    // needs 1.f / 120, about 0.0083.
    static constexpr int APPLICATION_FRAME_RATE = 120;
    static constexpr float PERIOD_LENGTH = 240;
    static constexpr float PERIOD_LENGTH_EXTRAS = 420;
    static constexpr float BOUNCE_BACK_VELOCITY = 500;
    // The fourth letter is a lower-case l, which a search for the all-capitals spelling misses.
    // The text is a digit pattern, not a printf format: it has no % conversion.
    static inline const std::string CHAlLENGE_FLOAT_FORMAT = "0.000";
    static constexpr float REST_TIME_WHEN_PLAY_SONG = 0.5f;
    static constexpr float OVER_PANEL_DELAY = 1.5f;
    static constexpr float GIFT_TILE_PERCENT = 0.2f;
    // This and the next two values add up to 80, not 100, so the last of them cannot be taken to
    // cover the rest.
    static constexpr float GIFT_TILE_DIAMOND_PERCENT = 20;
    static constexpr float GIFT_TILE_MUSIC_PERCENT = 30;
    static constexpr float GIFT_TILE_RANDOM_PERCENT = 30;
    // The small range, 4 to 16, overlaps the big one, 8 to 26, so a big draw can come out lower
    // than a small one.
    static constexpr int GIFT_TILE_SMALL_MUSIC_MIN = 4;
    static constexpr int GIFT_TILE_SMALL_MUSIC_MAX = 16;
    static constexpr int GIFT_TILE_BIG_MUSIC_MIN = 8;
    static constexpr int GIFT_TILE_BIG_MUSIC_MAX = 26;
    // Equal bounds: a draw that includes both ends gives 1, while one that excludes the upper end
    // would have nothing to choose from.
    static constexpr int GIFT_TILE_DIAMOND_MIN = 1;
    static constexpr int GIFT_TILE_DIAMOND_MAX = 1;
    static constexpr int GIFT_TILE_MUSIC_WHEN_FINISH_SONG_MIN = 3;
    static constexpr int GIFT_TILE_MUSIC_WHEN_FINISH_SONG_MAX = 12;
    static constexpr float FIRST_PARAGRAPH_SPEED_SCALE = 1;
    static constexpr float SECOND_PARAGRAPH_SPEED_SCALE = 1;
    static constexpr float THRID_PARAGRAPH_SPEED_SCALE = 1;
    // Unlike the three scales above, each 1, this is a step: added once to 1 it gives 1.15.
    static constexpr float AFTER_PARAGRAPH_SPEED_INCREASE = 0.15f;
    static constexpr float RESTING_TIME = 0.5f;
    static constexpr float RESTING_PERIOD = 6;
    static constexpr float GIFTING_PERIOD = 20;
    static constexpr float GIFT_SCROLLING_SPEED = 480;
    static constexpr float BEGINNER_CHALLENGE_SPEED_SCALE_ALPHA = 0.01f;
    static constexpr float SKILLED_CHALLENGE_SPEED_SCALE_ALPHA = 0.012f;
    static constexpr float MASTER_CHALLENGE_SPEED_SCALE_ALPHA = 0.014f;
    static constexpr float BATTLE_MODE_SPEED_SCALE_ALPHA = 0.01f;
    static constexpr float SCALE_DELTA_CHANGE = 0.2f;
    static constexpr float PRESS_EFFECT_DELTA = 110;
    static constexpr float PRESS_FINISH_DELTA = 60;
    static constexpr float PRESS_ON_DELTA_RATIO = 2.2f;
    static constexpr float SCORE_FADING_TIME = 0.5f;
    static constexpr float STAR_EFFECT_BASE_SPEED = 0.12f;
    static constexpr float GREAT_PERFECT_EFFECT_BASE_SPEED = 0.15f;
    static constexpr float TOP_LABEL_BASE_SPEED = 0.1f;
    static constexpr float TOP_LABEL_SMALL_BUMP_SCALE = 1.1f;
    static constexpr float TOP_LABEL_BIG_BUMP_SCALE = 1.4f;
    static constexpr int USER_DEFAULT_DIAMOND = 0;
    static constexpr int USER_MAX_LEVEL = 100;
    static constexpr int DIAMOND_COST_PER_ONLINE_BATTLE = 2;
    static constexpr int LEVEL_REQUIRE_BEGINNER_CHALLENGE = 2;
    static constexpr int LEVEL_REQUIRE_SKILLED_CHALLENGE = 4;
    static constexpr int LEVEL_REQUIRE_MASTERED_CHALLENGE = 6;
    static constexpr int LEVEL_REQUIRE_OLBATTLE = 2;
    static constexpr float SCROLL_EFFECT_CD_ROTATION = 180;
    static constexpr float SCROLL_EFFECT_CD_SCALE = 2;
    static constexpr float EXPAND_COLLAPSE_ITEM_SPEED = 0.2f;
    static constexpr float HOME_ITEM_PADDING = 14;
    static constexpr float ITEM_SUB_PADDING = 10;
    static constexpr float SCROLL_END_PADDING = 150;
    static constexpr float FOLLOW_ITEM_SPEED = 20;
    // Tag of every timeline that sounds a song's notes: stopping, pausing
    // and resuming the song reach them all through it.
    static const void* const ACTION_TAG_PLAYING_SONG;
};

// Exists to have an address; its value is not used for the tag. Being inline, it is one object for
// the whole program. A static copy in each file would have a different address in each, and a tag
// set in one file would not match in another.
inline constexpr char kActionTagPlayingSongObject = 0;
// Defined outside the struct because the object it points to is declared after it. An address is a
// constant initialiser, so the tag is set before any start-up code runs.
inline const void* const Constant::ACTION_TAG_PLAYING_SONG = &kActionTagPlayingSongObject;

}  // namespace kf
