// The end-of-run panels the boards put up: the result of a play-mode run, of
// a challenge, and a battle won or lost. Like the play scenes' dialogs they
// are drawn by the layer above (ui), which registers their templates under
// the names below; a board opens one with ShowResultPanelOf and sets it up
// through the interface here that the panel implements. Without the
// templates (a board run on its own) nothing opens: the board warns and
// goes back to the menu.
#pragma once

#include <string>
#include <string_view>

#include "gameplay/playfield.h"
#include "progress/ol_user.h"

namespace kf {

namespace result_panels {
inline constexpr const char* kOverPanel = "Panels/OverPanel";
inline constexpr const char* kChallengeOverPanel = "Panels/ChallengeOverPanel";
inline constexpr const char* kBattleWinOverPanel = "Panels/BattleWinOverPanel";
inline constexpr const char* kBattleLoseOverPanel = "Panels/BattleLoseOverPanel";
// The buttons, by object name (what tests and the autoplayer tap).
inline constexpr const char* kNextButton = "NextButton";
inline constexpr const char* kReplayButton = "ReplayButton";
inline constexpr const char* kHomeButton = "HomeButton";
inline constexpr const char* kReceiveButton = "ReceiveButton";
inline constexpr const char* kQuitButton = "Receive";
}  // namespace result_panels

// After a play-mode run: records the song's result and the experience,
// lights a star per paragraph passed (crowns past three) and suggests songs.
class IOverPanel {
public:
    virtual ~IOverPanel() = default;
    // level: paragraphs passed; exp: the run's experience, whole points.
    virtual void DoFlow(const std::string& songID, int level, int score, int exp) = 0;
};

// After a challenge: the speed reached, and the best (new or standing).
class IChallengeOverPanel {
public:
    virtual ~IChallengeOverPanel() = default;
    virtual void Setup(GameMode mode, const std::string& songID, double tps, bool newBest) = 0;
};

// After a won battle: every participant's row, the player's prize.
class IBattleWinOverPanel {
public:
    virtual ~IBattleWinOverPanel() = default;
    virtual void SetupWithUsers(const OLUserList& users) = 0;
};

// Opens a copy of the panel's template on the board's panel layer (over
// the effects, under the dialogs) and gives its T; the board's LastPanel
// becomes the result. Null, with a warning, when there is no such template
// or it has no T.
GameObject* ShowResultPanel(Playfield& board, std::string_view templateName);
template <typename T>
T* ShowResultPanelOf(Playfield& board, std::string_view templateName) {
    GameObject* panel = ShowResultPanel(board, templateName);
    return panel ? panel->GetComponent<T>() : nullptr;
}

}  // namespace kf
