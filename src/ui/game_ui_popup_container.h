// The menu scene's popup container: the shops, the battle room, the
// listening panel, the language choice and the lucky spin, each from its
// template. Without its template the menu says so and opens nothing.
#pragma once

#include <memory>
#include <string>

#include "flow/popup_container.h"
#include "gameplay/play_popups.h"
#include "song/song.h"

namespace kf {

class GameUIPopupContainer : public PopupContainer {
public:
    std::string ShopMusicPanel = "Popups/ShopMusicPanel";
    std::string ShopDiamondPanel = "Popups/ShopDiamondPanel";
    std::string OLRoomPanel = "Popups/OLRoomPanel";
    std::string PlayerPanel = play_popups::kPlayerPanel;
    std::string LanguagePanel = "Popups/LanguagePanel";
    std::string LuckySpinPanel = "Popups/LuckySpinPanel";

    PopupController* ShowLuckSpinNow() { return ShowPopup(LuckySpinPanel); }
    // The listening panel set up with the song and its title.
    PopupController* ShowPlayPanel(std::shared_ptr<const Song> song, const std::string& songName);
    PopupController* ShowLanguagePanel() { return ShowPopup(LanguagePanel); }
    PopupController* ShowDiamondShop() { return ShowPopup(ShopDiamondPanel); }
    PopupController* ShowMusicShop() { return ShowPopup(ShopMusicPanel); }
    PopupController* ShowOLBattleRoom() { return ShowPopup(OLRoomPanel); }
};

// Registers the templates of the dialogs this layer draws: the revive and
// level-up dialogs, the listening panel, the end-of-run panels, the battle
// room, the store's shops and home's free diamond, the song card and the
// language choice.
void RegisterPopupTemplates();

}  // namespace kf
