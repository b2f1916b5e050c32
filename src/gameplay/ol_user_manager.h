// Makes the battle's simulated opponents: display names from a table of 32
// profiles or generated ids, and the player's own entry.
//
// A profile's avatar lives at an address on the avatar host, the setting
// AVATAR_HOST (for example "https://cdn.example.org/avatars").
// It is empty by default, and then no profile has an avatar address: every
// opponent shows the default avatar.
#pragma once

#include <string>
#include <vector>

#include "flow/singleton.h"
#include "progress/ol_user.h"

namespace kf {

class OLUserManager : public Singleton<OLUserManager> {
public:
    static constexpr const char* kAvatarHostSetting = "AVATAR_HOST";
    static constexpr int kProfiles = 32;

    // "name|avatar address" per profile; the addresses are empty without an
    // avatar host. Built when the manager is made.
    std::vector<std::string> OLUserRealData;

    void Awake() override;
    void Init() {}

    // The configured avatar host without a trailing "/", or empty.
    static std::string AvatarHost();

    // A random integer in 1000..999989999 written with at least nine digits.
    static std::string RandomID();
    OLUserPtr RandomRealUser() const;
    static OLUserPtr RandomFUser();
    // A profile from the table (OL_REAL_USER_PERCENT of the time) or a
    // generated id.
    OLUserPtr RandomUser() const;
    // The player: "general_you" in the current language, no avatar.
    static OLUserPtr UserOfMe();

    // `count` participants as a battle room seats them: the player at a
    // random place, the others drawn again until no two opponents share a
    // name (the player's own name may match one).
    OLUserList RandomParticipants(int count) const;
};

}  // namespace kf
