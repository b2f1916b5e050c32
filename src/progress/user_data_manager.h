// Owns the player record for the whole run: loads it (migrating the old
// comma form), saves it at fixed points only (level-up, going to the
// background, destruction, reset, and when the menu starts, through
// SaveUserData), and tells listeners about every change after it is made.
// Stored text that cannot be read is copied to a backup key, with a
// warning, before anything replaces it.
#pragma once

#include <string>
#include <vector>

#include "engine/listener_list.h"
#include "flow/singleton.h"
#include "progress/iuser.h"

namespace kf {

class UserDataManager : public Singleton<UserDataManager> {
public:
    static inline const std::string USER_DATA_KEY = "USER_DATA_KEY";
    static inline const std::string USER_DATA_KEY_NEW = "USER_DATA_KEY_NEW";
    // Where unreadable or superseded stored text goes ("_2", "_3", ... when
    // an earlier backup with other text is there).
    static inline const std::string USER_DATA_KEY_BACKUP = "USER_DATA_KEY_BACKUP";
    static inline const std::string USER_DATA_KEY_NEW_BACKUP = "USER_DATA_KEY_NEW_BACKUP";
    static constexpr double LOCAL_BEGINNER_WORLD_RECORD = 19.345;
    static constexpr double LOCAL_SKILLED_WORLD_RECORD = 21.934;
    static constexpr double LOCAL_MASTER_WORLD_RECORD = 22.362;

    // Read by every screen; written directly only where the rules say so
    // (LastSongID when a song is picked).
    IUser CurrentUser;

    // Loads the record, then makes sure the analytics manager and the web
    // image cache exist.
    void Awake() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    void LoadUserData();
    void SaveUserData();
    void ResetUserData();
    void Init() {}

    // --- listeners ---
    // A new listener is called at once with (UserDelegateFirstAdd, -1).
    void AddDelegate(UserDataDelegate* obs);
    void RemoveDelegate(UserDataDelegate* obs);
    void BoardcastDelegates(UserDataEvent uEvent, const UserDataValue& value);
    // Registered listeners still alive, in registration order.
    std::vector<UserDataDelegate*> Delegates() const;

    // --- progress and currencies (none saves except the level-up) ---
    bool WillUserWillLevelUpWithExp(int exp) const;
    // True when the level rose; the surplus experience is dropped.
    bool UserChangeExp(int exp);
    void UserUpLevel();
    void UserChangeDiamond(int diamond);
    void UserUseDiamond(int diamond);
    void UserChangeMusic(int music);
    void UserUnlockSong(const std::string& songID);
    bool DidUserUnlockThisSong(const std::string& songID) const;
    void UserPlaySong(const std::string& songID, int newLevel, int newScore, bool& bestLevel, bool& bestScore);
    // True when the result, rounded to three decimals, beats the best.
    bool UserPlayBeginnerChallenge(double tps);
    bool UserPlaySkilledChallenge(double tps);
    bool UserPlayMasterChallenge(double tps);
    double LocalBeginnerWorldRecord() const;
    double LocalSkilledWorldRecord() const;
    double LocalMasterWorldRecord() const;
    void UserLikeSong(const std::string& songID);
    void UserDislikeSong(const std::string& songID);

private:
    // Copies `text` to a free backup key (or the one already holding it).
    std::string BackUp(const std::string& baseKey, const std::string& text);

    ListenerList<UserDataDelegate> delegates_;
};

}  // namespace kf
