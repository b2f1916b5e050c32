#include "services/inhouse_constant.h"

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
std::string InhouseConstant::ADMOB_VIDEO_AD_ID() { return S().String("ADMOB_VIDEO_AD_ID"); }
std::string InhouseConstant::VEXA_AD_ID() { return S().String("VEXA_AD_ID"); }
std::string InhouseConstant::VEXA_AD_PLACEMENT_ID_REWARDED_AD() {
    return S().String("VEXA_AD_PLACEMENT_ID_REWARDED_AD", "Rewarded_Android");
}
std::string InhouseConstant::RatingURL() {
    return S().String("STORE_PAGE_URL", "https://play.google.com/store/apps/details?id=") + AndroidAppID;
}
std::string InhouseConstant::WEB_SITE() { return WithoutTrailingSlash(S().String("WEB_SITE", "https://keyfall.example")); }
std::string InhouseConstant::ABOUT_US() { return WEB_SITE() + "/contact"; }
std::string InhouseConstant::FAN_PAGE_ID() { return S().String("FAN_PAGE_ID"); }

}  // namespace kf
