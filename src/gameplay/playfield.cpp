/*
 * Runs one play of a song on the scrolling board, from loading the sheet to the end-of-run panel.
 * Awake fixes the period sizes, Start places the hit line and calls WaitToStart, which fills the
 * board and leaves it still until the start tile calls StartGame. From then on Update slides the
 * container, handles markers and tiles that pass the bottom line, and refills from the queue. A
 * missed sound tile or a press on the empty board ends the run through GameOver and leads to
 * GameOverPanelFlow. CurrentState gates these steps, so their order matters.
 */
#include "gameplay/playfield.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "flow/ipad_scaler.h"
#include "flow/nfader.h"
#include "flow/ui_native_popup.h"
#include "gameplay/breaks.h"
#include "gameplay/g_input_manager.h"
#include "gameplay/game_effect.h"
#include "gameplay/game_managers.h"
#include "gameplay/ol_user_manager.h"
#include "gameplay/piano_tiles.h"
#include "i18n/nlang.h"
#include "constants/constant.h"
#include "progress/gmath.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"
#include "services/inhouse_sdk.h"
#include "song/music_rs_manager.h"
#include "sound/score_sound.h"
#include "sound/sound_manager.h"
#include "dressing/background_animator.h"

namespace kf {

namespace {

// The class-wide camera and scale belong to one engine; a new engine (tests
// with other screens) must not see the previous one's.
int cameraGeneration = -1;
int scaleGeneration = -1;

constexpr const char* kOverride = "Something wrong, please override it";

void PlayFailSound() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_FailTiles();
}

}  // namespace

// --- scene objects the board talks to ---

const Camera& SceneCamera::camera() const { return Engine::Get().camera(); }

void BoardTouchArea::OnPointerDown(const PointerEvent& e) {
    if (Playfield* board = Playfield::Instance()) board->OnPointerDown(e);
}

// GameCamera is static and can outlive the engine whose scene set it. It is used only while the
// generation stamped in Start is still the current one; otherwise the engine's own camera serves.
const Camera& Playfield::BoardCamera() {
    if (GameCamera && cameraGeneration == Engine::Generation()) return *GameCamera;
    return Engine::Get().camera();
}

// The frame number and container position stored here are what NewPresses compares to decide
// whether the list is still valid. Without a container the list is empty and the stored frame
// stays as it was.
void Playfield::MeasureNewPresses() {
    newPresses_.clear();
    if (!NodeContainer) return;
    Engine& engine = Engine::Get();
    newPressesFrame_ = engine.time().frameCount();
    newPressesContainerAt_ = NodeContainer->AnchoredPosition();
    containerRect_ = NodeContainer->LocalRect();
    const Camera& camera = BoardCamera();
    auto add = [&](Vec2 screen, int finger) {
        Vec2 local;
        // A press that cannot be projected onto the container is dropped, so each entry in the
        // list has a valid local point.
        if (camera.ScreenPointToLocalPointInRectangle(NodeContainer, screen, &local))
            newPresses_.push_back({screen, local, finger});
    };
    const Input& input = engine.input();
    if (GMath::IsTouchPlatform()) {
        for (const Touch& t : input.Touches())
            if (t.phase == TouchPhase::Began) add(t.position, t.fingerId);
    } else if (input.GetMouseButtonDown(0)) {
        add(input.MousePosition(), -1);
    }
}

// Relies on containerRect_ from the last MeasureNewPresses, so the press must come from the
// current NewPresses list. The point goes from the container's space into the child's, and only
// then is it tested against the child's rectangle.
bool Playfield::PressInside(const GameObject* onContainer, const NewPress& press) const {
    Vec2 local;
    return onContainer->ParentToLocalIn(containerRect_, press.onContainer, &local) &&
           onContainer->LocalRectIn(containerRect_).Contains(local);
}

// --- creation and scene start ---

void Playfield::Awake() {
    Engine& engine = Engine::Get();
    engine.input().SetMultiTouchEnabled(true);
    // No video is offered during a run: the ad layer stops watching.
    if (auto* ads = InhouseSDK::Instance()) ads->AdChecking = false;
    GInputManager::EnableInput();
    float s = IpadScaler::TargetScaleBaseOnHD();
    // Set before Start, because the judgement zones, the start tile and the scroll velocity are
    // all sized from PERIOD_LENGTH.
    PERIOD_LENGTH = Constant::PERIOD_LENGTH * s;
    PERIOD_LENGTH_EXTRAS = Constant::PERIOD_LENGTH_EXTRAS * s;
    InitGameManagers();
    engine.time().SetTargetFrameRate(Constant::APPLICATION_FRAME_RATE);
}

void Playfield::Start() {
    // The judgement zones are debugging aids.
    if (TileCheckerPerfect) TileCheckerPerfect->SetActive(Constant::TEST_MODE);
    if (TileCheckerGreat) TileCheckerGreat->SetActive(Constant::TEST_MODE);

    // Cleared first, so that a scene without a camera object falls back to the engine's camera
    // instead of keeping an earlier scene's.
    GameCamera = nullptr;
    if (GameObject* cam = gameObject()->world().Find("Game Camera"))
        if (auto* sc = cam->GetComponent<SceneCamera>()) {
            GameCamera = &sc->camera();
            cameraGeneration = Engine::Generation();
        }
    effects_ = GameEffect::Instance();

    // Period 0 is the hit line, so its height depends on the board's size and the layout scale.
    // The tile checker and both zones are placed at this y.
    TileCheckerY = PeriodYByPeriodStick(0);
    if (TileChecker) TileChecker->gameObject()->SetAnchoredPosition({0, TileCheckerY});
    if (TileCheckerPerfect) {
        TileCheckerPerfect->SetSizeDelta({TileCheckerPerfect->SizeDelta().x, PERIOD_LENGTH});
        TileCheckerPerfect->SetAnchoredPosition({0, TileCheckerY});
    }
    if (TileCheckerGreat) {
        // Both zones share the Perfect zone's width when there is one. They differ in height: one
        // period for Perfect, two for Great.
        float width = TileCheckerPerfect ? TileCheckerPerfect->SizeDelta().x : TileCheckerGreat->SizeDelta().x;
        TileCheckerGreat->SetSizeDelta({width, 2 * PERIOD_LENGTH});
        TileCheckerGreat->SetAnchoredPosition({0, TileCheckerY});
    }
    // Half the board's height below its centre, which is the bottom line Update compares markers
    // and tiles with.
    NodeSoundCheckerPosition = {0, -0.5f * gameObject()->Size().y, 0};
    UserExp = 0;
    UserScore = 0;
    if (auto* users = UserDataManager::Instance()) UserLevel = users->CurrentUser.Level;
    if (GameEffect* fx = Effects()) {
        fx->SetGameMode(GAMEMODE);
        fx->SetExp(UserExp);
    }
    if (GAMEMODE != GameMode::Unknown)
        WaitToStart();
    else
        log::Warning("Wrong logic, Playfield.GAMEMODE must be set up before jumping to this scene");
}

GameEffect* Playfield::Effects() const { return effects_.Get(); }

// The notice appears only if both the language table and the popup service exist, but the fade to
// the menu happens either way.
void Playfield::ReturnToMenuWithNotice(const char* why) {
    log::Warning("[Playfield] {}, back to the menu", why);
    if (auto* lang = NLANG::Instance())
        if (auto* notices = UINativePopup::Instance()) notices->ShowNotifier(lang->GetString("message_song_not_found"), false);
    NFader::DoFade_GameUIScene();
}

void Playfield::WaitToStart() {
    // The state leaves Unknown before anything is loaded, so a second call does nothing even when
    // the first one failed to find a song.
    if (CurrentState != GameState::Unknown) return;
    CurrentState = GameState::Waiting;
    // An override sheet skips the catalogue altogether and leaves SONGID as it was.
    std::shared_ptr<const Song> song = SHEET_OVERRIDE;
    if (!song) {
        SongTable::RowPtr row;
        if (auto* data = LCDataManager::Instance()) {
            const auto& table = data->SongTable();
            if (!SONGID.empty()) {
                row = table->FindByID(SONGID);
            } else {
                row = table->FindByName(DEFAULT_SONGNAME);
                // SONGID is static, so the default song's id is remembered and later scenes find
                // it by id. If the lookup fails it stays empty, which selects the log text below.
                if (row) SONGID = row->SongID;
            }
        }
        if (!row) {
            ReturnToMenuWithNotice(SONGID.empty() ? "No catalogue row for the default song"
                                                  : "No catalogue row for the chosen song");
            return;
        }
        if (auto* sheets = MusicRSManager::Instance()) song = sheets->ParsedSongByFileName(row->SongFile);
        if (!song) {
            ReturnToMenuWithNotice("The song's sheet does not load");
            return;
        }
    }
    SetupWithSong(song);
    if (!CurrentSong) {
        ReturnToMenuWithNotice("The song has nothing to play");
        return;
    }
    // While the board waits only the start tile reacts. StartGame turns the others on.
    for (PianoTile* tile : CurrentPianoTiles) tile->SetUserInteractive(dynamic_cast<PianoStartTile*>(tile) != nullptr);
    UIWaitToStart();
}

void Playfield::SetupWithSong(std::shared_ptr<const Song> song) {
    // The start tile takes period 0 and the song is scheduled from period 1, so the first row
    // follows directly behind it.
    GenerateStartTile(0, PERIOD_LENGTH);
    CurrentSong = GSong::ParseFromSong(std::move(song));
    if (!CurrentSong) return;
    // Every score's samples looked up now, so that a tap does no text work.
    ScoreSound::ResolveAll(*CurrentSong);
    ScheduleGScoreWithSong(*CurrentSong, 1);
    // Update takes from the queue only when a tile leaves, so the board has to be filled here
    // once.
    for (int i = 0; i < Constant::MAX_TILE_IN_PLAYSCENE; ++i) PushTile();
}

void Playfield::StartGame() {
    if (CurrentState != GameState::Waiting) return;
    CurrentState = GameState::Playing;
    if (!CurrentSong || CurrentSong->Paragraphs.empty()) {
        log::Warning("Something wrong, the current song is null");
        return;
    }
    // Clamped to an existing paragraph: with three paragraphs, -1 gives 0 and 5 gives 2. The check
    // for an empty list above keeps size() - 1 from wrapping.
    size_t index = std::min(size_t(std::max(ParagraphStt, 0)), CurrentSong->Paragraphs.size() - 1);
    // One period's length divided by the time it lasts. With a PERIOD_LENGTH of 400, a
    // BeatBaseTime of 0.5 and BaseBeats of 0.5 the velocity is 1600, which is 4 periods per unit
    // of time at scale 1.
    SetScrollDownVelocity(PERIOD_LENGTH / CurrentSong->BeatBaseTime / CurrentSong->Paragraphs[index].BaseBeats);
    float scale = CalculateSpeedScaleDueToParagraphStt(ParagraphStt);
    SetupSpeedScale(scale);
    // The one-argument SetupSpeedScale leaves the target alone, so it is set here to start equal
    // to the current scale.
    ScrollDownTargetSpeedScale = scale;
    SetAllTilesInteractive(true);
}

// --- virtual defaults ---

void Playfield::UIWaitToStart() { log::Warning(kOverride); }
void Playfield::GameOverPanelFlow() { log::Warning(kOverride); }
void Playfield::UserFinishPeriod(float, bool) { log::Warning(kOverride); }
void Playfield::UserGetScore(int) { log::Warning(kOverride); }

// The first marker only raises the count from 0 to 1, so the opening background stays through the
// first paragraph and changes from the second marker on.
void Playfield::HandleParagraphBreaker(BreakPara*) {
    if (ParagraphStt > 0) {
        BackgroundAnimator::SwitchRandomMainBackground();
        BackgroundAnimator::SetupRandomParticleBackground();
    }
    ParagraphStt += 1;
}

// ParagraphStt is not reset here. It keeps counting across passes, which is why
// ShowProgressOfPeriod wraps it by the number of paragraphs.
void Playfield::HandleSongBreaker(BreakSong*) {
    BackgroundAnimator::SwitchRandomMainBackground();
    BackgroundAnimator::SetupRandomParticleBackground();
    PassedSong += 1;
}

// Works only from Playing, so a run ends once. The Over state also stops the scrolling in Update,
// and long tiles are told to stop pressing.
void Playfield::GameOver() {
    if (CurrentState != GameState::Playing) return;
    CurrentState = GameState::Over;
    GInputManager::DisableInput();
    for (PianoTile* tile : CurrentPianoTiles) {
        tile->SetUserInteractive(false);
        if (auto* held = dynamic_cast<PianoSoundTileLong*>(tile)) held->StopPressing(true);
    }
}

// --- the frame step ---

float Playfield::BoardY(const GameObject* onContainer) const {
    return NodeContainer->LocalPosition().y + onContainer->LocalPosition().y;
}

void Playfield::Update() {
    TPS = ScrollDownVelocity * ScrollDownSpeedScale / PERIOD_LENGTH;
    GameEffect* fx = Effects();
    if (fx) fx->SetTestFPS(TPS);

    // The velocity is 0 until StartGame sets it, so the waiting board stays in place.
    if (CurrentSong && NodeContainer && ScrollDownVelocity > 0 && CurrentState != GameState::WaitingToReborn &&
        CurrentState != GameState::Over) {
        // Called before the move, so a scale changed by the mode already applies to this frame's
        // step.
        UpdateSpeed();
        Vec3 at = NodeContainer->LocalPosition();
        at.y -= ScrollDownVelocity * ScrollDownSpeedScale * GMath::GameDeltaTime();
        NodeContainer->SetLocalPosition(at);
        const float bottom = NodeSoundCheckerPosition.y;

        // Markers. A handler may add markers (the next pass), so the ones due
        // are collected first.
        tempRemovingBreaks_.clear();
        for (Break* b : SongBreakers)
            if (!b->Actived && BoardY(b->gameObject()) < bottom) tempRemovingBreaks_.push_back(b);
        // The handler runs while the marker is still alive. The marker then leaves SongBreakers
        // before its object is destroyed, so the list holds no dangling pointer.
        for (Break* b : tempRemovingBreaks_) {
            if (auto* para = dynamic_cast<BreakPara*>(b))
                HandleParagraphBreaker(para);
            else if (auto* song = dynamic_cast<BreakSong*>(b))
                HandleSongBreaker(song);
            b->Active();
            std::erase(SongBreakers, b);
            gameObject()->world().Destroy(b->gameObject());
        }

        // Tiles whose top edge is below the bottom line.
        TempRemovingTiles.clear();
        PianoTile* missed = nullptr;
        const float containerY = NodeContainer->LocalPosition().y;
        for (PianoTile* tile : CurrentPianoTiles) {
            // A tile's y is its centre, so half its length is added to reach the top edge. With
            // the container at -1600, a tile at 100 of length 400 has its top at -1300, which is
            // past a bottom line of -1266.
            if (containerY + tile->gameObject()->LocalPosition().y + tile->TileLength() / 2 >= bottom) continue;
            TempRemovingTiles.push_back(tile);
            // Only a sound tile that was never played counts as a miss. Start, gift and rest tiles
            // may leave untouched. The first match in list order decides how far the board
            // bounces.
            if (!missed)
                if (auto* sound = dynamic_cast<PianoSoundTile*>(tile); sound && !sound->IsActived) missed = tile;
        }
        // Returns before the removal loop, so the missed tile is still on the board when the
        // bounce lifts it back by its own length. The panel flow starts when that movement ends.
        if (missed) {
            GameOver();
            PlayFailSound();
            BounceBack(missed->TileLength(), [this] { GameOverPanelFlow(); });
            return;
        }
        for (PianoTile* tile : TempRemovingTiles) {
            // Taken off the list before it is destroyed, because the tile loops dereference every
            // entry. The refill is skipped while the board still holds the maximum or more.
            std::erase(CurrentPianoTiles, tile);
            gameObject()->world().Destroy(tile->gameObject());
            if (CurrentPianoTiles.size() < size_t(Constant::MAX_TILE_IN_PLAYSCENE)) PushTile();
        }
    }
    UpdateUI();
}

// --- geometry and speed ---

float Playfield::XByStt(int stt) { return float(stt) * 160 - 240; }

// Inverse of XByStt. Columns are 160 wide with centres at -240, -80, 80 and 240, and the extra 80
// moves the origin to the first column's left edge. For x = -100 it computes 220 / 160, cut to
// column 1.
int Playfield::SttByX(float x) { return int((x + 240 + 80) / 160); }

// Local y for a period position. On a board 2532 high with a layout scale of 1, period 0 lies at
// -1266 + 400 = -866, and each further period adds PERIOD_LENGTH. The scale is computed once per
// engine and dropped when the generation changes.
float Playfield::PeriodYByPeriodStick(float period) const {
    if (scaleGeneration != Engine::Generation()) {
        scaleGeneration = Engine::Generation();
        _cached_target_scale_base_on_hd = -1;
    }
    if (_cached_target_scale_base_on_hd < 0) {
        const Platform& p = Engine::Get().platform();
        float w = float(p.ScreenWidth());
        // Screen proportion relative to 1170 by 2532, which itself gives 1. A 1536 by 2048 screen
        // gives about 0.62, so the hit line sits lower. Very tall screens stop at 1.3, and a zero
        // width gives 1 instead of dividing by zero.
        _cached_target_scale_base_on_hd =
            w > 0 ? std::clamp(float(p.ScreenHeight()) * 1170 / 2532 / w, 0.f, 1.3f) : 1.f;
    }
    return PERIOD_LENGTH * period - gameObject()->Size().y / 2 + 400 * _cached_target_scale_base_on_hd;
}

// 0 and 1 share a scale because the count is still 0 until the first marker passes. Beyond 3 the
// growth is linear: for 5 it is the third paragraph's scale plus two increases.
float Playfield::CalculateSpeedScaleDueToParagraphStt(int stt) {
    if (stt < 0) return 0;
    if (stt <= 1) return Constant::FIRST_PARAGRAPH_SPEED_SCALE;
    if (stt == 2) return Constant::SECOND_PARAGRAPH_SPEED_SCALE;
    if (stt == 3) return Constant::THRID_PARAGRAPH_SPEED_SCALE;
    return Constant::THRID_PARAGRAPH_SPEED_SCALE + Constant::AFTER_PARAGRAPH_SPEED_INCREASE * float(stt - 3);
}

float Playfield::CalculateTPS() const { return ScrollDownVelocity * ScrollDownSpeedScale / PERIOD_LENGTH; }

void Playfield::SetupSpeedScale(float scale) {
    ScrollDownSpeedScale = scale;
    if (GameEffect* fx = Effects()) fx->SetTestSpeedScale(scale);
}

// A continuous change sets only the target and leaves the current scale to the mode's UpdateSpeed,
// as the base version does nothing.
void Playfield::SetupSpeedScale(float scale, bool continuous) {
    ScrollDownTargetSpeedScale = scale;
    if (!continuous) SetupSpeedScale(scale);
}

void Playfield::SetScrollDownVelocity(float velocity) {
    ScrollDownVelocity = velocity;
    if (GameEffect* fx = Effects()) fx->SetSpeed(velocity);
}

void Playfield::SetAllTilesInteractive(bool interactive) {
    for (PianoTile* tile : CurrentPianoTiles) tile->SetUserInteractive(interactive);
}

// Maps a period to its share of the pass: from 1 to 41, period 11 gives 0.25. An empty span gives
// 0, and periods outside it are clamped.
void Playfield::ShowProgressOfPeriod(float periodStick, bool lastTile) {
    float span = SongEndPeriod - SongStartPeriod;
    float p = span > 0 ? std::clamp((periodStick - SongStartPeriod) / span, 0.f, 1.f) : 0.f;
    GameEffect* fx = Effects();
    ProcessBar* bar = fx ? fx->TheProcessBar : nullptr;
    if (!bar) return;
    bar->_current_percent = std::max(bar->_current_percent, p);
    bar->_target_length = p * bar->max_length;
    if (lastTile && CurrentSong && !CurrentSong->Paragraphs.empty()) {
        // Before the first marker has passed there is no paragraph to
        // light: -1 lights nothing, where wrapping would light the last.
        int n = static_cast<int>(CurrentSong->Paragraphs.size());
        // ParagraphStt is 1 during the first paragraph, hence the subtraction. With three
        // paragraphs, a count of 4 is the first paragraph of the second pass and lights index 0.
        bar->DoOpenForItemIndex(ParagraphStt >= 1 ? (ParagraphStt - 1) % n : -1);
    }
}

// Tiles are pushed here as well as scheduled, because a board that has run empty has no leaving
// tile to make Update draw from the queue.
void Playfield::ScheduleNextPassOfSong(float fromPeriod, ProcessBarStarType marks) {
    if (!CurrentSong) return;
    ScheduleGScoreWithSong(*CurrentSong, fromPeriod);
    for (int i = 0; i < Constant::MAX_TILE_IN_PLAYSCENE; ++i) PushTile();
    if (GameEffect* fx = Effects(); fx && fx->TheProcessBar) fx->TheProcessBar->SetupForSong(*CurrentSong, marks);
}

// --- the end of a run ---

void Playfield::PushOverCallback(std::function<void()> callback) {
    // Delays the callback without moving the board. An empty callback is accepted.
    Timeline().AppendInterval(Constant::OVER_PANEL_DELAY).AppendCallback([callback = std::move(callback)] {
        if (callback) callback();
    });
}

// Raises the container by the given length at constant speed, so the duration grows with the
// distance: 800 at a velocity of 1600 takes 0.5. Update calls it after GameOver, when scrolling no
// longer changes the container's y.
void Playfield::BounceBack(float length, std::function<void()> callback) {
    float distance = std::fabs(length);
    float to = NodeContainer->LocalPosition().y + distance;
    Timeline()
        .Append(tween::LocalMoveY(NodeContainer, to, distance / Constant::BOUNCE_BACK_VELOCITY).SetEase(Ease::Linear))
        .AppendCallback([callback = std::move(callback)] {
            if (callback) callback();
        });
}

// --- user actions ---

void Playfield::OnPointerDown(const PointerEvent& data) {
    if (CurrentState != GameState::Playing) return;
    // Presses at or below this height are ignored. With a fraction of 0.1 on a screen 2000 pixels
    // high, only a y above 200 can end the run.
    float safe = Constant::SCREEN_FAIL_PERCENT * float(Engine::Get().platform().ScreenHeight());
    if (!(data.position.y > safe)) return;
    GenerateFailTileAtScreenPosition(data.position);
    GameOver();
    PlayFailSound();
    PushOverCallback([this] { GameOverPanelFlow(); });
}

// The row is found by height alone, then the fail tile takes that row's y and length in the
// pressed column. A local x of 100 falls in column 2, centred at 80. A press between rows makes no
// tile, though OnPointerDown still ends the run.
void Playfield::GenerateFailTileAtScreenPosition(Vec2 screenPos) {
    Vec2 local;
    if (!BoardCamera().ScreenPointToLocalPointInRectangle(NodeContainer, screenPos, &local)) return;
    for (PianoTile* tile : CurrentPianoTiles) {
        float y = tile->gameObject()->LocalPosition().y;
        float half = tile->TileLength() / 2;
        if (local.y > y - half && local.y < y + half) {
            GenerateFailTileAtLocalPosition({XByStt(SttByX(local.x)), y, 0}, tile->TileLength());
            return;
        }
    }
}

void Playfield::UserHitTileAtScreenPos(Vec2 screenPos) {
    const Camera& camera = BoardCamera();
    GreatPerfectEffectType type = GreatPerfectEffectType::Good;
    // Perfect is tested first because the Great zone has the same position and twice the height.
    // In the other order, presses in the Perfect zone would count as Great.
    if (TileCheckerPerfect && camera.RectangleContainsScreenPoint(TileCheckerPerfect, screenPos))
        type = GreatPerfectEffectType::Perfect;
    else if (TileCheckerGreat && camera.RectangleContainsScreenPoint(TileCheckerGreat, screenPos))
        type = GreatPerfectEffectType::Great;
    if (GameEffect* fx = Effects())
        if (fx->GreatPerfectEffect) fx->GreatPerfectEffect->DoEffectWithType(type);
}

void Playfield::UserClickStartTile() { StartGame(); }

void Playfield::UserClickOnGiftTile(GiftType giftType, int value, Vec2 screenPos) {
    // RANDOM has to become a concrete type here, since UserReceiveGift has no case for it. The
    // value passed in is replaced to match the drawn type.
    if (giftType == GiftType::RANDOM) {
        giftType = RandomGiftTypeWithNoRandom();
        value = RandomValueOfGiftType(giftType);
    }
    UserReceiveGift(giftType, value, screenPos);
}

// The effect plays even without a user data manager; only the change to the balance is skipped
// then.
void Playfield::UserReceiveGift(GiftType giftType, int value, Vec2 screenPos) {
    if (GameEffect* fx = Effects()) fx->GenerateGiftEffect(giftType, value, screenPos);
    UserDataManager* users = UserDataManager::Instance();
    switch (giftType) {
        case GiftType::MUSIC_SMALL:
        case GiftType::MUSIC_BIG:
            if (users) users->UserChangeMusic(value);
            break;
        case GiftType::DIAMOND:
            if (users) users->UserChangeDiamond(value);
            break;
        default: log::Warning("Wrong logic, check it"); break;
    }
}

}  // namespace kf
