/*
 * Opens the song panel and the level-up panel through Show and returns the popup's controller, or
 * null when no panel came back. The song panel is filled at once, while the level-up reward is
 * paid by a handler that runs on dismissal.
 */
#include "gameplay/play_popups.h"

#include "progress/user_data_manager.h"
#include "sound/sound_manager.h"

namespace kf {

PopupController* GameOverPopupContainer::ShowPlayPanel(std::shared_ptr<const Song> song, const std::string& songName) {
    PopupController* popup = nullptr;
    auto* panel = Show<ISongPlayerPanel>(PlayerPanel, &popup);
    if (!panel) return nullptr;
    panel->SetupWithSong(std::move(song), songName);
    return popup;
}

PopupController* GameOverPopupContainer::ShowLevelUpBonusPanel() {
    PopupController* popup = nullptr;
    auto* dialog = Show<ILevelUpBonusPanel>(LevelUpBonusPanel, &popup);
    if (!dialog) return nullptr;
    UserDataManager* users = UserDataManager::Instance();
    // Without user data the dialog is set up for level 0.
    dialog->SetupWithLevel(users ? users->CurrentUser.Level : 0);
    // Dismissal handlers run while the dialog still exists.
    popup->OnDismissAction.push_back([dialog] {
        // Looked up again at dismissal, since the manager seen at opening may be gone.
        if (UserDataManager* u = UserDataManager::Instance()) {
            u->UserChangeMusic(dialog->CurrentMusic());
            u->UserChangeDiamond(dialog->CurrentDiamond());
        }
        if (SoundManager* sound = SoundManager::Instance()) {
            sound->PlaySoundName_Other_Diamond();
            sound->PlaySoundName_Other_Money();
        }
    });
    return popup;
}

}  // namespace kf
