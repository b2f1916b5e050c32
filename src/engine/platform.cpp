/*
 * Keeps device facts that the host sets, tidying screen size and language on the way in, and
 * probes the network only while no reachability value was set.
 */
#include "engine/platform.h"

#include <algorithm>
#include <cctype>

#include "engine/log.h"

namespace kf {

void Platform::SetScreen(int width, int height, float dpi) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    dpi_ = dpi > 0 ? dpi : 96;
}

void Platform::SetSystemLanguage(std::string code) {
    // "vi_VN.UTF-8", "en-US" -> "vi", "en"
    auto cut = code.find_first_of("-_.@");
    if (cut != std::string::npos) code.resize(cut);
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
    // The C and POSIX locales name no language: "C.UTF-8" is cut to "C", lowered to "c" and ends
    // as "en".
    language_ = code.empty() || code == "c" || code == "posix" ? "en" : code;
}

NetworkReachability Platform::InternetReachability() const {
    return reachability_ ? *reachability_ : ProbeNetworkReachability();
}

void Platform::OpenURL(const std::string& url) {
    opened_.push_back(url);
    if (opener_ && !opener_(url)) log::Warning("[Platform] Could not open the address in a browser");
}

}  // namespace kf
