/*
 * Turns presses into sound, score and board reports for the short, double, start and gift tiles,
 * and runs the fades and blinks of the simpler ones. A press found by polling leads to Active,
 * which first marks or hides the tile so that it reacts once, then does its work and reports to
 * the Playfield, if there is one. Visible lengths are cached in tileLength, and SetLength marks
 * the cache stale. Sound tiles need SetupWithScore before they are pressed, because sizes, press
 * zone and note times rest on the values it stores.
 */
#include <algorithm>

#include "engine/log.h"
#include "engine/tween.h"
#include "gameplay/piano_tiles.h"
#include "constants/constant.h"
#include "sound/song_player.h"

namespace kf {

namespace {

constexpr float kPlayedAlpha = 0.3f;
constexpr float kPlayedFadedAlpha = 0.1f;
constexpr float kPlayedFadeTime = 0.2f;

// The live board's value wins over the constant, which serves tiles used without a board.
float BoardExtras() {
    if (Playfield* board = Playfield::Instance()) return board->PERIOD_LENGTH_EXTRAS;
    return Constant::PERIOD_LENGTH_EXTRAS;
}

float BoardSpeedScale() {
    if (Playfield* board = Playfield::Instance()) return board->ScrollDownSpeedScale;
    return 1;
}

void SetHeight(GameObject* o, float height) { o->SetSizeDelta({o->SizeDelta().x, height}); }

}  // namespace

// --- PianoTile ---

float PianoTile::TileLength() const {
    // A negative value means the cache is stale, so the first read after a resize measures again.
    if (tileLength < 0) tileLength = gameObject()->Size().y;
    return tileLength;
}

void PianoTile::SetLength(float length) {
    SetHeight(gameObject(), length);
    tileLength = -1;
}

// The alpha jumps to 0.3 at once and then fades to 0.1 over 0.2 seconds; without a body nothing
// happens.
void PianoTile::FadeBodyToPlayed() {
    if (!CoreImage) return;
    CoreImage->sprite.clear();
    CoreImage->gradient = false;
    CoreImage->color = Color::Black().WithAlpha(kPlayedAlpha);
    Timeline().Append(tween::Fade(CoreImage, kPlayedFadedAlpha, kPlayedFadeTime));
}

// --- PianoSoundTile ---

float PianoSoundTile::TileLength() const {
    // The body is measured because the rectangle also holds the extra touch height; the rectangle
    // serves only when there is no body.
    if (tileLength < 0) tileLength = CoreImage ? CoreImage->gameObject()->Size().y : gameObject()->Size().y;
    return tileLength;
}

void PianoSoundTile::SetLength(float length) {
    // With extras of 100 and a length of 480, the rectangle becomes 580 tall and the body 480.
    SetHeight(gameObject(), BoardExtras() + length);
    if (CoreImage) SetHeight(CoreImage->gameObject(), length);
    tileLength = -1;
}

void PianoSoundTile::SetupWithScore(const GSongScore* score, float baseBeat, float beatBaseTime, float periodStick,
                                    float periodLength) {
    // The pointer is kept, not the score, so the score must outlive the tile.
    SongScore = score;
    BaseBeat = baseBeat;
    BeatBaseTime = beatBaseTime;
    PeriodStick = periodStick;
    PeriodLength = periodLength;
    // A note of 2 periods at a periodLength of 480 makes a 960 body; a missing main note still
    // gets one period.
    SetLength(score && score->MainScore ? Playfield::PeriodsOfBeats(score->MainScore->Length, baseBeat) * periodLength
                                        : periodLength);
}

void PlayGameSideScore(const GSongScore& score, float beatBaseTime, float speedScale, Component& owner) {
    // The main note with the next audio buffer, each sub-note at its delay
    // from it at the speed of the tap, on the exact sample; they stop with
    // the owner and with the playing tag.
    SongParser::PlayNode(score, beatBaseTime, speedScale, &owner);
}

void PianoSoundTile::PlayTheScore(const GSongScore* score) {
    if (!score || !score->MainScore) {
        log::Warning("Something wrong, the song score is null");
        return;
    }
    PlayGameSideScore(*score, BeatBaseTime, BoardSpeedScale(), *this);
}

void PianoSoundTile::StopPlayingScore() {
    TweenManager& tweens = Engine::Get().tweens();
    tweens.Kill(this);
    // This tag is shared by the tiles, so pending notes started by other tiles stop as well.
    tweens.Kill(Constant::ACTION_TAG_PLAYING_SONG);
}

float PianoSoundTile::CalculatedScore() const {
    if (!SongScore || !SongScore->MainScore) {
        log::Warning("Something wrong");
        return 0;
    }
    return Playfield::PeriodsOfBeats(SongScore->MainScore->Length, BaseBeat);
}

float PianoSoundTile::CalculatedBeatLength() const {
    if (!SongScore || !SongScore->MainScore) {
        log::Warning("Something wrong");
        return 0;
    }
    // Periods times beats per period: 2 periods at a BaseBeat of 0.5 give 1 beat.
    return Playfield::PeriodsOfBeats(SongScore->MainScore->Length, BaseBeat) * BaseBeat;
}

bool PianoSoundTile::IsEmptyNode() const { return !SongScore || !SongScore->MainScore || SongScore->IsEmptyNode(); }

void PianoSoundTile::SetStateDisable() { FadeBodyToPlayed(); }

bool PianoSoundTile::InPressZone(Vec2 screenPos) const {
    Vec2 local;
    if (!Playfield::BoardCamera().ScreenPointToLocalPointInRectangle(gameObject(), screenPos, &local)) return false;
    // Local y is 0 at the centre. With PeriodLength 100, a ratio of 2.2 and a length of 400, the
    // limit is -(200 - 220) = 20, which is 220 above the bottom at -200. At a length of 100 the
    // limit is 170, above the body's top at 50, so presses in the extra touch area count too.
    return local.y < -(TileLength() / 2 - PeriodLength * Constant::PRESS_ON_DELTA_RATIO);
}

void PianoSoundTile::ReportFinishedPeriod() {
    // Gives the period at which the tile ends: a start at 12 and a length of 2 periods report 14.
    if (Playfield* board = Board())
        board->UserFinishPeriod(PeriodStick + CalculatedBeatLength() / BaseBeat, LastTile);
}

// --- PianoSoundTileShort ---

void PianoSoundTileShort::Update() {
    if (!GInputManager::IsActived || IsActived) return;
    ForEachPressInside([this](Vec2 pos, int) { OnPointerDown(pos); });
}

void PianoSoundTileShort::OnPointerDown(Vec2 screenPos) {
    if (!UserInteractive || IsActived || !InPressZone(screenPos)) return;
    Active();
    // The tap is judged here and not in Active, so calling Active directly plays the tile without
    // a judgement.
    if (Playfield* board = Board()) board->UserHitTileAtScreenPos(screenPos);
}

void PianoSoundTileShort::Active() {
    if (IsActived) return;
    // Set before the sound and the board calls, so a call that comes back into Active returns at
    // once.
    IsActived = true;
    UserInteractive = false;
    PlayTheScore(SongScore);
    SetStateDisable();
    // Shrinks the touch area to the body. The base version is named because this class's own
    // SetLength would add the extra touch height again.
    PianoTile::SetLength(TileLength());
    if (Playfield* board = Board()) {
        board->UserGetScore(1);
        ReportFinishedPeriod();
        board->RebornIfIsWaiting();
    }
}

// --- PianoSoundTileDouble ---

void PianoSoundTileDouble::SetupWithScore(const GSongScore* a_score, const GSongScore* b_score, float baseBeat,
                                          float beatBaseTime, float periodStick, float periodLength) {
    PianoSoundTile::SetupWithScore(a_score, baseBeat, beatBaseTime, periodStick, periodLength);
    SubSongScore = b_score;
    float a = a_score && a_score->MainScore ? a_score->MainScore->Length : 0;
    float b = b_score && b_score->MainScore ? b_score->MainScore->Length : 0;
    // Replaces the length the base setup took from the first voice alone. Voices of 1 and 0.5
    // beats at a baseBeat of 1 and a periodLength of 480 give 1 / 1 x 480 x 2 = 960.
    SetLength(std::max(a, b) / baseBeat * periodLength * 2);
}

void PianoSoundTileDouble::Update() {
    if (!GInputManager::IsActived || IsActived) return;
    ForEachPressInside([this](Vec2 pos, int) { OnPointerDown(pos); });
}

void PianoSoundTileDouble::OnPointerDown(Vec2 screenPos) {
    // InPressZone is not asked here, so a press anywhere in the rectangle counts.
    if (!UserInteractive || IsActived) return;
    Active();
    if (Playfield* board = Board()) board->UserHitTileAtScreenPos(screenPos);
}

void PianoSoundTileDouble::Active() {
    if (IsActived) return;
    UserInteractive = false;
    IsActived = true;
    // Stamped before the pair is looked at, because the wait below is the difference of the two
    // stamps.
    ActiveTime = Engine::Get().time().time();
    Playfield* board = Board();
    if (!PairTile) {
        log::Warning("Something wrong, pair tile is null");
    } else if (!PairTile->IsActived) {
        // Whichever tile of the pair is tapped first sounds the first voice; the second tap takes
        // the other branch.
        PlayTheScore(SongScore);
        if (board) board->UserGetScore(1);
    } else {
        // The second voice waits for the longer voice to have sounded.
        float a = SongScore && SongScore->MainScore ? SongScore->MainScore->Length : 0;
        float b = SubSongScore && SubSongScore->MainScore ? SubSongScore->MainScore->Length : 0;
        // Voices of 1 and 0.5 beats, a BeatBaseTime of 0.6 and a speed of 1.2 need 1 x 0.6 / 1.2 =
        // 0.5 seconds. Taps 0.2 apart leave a wait of 0.3; taps 0.5 or more apart play at once.
        double wait = double(std::max(a, b) * BeatBaseTime / BoardSpeedScale()) - (ActiveTime - PairTile->ActiveTime);
        if (wait > 0)
            Timeline().AppendInterval(float(wait)).AppendCallback([this] { PlaySecondVoice(); });
        else
            PlaySecondVoice();
    }
    SetStateDisable();
    if (board) board->RebornIfIsWaiting();
    PianoTile::SetLength(TileLength());
}

void PianoSoundTileDouble::PlaySecondVoice() {
    PlayTheScore(SubSongScore);
    Playfield* board = Board();
    if (!board) return;
    board->UserGetScore(1);
    float a = SongScore && SongScore->MainScore ? SongScore->MainScore->Length : 0;
    float b = SubSongScore && SubSongScore->MainScore ? SubSongScore->MainScore->Length : 0;
    // Reached only through the tile tapped second, so the row reports its end once. With a
    // PeriodStick of 4, a BaseBeat of 1 and voices of 1 beat each, it reports 6.
    board->UserFinishPeriod(PeriodStick + (a + b) / BaseBeat, LastTile);
}

void PianoSoundTileDouble::OnDestroy() {
    // The pair may outlive this tile by a frame; it must not read it.
    if (PairTile && PairTile->PairTile == this) PairTile->PairTile = nullptr;
}

// --- PianoStartTile ---

void PianoStartTile::Update() {
    if (!GInputManager::IsActived || IsActived) return;
    // Several fingers can land in one frame, so the callback tests IsActived again for each press.
    ForEachPressInside([this](Vec2, int) {
        if (UserInteractive && !IsActived) Active();
    });
}

void PianoStartTile::OnPointerDown(Vec2) {
    if (UserInteractive && !IsActived) Active();
}

void PianoStartTile::Active() {
    if (IsActived) return;
    IsActived = true;
    UserInteractive = false;
    SetStateDisable();
    if (Playfield* board = Board()) board->UserClickStartTile();
}

void PianoStartTile::SetStateDisable() {
    FadeBodyToPlayed();
    if (!Text) return;
    Text->color = Color::White().WithAlpha(kPlayedAlpha);
    Timeline().Append(tween::Fade(Text, kPlayedFadedAlpha, kPlayedFadeTime));
}

// --- PianoGiftTile ---

void PianoGiftTile::Setup(GiftType giftType, int value) {
    // Stays null for a type without artwork; pictures and decorations are then left alone, but
    // type and value are still stored.
    const EffectPicture* picture = nullptr;
    GameObject* keep = nullptr;
    switch (giftType) {
        case GiftType::RANDOM:
            picture = &RandomSprite;
            keep = CoreImgRandom;
            break;
        case GiftType::DIAMOND:
            picture = &DiamondSprite;
            keep = CoreImgDiamond;
            break;
        case GiftType::MUSIC_SMALL:
        case GiftType::MUSIC_BIG:
            picture = &MusicSmallSprite;
            keep = CoreImgMuz;
            break;
        default: break;
    }
    if (picture) {
        if (CoreItem) {
            CoreItem->SetPicture(*picture);
            CoreItem->SetNativeSize();
        }
        // Goes through the addresses of the fields so that a destroyed decoration's pointer can be
        // cleared as well.
        for (GameObject** decoration : {&CoreImgMuz, &CoreImgDiamond, &CoreImgRandom})
            if (*decoration && *decoration != keep) {
                gameObject()->world().Destroy(*decoration);
                *decoration = nullptr;
            }
    }
    TargetGiftType = giftType;
    Value = value;
}

float PianoGiftTile::TileLength() const {
    if (tileLength < 0) tileLength = CoreImage ? CoreImage->gameObject()->Size().y : gameObject()->Size().y;
    return tileLength;
}

void PianoGiftTile::SetLength(float length) {
    SetHeight(gameObject(), length);
    if (CoreImage) SetHeight(CoreImage->gameObject(), length);
    tileLength = -1;
}

void PianoGiftTile::Update() {
    if (!GInputManager::IsActived) return;
    ForEachPressInside([this](Vec2, int) {
        if (UserInteractive && gameObject()->ActiveSelf()) Active();
    });
}

void PianoGiftTile::OnPointerDown(Vec2) {
    if (UserInteractive && gameObject()->ActiveSelf()) Active();
}

void PianoGiftTile::Active() {
    // Hidden, it stops polling: a gift is collected once.
    gameObject()->SetActive(false);
    Vec2 screen = Playfield::BoardCamera().WorldToScreen(gameObject()->Position().xy());
    // Passes the tile's own position on the screen, not the finger's.
    if (Playfield* board = Board()) board->UserClickOnGiftTile(TargetGiftType, Value, screen);
    PianoTile::SetLength(TileLength());
}

// --- PianoRedTile ---

void PianoRedTile::Start() {
    if (!CoreImage) return;
    // Read before the first fade, because each blink must return to this colour and alpha; four
    // blinks of 0.2 seconds take 0.8.
    Color shown = CoreImage->color;
    Sequence& blink = Timeline();
    for (int i = 0; i < 4; ++i)
        blink.Append(tween::Fade(CoreImage, 0, 0.1f).SetEase(Ease::Linear))
            .Append(tween::Colour(CoreImage, shown, 0.1f).SetEase(Ease::Linear));
}

// --- TileChecker ---

void TileChecker::Start() {
    // The loop ends at alpha 1, where it began, so the restart every 2 seconds shows no jump.
    if (!CoreImage) return;
    CoreImage->SetAlpha(1);
    Timeline()
        .Append(tween::Fade(CoreImage, 0.3f, 1).SetEase(Ease::Linear))
        .Append(tween::Fade(CoreImage, 1, 1).SetEase(Ease::Linear))
        .SetLoops(-1, LoopType::Restart);
}

}  // namespace kf
