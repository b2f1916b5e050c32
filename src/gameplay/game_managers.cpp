/*
 * Fetches each manager's singleton and calls its Init, one after another, on the calling thread; a
 * manager whose Instance gives null is skipped and the rest still run.
 */
#include "gameplay/game_managers.h"

#include "gameplay/ol_user_manager.h"
#include "i18n/nlang.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"
#include "services/inhouse_sdk.h"
#include "song/music_rs_manager.h"
#include "sound/sound_manager.h"

namespace kf {

void InitGameManagers() {
    // A manager added here belongs after the ones its Init relies on.
    if (auto* m = InhouseSDK::Instance()) m->Init();
    if (auto* m = MusicRSManager::Instance()) m->Init();
    if (auto* m = SoundManager::Instance()) m->Init();
    if (auto* m = LCDataManager::Instance()) m->Init();
    if (auto* m = UserDataManager::Instance()) m->Init();
    if (auto* m = OLUserManager::Instance()) m->Init();
    if (auto* m = NLANG::Instance()) m->Init();
}

}  // namespace kf
