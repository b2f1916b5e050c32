/*
 * Keeps the player record in memory, loads it from the preferences, applies game results to it and
 * tells the delegates. Awake loads the record. A level up and a reset save at once; other changes
 * made here stay in memory until SaveUserData runs, as on a pause or on destruction. A broadcast
 * follows the change it reports, so delegates read the new value, while challenge bests change
 * without one. Stored text that cannot be fully read is copied to a backup key before it is given
 * up.
 */
#include "progress/user_data_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "constants/constant.h"
#include "progress/gmath.h"
#include "services/firebase_manager.h"
#include "services/image_downloader.h"
#include "sound/sound_manager.h"

namespace kf {

namespace {

// Currencies and experience never go below 0, and a huge gain stops at the
// largest value instead of wrapping round to nothing.
int32_t AddClamped(int32_t current, int64_t change) {
    // The sum is made in 64 bits so that it cannot wrap: 10 - 25 gives 0, and 2147483600 + 100
    // gives 2147483647.
    int64_t v = std::max<int64_t>(0, int64_t(current) + change);
    return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
}

// Updates the best in place through the reference and returns true only for a strictly better
// result. The speed is rounded first because the stored best is rounded too: 3.2504 against a best
// of 3.25 is no improvement.
bool UserPlayChallenge(double& best, double tps) {
    double rounded = RoundToThreeDecimals(tps);
    // An infinite speed (a run of no length) would be written as JSON null
    // and read back as 0: it is no result at all.
    if (!std::isfinite(rounded)) {
        log::Warning("[UserDataManager] A challenge result of {} is not a speed; the best stays {}", tps, best);
        return false;
    }
    if (!(rounded > best)) return false;
    best = rounded;
    return true;
}

}  // namespace

void UserDataManager::Awake() {
    LoadUserData();
    FirebaseManager::Instance();
    ImageDownloader::Instance();
}

void UserDataManager::OnDestroy() {
    if (gameObject()) SaveUserData();
}

void UserDataManager::OnApplicationPause(bool paused) {
    // On mobile systems a paused app can be ended without a further callback, so this may be the
    // last chance to save.
    if (paused) SaveUserData();
}

// Tries baseKey, then baseKey_2, baseKey_3 and so on, and never overwrites a different text. A key
// that already holds the same text is reused, so loading the same bad record again adds no further
// copy. Nothing is flushed here; the caller has to do it.
std::string UserDataManager::BackUp(const std::string& baseKey, const std::string& text) {
    Preferences& prefs = Engine::Get().prefs();
    for (int n = 1;; ++n) {
        std::string key = n == 1 ? baseKey : baseKey + "_" + std::to_string(n);
        if (!prefs.HasKey(key)) {
            prefs.SetString(key, text);
            return key;
        }
        if (prefs.GetString(key) == text) return key;
    }
}

void UserDataManager::LoadUserData() {
    log::Info("[UserDataManager] Load user data ........");
    Preferences& prefs = Engine::Get().prefs();
    // Both texts are read before any key is changed, since migration replaces the JSON record that
    // still has to be backed up.
    std::string oldText = prefs.GetString(USER_DATA_KEY);
    std::string newText = prefs.GetString(USER_DATA_KEY_NEW);
    bool readNew = true;
    if (!oldText.empty()) {
        log::Warning("[UserDataManager] Old version of data found, parse then delete it !!!");
        std::string why;
        if (auto migrated = IUser::ParseFromUserOldDataVersion(oldText, &why)) {
            CurrentUser = std::move(*migrated);
            readNew = false;
            if (!newText.empty()) {
                std::string key = BackUp(USER_DATA_KEY_NEW_BACKUP, newText);
                log::Warning("[UserDataManager] The JSON record gives way to the migrated old one; its text was copied to \"{}\"", key);
            }
            // The migrated record is written in the same transaction that
            // deletes the old one: a crash leaves one or the other, never neither.
            prefs.SetString(USER_DATA_KEY_NEW, CurrentUser.ToJson());
        } else {
            // Nothing to migrate: the JSON record, if any, is the best left.
            std::string key = BackUp(USER_DATA_KEY_BACKUP, oldText);
            log::Warning("[UserDataManager] The old record cannot be migrated ({}); its text was copied to \"{}\"", why, key);
        }
        // Runs whether or not the migration worked, so an old record is tried once only. If it
        // failed, the backup set above is flushed together with this deletion.
        prefs.DeleteKey(USER_DATA_KEY);
        prefs.Flush();
    }
    if (readNew) {
        if (newText.empty()) {
            CurrentUser = IUser::GenerateDefaultUser();
        } else {
            UserReadResult read = IUser::FromJson(newText);
            CurrentUser = std::move(read.user);
            if (!read.parsed) {
                std::string key = BackUp(USER_DATA_KEY_NEW_BACKUP, newText);
                // Flushed now because the next save puts the new player's record over the
                // unreadable text.
                prefs.Flush();
                log::Warning(
                    "[UserDataManager] The saved record cannot be read ({}); its text was copied to \"{}\" and the "
                    "player starts from a new record",
                    read.error, key);
            } else if (!read.problems.empty()) {
                // The readable fields are kept, but the next save would lose the original text of
                // the others, hence the copy.
                std::string key = BackUp(USER_DATA_KEY_NEW_BACKUP, newText);
                prefs.Flush();
                log::Warning(
                    "[UserDataManager] Parts of the saved record cannot be read ({}); its text was copied to \"{}\" "
                    "and those fields start from their new-player values",
                    fmt::join(read.problems, ", "), key);
            }
        }
    }
    log::Info("[UserDataManager] Load user data: {}", CurrentUser.ToJson());
}

void UserDataManager::SaveUserData() {
    std::string text = CurrentUser.ToJson();
    log::Info("[UserDataManager] Save user data: {}", text);
    Preferences& prefs = Engine::Get().prefs();
    prefs.SetString(USER_DATA_KEY_NEW, text);
    prefs.Flush();
}

void UserDataManager::ResetUserData() {
    // No event is sent, so delegates are not told that the values changed.
    CurrentUser = IUser::GenerateDefaultUser();
    SaveUserData();
}

void UserDataManager::AddDelegate(UserDataDelegate* obs) {
    delegates_.Add(obs, [](UserDataDelegate& l) { l.OnUserDataChanged(UserDataEvent::UserDelegateFirstAdd, -1); });
}

void UserDataManager::RemoveDelegate(UserDataDelegate* obs) { delegates_.Remove(obs); }

// The song events carry a std::string ID and the others an int, so a delegate has to look at the
// event before taking a value out of the variant.
void UserDataManager::BoardcastDelegates(UserDataEvent uEvent, const UserDataValue& value) {
    delegates_.Broadcast([&](UserDataDelegate& l) { l.OnUserDataChanged(uEvent, value); });
}

std::vector<UserDataDelegate*> UserDataManager::Delegates() const { return delegates_.Live(); }

bool UserDataManager::WillUserWillLevelUpWithExp(int exp) const {
    // Foretells the result of UserChangeExp without changing anything; the 64-bit sum keeps a huge
    // gain from turning negative.
    return int64_t(CurrentUser.Exp) + exp >= GMath::EXPToLevelUp(CurrentUser.Level);
}

bool UserDataManager::UserChangeExp(int exp) {
    int threshold = GMath::EXPToLevelUp(CurrentUser.Level);
    CurrentUser.Exp = AddClamped(CurrentUser.Exp, exp);
    bool levelUp = CurrentUser.Exp >= threshold;
    // Surplus experience is dropped and one call gives at most one level: with a threshold of 100,
    // 90 + 30 reaches it and leaves 0, not 20.
    if (levelUp) CurrentUser.Exp = 0;
    // Delegates get the requested amount, not the applied one. On a level up they already see Exp
    // at 0 but still the old Level; UserLevelChanged follows.
    BoardcastDelegates(UserDataEvent::UserExpChanged, exp);
    if (levelUp) UserUpLevel();
    return levelUp;
}

void UserDataManager::UserUpLevel() {
    // At the cap the level stays put, yet the save, the event and the analytics record still
    // happen. The clamp also lifts a negative stored level to 0.
    int level = CurrentUser.Level;
    // (A stored level past the cap must not overflow on the way to it.)
    CurrentUser.Level = GMath::Clamp(level >= Constant::USER_MAX_LEVEL ? level : level + 1, 0, Constant::USER_MAX_LEVEL);
    // Saving before the broadcast stores the new level and the reset experience together, before
    // any delegate runs.
    SaveUserData();
    BoardcastDelegates(UserDataEvent::UserLevelChanged, 1);
    if (FirebaseManager* analytics = FirebaseManager::Instance()) analytics->RecordEvent(FirebaseAnalyticsEvent::level_up);
}

void UserDataManager::UserChangeDiamond(int diamond) {
    CurrentUser.Diamond = AddClamped(CurrentUser.Diamond, diamond);
    // Carries the requested change: taking 25 from 10 leaves 0 but reports -25.
    BoardcastDelegates(UserDataEvent::UserDiamondChanged, diamond);
}

void UserDataManager::UserUseDiamond(int diamond) {
    // The event carries -diamond; the smallest int has no negative.
    int spent = diamond == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : diamond;
    // Two events result: UserDiamondChanged with the negative amount, then UserUseDiamond with the
    // amount as passed. The balance is not checked here; spending 50 of 30 leaves 0.
    UserChangeDiamond(-spent);
    BoardcastDelegates(UserDataEvent::UserUseDiamond, diamond);
}

void UserDataManager::UserChangeMusic(int music) {
    CurrentUser.Music = AddClamped(CurrentUser.Music, music);
    BoardcastDelegates(UserDataEvent::UserMusicChanged, music);
}

void UserDataManager::UserUnlockSong(const std::string& songID) {
    // An ID is stored once, but the event goes out even if the song was already unlocked.
    if (!DidUserUnlockThisSong(songID)) CurrentUser.UnlockSongs.push_back(songID);
    BoardcastDelegates(UserDataEvent::UserUnlockSong, songID);
}

bool UserDataManager::DidUserUnlockThisSong(const std::string& songID) const {
    const auto& list = CurrentUser.UnlockSongs;
    return std::find(list.begin(), list.end(), songID) != list.end();
}

// Level and score are judged separately, so the record may combine two plays: level 3 with 500
// points, then level 2 with 800, leaves 3 and 800. The two flags tell the caller which one
// improved.
void UserDataManager::UserPlaySong(const std::string& songID, int newLevel, int newScore, bool& bestLevel,
                                   bool& bestScore) {
    auto& records = CurrentUser.SongRecords;
    auto it = std::find_if(records.begin(), records.end(), [&](const IUser::SongRecord& r) { return r.Id == songID; });
    if (it == records.end()) {
        // A first play starts from zeros, so any positive level or score counts as a best, while a
        // 0 does not.
        records.push_back({songID, 0, 0});
        // push_back may move the vector's storage, so the iterator is taken anew.
        it = records.end() - 1;
    }
    bestLevel = newLevel > it->Lv;
    bestScore = newScore > it->Sc;
    if (bestLevel) it->Lv = newLevel;
    if (bestScore) it->Sc = newScore;
    BoardcastDelegates(UserDataEvent::UserPlaySongWithLevel, songID);
}

bool UserDataManager::UserPlayBeginnerChallenge(double tps) {
    return UserPlayChallenge(CurrentUser.BestBeginnerChallenge, tps);
}
bool UserDataManager::UserPlaySkilledChallenge(double tps) {
    return UserPlayChallenge(CurrentUser.BestSkilledChallenge, tps);
}
bool UserDataManager::UserPlayMasterChallenge(double tps) {
    return UserPlayChallenge(CurrentUser.BestMasterChallenge, tps);
}

// The larger of the built-in record and the player's own best, so the record shown never falls
// below what the player achieved.
double UserDataManager::LocalBeginnerWorldRecord() const {
    return std::max(LOCAL_BEGINNER_WORLD_RECORD, CurrentUser.BestBeginnerChallenge);
}
double UserDataManager::LocalSkilledWorldRecord() const {
    return std::max(LOCAL_SKILLED_WORLD_RECORD, CurrentUser.BestSkilledChallenge);
}
double UserDataManager::LocalMasterWorldRecord() const {
    return std::max(LOCAL_MASTER_WORLD_RECORD, CurrentUser.BestMasterChallenge);
}

void UserDataManager::UserLikeSong(const std::string& songID) {
    auto& list = CurrentUser.FavouriteSongIDs;
    // A song already liked gives no second entry, no sound and no event.
    if (std::find(list.begin(), list.end(), songID) != list.end()) return;
    list.push_back(songID);
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Favourites();
    BoardcastDelegates(UserDataEvent::UserLikeOrUnlikeSong, songID);
}

void UserDataManager::UserDislikeSong(const std::string& songID) {
    auto& list = CurrentUser.FavouriteSongIDs;
    auto it = std::find(list.begin(), list.end(), songID);
    if (it == list.end()) return;
    list.erase(it);
    // Liking and unliking send the same event with the same ID; a delegate tells them apart by
    // looking in FavouriteSongIDs, which is already updated.
    BoardcastDelegates(UserDataEvent::UserLikeOrUnlikeSong, songID);
}

}  // namespace kf
