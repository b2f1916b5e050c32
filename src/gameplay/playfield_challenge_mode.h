// The board of "PlayScene_ChallengeMode": one song played over and over at
// the first paragraph's velocity while the multiplier grows steadily with
// time; the run's result is the speed, in tiles per second, at the failure.
// No score, gifts, bonus time or revive.
#pragma once

#include <string>

#include "gameplay/playfield.h"
#include "gameplay/result_panels.h"
#include "progress/song_table.h"

namespace kf {

class Playfield_ChallengeMode : public Playfield {
public:
    // The result panel's template, on the scene's panel layer.
    std::string ChallengeGameOverPanel = result_panels::kChallengeOverPanel;
    // The run's result once it is recorded (0.1 s after the end flow starts).
    bool HasResult = false;
    double ResultTPS = 0;
    bool ResultNewBest = false;

    void Awake() override;
    void UIWaitToStart() override;
    void HandleSongBreaker(BreakSong* breaker) override;
    void UpdateSpeed() override;
    void UpdateUI() override;
    using Playfield::GenerateShortTile;
    void GenerateShortTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile) override;
    void GameOverPanelFlow() override;
    void UserGetScore(int) override {}
    void UserFinishPeriod(float periodStick, bool lastTile) override;

    void WaitAdAndShowChallengeOver();

    // Growth of the multiplier per second for a challenge level; 0 for any
    // other mode.
    static float SpeedScaleAlpha(GameMode mode);
    // Keeps `tps` as the level's best when it beats it (after rounding to
    // three decimals) and says whether it did. Another mode: a warning and
    // no new best.
    static bool RecordChallengeResult(GameMode mode, double tps);
    // The player's best of a challenge level; 0 for another mode.
    static double BestOfChallenge(GameMode mode);
    // The song of the next run of a level: the level's own song while the
    // best is below 1.0, from then on one drawn from the level's pool. Null
    // for another mode or a song the catalogue lacks.
    static SongTable::RowPtr NextChallengeSong(GameMode mode);

    // The challenge result panel; without one (no template) the run, its
    // result recorded, goes back to the menu.
    virtual void OpenResultPanel(GameMode mode, const std::string& songID, double tps, bool newBest);
};

}  // namespace kf
