// A participant of a battle: the player or a simulated opponent. Shared by
// pointer: the room, the battle board, its bar and the result panels all
// look at the same entries, and the board changes their scores and states.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

enum class OLUserState { Waiting = 0, Playing = 1, Win = 2, Lose = 3, Unknown = 4 };

const char* OLUserStateName(OLUserState state);

class OLUser {
public:
    std::string OLName;
    // Empty for generated names and for the player: the default avatar.
    std::string OLAvatarURL;
    int Score = 0;
    bool IsMe = false;
    OLUserState CurrentState = OLUserState::Unknown;

    // "name|avatar address"; a missing address part reads as empty.
    static std::shared_ptr<OLUser> ParseFromStringData(std::string_view data);
};

using OLUserPtr = std::shared_ptr<OLUser>;
using OLUserList = std::vector<OLUserPtr>;

}  // namespace kf
