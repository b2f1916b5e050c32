#include "ui/game_ui_popup_container.h"

#include "engine/prefab.h"
#include "ui/game_ui_music_item.h"
#include "ui/game_ui_ol_room.h"
#include "ui/play_dialogs.h"
#include "ui/shop_frames.h"
#include "ui/song_player_panel.h"

namespace kf {

PopupController* GameUIPopupContainer::ShowPlayPanel(std::shared_ptr<const Song> song, const std::string& songName) {
    PopupController* popup = nullptr;
    auto* panel = Show<SongPlayerPanel>(PlayerPanel, &popup);
    if (!panel) return nullptr;
    panel->SetupWithSong(std::move(song), songName);
    return popup;
}

void RegisterPopupTemplates() {
    Prefabs::Register(play_popups::kRevivePanel, &GameUIRevive::BuildTemplate);
    Prefabs::Register(play_popups::kLevelUpBonusPanel, &GameUILevelUpBonus::BuildTemplate);
    Prefabs::Register(play_popups::kPlayerPanel, &SongPlayerPanel::BuildTemplate);
    Prefabs::Register("Popups/OLRoomPanel", &GameUIOLRoom::BuildTemplate);
    Prefabs::Register("Popups/ShopDiamondPanel", &GameUIShopDiamondFrame::BuildTemplate);
    Prefabs::Register(GameUIMusicItem::kTemplate, &GameUIMusicItem::BuildTemplate);
}

}  // namespace kf
