/*
 * Drives a battle in which the player works a real board while timer callbacks play the opponents.
 * Start readies the static OLUsers list, points Me at the player's entry and sets off the score,
 * drop-out and countdown timers. Participants begin as Waiting, turn Playing and may end as Win or
 * Lose; a loss is written to CurrentState first and CheckUserStats then looks for a sole survivor.
 * Me has to be set before StartGame, GameOver or the countdown's end can act on the player's
 * state, and both outcomes finish in OpenResultPanel.
 */
#include "gameplay/playfield_battle_mode.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "constants/constant.h"
#include "dressing/background_animator.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "flow/nfader.h"
#include "gameplay/game_effect.h"
#include "gameplay/ol_bar.h"
#include "gameplay/ol_user_manager.h"
#include "gameplay/piano_tiles.h"
#include "gameplay/process_bar.h"
#include "i18n/n_multi_language.h"
#include "progress/gmath.h"
#include "progress/lc_data_manager.h"
#include "services/firebase_manager.h"
#include "sound/sound_manager.h"

namespace kf {

void Playfield_BattleMode::Awake() {
    Playfield::Awake();
    if (auto* data = LCDataManager::Instance()) {
        const auto& rows = data->SongTable()->RowList();
        // Random::Range leaves out the upper bound for integers, so five rows give indices 0 to 4.
        // With an empty table SONGID keeps the value it had after the base Awake.
        if (!rows.empty()) SONGID = rows[static_cast<size_t>(Random::Range(0, static_cast<int>(rows.size())))]->SongID;
    }
    GAMEMODE = GameMode::BattleMode;
}

void Playfield_BattleMode::Start() {
    // Participants are set up before the base start, so an override reached from there already
    // finds Me and the opponents.
    SetupParticipants();
    Playfield::Start();
}

void Playfield_BattleMode::SetupParticipants() {
    OLUserManager* generator = OLUserManager::Instance();
    // Null entries go first because the search for the player below dereferences each one.
    std::erase(OLUsers, nullptr);
    // A list without the player could never be started either.
    bool hasMe = std::any_of(OLUsers.begin(), OLUsers.end(), [](const OLUserPtr& u) { return u->IsMe; });
    // A list of the wrong size or without the player is replaced as a whole, not topped up.
    if (OLUsers.size() != size_t(Constant::ONLINE_MAX_USERS) || !hasMe) {
        log::Warning("Wrong logic, or in test mode, generate random users and user of me, because it's not setup");
        OLUsers = generator ? generator->RandomParticipants(Constant::ONLINE_MAX_USERS) : OLUserList{};
    }
    // The player first; the opponents keep their order.
    std::stable_partition(OLUsers.begin(), OLUsers.end(), [](const OLUserPtr& u) { return u && u->IsMe; });

    // The draw fixes only who drops out. A player drawn to win still loses by failing on the
    // board, because GameOver does not look at WillMeWin.
    WillMeWin = Random::Range(0.f, 100.f) <= Constant::ONLINE_WIN_PERCENT;
    log::Info("-------------------------- Will me win: {}", WillMeWin ? "True" : "False");

    OLUserList opponents;
    std::string names;
    for (const OLUserPtr& user : OLUsers) {
        // The list is static and keeps its users between scenes, so score and state are reset here
        // or a new battle would begin with the old results.
        user->Score = 0;
        user->CurrentState = OLUserState::Waiting;
        names += user->OLName + "\n";
        // Only the first entry marked IsMe becomes Me; another one so marked would be handled as
        // an opponent.
        if (user->IsMe && !Me) {
            Me = user;
            continue;
        }
        opponents.push_back(user);
        StartScoreRoutine(user);
    }
    log::Info("Found users: \n{}", names);

    auto dropOutTime = [] {
        return Random::Range(Constant::ONLINE_BATTLE_ME_WIN_CIRCLE_MIN_TIME, Constant::ONLINE_BATTLE_ME_WIN_CIRCLE_MAX_TIME);
    };
    if (WillMeWin) {
        // With a timer on every opponent, the player can be the last one undecided, and
        // CheckUserStats then declares the win.
        for (const OLUserPtr& user : opponents) StartDropOut(user, dropOutTime());
    } else {
        // At least one opponent stays to the end: the player cannot win.
        int n = Random::Range(0, Constant::ONLINE_MAX_USERS - 1);
        // The upper bound is exclusive, so with 4 participants n is 0, 1 or 2 out of 3 opponents.
        for (const OLUserPtr& user : GMath::RandomSelectedOLUserFromList(&opponents, n)) StartDropOut(user, dropOutTime());
    }

    if (TheOLBar) TheOLBar->SetupWithUsers(OLUsers);
    StartCountdown();
    if (GoText) GoText->gameObject()->SetActive(true);
}

// --- the opponents' routines ---

void Playfield_BattleMode::StartScoreRoutine(const OLUserPtr& user) {
    // The longest wait is one second short of the countdown's starting value, so opponents begin
    // at different moments within the waiting time.
    float wait = Random::Range(0.f, Constant::ONLINE_BATTLE_MAX_WAITING_TIME - 1);
    Timeline(kOpponentTimeline).AppendInterval(wait).AppendCallback([this, user] {
        user->CurrentState = OLUserState::Playing;
        log::Info("{} played", user->OLName);
        // The pace is drawn once and handed from step to step, which keeps an opponent steadily a
        // little slower or faster than the board. The first step passes a wait of 0, so at a
        // positive TPS it adds noise only.
        ScoreStep(user, Random::Range(0.9f, 1.2f), 0);
    });
}

// One step of an opponent's score: about its pace times the tiles the
// player's board passed since the last step, plus a little noise. The waits
// differ step by step, so each step schedules the next.
void Playfield_BattleMode::ScoreStep(const OLUserPtr& user, float pace, float lastWait) {
    // This check ends the chain: once a drop-out or a win changes the state, the pending step
    // returns without scheduling another.
    if (user->CurrentState != OLUserState::Playing) return;
    // The cast drops the fraction. With TPS 6, a last wait of 0.5 s and pace 1.0 the product is 3,
    // and noise up to 1.5 makes the gain 3 or 4.
    if (TPS > 0)
        user->Score += static_cast<int>(TPS * lastWait * pace + Random::Range(0.f, 1.5f));
    else
        user->Score += static_cast<int>(Random::Range(1.f, 4.f));
    float wait = Random::Range(0.25f, 0.5f);
    Timeline(kOpponentTimeline).AppendInterval(wait).AppendCallback([this, user, pace, wait] {
        ScoreStep(user, pace, wait);
    });
}

void Playfield_BattleMode::StartDropOut(const OLUserPtr& user, float after) {
    Timeline(kOpponentTimeline).AppendInterval(after).AppendCallback([this, user] {
        // Only a playing opponent can drop out, so a timer that fires after the state is decided
        // changes nothing.
        if (user->CurrentState != OLUserState::Playing) return;
        log::Info("{} end match", user->OLName);
        // The state is set before the check, because CheckUserStats counts the decided
        // participants from it.
        user->CurrentState = OLUserState::Lose;
        CheckUserStats();
    });
}

// --- the start countdown ---

void Playfield_BattleMode::SetGoValue(int value) {
    if (GoText) GoText->SetMultiLanguageValues({std::to_string(value)});
}

void Playfield_BattleMode::StartCountdown() {
    countdown_ = static_cast<int>(Constant::ONLINE_BATTLE_MAX_WAITING_TIME);
    SetGoValue(countdown_);
    Engine::Get()
        .tweens()
        .Repeat(this, 1, [this] {
            // The value shown is the one left after the tick: from 3, the ticks show 2 and 1, and
            // the third ends the countdown.
            if (--countdown_ > 0) {
                SetGoValue(countdown_);
                return;
            }
            // The repeating tween is stopped by its tag before the end is handled, so the ending
            // cannot run again on a later tick.
            Engine::Get().tweens().Kill(TweenTag(this, kCountdownTimeline));
            CountdownEnded();
        })
        .SetId(TweenTag(this, kCountdownTimeline));
}

void Playfield_BattleMode::CountdownEnded() {
    // The countdown keeps ticking after the player starts, and this condition turns its end into a
    // no-op in that case.
    if (CurrentState != GameState::Waiting || !Me || Me->CurrentState != OLUserState::Waiting) return;
    // The player never tapped the start tile: lost, and told so at once.
    if (GoText) GoText->gameObject()->SetActive(false);
    // GameOver accepts only the Playing state, so the steps of a loss are carried out here one by
    // one. Freezing the board first also sets the state to Over.
    ForceGameOver();
    Me->CurrentState = OLUserState::Lose;
    CheckUserStats();
    DidMeLose();
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_FailTiles();
    GameOverPanelFlow();
}

// --- the board's operations ---

void Playfield_BattleMode::UIWaitToStart() {
    GameEffect* fx = Effects();
    if (!fx) return;
    fx->SetTopScore(0);
    if (fx->TheProcessBar && CurrentSong) fx->TheProcessBar->SetupForSong(*CurrentSong, ProcessBarStarType::Paragraph);
}

void Playfield_BattleMode::HandleSongBreaker(BreakSong* breaker) {
    // The next pass is added at the period up to which the board is already scheduled, so the song
    // loops until the battle is decided.
    ScheduleNextPassOfSong(CurrentSchedulingPeriod, ProcessBarStarType::Paragraph);
    Playfield::HandleSongBreaker(breaker);
}

void Playfield_BattleMode::UpdateSpeed() {
    // The growth is multiplied by the frame's time, so it does not depend on the frame rate: a
    // rate of 0.01 takes a scale of 1.0 to 1.1 in ten seconds.
    SetupSpeedScale(ScrollDownSpeedScale + Constant::BATTLE_MODE_SPEED_SCALE_ALPHA * GMath::GameDeltaTime());
}

void Playfield_BattleMode::GenerateShortTile(const GSongScore* score, float baseBeat, float periodStick,
                                             bool lastTile) {
    GenerateShortTileNoneGiftTile(score, baseBeat, periodStick, lastTile);
}

void Playfield_BattleMode::StartGame() {
    // Once the countdown has marked the player as Lose, a late tap on the start tile is ignored
    // here.
    if (!Me || Me->CurrentState != OLUserState::Waiting) return;
    Playfield::StartGame();
    Me->CurrentState = OLUserState::Playing;
    if (GoText) GoText->gameObject()->SetActive(false);
}

void Playfield_BattleMode::GameOver() {
    // After a win ForceGameOver has set Over, so a late failure cannot turn the result into a loss
    // or report it a second time.
    if (CurrentState != GameState::Playing) return;
    Playfield::GameOver();
    if (Me) Me->CurrentState = OLUserState::Lose;
    CheckUserStats();
    DidMeLose();
}

void Playfield_BattleMode::GameOverPanelFlow() {
    OpenResultPanel(false);
    BackgroundAnimator::DestroyAllBackgroundParticles();
}

void Playfield_BattleMode::UserGetScore(int score) {
    UserScore += score;
    if (GameEffect* fx = Effects()) fx->EffectUserScore(UserScore);
    // The participant's score is overwritten with the running total, not increased, so it stays
    // equal to UserScore for the standings.
    if (Me) Me->Score = UserScore;
}

void Playfield_BattleMode::UserFinishPeriod(float periodStick, bool lastTile) {
    ShowProgressOfPeriod(periodStick, lastTile);
}

// Counts the decided participants and remembers the undecided one. With 4 users and 3 decided, the
// fourth becomes Win; with 2 still open, or none, nothing changes. Call it after every change to
// Lose.
void Playfield_BattleMode::CheckUserStats() {
    size_t decided = 0;
    OLUserPtr last;
    for (const OLUserPtr& user : OLUsers) {
        if (user->CurrentState == OLUserState::Win || user->CurrentState == OLUserState::Lose)
            ++decided;
        else
            last = user;
    }
    if (!last || OLUsers.size() != decided + 1) return;
    last->CurrentState = OLUserState::Win;
    if (last->IsMe) DidMeWin();
}

void Playfield_BattleMode::DidMeWin() {
    log::Info("Did me Win");
    // The board is frozen before the panel opens, so no tile takes input behind it and GameOver no
    // longer gets past its state check.
    ForceGameOver();
    WinPanelFlow();
    if (FirebaseManager* analytics = FirebaseManager::Instance())
        analytics->RecordEvent(FirebaseAnalyticsEvent::win_battle);
}

void Playfield_BattleMode::DidMeLose() {
    log::Info("Did me Lose");
    if (FirebaseManager* analytics = FirebaseManager::Instance())
        analytics->RecordEvent(FirebaseAnalyticsEvent::lose_battle);
}

void Playfield_BattleMode::ForceGameOver() {
    CurrentState = GameState::Over;
    for (PianoTile* tile : CurrentPianoTiles) {
        tile->SetUserInteractive(false);
        // Long tiles may still be held at this moment and have to be released explicitly; for
        // other tile types the cast gives null.
        if (auto* held = dynamic_cast<PianoSoundTileLong*>(tile)) held->StopPressing(true);
    }
}

void Playfield_BattleMode::WinPanelFlow() { OpenResultPanel(true); }

void Playfield_BattleMode::OpenResultPanel(bool won) {
    std::string standings;
    for (const OLUserPtr& user : OLUsers)
        standings += fmt::format("{}{} {} ({})", standings.empty() ? "" : ", ", user->OLName, user->Score,
                                 OLUserStateName(user->CurrentState));
    log::Info("BATTLE: {} ({})", won ? "Won" : "Lost", standings);
    bool shown = false;
    if (won) {
        // The win panel needs the typed interface to receive the participants, while the lose
        // panel only has to appear.
        if (auto* panel = ShowResultPanelOf<IBattleWinOverPanel>(*this, WinPanel)) {
            panel->SetupWithUsers(OLUsers);
            shown = true;
        }
    } else {
        shown = ShowResultPanel(*this, LosePanel) != nullptr;
    }
    if (!shown) {
        NFader::DoFade_GameUIScene();
        return;
    }
    // The panels dim the board rather than cover it: its tiles go, the bar
    // with everyone's score stays.
    if (NodeContainer) NodeContainer->SetActive(false);
}

}  // namespace kf
