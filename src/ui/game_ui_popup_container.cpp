/*
 * Opens the listening panel with its song already set, and ties popup template names to the
 * functions that build them. RegisterPopupTemplates has to run before a popup is shown, because
 * the container asks for its panels by name alone.
 */
#include "ui/game_ui_popup_container.h"

#include "engine/prefab.h"
#include "ui/battle_over_panels.h"
#include "ui/challenge_over_panel.h"
#include "ui/over_panel.h"
#include "ui/game_ui_language_panel.h"
#include "ui/game_ui_lucky_spin.h"
#include "ui/game_ui_music_item.h"
#include "ui/game_ui_ol_room.h"
#include "ui/game_ui_shops.h"
#include "ui/play_dialogs.h"
#include "ui/song_player_panel.h"

namespace kf {

// Show returns the typed panel and fills popup with its controller. The panel takes the song, the
// caller gets the controller, and without a panel the result is null.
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
    Prefabs::Register(result_panels::kOverPanel, &OverPanel::BuildTemplate);
    Prefabs::Register(result_panels::kChallengeOverPanel, &ChallengeOverPanel::BuildTemplate);
    Prefabs::Register(result_panels::kBattleWinOverPanel, &BattleWinOverPanel::BuildTemplate);
    Prefabs::Register(result_panels::kBattleLoseOverPanel, &BattleLoseOverPanel::BuildTemplate);
    // This literal has to stay equal to the container's OLRoomPanel string, or ShowOLBattleRoom
    // asks for a name that has no builder.
    Prefabs::Register("Popups/OLRoomPanel", &GameUIOLRoom::BuildTemplate);
    RegisterStoreTemplates();
    Prefabs::Register(GameUIMusicItem::kTemplate, &GameUIMusicItem::BuildTemplate);
    Prefabs::Register(GameUILanguagePanel::kTemplate, &GameUILanguagePanel::BuildTemplate);
    Prefabs::Register(GameUILuckySpin::kTemplate, &GameUILuckySpin::BuildTemplate);
    Prefabs::Register(GameUILuckySpinEffectLayer::kWinLightTemplate, &GameUILuckySpinEffectLayer::BuildWinLight);
}

}  // namespace kf
