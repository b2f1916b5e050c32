/*
 * Builds a table of profile strings in Awake and draws simulated battle users from it or from
 * generated ids. RandomParticipants seats the player once and fills the other places through
 * RandomUser, which chooses between a table profile, parsed back from its string, and a generated
 * id. The table is the shared state: Awake rebuilds it and the draws read it. Until Awake has
 * filled it, a profile draw falls back to a generated id.
 */
#include "gameplay/ol_user_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "constants/constant.h"
#include "engine/engine.h"
#include "engine/random.h"
#include "i18n/nlang.h"

namespace kf {

namespace {

// Display names as players from many countries pick them.
constexpr const char* kProfileNames[OLUserManager::kProfiles] = {
    "Nguyễn Minh Anh", "Kenji Sato",      "Amara Okafor",    "Sofia Rossi",     "Mateo García",    "Priya Sharma",
    "Lukas Becker",    "Chloé Martin",    "Aleksander Nowak", "Ingrid Berg",    "Yusuf Demir",     "Fatima Zahra",
    "Diego Alves",     "Kim Ha-eun",      "Chen Wei",        "Ana Popescu",     "Kofi Mensah",     "Emma de Vries",
    "Nikolai Petrov",  "Aroha Ngata",     "Camila Torres",   "Tomáš Novák",     "Leila Haddad",    "Trần Thu Hà",
    "Oliver Smith",    "Aisha Bello",     "Santiago López",  "Mia Johansson",   "Arjun Patel",     "Elif Yılmaz",
    "Lucas Silva",     "Hannah Müller",
};

}  // namespace

void OLUserManager::Awake() {
    std::string host = AvatarHost();
    // Cleared first, so a repeated call rebuilds the table instead of doubling it.
    OLUserRealData.clear();
    OLUserRealData.reserve(kProfiles);
    for (int i = 0; i < kProfiles; ++i) {
        // File numbers start at 1 with two digits: index 0 gives opponent_01.png, index 31
        // opponent_32.png.
        std::string address = host.empty() ? "" : fmt::format("{}/opponent_{:02}.png", host, i + 1);
        OLUserRealData.push_back(fmt::format("{}|{}", kProfileNames[i], address));
    }
}

std::string OLUserManager::AvatarHost() {
    std::string host = Engine::Get().settings().String(kAvatarHostSetting);
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

// Short numbers are padded with zeros: 1000 becomes "000001000".
std::string OLUserManager::RandomID() { return fmt::format("{:09}", Random::Range(1000, 999990000)); }

OLUserPtr OLUserManager::RandomRealUser() const {
    if (OLUserRealData.empty()) return RandomFUser();
    // The upper bound is exclusive, so the index stays inside the table.
    int i = Random::Range(0, static_cast<int>(OLUserRealData.size()));
    return OLUser::ParseFromStringData(OLUserRealData[static_cast<size_t>(i)]);
}

OLUserPtr OLUserManager::RandomFUser() {
    auto user = std::make_shared<OLUser>();
    user->OLName = "UID - " + RandomID();
    return user;
}

OLUserPtr OLUserManager::RandomUser() const {
    // The draw is on a 0 to 100 scale because the constant is a percentage.
    return Random::Range(0.f, 100.f) < Constant::OL_REAL_USER_PERCENT ? RandomRealUser() : RandomFUser();
}

OLUserPtr OLUserManager::UserOfMe() {
    auto me = std::make_shared<OLUser>();
    me->IsMe = true;
    if (NLANG* lang = NLANG::Instance()) me->OLName = lang->GetString("general_you");
    return me;
}

OLUserList OLUserManager::RandomParticipants(int count) const {
    OLUserList users;
    if (count <= 0) return users;
    int mine = Random::Range(0, count);
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) {
        if (k == mine) {
            users.push_back(UserOfMe());
            continue;
        }
        OLUserPtr user = RandomUser();
        while (std::find(names.begin(), names.end(), user->OLName) != names.end()) user = RandomUser();
        // The name is copied before the move below, which leaves user null.
        names.push_back(user->OLName);
        users.push_back(std::move(user));
    }
    return users;
}

}  // namespace kf
