// The effects layer of a play scene: everything drawn over the board that is
// not a tile. The top label (score, speed record or a banner), the test
// read-outs, the flying reward of a collected gift and its counter, the tap
// judgement burst and the progress bar. It holds no rules: the board and the
// modes tell it what to show.
#pragma once

#include <string>
#include <vector>

#include "engine/components.h"
#include "engine/world.h"
#include "flow/singleton.h"
#include "constants/constant.h"
#include "gameplay/effects/effect_picture.h"
#include "gameplay/process_bar.h"

namespace kf {

// Defined with the board; only passed through here.
enum class GameMode;
enum class GiftType;

enum class GreatPerfectEffectType { Good = 0, Great = 1, Perfect = 2 };

// The picture of a collected gift rising from where it was tapped.
class GiftEffect : public Component {
public:
    static GiftEffect* Create(World& world, GameObject* parent);
    // A new gift under `parent` with this one's pictures; it starts rising
    // when its Start runs.
    GiftEffect* Clone(GameObject* parent) const;

    PictureImage* GiftImage = nullptr;
    EffectPicture MusicSmallSprite;
    EffectPicture MusicBigSprite;
    EffectPicture DiamondSprite;
    EffectPicture RandomSprite;

    void SetupWithGiftType(GiftType giftType);

    void Start() override;

    static constexpr float kRise = 200;
    static constexpr float kRiseTime = 0.6f;
};

// The reward counter: an icon and the value of the last gift, bumped in and
// faded out after a while.
class GiftEffectValue : public Component {
public:
    static GiftEffectValue* Create(World& world, GameObject* parent);

    PictureImage* Icon = nullptr;
    Label* Value = nullptr;
    EffectPicture MusicSprite;
    EffectPicture DiamondSprite;

    // Shows `value` with the icon of `giftType` and restarts the sequence
    // (a new gift replaces the value, it is not added).
    void Bump(GiftType giftType, int value);

    void Start() override;

    static constexpr float kBumpScale = 1.4f;
    static constexpr float kStep = 0.1f;
    static constexpr int kHoldSteps = 20;
    static constexpr int kFadeSteps = 2;

private:
    void SetContentAlpha(float alpha);
    bool bumped_ = false;
};

// The tap judgement: a word (cool, great, perfect) that grows and fades,
// with eight small pieces thrown out around it.
class GreatPerfectEffect : public Component {
public:
    static GreatPerfectEffect* Create(World& world, GameObject* parent);

    GameObject* Container = nullptr;  // parent of the burst pieces
    PictureImage* TileModel = nullptr;  // template of a piece (inactive)
    PictureImage* TextModel = nullptr;  // template of the word (inactive)

    std::vector<Vec2> _directions{{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    EffectPicture TrianglePrite;
    EffectPicture SquareSprite;
    EffectPicture PerfectPrite;
    EffectPicture GreatSprite;
    EffectPicture CoolSprite;

    void DoEffectWithType(GreatPerfectEffectType type);

    // Key of the burst's timeline, restarted by a new burst.
    static constexpr int kBurstTimeline = 1;
    // What the last burst shows: its word (null before the first burst)
    // and its pieces.
    PictureImage* Text() const { return text_; }
    const std::vector<PictureImage*>& Pieces() const { return pieces_; }

    static constexpr int kPieces = 8;
    static constexpr float kTextStartScale = 0.8f;

private:
    // Bursts come with every tap, so each picture's word or set of pieces
    // under Container is made once and reused: a new burst resets it, which
    // removes the previous one at once just as destroying it would. A set
    // stays active from one burst to the next of the same look (transparent
    // once it has faded); only a change of look swaps the active objects.
    enum PieceSet { kSquares, kTriangles, kPieceSets };
    PictureImage* TakeText(GreatPerfectEffectType type);
    const std::vector<PictureImage*>& TakePieces(PieceSet set);
    // The burst `t` seconds after it began.
    void Show(float t);

    // A piece's random look and throw, drawn when the effect is made: a
    // burst takes kPieces rows in a row from a new random start (the one
    // draw of the game's generator a burst makes), so bursts differ without
    // a piece's worth of draws on every tap.
    struct Draw {
        float scale, rotation;
        float turnCos, turnSin;  // the turn off its diagonal
        float dx, dy;            // how far out, across and up
    };
    static constexpr int kDraws = 64;
    Draw draws_[kDraws] = {};
    int lastDraw_ = 0;

    PictureImage* text_ = nullptr;
    std::vector<PictureImage*> pieces_;
    PictureImage* texts_[3] = {};
    std::vector<PictureImage*> sets_[kPieceSets];
    Vec2 flights_[kPieces] = {};  // where each piece of the burst ends, from the centre
};

class GameEffect : public SingletonMono<GameEffect> {
public:
    // Builds the effects layer as a full-screen child of `parent` (null: a
    // new root). The test labels show only with `testMode`.
    static GameEffect* Create(World& world, GameObject* parent = nullptr, bool testMode = Constant::TEST_MODE);

    Label* TopLabel = nullptr;
    Label* SpeedScaleLabel = nullptr;
    Label* LanguageLabel = nullptr;
    Label* FPSLabel = nullptr;
    Label* GameModeLabel = nullptr;
    Label* ExpLabel = nullptr;
    Label* ScrollDownLabel = nullptr;
    kf::GiftEffect* GiftEffectModel = nullptr;  // template (inactive)
    kf::GiftEffectValue* TheGiftEffectValue = nullptr;
    kf::GreatPerfectEffect* GreatPerfectEffect = nullptr;
    kf::ProcessBar* TheProcessBar = nullptr;

    void SetGameMode(GameMode gMode);
    void SetExp(float exp);
    void SetSpeed(float speed);
    void SetTestSpeedScale(float speedScale);
    void SetTestFPS(float FPS);
    void SetTopScore(int score);
    void SetTopFPS(float FPS);
    void EffectUserScore(int score);
    void EffectEndlessTile();
    void EffectBonusTime();
    // `screenPos` in screen pixels (origin bottom left), where the gift was tapped.
    void GenerateGiftEffect(GiftType giftType, int value, Vec2 screenPos);
    void DoGreatPerfectEffect(GreatPerfectEffectType type);

private:
    void Bump(float scale);
};

}  // namespace kf
