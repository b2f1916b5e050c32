/*
 * Reads the ad and web settings from the engine's settings on each call, falling back to the
 * defaults given here. Nothing is cached, so a changed setting shows at the next call, and the
 * engine must exist before the first one.
 */
#include "services/inhouse_constant.h"

#include <algorithm>
#include <cctype>

#include "engine/engine.h"

namespace kf {

namespace {

Settings& S() { return Engine::Get().settings(); }

std::string WithoutTrailingSlash(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string InhouseConstant::PLIST_LINK() { return S().String("PLIST_LINK"); }
float InhouseConstant::PLIST_FILE_DELAY_AFTER_FAILED() {
    return static_cast<float>(S().Number("PLIST_FILE_DELAY_AFTER_FAILED", 300));
}
bool InhouseConstant::ADMOB_REWARD_AD() { return S().Bool("ADMOB_REWARD_AD", true); }
bool InhouseConstant::VEXA_REWARD_AD() { return S().Bool("VEXA_REWARD_AD", true); }
float InhouseConstant::ADMOB_REWARD_DELAY_AFTER_FAILED() {
    return static_cast<float>(S().Number("ADMOB_REWARD_DELAY_AFTER_FAILED", 60));
}
float InhouseConstant::VEXA_REWARD_DELAY_AFTER_FAILED() {
    return static_cast<float>(S().Number("VEXA_REWARD_DELAY_AFTER_FAILED", 120));
}
std::string InhouseConstant::ADMOB_VIDEO_AD_ID() {
    return S().String("ADMOB_VIDEO_AD_ID", "kf-app-pub-7305184926513377/4180266953");
}
std::string InhouseConstant::VEXA_AD_ID() { return S().String("VEXA_AD_ID", "5183607"); }
std::string InhouseConstant::VEXA_AD_PLACEMENT_ID_REWARDED_AD() {
    return S().String("VEXA_AD_PLACEMENT_ID_REWARDED_AD", "Rewarded_Android");
}
std::vector<std::string> InhouseConstant::ADMOB_TEST_DEVICE_IDS() {
    std::vector<std::string> ids{"SIMULATOR"};
    std::string list = S().String("ADMOB_TEST_DEVICE_IDS",
                                  "2F7C1E9A4B6D8035C1E7A9B3D5F60284,9A0B3C5D7E1F2A4B6C8D0E2F4A6B8C1D,"
                                  "E4D2C0B8A6F4E2D0C8B6A4F2E0D8C6B5,13579BDF2468ACE013579BDF2468ACE1,"
                                  "C0FFEE00BADA55E5D15C0B0A7D00D1E5");
    // Cuts the list at its commas. For "A, B" the first piece ends at 1 and gives "A"; the second
    // runs from 2 to the end at 4 and gives "B" without its space; at then becomes 5 and the loop
    // ends. Empty pieces are skipped, so an empty setting leaves only "SIMULATOR".
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = std::min(list.find(',', at), list.size());
        std::string id = list.substr(at, comma - at);
        std::erase_if(id, [](unsigned char c) { return std::isspace(c); });
        if (!id.empty()) ids.push_back(id);
        at = comma + 1;
    }
    return ids;
}
std::string InhouseConstant::RatingURL() {
    // The id is appended with no separator, so a configured address must end where the id belongs,
    // as the default does with "id=".
    return S().String("STORE_PAGE_URL", "https://play.google.com/store/apps/details?id=") + AndroidAppID;
}
std::string InhouseConstant::WEB_SITE() { return WithoutTrailingSlash(S().String("WEB_SITE", "https://keyfall.example")); }
std::string InhouseConstant::ABOUT_US() { return WEB_SITE() + "/contact"; }
std::string InhouseConstant::FAN_PAGE_ID() { return S().String("FAN_PAGE_ID"); }

}  // namespace kf
