// The board of "PlayScene_PlayMode": one chosen song, then a bonus stretch of
// gift tiles, then endless passes speeding up paragraph by paragraph, with
// one revive per run.
#pragma once

#include "gameplay/playfield.h"

namespace kf {

class Playfield_PlayMode : public Playfield {
public:
    int rebornCount = 0;
    float LastFinishedPeriod = -1;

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

    // The revive dialog and the result panel arrive with their own screens.
    // Until then a run that ends (or would be offered a revive) records
    // nothing and goes back to the menu; these two are that seam.
    virtual void OpenRevivePanel(const ReviveFigures& figures);
    virtual void OpenResultPanel(const std::string& songID, int level, int score, int exp);

private:
    // Lowest first; among equal heights the finished (non-interactive) first.
    void SortTilesForRevive();
    void ScheduleNextPass(float fromPeriod, int markType);
};

}  // namespace kf
