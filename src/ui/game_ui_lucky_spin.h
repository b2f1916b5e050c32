// The lucky spin, a popup of the menu: eight award slots round a wheel, two
// rings of coloured lights chasing round it, and two ways to spin, one
// diamond or a rewarded video. A highlight runs ten turns and more round the
// slots, slow at both ends, stops on the drawn slot, and the slot's content
// flies to the hub before the award is added to the record.
//
// Only the plain slots can be won: the big pool (4 diamonds, 400 music) one
// time in about ten, else the small pool (1 diamond twice as often as 100
// music). The special slots are there to be looked at.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/components.h"
#include "engine/world.h"
#include "flow/popup_controller.h"
#include "gameplay/effects/effect_picture.h"

namespace kf {

enum class LuckySpinAwardType : int32_t {
    DIAMOND = 0,
    MUSIC = 1,
    SUPER_DIAMOND = 4,
    SUPER_MUSIC = 5,
    SECRET_ALBUM = 6,
    UNKNOWN = 7,
};

// "DIAMOND", "MUSIC", ... as the log lines name them.
const char* LuckySpinAwardTypeName(LuckySpinAwardType type);

struct LuckySpinAward {
    LuckySpinAwardType AwardType = LuckySpinAwardType::UNKNOWN;
    int Value = 0;
    bool operator==(const LuckySpinAward&) const = default;
};

// A slot's picture, drawn from shapes and icons: layers of effect pictures
// one over the other, each at its offset from the centre.
struct LuckySpinSprite {
    struct Layer {
        EffectPicture picture;
        Vec2 at{0, 0};
    };
    std::string name;  // what tests and tree dumps call it
    Vec2 nativeSize{0, 0};
    std::vector<Layer> layers;
};

// The image that shows a LuckySpinSprite; its layers are children of its
// object.
class LuckySpinIcon : public Component {
public:
    void SetSprite(const LuckySpinSprite& sprite);
    const LuckySpinSprite& Sprite() const { return sprite_; }
    void SetNativeSize();

private:
    LuckySpinSprite sprite_;
};

class GameUILuckySpinSlot : public Component {
public:
    static constexpr const char* kContainerName = "Container";

    // A slot on its wedge of the wheel: `angle` degrees clockwise from the
    // top, the wedge reaching `radius` from the wheel's centre (the slot's
    // own position), its content at `contentRadius`.
    static GameUILuckySpinSlot* Create(GameObject* parent, int index, float angle, float radius, float contentRadius);

    Image* BGImage = nullptr;
    Image* LightImage = nullptr;  // the highlight, off at creation
    LuckySpinIcon* CoreIconImage = nullptr;
    Label* AwardValueText = nullptr;
    GameObject* Container = nullptr;  // the visible content: icon and label
    Image* Face = nullptr;            // the wedge inside the background's edge
    Image* Trail = nullptr;           // the highlight fading as it moves on
    Color NormalColor{1, 1, 1, 1};
    Color SpecialColor{1, 0.92156863f, 0.015686275f, 1};
    LuckySpinSprite DiamondSprite;
    LuckySpinSprite MusicSprite;
    LuckySpinSprite SuperDiamondSprite;
    LuckySpinSprite SuperMusicSprite;
    LuckySpinSprite SecretAlbumSprite;
    LuckySpinAward CurrentAward;

    void SetupWithAward(const LuckySpinAward& award);
    // The highlight on, with the glow sound; off.
    void Glow();
    void Unglow();
    bool IsGlowing() const;

    static bool IsAwardTypeSpecial(LuckySpinAwardType type);
    // The type's picture; an empty one for UNKNOWN.
    const LuckySpinSprite& CoreImageSpriteOfAward(LuckySpinAwardType type) const;
    // "Secret\nAlbum", else "x" and the amount.
    static std::string ValueOfAward(LuckySpinAwardType type, int value);

    static constexpr float kTrailTime = 0.18f;

private:
    // The label's colour on an unlit slot: gold on the special ones.
    static Color InkOf(LuckySpinAwardType type);
    int index_ = 0;
};

class GameUILuckySpinEffectLayer : public Component {
public:
    static constexpr const char* kEffectCenterName = "EffectCenter";
    // The light burst behind the won content.
    static constexpr const char* kWinLightTemplate = "Popups/LuckySpinWinLight";

    std::string EffectPrototype = kWinLightTemplate;
    GameObject* EffectCenter = nullptr;

    static constexpr float kWaitTime = 0.5f;
    static constexpr float kFlyTime = 1.f;
    static constexpr float kPopScale = 1.35f;
    static constexpr float kPopTime = 0.12f;
    static constexpr float kHoldTime = 1.f;
    static constexpr float kShrinkTime = 0.35f;
    static constexpr float Duration() { return kWaitTime + kFlyTime + 2 * kPopTime + kHoldTime + kShrinkTime; }

    // A light at the centre and a copy of `content` where the content is on
    // screen, flying to the centre; `finish` runs once both have gone.
    void SetupWithContent(GameObject* content, std::function<void()> finish);

    static GameObject* BuildWinLight(World& world, GameObject* parent);
};

class GameUILuckySpin : public PopupController {
public:
    static constexpr const char* kTemplate = "Popups/LuckySpinPanel";
    static constexpr int kSlotCount = 8;

    GameObject* OutlineLedContainer = nullptr;
    GameObject* InlineLedContainer = nullptr;
    GameObject* SlotContainer = nullptr;
    GameObject* ActionArea = nullptr;
    GameObject* CloseButton = nullptr;
    GameUILuckySpinEffectLayer* EffectLayer = nullptr;
    Button* SpinByDiamondButton = nullptr;
    Button* SpinByVideoButton = nullptr;
    std::vector<Color> LedColors;

    float LedDelayTime = 0.4f;
    float SlotDelayTime = 0.1f;
    int RoundSpin = 10;

    // Ordered by the integer of their object names.
    std::vector<GameObject*> OutLineLeds;
    std::vector<GameObject*> InLineLeds;
    std::vector<GameUILuckySpinSlot*> Slots;

    bool _isRotating = false;
    GameUILuckySpinSlot* _currentSlot = nullptr;
    int _currentSlotIndex = 0;

    // The key of the spin's timeline among the wheel's own: like all of
    // them it stops the moment the wheel goes.
    static constexpr int SEQ_TAG = 3;
    static constexpr int kOutlineLedTimeline = 1;
    static constexpr int kInlineLedTimeline = 2;

    static GameObject* BuildTemplate(World& world, GameObject* parent);

    // Collects the lights and slots, starts the lights, fills the slots,
    // and opens.
    void Start() override;

    void OnSpinByDiamondClick();
    void OnSpinByVideoClick();
    void OnCloseClick();
    void Exit();

    void SetupRandomAwards();
    int FindBigIndexToSpin() const;
    int FindSmallIndexToSpin() const;
    void RotateSpinToIndex(int index);
    void RotateWithSteps(int steps);
    void HandleAward(const LuckySpinAward& award);
    void SetupOutLightLedsWithStep(int step);
    void SetupInLightLedsWithStep(int step);

    // The index a paid spin goes to, drawn from the big or the small pool.
    int DrawIndexToSpin() const;
    // The award of each slot, in slot order.
    static const std::vector<LuckySpinAward>& WheelContents();
    // Seconds a spin of `steps` runs before its effect.
    float SpinDuration(int steps) const { return float(steps + 1) * SlotDelayTime; }
    bool IsRotating() const { return _isRotating; }

private:
    // Steps 3 and 4 of a paid spin: draw, turn, record.
    void SpinToDrawnIndex();
    void MoveToNextSlot();
    void FinishRotating();
    void SetupLeds(const std::vector<GameObject*>& leds, int step);
    void StartLeds(int key, bool outer);
};

}  // namespace kf
