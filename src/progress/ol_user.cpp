/*
 * Names the participant states and builds a battle participant from a bar-separated text.
 */
#include "progress/ol_user.h"

namespace kf {

const char* OLUserStateName(OLUserState state) {
    switch (state) {
        case OLUserState::Waiting: return "Waiting";
        case OLUserState::Playing: return "Playing";
        case OLUserState::Win: return "Win";
        case OLUserState::Lose: return "Lose";
        case OLUserState::Unknown: return "Unknown";
    }
    return "Unknown";
}

std::shared_ptr<OLUser> OLUser::ParseFromStringData(std::string_view data) {
    auto user = std::make_shared<OLUser>();
    size_t bar = data.find('|');
    // Without a bar, npos as the length takes the whole text as the name.
    user->OLName = std::string(data.substr(0, bar));
    if (bar != std::string_view::npos) {
        std::string_view rest = data.substr(bar + 1);
        // A second bar ends the address: "Ann|pic|x" gives "pic".
        user->OLAvatarURL = std::string(rest.substr(0, rest.find('|')));
    }
    user->IsMe = false;
    return user;
}

}  // namespace kf
