// The board of "PlayScene_PlayMode": one chosen song, then a bonus stretch of
// gift tiles, then endless passes speeding up paragraph by paragraph, with
// one revive per run.
#pragma once

#include <string>

#include "gameplay/play_popups.h"
#include "gameplay/playfield.h"

namespace kf {

class Playfield_PlayMode : public Playfield {
public:
    // Set once the song test tool's list has been shown in this process
    // (the tool names it TPlaylistMenu::SHOWED): from then on the end of a
    // run goes back to the tool instead of the result panel.
    static inline bool SONG_TEST_TOOL_SHOWED = false;

    int rebornCount = 0;
    float LastFinishedPeriod = -1;
    // The revive dialog's template, in the scene's PlayfieldPopups.
    std::string RevivePanel = play_popups::kRevivePanel;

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
    // The result panel arrives with its own screen. Until then the run's end
    // takes only the panel's last step: the experience is recorded and, when
    // the level rises, the level-up dialog opens; then back to the menu.
    virtual void OpenResultPanel(const std::string& songID, int level, int score, int exp);

private:
    // Lowest first; among equal heights the finished (non-interactive) first.
    void SortTilesForRevive();
    void ScheduleNextPass(float fromPeriod, int markType);
};

}  // namespace kf
