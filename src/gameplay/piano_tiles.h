// The tiles that ride on the board. Every tile polls the touches itself once
// a frame, decides whether a press is meant for it, sounds its notes and
// reports score, finished periods and the tap's judgement to the board. The
// board only moves them and removes them once they have left its bottom.
//
// A tile's own rectangle is its touch area; its body (CoreImage) is what is
// seen, centred on it. Sound tiles have a touch area taller than the body
// until they are played.
#pragma once

#include <functional>
#include <limits>
#include <vector>

#include "engine/components.h"
#include "engine/engine.h"
#include "gameplay/effects/effect_picture.h"
#include "gameplay/g_input_manager.h"
#include "gameplay/playfield.h"
#include "progress/gmath.h"

namespace kf {

// Sounds a game-side node as a tapped tile does: its main score with the
// next audio buffer, each sub score on its exact sample `Delay` beats later
// at `speedScale`; what is still pending stops with `owner` and with the
// playing tag.
void PlayGameSideScore(const GSongScore& score, float beatBaseTime, float speedScale, Component& owner);

class PianoTile : public Component {
public:
    bool UserInteractive = true;
    // The visible body.
    Image* CoreImage = nullptr;

    // Visible length, read once and cached: the rectangle's height here, the
    // body's for tiles whose touch area differs from it.
    virtual float TileLength() const;
    // The rectangle's height.
    virtual void SetLength(float length);

    void SetUserInteractive(bool value) { UserInteractive = value; }

protected:
    mutable float tileLength = -1;

    static Playfield* Board() { return Playfield::Instance(); }
    // Calls fn(screenPos, fingerId) for each press that began this frame
    // inside the rectangle: touches on a touch device, else the left mouse
    // button (finger -1).
    template <typename Fn>
    void ForEachPressInside(Fn&& fn) const;
    // The body: played look (flat black fading to 0.1), tagged with the tile.
    void FadeBodyToPlayed();
};

// Tiles that carry notes.
class PianoSoundTile : public PianoTile {
public:
    const GSongScore* SongScore = nullptr;  // for a double, the first voice
    float BaseBeat = 0;
    float BeatBaseTime = 0;
    float PeriodLength = 0;
    float PeriodStick = 0;
    bool LastTile = false;
    bool IsActived = false;

    float TileLength() const override;
    // Touch area = the board's extra touch height + length; body = length.
    void SetLength(float length) override;
    // Played or collected.
    virtual void Active() = 0;
    // A press that the tile's own polling found inside its rectangle.
    virtual void OnPointerDown(Vec2 screenPos) {}
    virtual void OnPointerUp(Vec2 screenPos) {}
    virtual void SetStateDisable();

    void SetupWithScore(const GSongScore* score, float baseBeat, float beatBaseTime, float periodStick,
                        float periodLength);
    // The main note now, each sub-note after its delay at the board's speed.
    void PlayTheScore(const GSongScore* score);
    void StopPlayingScore();
    float CalculatedScore() const;
    float CalculatedBeatLength() const;
    bool IsEmptyNode() const;

protected:
    // The press lands no higher than 2.2 periods above the body's bottom.
    bool InPressZone(Vec2 screenPos) const;
    // Board reports after a tile of this one's length was finished.
    void ReportFinishedPeriod();
};

class PianoSoundTileShort : public PianoSoundTile {
public:
    void Update() override;
    void OnPointerDown(Vec2 screenPos) override;
    void Active() override;
};

class LongTileStar : public Component {
public:
    bool Bumped = false;
    // Collected: marked and hidden.
    void Bump();
    // A new star under `parent` with this one's look (its star label).
    LongTileStar* Clone(GameObject* parent) const;
};

// The burst shown where a star is reached: the star pops up and away while
// its halo spreads and fades.
class LongTileStarEffect : public Component {
public:
    Graphic* CoreImage = nullptr;  // the star
    Graphic* CoreEffect = nullptr;  // its halo
    void Start() override;
};

class PianoSoundTileLong : public PianoSoundTile {
public:
    bool IsPressing = false;
    Image* TheBreaker = nullptr;  // fill rising from the press while held
    GameObject* ThePress = nullptr;  // hint shown before the press
    Image* CenterLine = nullptr;
    LongTileStar* TheStarModel = nullptr;  // template, hidden
    std::vector<LongTileStar*> Stars;
    Model<LongTileStarEffect> StarEffectModel;
    GameObject* StarEffectStick = nullptr;  // parent of the bursts
    Vec2 GenBreakerScreenPos{0, 0};
    std::vector<float> CurrentDelays;
    int touchID = -1;

    void Start() override;
    void Update() override;
    void OnPointerDown(Vec2 screenPos) override;
    void OnPointerUp(Vec2 screenPos) override;
    void Active() override;
    void SetStateDisable() override;
    // Ends a hold from outside (end of the run).
    void StopPressing(bool stopSound);

    // Sizes the fill up to the screen point's height (plus the finger's
    // lead) and returns that height as (0, y) in the tile's space; (0, 0)
    // when the point cannot be converted.
    Vec2 SetupBreaker(Vec2 screenPos);
    // One star per sub-note time above the press, none too near the top.
    void GenerateSubScoreStars(Vec2 from);

private:
    void Hold();
};

class PianoSoundTileDouble : public PianoSoundTile {
public:
    PianoSoundTileDouble* PairTile = nullptr;
    // Game time of the tap; the largest value until then.
    double ActiveTime = std::numeric_limits<double>::max();
    const GSongScore* SubSongScore = nullptr;  // the second voice

    // Both voices; the row is max(a, b) / baseBeat x 2 periods tall.
    void SetupWithScore(const GSongScore* a_score, const GSongScore* b_score, float baseBeat, float beatBaseTime,
                        float periodStick, float periodLength);
    void Update() override;
    void OnPointerDown(Vec2 screenPos) override;
    void Active() override;
    void OnDestroy() override;

private:
    void PlaySecondVoice();
};

class PianoStartTile : public PianoTile {
public:
    bool IsActived = false;
    Label* Text = nullptr;  // the child named "Text"

    void Update() override;
    void OnPointerDown(Vec2 screenPos);
    void Active();
    void SetStateDisable();
};

class PianoGiftTile : public PianoTile {
public:
    EffectPicture MusicSmallSprite, DiamondSprite, RandomSprite;
    GiftType TargetGiftType = GiftType::UNKNOWN;
    int Value = 0;
    PictureImage* CoreItem = nullptr;  // the reward picture
    GameObject* CoreImgMuz = nullptr;
    GameObject* CoreImgDiamond = nullptr;
    GameObject* CoreImgRandom = nullptr;

    void Setup(GiftType giftType, int value);
    float TileLength() const override;
    // Touch area and body both `length` tall.
    void SetLength(float length) override;
    void Update() override;
    void OnPointerDown(Vec2 screenPos);
    void Active();
};

// Where a wrong tap landed; blinks, then stays.
class PianoRedTile : public PianoTile {
public:
    void Start() override;
};

// Invisible spacer after every pass of a song.
class PianoRestTile : public PianoTile {};

// The hit line: pulses for as long as the scene lives.
class TileChecker : public Component {
public:
    Image* CoreImage = nullptr;
    void Start() override;
};

template <typename Fn>
void PianoTile::ForEachPressInside(Fn&& fn) const {
    const GameObject* o = gameObject();
    if (Playfield* board = Board(); board && board->NodeContainer && o->Parent() == board->NodeContainer) {
        const std::vector<Playfield::NewPress>& presses = board->NewPresses();
        for (size_t i = 0; i < presses.size(); ++i) {
            const Playfield::NewPress press = presses[i];  // what fn does may lead to a new measurement
            if (board->PressInside(o, press)) fn(press.screen, press.fingerId);
        }
        return;
    }
    Engine& engine = Engine::Get();
    const Input& input = engine.input();
    const Camera& camera = Playfield::BoardCamera();
    if (GMath::IsTouchPlatform()) {
        for (const Touch& t : input.Touches())
            if (t.phase == TouchPhase::Began && camera.RectangleContainsScreenPoint(gameObject(), t.position))
                fn(t.position, t.fingerId);
    } else if (input.GetMouseButtonDown(0) && camera.RectangleContainsScreenPoint(gameObject(), input.MousePosition())) {
        fn(input.MousePosition(), -1);
    }
}

}  // namespace kf
