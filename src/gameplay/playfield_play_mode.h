// The board of "PlayScene_PlayMode": one chosen song, then a bonus stretch of
// gift tiles, then endless passes speeding up paragraph by paragraph, with
// one revive per run.
#pragma once

#include <string>

#include "gameplay/play_popups.h"
#include "gameplay/playfield.h"
#include "gameplay/result_panels.h"

namespace kf {

class Playfield_PlayMode : public Playfield {
public:
    int rebornCount = 0;
    float LastFinishedPeriod = -1;
    // The revive dialog's template, in the scene's PlayfieldPopups.
    std::string RevivePanel = play_popups::kRevivePanel;
    // The result panel's template, on the scene's panel layer.
    std::string GameOverPanel = result_panels::kOverPanel;

    void Awake() override;
    void UIWaitToStart() override;
    void HandleParagraphBreaker(BreakPara* breaker) override;
    void HandleSongBreaker(BreakSong* breaker) override;
    void UpdateSpeed() override;
    using Playfield::GenerateShortTile;
    void GenerateShortTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile) override;
    void GameOverPanelFlow() override;
    void UserGetScore(int score) override;
    void UserFinishPeriod(float periodStick, bool lastTile) override;
    void RebornIfIsWaiting() override;

    bool CanReborn();
    // The revive was granted: the board waits, the next unplayed tile just
    // below the hit line, until the player plays it.
    void WaitToReborn();
    void Reborn();
    void JumpToNextSceneWhenOver();
    void WaitAdAndShowPlayOver();

    // What the revive offer shows: tiles left in the paragraph and the mark
    // index; computed when the run ends.
    struct ReviveFigures {
        int retain = 0;
        int index = 0;
    };
    ReviveFigures ComputeReviveFigures();

    // Opens the revive dialog over the board; without one (no template)
    // the run goes on to its end.
    virtual void OpenRevivePanel(const ReviveFigures& figures);
    // The result panel, which records the run; without one (no template)
    // nothing is recorded and the run goes back to the menu.
    virtual void OpenResultPanel(const std::string& songID, int level, int score, int exp);

private:
    // Lowest first; among equal heights the finished (non-interactive) first.
    void SortTilesForRevive();
    void ScheduleNextPass(float fromPeriod, int markType);
};

}  // namespace kf
