// The long tile: pressed and held while the board carries it down under the
// finger, so the fill rises from the press towards the top; a star for each
// sub-note above the press is collected as the fill reaches it.
#include <algorithm>

#include "engine/tween.h"
#include "gameplay/piano_tiles.h"
#include "constants/constant.h"

namespace kf {

// The flag keeps Hold from scoring the star again on later frames.
void LongTileStar::Bump() {
    Bumped = true;
    gameObject()->SetActive(false);
}

// Copies name, size, scale and label, but not the position, which the caller must set. The copy
// starts uncollected.
LongTileStar* LongTileStar::Clone(GameObject* parent) const {
    GameObject* model = gameObject();
    GameObject* copy = parent->CreateChild(model->Name());
    copy->SetSizeDelta(model->SizeDelta());
    copy->SetLocalScale(model->LocalScale());
    if (const Label* look = model->GetComponent<Label>()) {
        auto* label = copy->AddComponent<Label>();
        label->color = look->color;
        label->text = look->text;
        label->font = look->font;
        label->fontSize = look->fontSize;
        label->wrap = look->wrap;
    }
    return copy->AddComponent<LongTileStar>();
}

void LongTileStarEffect::Start() {
    // Used as a duration, so a larger value makes the burst slower.
    const float speed = Constant::STAR_EFFECT_BASE_SPEED;
    if (!CoreImage || !CoreEffect) return;
    GameObject* star = CoreImage->gameObject();
    GameObject* halo = CoreEffect->gameObject();
    star->SetLocalScale(0);
    CoreImage->color = Color::White().WithAlpha(0);
    Timeline()
        .Append(tween::Scale(halo, 4.2f, 2 * speed))
        .Join(tween::Fade(CoreEffect, 0, 2 * speed));
    // Growing, resting, shrinking and a last pause take 1 + 1.5 + 1 + 0.5 = 4 units of speed
    // before both pictures are hidden.
    Timeline()
        .Append(tween::Scale(star, 2.f, speed).SetEase(Ease::OutCubic))
        .Join(tween::Fade(CoreImage, 1, speed).SetEase(Ease::OutCubic))
        .AppendInterval(1.5f * speed)
        .Append(tween::Scale(star, 0.f, speed))
        .Join(tween::Fade(CoreImage, 0, speed))
        .AppendInterval(0.5f * speed)
        .AppendCallback([this] {
            CoreImage->gameObject()->SetActive(false);
            CoreEffect->gameObject()->SetActive(false);
        });
}

void PianoSoundTileLong::Start() {
    float length = TileLength();
    if (ThePress) {
        ThePress->SetActive(true);
        // Centres the hint half a period above the bottom: a length of 960 and a period of 480
        // give -480 + 240 = -240.
        ThePress->SetLocalPosition({0, -length / 2 + PeriodLength / 2, 0});
    }
    if (TheBreaker) {
        TheBreaker->gameObject()->SetActive(false);
        TheBreaker->gameObject()->SetLocalPosition({0, -length / 2, 0});
    }
    if (TheStarModel) TheStarModel->gameObject()->SetActive(false);
    if (CenterLine) {
        float top = length / 2 - Constant::PRESS_FINISH_DELTA;
        float bottom = -length / 2 + PeriodLength / 2 + 26;
        GameObject* line = CenterLine->gameObject();
        // On a short tile top can lie below bottom; the line then gets no height instead of a
        // negative one.
        line->SetSizeDelta({line->SizeDelta().x, std::max(0.f, top - bottom)});
        line->SetLocalPosition({0, (top + bottom) / 2, 0});
    }
}

void PianoSoundTileLong::Update() {
    if (!GInputManager::IsActived) return;
    if (!IsActived)
        ForEachPressInside([this](Vec2 pos, int finger) {
            OnPointerDown(pos);
            // Kept even when OnPointerDown refused the press; the later release then does nothing,
            // because no hold is on.
            touchID = finger;
        });
    const Input& input = Engine::Get().input();
    if (GMath::IsTouchPlatform()) {
        if (touchID >= 0)
            for (const Touch& t : input.Touches())
                if ((t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) && t.fingerId == touchID) {
                    OnPointerUp(t.position);
                    touchID = -1;
                    break;
                }
    } else if (input.GetMouseButtonUp(0)) {
        // Any release of the button arrives here, and OnPointerUp ignores it unless this tile is
        // held.
        OnPointerUp(input.MousePosition());
    }
    // Comes after the release check, so a finger lifted in this frame does not raise the fill once
    // more.
    if (IsPressing) Hold();
}

void PianoSoundTileLong::OnPointerDown(Vec2 screenPos) {
    if (!UserInteractive || IsActived || !InPressZone(screenPos)) return;
    Active();
    if (TheBreaker) TheBreaker->gameObject()->SetActive(true);
    // Hold converts this same screen point every frame. The tile moves down beneath it, so its
    // local height rises although the point stays fixed; later finger movement is not followed.
    GenBreakerScreenPos = screenPos;
    GenerateSubScoreStars(SetupBreaker(screenPos));
    if (Playfield* board = Board()) board->UserHitTileAtScreenPos(screenPos);
}

void PianoSoundTileLong::Active() {
    if (IsActived) return;
    IsActived = true;
    PlayTheScore(SongScore);
    if (ThePress) ThePress->SetActive(false);
    if (TheBreaker) TheBreaker->gameObject()->SetActive(true);
    // Unlike a short tile, it neither fades yet nor clears UserInteractive: the fade belongs to
    // the end of the hold, and OnPointerUp needs the flag to accept the release.
    IsPressing = true;
    if (Playfield* board = Board()) {
        board->UserGetScore(1);
        board->RebornIfIsWaiting();
    }
    PianoTile::SetLength(TileLength());
}

Vec2 PianoSoundTileLong::SetupBreaker(Vec2 screenPos) {
    Vec2 local;
    if (!Playfield::BoardCamera().ScreenPointToLocalPointInRectangle(gameObject(), screenPos, &local)) return {0, 0};
    float y = local.y + Constant::PRESS_EFFECT_DELTA;
    float length = TileLength();
    if (TheBreaker) {
        GameObject* fill = TheBreaker->gameObject();
        // Measured from the bottom edge: with a length of 960 and y at -180, the fill is 480 - 180
        // = 300 tall.
        fill->SetSizeDelta({fill->SizeDelta().x, std::clamp(length / 2 + y, 0.f, length)});
    }
    // Bursts appear where the fill's top is.
    if (StarEffectStick) StarEffectStick->SetLocalPosition({0, std::min(y, length / 2), 0});
    // Returned without clamping, so that Hold can see it pass the top.
    return {0, y};
}

void PianoSoundTileLong::GenerateSubScoreStars(Vec2 from) {
    if (!SongScore) return;
    float limit = TileLength() / 2 - Constant::PRESS_FINISH_DELTA;
    for (const GSubScore& sub : SongScore->SubScores) {
        // Sub-notes with the same delay share one star, and a delay already handled adds none on a
        // later call.
        if (std::find(CurrentDelays.begin(), CurrentDelays.end(), sub.Delay) != CurrentDelays.end()) continue;
        CurrentDelays.push_back(sub.Delay);
        if (sub.Delay <= 0 || !TheStarModel) continue;
        // From a press at -180, a delay of 0.5 with PeriodLength 480 and BaseBeat 1 puts the star
        // at -180 + 240 = 60.
        float y = from.y + PeriodLength * sub.Delay / BaseBeat;
        if (y > limit) continue;
        LongTileStar* star = TheStarModel->Clone(TheStarModel->gameObject()->Parent());
        star->gameObject()->SetLocalPosition({from.x, y, 0});
        star->gameObject()->SetActive(true);
        Stars.push_back(star);
    }
}

void PianoSoundTileLong::Hold() {
    float a = SetupBreaker(GenBreakerScreenPos).y;
    Playfield* board = Board();
    if (a > TileLength() / 2) {
        IsPressing = false;
        SetStateDisable();
        if (board) {
            // The bonus for a full hold is the length in periods with the fraction dropped: 2.5
            // gives 2.
            board->UserGetScore(int(CalculatedScore()));
            ReportFinishedPeriod();
        }
    }
    // Also runs in the frame that ends the hold, so stars passed in the last step still score.
    for (LongTileStar* star : Stars) {
        if (star->Bumped || star->gameObject()->LocalPosition().y > a) continue;
        star->Bump();
        if (StarEffectModel && StarEffectStick) {
            LongTileStarEffect* burst = StarEffectModel(StarEffectStick);
            burst->gameObject()->SetLocalPosition({0, 0, 0});
        }
        if (board) board->UserGetScore(1);
    }
}

// An early release gives up the bonus and the stars left, yet the period is still reported as
// finished. Notes already scheduled are not stopped here.
void PianoSoundTileLong::OnPointerUp(Vec2) {
    if (!UserInteractive || !IsPressing) return;
    IsPressing = false;
    SetStateDisable();
    ReportFinishedPeriod();
}

// Reports neither score nor a finished period to the board, unlike a release.
void PianoSoundTileLong::StopPressing(bool stopSound) {
    if (!IsPressing) return;
    IsPressing = false;
    SetStateDisable();
    if (stopSound) StopPlayingScore();
}

void PianoSoundTileLong::SetStateDisable() {
    FadeBodyToPlayed();
    if (ThePress) ThePress->SetActive(false);
    if (TheBreaker) TheBreaker->gameObject()->SetActive(false);
    if (CenterLine) CenterLine->gameObject()->SetActive(false);
    for (LongTileStar* star : Stars) star->gameObject()->SetActive(false);
}

}  // namespace kf
