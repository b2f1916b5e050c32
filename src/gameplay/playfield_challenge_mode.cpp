/*
 * Runs an endless challenge whose result is a speed instead of a score. GAMEMODE selects the
 * growth rate, the stored best and the song pool, so it has to be set before the run begins to
 * move. Each frame UpdateSpeed raises the scroll multiplier and UpdateUI shows the resulting TPS,
 * while the song breaker appends another pass. When the run ends, a short timer computes the final
 * speed, records it, fills the result fields and opens the panel, in that order.
 */
#include "gameplay/playfield_challenge_mode.h"

#include "constants/constant.h"
#include "dressing/background_animator.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/text.h"
#include "flow/nfader.h"
#include "gameplay/breaks.h"
#include "gameplay/game_effect.h"
#include "gameplay/process_bar.h"
#include "progress/gmath.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"

namespace kf {

namespace {
constexpr const char* kWrongLogic = "Wrong logic, return";
}  // namespace

void Playfield_ChallengeMode::Awake() {
    Playfield::Awake();
    // A mode chosen beforehand is kept; only an unset one falls back to the beginner level, since
    // Unknown would get no speed growth and no record.
    if (GAMEMODE == GameMode::Unknown) GAMEMODE = GameMode::BeginnerMode;
}

void Playfield_ChallengeMode::UIWaitToStart() {
    GameEffect* fx = Effects();
    if (!fx) return;
    // The top counter, named for FPS, carries tiles per second in this mode; UpdateUI feeds it
    // TPS.
    fx->SetTopFPS(0);
    if (fx->TheProcessBar && CurrentSong) fx->TheProcessBar->SetupForSong(*CurrentSong, ProcessBarStarType::Paragraph);
}

// Passes follow each other without a break; the speed is untouched.
void Playfield_ChallengeMode::HandleSongBreaker(BreakSong* breaker) {
    // CurrentSchedulingPeriod marks the end of what is already laid out, so the new pass joins on
    // there without overlapping it.
    ScheduleNextPassOfSong(CurrentSchedulingPeriod, ProcessBarStarType::Paragraph);
    Playfield::HandleSongBreaker(breaker);
}

// Static and free of board state, so the rate of a level can be read without a running scene.
float Playfield_ChallengeMode::SpeedScaleAlpha(GameMode mode) {
    switch (mode) {
        case GameMode::BeginnerMode: return Constant::BEGINNER_CHALLENGE_SPEED_SCALE_ALPHA;
        case GameMode::SkilledMode: return Constant::SKILLED_CHALLENGE_SPEED_SCALE_ALPHA;
        case GameMode::MasterMode: return Constant::MASTER_CHALLENGE_SPEED_SCALE_ALPHA;
        default: return 0;
    }
}

void Playfield_ChallengeMode::UpdateSpeed() {
    float alpha = SpeedScaleAlpha(GAMEMODE);
    if (alpha == 0) return;
    // Linear growth: at a rate of 0.02 the multiplier gains 0.02 per second, so 1.0 becomes 2.2
    // after 60 seconds, whatever the frame rate.
    SetupSpeedScale(ScrollDownSpeedScale + alpha * GMath::GameDeltaTime());
}

void Playfield_ChallengeMode::UpdateUI() {
    if (GameEffect* fx = Effects()) fx->SetTopFPS(TPS);
}

void Playfield_ChallengeMode::GenerateShortTile(const GSongScore* score, float baseBeat, float periodStick,
                                                bool lastTile) {
    GenerateShortTileNoneGiftTile(score, baseBeat, periodStick, lastTile);
}

void Playfield_ChallengeMode::UserFinishPeriod(float periodStick, bool lastTile) {
    ShowProgressOfPeriod(periodStick, lastTile);
}

void Playfield_ChallengeMode::GameOverPanelFlow() { WaitAdAndShowChallengeOver(); }

void Playfield_ChallengeMode::WaitAdAndShowChallengeOver() {
    // The rest of the flow runs from the timeline after 0.1 s, so HasResult is still false when
    // this method returns.
    Timeline().AppendInterval(0.1f).AppendCallback([this] {
        // The speed at the failure: the board froze, and the multiplier with it.
        double tps = CalculateTPS();
        // The result is stored before any panel is tried, so a missing panel does not cost the
        // player the record.
        bool newBest = RecordChallengeResult(GAMEMODE, tps);
        // The fields are filled before OpenResultPanel, so an override of it can already read
        // them.
        HasResult = true;
        ResultTPS = tps;
        ResultNewBest = newBest;
        OpenResultPanel(GAMEMODE, SONGID, tps, newBest);
        // The board is hidden even when no panel appeared and the scene is fading out.
        if (NodeContainer) NodeContainer->SetActive(false);
        BackgroundAnimator::DestroyAllBackgroundParticles();
    });
}

bool Playfield_ChallengeMode::RecordChallengeResult(GameMode mode, double tps) {
    UserDataManager* users = UserDataManager::Instance();
    // Without a user manager nothing is stored and the run does not count as a new best.
    if (!users) return false;
    switch (mode) {
        case GameMode::BeginnerMode: return users->UserPlayBeginnerChallenge(tps);
        case GameMode::SkilledMode: return users->UserPlaySkilledChallenge(tps);
        case GameMode::MasterMode: return users->UserPlayMasterChallenge(tps);
        default: log::Warning(kWrongLogic); return false;
    }
}

double Playfield_ChallengeMode::BestOfChallenge(GameMode mode) {
    UserDataManager* users = UserDataManager::Instance();
    if (!users) return 0;
    switch (mode) {
        case GameMode::BeginnerMode: return users->CurrentUser.BestBeginnerChallenge;
        case GameMode::SkilledMode: return users->CurrentUser.BestSkilledChallenge;
        case GameMode::MasterMode: return users->CurrentUser.BestMasterChallenge;
        default: return 0;
    }
}

// Picks by mode and by the player's stored best. A best of 0.8 gives the level's own song, and a
// best of exactly 1.0 already draws from the pool. The caller has to handle a null row.
SongTable::RowPtr Playfield_ChallengeMode::NextChallengeSong(GameMode mode) {
    LCDataManager* data = LCDataManager::Instance();
    if (!data) return nullptr;
    const char* dedicated = nullptr;
    std::vector<std::string> pool;
    const std::string* joined = nullptr;
    switch (mode) {
        case GameMode::BeginnerMode:
            // The pool is a copy, so filling it from the joined text below leaves the manager's
            // own list unchanged.
            dedicated = "Beginner Challenge", pool = data->BeginnerSongs, joined = &data->MBeginnerSongs;
            break;
        case GameMode::SkilledMode:
            dedicated = "Skilled Challenge", pool = data->SkilledSongs, joined = &data->MSkilledSongs;
            break;
        case GameMode::MasterMode:
            dedicated = "Master Challenge", pool = data->MasteredSongs, joined = &data->MMasteredSongs;
            break;
        // Returning here guarantees that the name and the joined text are set for all the code
        // below the switch.
        default: log::Warning(kWrongLogic); return nullptr;
    }
    // The lists are split from their texts when the manager starts; a call
    // in the frame it was made reads the texts.
    if (pool.empty()) pool = Split(*joined, '|');
    std::string name = dedicated;
    // The check for an empty pool keeps the draw from indexing an empty list; the level's own song
    // is used instead.
    if (BestOfChallenge(mode) >= 1.0 && !pool.empty())
        name = pool[static_cast<size_t>(Random::Range(0, static_cast<int>(pool.size())))];
    SongTable::RowPtr row = data->SongTable()->FindByName(name);
    if (!row) log::Warning("[Playfield_ChallengeMode] No catalogue row for the challenge song \"{}\"", name);
    return row;
}

void Playfield_ChallengeMode::OpenResultPanel(GameMode mode, const std::string& songID, double tps, bool newBest) {
    log::Info("CHALLENGE: Run over (song {}, {:.3f} tiles per second{})", songID, tps, newBest ? ", a new best" : "");
    // The panel gets the values passed in and not the member fields, so the caller decides which
    // result is shown.
    if (auto* panel = ShowResultPanelOf<IChallengeOverPanel>(*this, ChallengeGameOverPanel)) {
        panel->Setup(mode, songID, tps, newBest);
        return;
    }
    NFader::DoFade_GameUIScene();
}

}  // namespace kf
