// The board of "PlayScene_BattleMode": an ordinary run for the player while
// timed routines make three simulated opponents score at the player's pace
// and drop out. Whether the player can win at all is drawn when the scene
// starts; the last participant standing wins.
#pragma once

#include "gameplay/playfield.h"
#include "gameplay/result_panels.h"
#include "progress/ol_user.h"

namespace kf {

class OLBar;
class NMultiLanguageUIText;

class Playfield_BattleMode : public Playfield {
public:
    // The participants, handed over by the waiting room; outlives the scene.
    static inline OLUserList OLUsers;

    OLBar* TheOLBar = nullptr;
    bool WillMeWin = false;
    OLUserPtr Me;
    NMultiLanguageUIText* GoText = nullptr;
    // The result panels' templates, on the scene's panel layer.
    std::string LosePanel = result_panels::kBattleLoseOverPanel;
    std::string WinPanel = result_panels::kBattleWinOverPanel;

    // Keys of the board's routine groups.
    static constexpr int kOpponentTimeline = 1;
    static constexpr int kCountdownTimeline = 2;

    // Creation: a random song of the catalogue, the battle mode.
    void Awake() override;
    // The participants, their routines, the bar and the start countdown,
    // then the board's own scene start.
    void Start() override;

    void UIWaitToStart() override;
    void HandleSongBreaker(BreakSong* breaker) override;
    void UpdateSpeed() override;
    using Playfield::GenerateShortTile;
    void GenerateShortTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile) override;
    void StartGame() override;
    void GameOver() override;
    void GameOverPanelFlow() override;
    void UserGetScore(int score) override;
    void UserFinishPeriod(float periodStick, bool lastTile) override;

    // The last participant neither won nor lost wins once everyone else has
    // lost; the player's win ends the run at once.
    void CheckUserStats();
    void DidMeWin();
    void DidMeLose();
    // Freezes the board from any state, without bounce or delay.
    void ForceGameOver();
    void WinPanelFlow();

    // The win panel with every participant, or the lose panel; without
    // them (no templates) the battle goes back to the menu.
    virtual void OpenResultPanel(bool won);

    // One step of an opponent's score routine: about `pace` times the tiles
    // the board passed in `lastWait` seconds, plus a little noise (1 to 3
    // while the board stands still); then the next step is scheduled.
    void ScoreStep(const OLUserPtr& user, float pace, float lastWait);

private:
    void SetupParticipants();
    void StartScoreRoutine(const OLUserPtr& user);
    void StartDropOut(const OLUserPtr& user, float after);
    void StartCountdown();
    void SetGoValue(int value);
    void CountdownEnded();

    int countdown_ = 0;
};

}  // namespace kf
