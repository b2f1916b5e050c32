/*
 * Runs the play-mode board on top of Playfield: paragraph and song breakers set the scroll speed
 * and line up the next pass, while the scoring calls keep the score, the experience and the last
 * finished row. The first pass leads into a gift-tile rest whose own break function starts the
 * next pass. When a run ends, GameOverPanelFlow offers a revive or goes on to the result.
 * WaitToReborn parks the board in WaitingToReborn, and RebornIfIsWaiting resumes play from that
 * state alone. The revive steps depend on CurrentPianoTiles being sorted and on LastFinishedPeriod
 * being current.
 */
#include "gameplay/playfield_play_mode.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "flow/nfader.h"
#include "gameplay/breaks.h"
#include "gameplay/g_input_manager.h"
#include "gameplay/game_effect.h"
#include "gameplay/piano_tiles.h"
#include "gameplay/play_popups.h"
#include "gameplay/process_bar.h"
#include "gameplay/song_test_flags.h"
#include "constants/constant.h"
#include "sound/sound_manager.h"
#include "dressing/background_animator.h"

namespace kf {

void Playfield_PlayMode::Awake() {
    Playfield::Awake();
    GAMEMODE = GameMode::PlayMode;
}

void Playfield_PlayMode::UIWaitToStart() {
    GameEffect* fx = Effects();
    if (!fx) return;
    fx->SetTopScore(0);
    if (fx->TheProcessBar && CurrentSong) fx->TheProcessBar->SetupForSong(*CurrentSong, ProcessBarStarType::Star);
}

void Playfield_PlayMode::UpdateSpeed() {
    // Each call covers the fraction t of what is left to the target: from 1 towards 2 with t = 0.1
    // the scale becomes 1.1. The clamp stops a long frame from overshooting, since t = 1 lands
    // exactly on the target.
    float t = std::clamp(Constant::SCALE_DELTA_CHANGE * Engine::Get().time().smoothDeltaTime(), 0.f, 1.f);
    SetupSpeedScale(ScrollDownSpeedScale + (ScrollDownTargetSpeedScale - ScrollDownSpeedScale) * t);
}

void Playfield_PlayMode::HandleParagraphBreaker(BreakPara* breaker) {
    Playfield::HandleParagraphBreaker(breaker);
    if (!breaker || !breaker->TargetParagraph || !CurrentSong) return;
    // BeatBaseTime times BaseBeats is the time one row takes, so 0.5 and 0.5 give a velocity of 4
    // * PERIOD_LENGTH. ScheduleNextPass uses the same formula with the song's first paragraph.
    SetScrollDownVelocity(PERIOD_LENGTH / CurrentSong->BeatBaseTime / breaker->TargetParagraph->BaseBeats);
    SetupSpeedScale(CalculateSpeedScaleDueToParagraphStt(ParagraphStt), true);
}

// The next pass of the song: its base speed, a higher target, its tiles and
// the progress bar's marks for the pass.
void Playfield_PlayMode::ScheduleNextPass(float fromPeriod, int markType) {
    if (!CurrentSong || CurrentSong->Paragraphs.empty()) return;
    SetScrollDownVelocity(PERIOD_LENGTH / CurrentSong->BeatBaseTime / CurrentSong->Paragraphs.front().BaseBeats);
    SetupSpeedScale(CalculateSpeedScaleDueToParagraphStt(ParagraphStt + 1), true);
    ScheduleNextPassOfSong(fromPeriod, static_cast<ProcessBarStarType>(markType));
}

void Playfield_PlayMode::HandleSongBreaker(BreakSong* breaker) {
    // PassedSong is tested before the base handler runs at the end, so the branch depends on its
    // value from before this break.
    if (PassedSong == 0) {
        // The first pass is done: bonus time.
        CurrentState = GameState::Resting;
        if (GameEffect* fx = Effects()) fx->EffectBonusTime();
        if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Pass1();
        SetScrollDownVelocity(Constant::GIFT_SCROLLING_SPEED);
        SetupSpeedScale(1, true);
        ScheduleGiftTileWhenFinishFirstSong(CurrentSchedulingPeriod);
        GenerateRestTile(CurrentSchedulingPeriod, Constant::RESTING_PERIOD * PERIOD_LENGTH);
        // The function runs later, when the board may be gone, so it holds a Ref and checks it
        // instead of using a bare this.
        Ref<Playfield_PlayMode> self(this);
        GenerateBreakFunction(CurrentSchedulingPeriod, [self] {
            Playfield_PlayMode* board = self.Get();
            if (!board) return;
            board->CurrentState = GameState::Playing;
            if (GameEffect* fx = board->Effects()) fx->EffectEndlessTile();
            // CurrentSchedulingPeriod is read when the function runs, not when it is made. The
            // offset leaves room for the rest tile, which is RESTING_PERIOD rows long.
            board->ScheduleNextPass(board->CurrentSchedulingPeriod + Constant::RESTING_PERIOD,
                                    static_cast<int>(ProcessBarStarType::Brown));
        });
    } else {
        ScheduleNextPass(CurrentSchedulingPeriod, static_cast<int>(ProcessBarStarType::Paragraph));
        CurrentState = GameState::Playing;
    }
    Playfield::HandleSongBreaker(breaker);
}

void Playfield_PlayMode::GenerateShortTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile) {
    if (UserLevel >= Constant::MIN_LEVEL_TO_GET_GIFT_TILE)
        GenerateShortTileWithGiftTile(score, baseBeat, periodStick, lastTile);
    else
        GenerateShortTileNoneGiftTile(score, baseBeat, periodStick, lastTile);
}

void Playfield_PlayMode::UserGetScore(int score) {
    UserScore += score;
    // Faster play earns more: at a TPS equal to the milestone constant a point of score is worth
    // one point of experience, at twice that TPS it is worth two.
    UserExp += TPS * float(score) / Constant::TPS_MILSTONE_TO_CALCULATE_EXP;
    if (GameEffect* fx = Effects()) {
        fx->SetExp(UserExp);
        fx->EffectUserScore(UserScore);
    }
}

void Playfield_PlayMode::UserFinishPeriod(float periodStick, bool lastTile) {
    ShowProgressOfPeriod(periodStick, lastTile);
    // ComputeReviveFigures subtracts this row from the paragraph's end to tell how much was left.
    LastFinishedPeriod = periodStick;
}

namespace {
bool IsSoundTile(PianoTile* t) { return dynamic_cast<PianoSoundTile*>(t) != nullptr; }
// False for tiles that are not sound tiles as well as for played ones, so a false result alone
// does not mean the tile was played.
bool Unplayed(PianoTile* t) {
    auto* s = dynamic_cast<PianoSoundTile*>(t);
    return s && !s->IsActived;
}
}  // namespace

void Playfield_PlayMode::SortTilesForRevive() {
    std::sort(CurrentPianoTiles.begin(), CurrentPianoTiles.end(), [](PianoTile* a, PianoTile* b) {
        float ya = a->gameObject()->LocalPosition().y, yb = b->gameObject()->LocalPosition().y;
        if (ya != yb) return ya < yb;
        return !a->UserInteractive && b->UserInteractive;
    });
}

// Not a pure query: once the limits pass, it reorders CurrentPianoTiles. A revive also needs at
// least one unplayed sound tile, because WaitToReborn has to resume from one.
bool Playfield_PlayMode::CanReborn() {
    if (ParagraphStt < Constant::MIN_PARAGRAPH_TO_REBORN) return false;
    if (UserLevel < Constant::MIN_LEVEL_TO_REBORN) return false;
    if (rebornCount >= Constant::REBORN_TIMES_ALLOW) return false;
    SortTilesForRevive();
    return std::any_of(CurrentPianoTiles.begin(), CurrentPianoTiles.end(), Unplayed);
}

Playfield_PlayMode::ReviveFigures Playfield_PlayMode::ComputeReviveFigures() {
    ReviveFigures f;
    int n = CurrentSong ? static_cast<int>(CurrentSong->Paragraphs.size()) : 0;
    if (n == 0) return f;
    // Wraps the paragraph count into the song, also for negative values: with 4 paragraphs,
    // ParagraphStt 6 gives index 1 and ParagraphStt 0 gives 3.
    f.index = ((ParagraphStt - 1) % n + n) % n;
    if (f.index >= static_cast<int>(SongParagraphPeriods.size())) return f;  // the figure fails: 0 left
    int retain = static_cast<int>(SongParagraphPeriods[size_t(f.index)] - LastFinishedPeriod);
    // The offer is kept within a presentable range, so it can differ from the real distance. An
    // end at 48 with row 30 finished shows 18, but with row 46 finished the 2 left is replaced by
    // a random figure from the low range.
    if (retain > 60) retain = Random::Range(20, 60);
    if (retain <= 4) retain = Random::Range(5, 10);
    f.retain = retain;
    return f;
}

void Playfield_PlayMode::GameOverPanelFlow() {
    if (CanReborn()) {
        OpenRevivePanel(ComputeReviveFigures());
        return;
    }
    JumpToNextSceneWhenOver();
}

void Playfield_PlayMode::OpenRevivePanel(const ReviveFigures& figures) {
    // Without a popup layer or a dialog the run still has to end somewhere, so both cases lead to
    // the result flow.
    auto* dialog = PlayfieldPopups ? PlayfieldPopups->Show<IRevivePanel>(RevivePanel) : nullptr;
    if (!dialog) {
        log::Warning("PLAY_MODE: No revive dialog to offer, the run ends");
        JumpToNextSceneWhenOver();
        return;
    }
    log::Info("PLAY_MODE: Revive offered ({} rows left, mark {})", figures.retain, figures.index + 1);
    LastPanel = RunPanel::Revive;
    dialog->SetupCheckerFor(figures.retain, PassedSong, figures.index + 1);
}

void Playfield_PlayMode::OpenResultPanel(const std::string& songID, int level, int score, int exp) {
    log::Info("PLAY_MODE: Run over (song {}, level {}, score {}, exp {})", songID, level, score, exp);
    if (auto* panel = ShowResultPanelOf<IOverPanel>(*this, GameOverPanel)) {
        panel->DoFlow(songID, level, score, exp);
        return;
    }
    NFader::DoFade_GameUIScene();
}

void Playfield_PlayMode::WaitToReborn() {
    GInputManager::EnableInput();
    // The loop below takes the first unplayed sound tile as the next one, which is the lowest only
    // if the list is sorted by height.
    SortTilesForRevive();
    int hidden = 0;
    PianoTile* next = nullptr;
    for (PianoTile* t : CurrentPianoTiles) {
        // Red tiles are hidden wherever they stand, even above the next tile, so this test comes
        // before the one that skips the rest of the list.
        if (dynamic_cast<PianoRedTile*>(t)) {
            t->gameObject()->SetActive(false);
            ++hidden;
            continue;
        }
        if (next || !IsSoundTile(t)) continue;
        if (Unplayed(t)) {
            next = t;
        } else {
            t->gameObject()->SetActive(false);
            ++hidden;
        }
    }
    if (!next) {
        log::Warning("Wrong Logic, return");
        return;
    }
    float y = BoardY(next->gameObject());
    Vec2 at = NodeContainer->AnchoredPosition();
    // Shifts the whole container so that the next tile meets the hit line. A tile one
    // PERIOD_LENGTH long ends with its y on TileCheckerY; one twice as long ends half a
    // PERIOD_LENGTH higher.
    at.y += TileCheckerY - y + next->TileLength() / 2 - PERIOD_LENGTH / 2;
    NodeContainer->SetAnchoredPosition(at);
    // One push for each tile hidden above.
    for (int i = 0; i < hidden; ++i) PushTile();
    SetAllTilesInteractive(true);
    CurrentState = GameState::WaitingToReborn;
    SetupSpeedScale(1, false);
}

void Playfield_PlayMode::RebornIfIsWaiting() {
    if (CurrentState == GameState::WaitingToReborn) Reborn();
}

void Playfield_PlayMode::Reborn() {
    CurrentState = GameState::Playing;
    SetupSpeedScale(0.5f, false);
    SetupSpeedScale(CalculateSpeedScaleDueToParagraphStt(ParagraphStt), true);
    // Counted when play resumes, not when the revive is offered or granted; CanReborn compares it
    // with the allowed number.
    ++rebornCount;
}

void Playfield_PlayMode::JumpToNextSceneWhenOver() {
    // A run started from the song test tool goes back to its list.
    if (TPlaylistMenuFlags::SHOWED) {
        NFader::DoFade_TPlaylistScene();
        return;
    }
    WaitAdAndShowPlayOver();
}

void Playfield_PlayMode::WaitAdAndShowPlayOver() {
    Timeline().AppendInterval(0.1f).AppendCallback([this] {
        // The paragraph in which the run ended does not count as passed: ending in paragraph 4
        // reports level 3. The cast drops the fraction of the experience, so 12.9 becomes 12.
        OpenResultPanel(SONGID, ParagraphStt - 1, UserScore, static_cast<int>(UserExp));
        if (NodeContainer) NodeContainer->SetActive(false);
        BackgroundAnimator::DestroyAllBackgroundParticles();
    });
}

}  // namespace kf
