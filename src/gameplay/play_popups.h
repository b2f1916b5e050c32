// The dialogs of the play scenes: the revive dialog during a run, the
// level-up dialog and the listening panel after it. They are drawn by the
// dialogs' layer (ui), which sits above this one: it registers their
// templates with Prefabs under the names below, and the play scenes open
// them through their popup containers and set them up through the
// interfaces here, which the dialogs implement. Without the templates (a
// board run on its own) nothing opens and the run goes on to its end.
#pragma once

#include <memory>
#include <string>

#include "flow/popup_container.h"
#include "song/song.h"

namespace kf {

// Template names, and the names of the buttons that answer a dialog (what
// the autoplayer taps).
namespace play_popups {
inline constexpr const char* kRevivePanel = "Popups/RevivePanel";
inline constexpr const char* kLevelUpBonusPanel = "Popups/LevelUpBonusPanel";
inline constexpr const char* kPlayerPanel = "Popups/PlayerPanel";
inline constexpr const char* kReviveObject = "RevivePanel";
inline constexpr const char* kLevelUpObject = "LevelUpBonusPanel";
inline constexpr const char* kReviveContinueButton = "DirectReborn";
inline constexpr const char* kCloseButton = "CloseButton";
}  // namespace play_popups

// The revive dialog: tells how close the player was and offers to go on.
// It answers the board with WaitToReborn or JumpToNextSceneWhenOver.
class IRevivePanel {
public:
    virtual ~IRevivePanel() = default;
    // retainScore: rows left to the end of the paragraph; passedSong: passes
    // completed in this run; paraCount: the paragraph's 1-based number.
    virtual void SetupCheckerFor(int retainScore, int passedSong, int paraCount) = 0;
};

// The level-up dialog: shows the doubled rewards of the new level and pays
// nothing itself; its opener pays what it shows once it is dismissed.
class ILevelUpBonusPanel {
public:
    virtual ~ILevelUpBonusPanel() = default;
    virtual void SetupWithLevel(int level) = 0;
    virtual int CurrentDiamond() const = 0;
    virtual int CurrentMusic() const = 0;
};

// The listening panel: plays a whole song with its progress.
class ISongPlayerPanel {
public:
    virtual ~ISongPlayerPanel() = default;
    virtual void SetupWithSong(std::shared_ptr<const Song> song, const std::string& songName) = 0;
};

// The play scenes' container after a run.
class GameOverPopupContainer : public PopupContainer {
public:
    std::string LevelUpBonusPanel = play_popups::kLevelUpBonusPanel;
    std::string PlayerPanel = play_popups::kPlayerPanel;

    // The listening panel set up with the song and its title.
    PopupController* ShowPlayPanel(std::shared_ptr<const Song> song, const std::string& songName);
    // The level-up dialog for the record's level. When it is dismissed the
    // record gains its music and then its diamonds, and the diamond and
    // then the money sound play.
    PopupController* ShowLevelUpBonusPanel();
};

}  // namespace kf
