// The ad and configuration layer's settings. The versions are the build's;
// everything an installation chooses (ad accounts, where the remote file and
// the web pages live, the networks' switches and delays) is a setting
// (engine/settings.h) under the same name, read when asked, with these
// defaults.
#pragma once

#include <string>
#include <vector>

namespace kf {

struct InhouseConstant {
    // Shown by the settings panel; the project's version.
    static constexpr const char* CURRENT_VERSION = KF_VERSION;
    // The only data_version of the remote file that is accepted.
    static constexpr const char* CURRENT_DATA_VERSION = "00002";

    // Where the remote file is downloaded from; its last path segment is
    // kPlistFileName. Empty by default: every download then fails and is
    // retried, and the cached or default configuration stays in force.
    static constexpr const char* kPlistFileName = "piano_and_nsdk.json";
    static std::string PLIST_LINK();
    static float PLIST_FILE_DELAY_AFTER_FAILED();  // 300 s

    static bool ADMOB_REWARD_AD();  // true
    static bool VEXA_REWARD_AD();   // true
    static float ADMOB_REWARD_DELAY_AFTER_FAILED();  // 60 s
    static float VEXA_REWARD_DELAY_AFTER_FAILED();   // 120 s
    // Account ids of the two ad networks. The defaults are the game's own
    // units on our networks (admob_network.h, vexa_network.h say what
    // each network accepts).
    static std::string ADMOB_VIDEO_AD_ID();
    static std::string VEXA_AD_ID();
    static std::string VEXA_AD_PLACEMENT_ID_REWARDED_AD();
    // The first network's test devices: "SIMULATOR" and the ids of the
    // setting ADMOB_TEST_DEVICE_IDS (comma separated; five by default).
    static std::vector<std::string> ADMOB_TEST_DEVICE_IDS();

    static constexpr const char* AndroidAppID = "com.brivon.plinquo";
    // The store's product-page address (STORE_PAGE_URL) followed by AndroidAppID.
    static std::string RatingURL();
    static std::string WEB_SITE();
    // WEB_SITE followed by "/contact".
    static std::string ABOUT_US();
    static std::string FAN_PAGE_ID();
};

}  // namespace kf
