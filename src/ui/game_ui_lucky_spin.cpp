/*
 * Draws the lucky spin's popup and runs a spin from the click to the award. BuildTemplate makes
 * the wheel, bulbs, slots and buttons; Start gathers them by their number names, starts the bulbs
 * and deals the awards. A spin is paid for, its slot is drawn, and only then does a light step
 * round from slot to slot until it rests there. FinishRotating hands the slot's picture to the
 * effect layer, whose closing callback gives the buttons back and calls HandleAward. _isRotating
 * and the hidden buttons keep a second spin from starting meanwhile; _currentSlot and
 * _currentSlotIndex must always change together.
 */
#include "ui/game_ui_lucky_spin.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "constants/constant.h"
#include "dressing/celebration.h"
#include "engine/engine.h"
#include "engine/icons.h"
#include "engine/log.h"
#include "engine/prefab.h"
#include "engine/random.h"
#include "engine/tween.h"
#include "flow/callback_helper.h"
#include "flow/ui_native_popup.h"
#include "gameplay/play_popups.h"
#include "i18n/nlang.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "services/inhouse_sdk.h"
#include "sound/sound_manager.h"
#include "ui/menu_look.h"

namespace kf {

using namespace menu_look;

namespace {

constexpr const char* kWrongLogic = "Wrong logic, return";
constexpr float kPi = 3.14159265f;

// The popup's layout, in layout units of a phone's width.
constexpr Vec2 kFrame{600, 900};
constexpr float kWheelY = 40;
constexpr float kWheel = 580;           // the gold rim's diameter
// A radius, as are the ring and hub sizes below, while kWheel is a diameter. The rim reaches 290,
// which leaves a band of 32 outside the wedges; the outer bulbs, 15 across and centred at 276, lie
// inside it from 268.5 to 283.5.
constexpr float kWedge = 258;           // the slots' wedges fill the rim's inside
constexpr float kContentRadius = 174;   // where a slot's icon and label sit
constexpr float kOuterLedRadius = 276;  // on the rim
constexpr int kOuterLeds = 24;
// The inner bulbs, 11 across and centred at 100, run from 94.5 to 105.5, between the cap's edge at
// 78 and the plate's at 116.
constexpr float kHubPlate = 116;
constexpr float kInnerLedRadius = 100;
constexpr int kInnerLeds = 16;
constexpr float kHub = 78;
// The background's edge showing between two wedges' faces, as a share of a
// turn on each side.
constexpr float kSpokeTurn = 0.0042f;

constexpr Color kRimTop = Color::Rgba8(255, 222, 122);
constexpr Color kRimBottom = Color::Rgba8(214, 118, 30);
constexpr Color kFaceTop = Color::Rgba8(40, 26, 82);
constexpr Color kHighlight = Color::Rgba8(255, 206, 70);
// A lit wedge: bright at the rim, warmer towards the hub.
constexpr Color kLightRim = Color::Rgba8(255, 228, 128);
constexpr Color kLightHub = Color::Rgba8(255, 136, 36);
constexpr Color kLitInk = Color::Rgba8(84, 34, 6);
constexpr Color kBulbSpark = Color::Rgba8(255, 255, 255, 200);

Image* AddImage(GameObject* o, Image::Shape shape, Color colour) {
    Image* image = Shape(o, shape, colour);
    image->raycastTarget = false;
    return image;
}

Image* Disc(GameObject* parent, const char* name, Vec2 at, float diameter, Color colour) {
    return AddImage(Place(parent, name, at, {diameter, diameter}), Image::Shape::Circle, colour);
}

Image* GradientDisc(GameObject* parent, const char* name, Vec2 at, float diameter, Color top, Color bottom) {
    Image* image = Disc(parent, name, at, diameter, top);
    image->gradient = true;
    image->gradientBottom = bottom;
    return image;
}

// A wedge of the wheel: `turn` of a full circle of `radius`, centred on the
// direction `angle` degrees clockwise from the top. The disc is cut where
// the wedge starts rather than turned: a turned picture is redrawn every
// frame, a cut one is drawn once and copied.
Image* Wedge(GameObject* parent, const char* name, float angle, float radius, float turn, Color colour) {
    Image* image = Disc(parent, name, {0, 0}, 2 * radius, colour);
    image->type = Image::Type::Filled;
    image->fillMethod = Image::Fill::Radial360;
    image->fillAmount = turn;
    // The cut is centred on the direction by starting half a wedge early. For 90 degrees and an
    // eighth of a turn it starts at 0.25 - 0.0625 = 0.1875 and ends at 0.3125. For the wedge at
    // the top the start is negative, -0.0625.
    image->fillOrigin = angle / 360.f - turn / 2;
    return image;
}

// Sine gives x and cosine gives y, so 0 is the top and angles grow clockwise: 90 gives {radius,
// 0}. A negative angle goes the other way round, which the inner ring uses.
Vec2 OnCircle(float angleDegrees, float radius) {
    float a = angleDegrees * kPi / 180.f;
    return {std::sin(a) * radius, std::cos(a) * radius};
}

// A bulb of a ring: the coloured core (the light's own image), a halo in its
// colour over it, which leaves the core's colour as it is, and a glint.
GameObject* Bulb(GameObject* ring, int name, Vec2 at, float size) {
    // The number is the bulb's name, and ByNumberName later reads the ring's order back from it.
    GameObject* led = Place(ring, std::to_string(name).c_str(), at, {size, size});
    AddImage(led, Image::Shape::Circle, Color::White());
    // Clear until SetBulbColour finds it by this name and tints it.
    Disc(led, "Halo", {0, 0}, size * 2.3f, Color::Clear());
    Disc(led, "Glint", {-size * 0.18f, size * 0.18f}, size * 0.34f, kBulbSpark);
    return led;
}

void SetBulbColour(GameObject* led, Color colour) {
    if (auto* core = led->GetComponent<Image>()) core->color = colour;
    if (GameObject* halo = led->FindChild("Halo"))
        if (auto* image = halo->GetComponent<Image>()) image->color = colour.WithAlpha(0.34f);
}

// The objects named by integers under `container`, in the order of their
// numbers; others are left out with a warning.
std::vector<GameObject*> ByNumberName(GameObject* container) {
    // Sorting by value puts \"10\" after \"9\", which sorting by text would not. A null container
    // gives an empty list.
    std::vector<std::pair<int, GameObject*>> numbered;
    for (size_t i = 0; container && i < container->ChildCount(); ++i) {
        GameObject* child = container->Child(i);
        const std::string& name = child->Name();
        int value = 0;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
        // The whole name has to be a number: \"7\" passes, while \"7a\" stops before its end and
        // \"Star\" does not parse at all.
        if (error != std::errc() || end != name.data() + name.size()) {
            log::Warning("Something wrong, data invalid");
            continue;
        }
        numbered.emplace_back(value, child);
    }
    // Stable, so objects that share a number keep their order as children.
    std::stable_sort(numbered.begin(), numbered.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<GameObject*> out;
    for (auto& [n, o] : numbered) out.push_back(o);
    return out;
}

// A copy of what the object and its descendants draw: transforms, images
// and labels; behaviour is left behind.
GameObject* CopyVisual(const GameObject* from, GameObject* parent) {
    // Works down the tree by calling itself for each child. The fields are copied one by one, so a
    // new property that changes how an Image or a Label is drawn has to be added here too, or the
    // copy will look different.
    GameObject* to = parent->CreateChild(from->Name());
    to->SetAnchors(from->AnchorMin(), from->AnchorMax());
    to->SetPivot(from->Pivot());
    to->SetSizeDelta(from->SizeDelta());
    to->SetAnchoredPosition(from->AnchoredPosition());
    to->SetLocalScale(from->LocalScale());
    to->SetLocalRotationZ(from->LocalRotationZ());
    for (size_t i = 0; i < from->ComponentCount(); ++i) {
        Component* c = from->ComponentAt(i);
        if (c->IsDestroyed()) continue;
        if (auto* image = dynamic_cast<const Image*>(c)) {
            auto* copy = to->AddComponent<Image>();
            copy->color = image->color;
            // The copy is for show and must not catch touches, whatever the original does.
            copy->raycastTarget = false;
            copy->sprite = image->sprite;
            copy->type = image->type;
            copy->shape = image->shape;
            copy->cornerRadius = image->cornerRadius;
            copy->sliceBorder = image->sliceBorder;
            copy->fillMethod = image->fillMethod;
            copy->fillAmount = image->fillAmount;
            copy->gradient = image->gradient;
            copy->gradientBottom = image->gradientBottom;
            copy->mask = image->mask;
        } else if (auto* label = dynamic_cast<const Label*>(c)) {
            auto* copy = to->AddComponent<Label>();
            copy->color = label->color;
            copy->text = label->text;
            copy->fontSize = label->fontSize;
            copy->font = label->font;
            copy->align = label->align;
            copy->wrap = label->wrap;
            copy->bestFit = label->bestFit;
            copy->minFontSize = label->minFontSize;
            copy->richText = label->richText;
        }
    }
    for (size_t i = 0; i < from->ChildCount(); ++i) {
        const GameObject* child = from->Child(i);
        if (!child->IsDestroyed()) CopyVisual(child, to);
    }
    // Inactive parts are copied as well and stay inactive, so the copy looks like the slot did;
    // SetupWithContent switches the top object on itself.
    to->SetActive(from->ActiveSelf());
    return to;
}

// --- the slots' pictures ---

EffectPicture GlyphOf(const char* name, const char* icon, float size, Color colour, Color glow) {
    return EffectPicture::Glyph(name, IconText(icon), Label::Font::Icons, size, {size * 1.2f, size * 1.2f}, colour)
        .WithGlow(glow, size * 0.05f, 0.35f);
}

EffectPicture Round(const char* name, float size, Color colour) {
    return EffectPicture::Shape(name, {size, size}, colour, Image::Shape::Circle);
}

LuckySpinSprite PlainSprite(const char* name, const char* icon, Color colour) {
    return {name, {62, 62}, {{GlyphOf(name, icon, 46, colour, colour.WithAlpha(0.45f)), {0, 0}}}};
}

// The special ones shine: a golden halo, a brighter glyph and two stars.
LuckySpinSprite SuperSprite(const char* name, const char* icon, Color colour) {
    // The layers run from back to front: SetSprite makes them in this order, so the glyph lies
    // over its halo and the stars over the glyph.
    return {name,
            {80, 72},
            {{Round("Halo", 78, kGold.WithAlpha(0.22f)), {0, 0}},
             {Round("Core", 54, kGold.WithAlpha(0.2f)), {0, 0}},
             {GlyphOf(name, icon, 50, colour, kGold.WithAlpha(0.7f)), {0, 0}},
             {GlyphOf("Star", "star", 18, kGold, Color::White().WithAlpha(0.5f)), {28, 24}},
             {GlyphOf("Star", "star", 12, Color::White(), kGold.WithAlpha(0.5f)), {-27, 18}}}};
}

// A record of its own, its label a question.
LuckySpinSprite AlbumSprite() {
    EffectPicture label = Round("Label", 26, kAccentTop);
    label.WithGradient(kAccentBottom);
    // The second groove is a disc in the vinyl's own colour laid over the first, so a pale ring of
    // (54 - 42) / 2 = 6 is left between them.
    return {"lucky_secret_album",
            {76, 76},
            {{Round("Halo", 80, kGold.WithAlpha(0.24f)), {0, 0}},
             {Round("Vinyl", 66, Color::Rgba8(14, 10, 26)), {0, 0}},
             {Round("Groove", 54, Color::White().WithAlpha(0.07f)), {0, 0}},
             {Round("Groove", 42, Color::Rgba8(14, 10, 26)), {0, 0}},
             {label, {0, 0}},
             {GlyphOf("Mark", "question", 15, Color::White(), Color::Clear()), {0, 0}},
             {GlyphOf("Star", "star", 16, kGold, Color::White().WithAlpha(0.5f)), {27, 25}}}};
}

const LuckySpinSprite& EmptySprite() {
    // Static because it is returned by reference; a local one would be gone when the caller reads
    // it. It has no layers, so an unknown award shows no icon.
    static const LuckySpinSprite empty;
    return empty;
}

// The popup's frame keeps to the screen: scaled down where it is shorter or
// narrower than a phone's.
class LuckySpinFit : public Component {
public:
    void Start() override { Apply(); }
    void LateUpdate() override { Apply(); }
    // The frame sits two levels below the root whose size counts, hence the walk up through the
    // content. This runs every frame, so the popup follows a change of the screen's size.
    void Apply() {
        GameObject* content = gameObject()->Parent();
        GameObject* root = content ? content->Parent() : nullptr;
        if (!root) return;
        Vec2 area = root->Size();
        // The tightest limit wins and the frame is never enlarged. An area of 720 by 900 gives
        // 0.94 from the height and 720 / 624 = 1.15 from the width, so 0.94 is used.
        float k = std::min({1.f, area.y * 0.94f / kFrame.y, area.x / (kFrame.x + 24)});
        // A root that has no size yet would give 0 and make the popup vanish, so such a value is
        // passed over.
        if (k > 0 && gameObject()->LocalScale().x != k) gameObject()->SetLocalScale(k);
    }
};

// The win's light: golden rays and twinkling pale beams over a soft glow,
// and a ring of sparks as it opens.
class LuckySpinWinLight : public Component {
public:
    GameObject* Rays = nullptr;
    GameObject* Beams = nullptr;
    BurstEffect* Burst = nullptr;

    static constexpr float kOpenTime = 0.35f;
    static constexpr float kTwinkleTime = 0.16f;

    void Start() override {
        GameObject* o = gameObject();
        // Starts small and springs a little past full size before it settles. The twinkle below
        // has a timeline key of its own, so its endless loop does not hold up or replace the
        // opening.
        o->SetLocalScale(0.2f);
        Timeline().Append(tween::Scale(o, 1.f, kOpenTime).SetEase(Ease::OutBack));
        // The pale beams come and go between the golden rays: a twinkle
        // that costs no redrawing.
        Timeline(1)
            .AppendInterval(kTwinkleTime)
            .AppendCallback([this] { Beams->SetActive(!Beams->ActiveSelf()); })
            .SetLoops(-1);
        if (Burst) Burst->gameObject()->SetActive(true);
    }
};

// Rays round a centre: thin slices of a disc, each `width` of a turn,
// three lengths laid one over the other so a ray fades as it goes out.
void AddRays(GameObject* rays, int count, float length, float width, Color colour, float offsetTurns) {
    for (int i = 0; i < count; ++i)
        for (float reach : {1.f, 0.72f, 0.46f}) {
            // Slices of 1, 0.72 and 0.46 of the length share one direction. The inner part is
            // painted three times, the middle twice and the tip once, which gives the fade without
            // a gradient.
            Image* ray = Disc(rays, "Ray", {0, 0}, 2 * length * reach, colour);
            ray->type = Image::Type::Filled;
            ray->fillMethod = Image::Fill::Radial360;
            ray->fillAmount = width;
            // Ray i points to i / count of a turn, and half the width is taken off to centre it
            // there. With 14 rays, ray 7 points straight down.
            ray->fillOrigin = offsetTurns + float(i) / float(count) - width / 2;
        }
}

}  // namespace

const char* LuckySpinAwardTypeName(LuckySpinAwardType type) {
    switch (type) {
        case LuckySpinAwardType::DIAMOND: return "DIAMOND";
        case LuckySpinAwardType::MUSIC: return "MUSIC";
        case LuckySpinAwardType::SUPER_DIAMOND: return "SUPER_DIAMOND";
        case LuckySpinAwardType::SUPER_MUSIC: return "SUPER_MUSIC";
        case LuckySpinAwardType::SECRET_ALBUM: return "SECRET_ALBUM";
        case LuckySpinAwardType::UNKNOWN: return "UNKNOWN";
    }
    // Reached by a value outside the enum, for which no case returns.
    return "UNKNOWN";
}

// --- LuckySpinIcon ---

void LuckySpinIcon::SetSprite(const LuckySpinSprite& sprite) {
    // Kept because SetNativeSize takes its size from here; call SetSprite first, then
    // SetNativeSize.
    sprite_ = sprite;
    GameObject* o = gameObject();
    // Goes from the last child to the first, so the indices still to come hold even if the list
    // gets shorter.
    for (size_t i = o->ChildCount(); i-- > 0;) o->world().Destroy(o->Child(i));
    for (const auto& layer : sprite_.layers) {
        PictureImage* image = PictureImage::Create(o, layer.picture.name);
        image->SetPicture(layer.picture);
        image->SetNativeSize();
        image->gameObject()->SetLocalPosition({layer.at.x, layer.at.y, 0});
    }
}

void LuckySpinIcon::SetNativeSize() { gameObject()->SetSizeDelta(sprite_.nativeSize); }

// --- GameUILuckySpinSlot ---

GameUILuckySpinSlot* GameUILuckySpinSlot::Create(GameObject* parent, int index, float angle, float radius,
                                                 float contentRadius) {
    // The object is as big as the whole disc and centred on the wheel. Its wedges are cut to the
    // slot's direction, and just the Container stands at the slot's own place. The name is the
    // index by which Start orders the slots.
    GameObject* o = Place(parent, std::to_string(index).c_str(), {0, 0}, {2 * radius, 2 * radius});
    auto* slot = o->AddComponent<GameUILuckySpinSlot>();
    slot->index_ = index;
    // An eighth of a turn is 45 degrees. The inner wedges give up 0.0042 of a turn, about 1.5
    // degrees, on each side and so cover about 42; the background shows through as the spokes.
    const float turn = 1.f / float(GameUILuckySpin::kSlotCount), inner = turn - 2 * kSpokeTurn;
    slot->BGImage = Wedge(o, "BGImage", angle, radius, turn, slot->NormalColor);
    // Five units short of the background's radius, so that the background's colour also edges the
    // slot at the rim.
    slot->Face = Wedge(o, "Face", angle, radius - 5, inner, kFaceTop);
    slot->Face->gradient = true;
    // Lies over the face and under the light, invisible until Unglow raises its alpha.
    slot->Trail = Wedge(o, "Trail", angle, radius - 5, inner, kHighlight.WithAlpha(0));
    // The highlight: the wedge lit warm, brightest towards the top.
    slot->LightImage = Wedge(o, "LightImage", angle, radius - 5, inner, kLightRim);
    slot->LightImage->gradient = true;
    slot->LightImage->gradientBottom = kLightHub;
    slot->LightImage->gameObject()->SetActive(false);

    // Holds the icon and the value and nothing of the wedge, because this is the object the effect
    // layer copies and flies to the centre. Made last, it stays readable over the light.
    GameObject* box = slot->Container = Place(o, kContainerName, OnCircle(angle, contentRadius), {116, 120});
    GameObject* icon = Place(box, "CoreIconImage", {0, 16}, {62, 62});
    slot->CoreIconImage = icon->AddComponent<LuckySpinIcon>();
    slot->AwardValueText = Line(Place(box, "AwardValueText", {0, -36}, {112, 38}), 30, kInk, Label::Font::Bold,
                                Label::Align::Center);

    slot->DiamondSprite = PlainSprite("lucky_diamond", "diamond", kDiamond);
    slot->MusicSprite = PlainSprite("lucky_music", "music", kMusic);
    slot->SuperDiamondSprite = SuperSprite("lucky_super_diamond", "diamond", Color::Rgba8(170, 242, 255));
    slot->SuperMusicSprite = SuperSprite("lucky_super_music", "music", Color::Rgba8(255, 186, 228));
    slot->SecretAlbumSprite = AlbumSprite();
    return slot;
}

Color GameUILuckySpinSlot::InkOf(LuckySpinAwardType type) { return IsAwardTypeSpecial(type) ? kGold : kInk; }

bool GameUILuckySpinSlot::IsAwardTypeSpecial(LuckySpinAwardType type) {
    return type == LuckySpinAwardType::SUPER_DIAMOND || type == LuckySpinAwardType::SUPER_MUSIC ||
           type == LuckySpinAwardType::SECRET_ALBUM;
}

// The reference points into this slot or to the shared empty sprite, so it must not be kept longer
// than the slot lives.
const LuckySpinSprite& GameUILuckySpinSlot::CoreImageSpriteOfAward(LuckySpinAwardType type) const {
    switch (type) {
        case LuckySpinAwardType::DIAMOND: return DiamondSprite;
        case LuckySpinAwardType::MUSIC: return MusicSprite;
        case LuckySpinAwardType::SUPER_DIAMOND: return SuperDiamondSprite;
        case LuckySpinAwardType::SUPER_MUSIC: return SuperMusicSprite;
        case LuckySpinAwardType::SECRET_ALBUM: return SecretAlbumSprite;
        case LuckySpinAwardType::UNKNOWN: break;
    }
    return EmptySprite();
}

std::string GameUILuckySpinSlot::ValueOfAward(LuckySpinAwardType type, int value) {
    if (type == LuckySpinAwardType::SECRET_ALBUM) return "Secret\nAlbum";
    return "x" + std::to_string(value);
}

void GameUILuckySpinSlot::SetupWithAward(const LuckySpinAward& award) {
    CurrentAward = award;
    const bool special = IsAwardTypeSpecial(award.AwardType);
    BGImage->color = special ? SpecialColor : NormalColor;
    // The faces alternate two violets; the special ones are royal.
    if (special) {
        Face->color = Color::Rgba8(132, 42, 118);
        Face->gradientBottom = Color::Rgba8(46, 16, 62);
    } else {
        // Neighbours get different shades by the parity of their index. With eight slots this also
        // holds where the last meets the first.
        Face->color = index_ % 2 ? Color::Rgba8(92, 58, 178) : Color::Rgba8(64, 44, 140);
        Face->gradientBottom = index_ % 2 ? Color::Rgba8(36, 22, 84) : Color::Rgba8(26, 18, 64);
    }
    CoreIconImage->SetSprite(CoreImageSpriteOfAward(award.AwardType));
    CoreIconImage->SetNativeSize();
    AwardValueText->text = ValueOfAward(award.AwardType, award.Value);
    // A slot that is lit while its award changes keeps the dark ink that reads on the bright
    // wedge.
    AwardValueText->color = IsGlowing() ? kLitInk : InkOf(award.AwardType);
    GameObject* text = AwardValueText->gameObject();
    GameObject* icon = CoreIconImage->gameObject();
    // Both branches set every size and place, so a slot that held the album can be given an
    // ordinary award later without keeping the album's layout.
    if (award.AwardType == LuckySpinAwardType::SECRET_ALBUM) {
        // Two lines under a lifted record.
        AwardValueText->fontSize = 19;
        AwardValueText->wrap = true;
        text->SetSizeDelta({112, 46});
        text->SetLocalPosition({0, -36, 0});
        icon->SetLocalPosition({0, 22, 0});
    } else {
        AwardValueText->fontSize = 30;
        AwardValueText->wrap = false;
        text->SetSizeDelta({112, 38});
        text->SetLocalPosition({0, -36, 0});
        icon->SetLocalPosition({0, 16, 0});
    }
}

void GameUILuckySpinSlot::Glow() {
    // The light may return before the trail's delay is over. Its pending callback is dropped and
    // the trail cleared by hand, since nothing else would clear it then.
    Engine::Get().tweens().Kill(this);
    Trail->SetAlpha(0);
    LightImage->gameObject()->SetActive(true);
    AwardValueText->color = kLitInk;
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Glow();
}

void GameUILuckySpinSlot::Unglow() {
    // Has to be read before the light goes off, because the light's active state is what IsGlowing
    // reports. A slot that was dark gets no trail.
    bool was = IsGlowing();
    LightImage->gameObject()->SetActive(false);
    AwardValueText->color = InkOf(CurrentAward.AwardType);
    if (!was) return;
    // The light lingers a moment on the slot it leaves, so the run reads as
    // one moving light rather than a blink.
    // At one strength, then gone: each strength is a picture of its own,
    // where a smooth fade would redraw the wedge every frame.
    Engine::Get().tweens().Kill(this);
    Trail->SetAlpha(0.34f);
    Timeline().AppendInterval(kTrailTime).AppendCallback([this] { Trail->SetAlpha(0); });
}

bool GameUILuckySpinSlot::IsGlowing() const { return LightImage && LightImage->gameObject()->ActiveSelf(); }

// --- GameUILuckySpinEffectLayer ---

void GameUILuckySpinEffectLayer::SetupWithContent(GameObject* content, std::function<void()> finish) {
    GameObject* layer = gameObject();
    // Clears what an earlier win may have left. The centre marker is spared by pointer and by
    // name, as it gives the place to fly to.
    for (size_t i = 0; i < layer->ChildCount(); ++i) {
        GameObject* child = layer->Child(i);
        if (child != EffectCenter && child->Name() != kEffectCenterName) layer->world().Destroy(child);
    }
    // Ends a sequence that is still running; its callback is dropped with it.
    Engine::Get().tweens().Kill(this);
    if (!content || !EffectCenter) {
        log::Warning(kWrongLogic);
        return;
    }
    const Vec3 centre = EffectCenter->LocalPosition();
    // The light is optional: without a registered template the copy flies alone.
    GameObject* light = Prefabs::Has(EffectPrototype) ? Prefabs::Instantiate(layer->world(), EffectPrototype, layer) : nullptr;
    if (light) light->SetLocalPosition(centre);

    GameObject* copy = CopyVisual(content, layer);
    copy->SetName("Award");
    copy->SetActive(true);
    // CopyVisual brought the position relative to the slot's parent, which means another place
    // under this layer. Setting the world position puts the copy exactly over the original, so the
    // flight starts there.
    copy->SetPosition(content->Position());
    Vec2 from = content->LossyScale(), here = layer->LossyScale();
    // Brings the copy to the original's size on screen under another parent. When both are shrunk
    // to 0.9 the ratio is 1; a content at 0.9 in a layer at 0.6 would need 1.5. A layer scaled to
    // zero falls back to 1 instead of dividing by it.
    const float scale = here.x != 0 ? from.x / here.x : 1.f;
    copy->SetLocalScale(scale);

    // Either object may be destroyed before the sequence ends, so the last callback asks again
    // whether they still exist.
    Ref<GameObject> lightRef(light), copyRef(copy);
    Sequence& seq = Timeline();
    seq.AppendInterval(kWaitTime)
        .Append(tween::LocalMove(copy, centre, kFlyTime).SetEase(Ease::OutQuad))
        .Append(tween::Scale(copy, scale * kPopScale, kPopTime).SetEase(Ease::Linear))
        .Append(tween::Scale(copy, scale, kPopTime).SetEase(Ease::Linear))
        .AppendInterval(kHoldTime);
    if (light) {
        // Join makes the copy shrink at the same time as the light; another Append would make it
        // wait its turn.
        seq.Append(tween::Scale(light, 0.f, kShrinkTime).SetEase(Ease::InBack))
            .Join(tween::Scale(copy, 0.f, kShrinkTime).SetEase(Ease::InBack));
    } else {
        seq.Append(tween::Scale(copy, 0.f, kShrinkTime).SetEase(Ease::InBack));
    }
    // The pictures are removed before `finish` runs, so the caller finds the layer cleared when it
    // hides it.
    seq.AppendCallback([lightRef, copyRef, finish = std::move(finish)] {
        if (GameObject* l = lightRef.Get()) l->world().Destroy(l);
        if (GameObject* c = copyRef.Get()) c->world().Destroy(c);
        if (finish) finish();
    });
}

GameObject* GameUILuckySpinEffectLayer::BuildWinLight(World& world, GameObject* parent) {
    GameObject* root = parent ? parent->CreateChild("WinLight") : world.Create("WinLight");
    root->SetSizeDelta({440, 440});
    auto* light = root->AddComponent<LuckySpinWinLight>();
    // A soft glow: discs one inside the other, each faint.
    const Color warm = Color::Rgba8(255, 196, 84);
    // The discs overlap, so the glow gets stronger in steps towards the middle, where all three
    // lie over one another.
    for (auto [size, alpha] : {std::pair{360.f, 0.1f}, {230.f, 0.16f}, {150.f, 0.24f}})
        Disc(root, "Glow", {0, 0}, size, warm.WithAlpha(alpha));
    Disc(root, "Core", {0, 0}, 96, Color::Rgba8(255, 244, 214, 120));
    light->Rays = Place(root, "Rays", {0, 0}, {0, 0});
    AddRays(light->Rays, 14, 236, 1.f / 50, Color::Rgba8(255, 188, 50, 44), 0);
    light->Beams = Place(root, "Beams", {0, 0}, {0, 0});
    // Golden rays stand 1/14 of a turn apart; the offset of 1/28 is half of that, so each of the
    // seven beams falls midway between two golden rays.
    AddRays(light->Beams, 7, 270, 1.f / 110, Color::Rgba8(255, 255, 255, 40), 1.f / 28);
    light->Burst = BurstEffect::Create(root, "Burst", 230, kGold);
    return root;
}

// --- GameUILuckySpin ---

const std::vector<LuckySpinAward>& GameUILuckySpin::WheelContents() {
    using T = LuckySpinAwardType;
    // Entry i belongs to slot i, clockwise from the top, so there must be kSlotCount entries. The
    // two pools below look awards up by type and value; changing a value here without changing it
    // there takes the slot out of the draw.
    static const std::vector<LuckySpinAward> contents = {
        {T::SECRET_ALBUM, 1}, {T::DIAMOND, 4}, {T::MUSIC, 100}, {T::SUPER_MUSIC, 2000},
        {T::DIAMOND, 1},      {T::MUSIC, 400}, {T::SUPER_DIAMOND, 20}, {T::DIAMOND, 1},
    };
    return contents;
}

GameObject* GameUILuckySpin::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = popup_look::PopupRoot(world, parent, "LuckySpinPanel");
    // Darker than the container's own dimming: the wheel's lights want a
    // night behind them.
    Shape(root, Image::Shape::Rect, Color::Black().WithAlpha(0.55f));
    auto* spin = root->AddComponent<GameUILuckySpin>();
    // Start needs these to run the bulbs. Both rings, of 24 and 16, are multiples of the four
    // colours, so the pattern closes without a break.
    spin->LedColors = {kGold, kAccentTop, kDiamond, Color::Rgba8(255, 250, 236)};
    GameObject* content = root->CreateChild(kContentName);
    content->SetSizeDelta(kFrame);
    GameObject* frame = Place(content, "Frame", {0, 0}, kFrame);
    frame->AddComponent<LuckySpinFit>();
    Ref<GameUILuckySpin> ref(spin);
    auto call = [ref](void (GameUILuckySpin::*what)()) {
        return [ref, what] {
            if (auto* self = ref.Get()) (self->*what)();
        };
    };

    const float top = kFrame.y / 2;
    LocalisedLine(Place(frame, "Title", {0, top - 40}, {440, 60}), "lucky_spin_title", 46, kInk, Label::Font::Bold,
                  Label::Align::Center);
    LocalisedLine(Place(frame, "Tip", {0, top - 84}, {520, 30}), "lucky_spin_tip", 21, kInkSoft, Label::Font::Text,
                  Label::Align::Center);
    spin->CloseButton =
        RoundIconButton(frame, play_popups::kCloseButton, {kFrame.x / 2 - 38, top - 40}, 60, "close", false,
                        call(&GameUILuckySpin::OnCloseClick))
            ->gameObject();

    GameObject* wheel = Place(frame, "Wheel", {0, kWheelY}, {kWheel, kWheel});
    GradientDisc(wheel, "Rim", {0, 0}, kWheel, kRimTop, kRimBottom);

    // The outer ring, clockwise from the top.
    spin->OutlineLedContainer = Place(wheel, "OutlineLedContainer", {0, 0}, {kWheel, kWheel});
    for (int i = 0; i < kOuterLeds; ++i)
        Bulb(spin->OutlineLedContainer, i, OnCircle(360.f * float(i) / kOuterLeds, kOuterLedRadius), 15);

    spin->SlotContainer = Place(wheel, "SlotContainer", {0, 0}, {kWheel, kWheel});
    for (int i = 0; i < kSlotCount; ++i)
        GameUILuckySpinSlot::Create(spin->SlotContainer, i, 360.f * float(i) / kSlotCount, kWedge, kContentRadius);

    // The hub: a gold-edged plate carrying the inner ring, counter-clockwise
    // so the two rings chase opposite ways, round the cap.
    GradientDisc(wheel, "HubEdge", {0, 0}, 2 * kHubPlate + 8, kRimTop, kRimBottom);
    GradientDisc(wheel, "HubPlate", {0, 0}, 2 * kHubPlate, Color::Rgba8(34, 22, 70), Color::Rgba8(16, 10, 36));
    spin->InlineLedContainer = Place(wheel, "InlineLedContainer", {0, 0}, {2 * kHubPlate, 2 * kHubPlate});
    // The minus sign turns the numbering round: bulb 4 of 16 is at -90 degrees, on the left. The
    // same steps therefore run against the outer ring.
    for (int i = 0; i < kInnerLeds; ++i)
        Bulb(spin->InlineLedContainer, i, OnCircle(-360.f * float(i) / kInnerLeds, kInnerLedRadius), 11);
    GradientDisc(wheel, "HubCapEdge", {0, 0}, 2 * kHub, kRimTop, kRimBottom);
    GradientDisc(wheel, "HubCap", {0, 0}, 2 * kHub - 10, kAccentTop, kAccentBottom);
    Disc(wheel, "HubShine", {-14, 18}, 60, Color::White().WithAlpha(0.12f));
    popup_look::Icon(Place(wheel, "HubStar", {0, 0}, {2 * kHub, 2 * kHub}), "star", 54, Color::White());

    // The win's layer over the whole wheel, dimming the screen while the
    // award flies (a plain rectangle: it is filled, never kept as a picture).
    GameObject* effects = Place(wheel, "EffectLayer", {0, 0}, {4 * kWheel, 4 * kWheel});
    AddImage(effects, Image::Shape::Rect, Color::Black().WithAlpha(0.45f));
    spin->EffectLayer = effects->AddComponent<GameUILuckySpinEffectLayer>();
    spin->EffectLayer->EffectCenter = Place(effects, GameUILuckySpinEffectLayer::kEffectCenterName, {0, 0}, {0, 0});

    // The two ways to spin.
    GameObject* area = spin->ActionArea = Place(frame, "ActionArea", {0, -356}, {480, 196});
    spin->SpinByDiamondButton = AccentPill(area, "SpinByDiamondButton", {0, 50}, {452, 88}, "diamond",
                                           "lucky_spin_spin", call(&GameUILuckySpin::OnSpinByDiamondClick));
    const Color videoInk = Color::Rgba8(80, 40, 6);
    spin->SpinByVideoButton = popup_look::PillButton(area, "SpinByVideoButton", {0, -50}, {452, 88}, "video",
                                                     "lucky_spin_spin_video", kGold, videoInk,
                                                     call(&GameUILuckySpin::OnSpinByVideoClick));
    Image* videoFill = spin->SpinByVideoButton->gameObject()->GetComponent<Image>();
    videoFill->gradient = true;
    videoFill->gradientBottom = kGoldDeep;
    spin->SpinByVideoButton->gameObject()->AddComponent<PressFeedback>();
    return root;
}

void GameUILuckySpin::Start() {
    // The lists are built before anything uses them: StartLeds refuses an empty ring, and
    // SetupRandomAwards refuses any number of slots but kSlotCount.
    OutLineLeds = ByNumberName(OutlineLedContainer);
    InLineLeds = ByNumberName(InlineLedContainer);
    Slots.clear();
    for (GameObject* o : ByNumberName(SlotContainer))
        if (auto* slot = o->GetComponent<GameUILuckySpinSlot>()) Slots.push_back(slot);
    StartLeds(kOutlineLedTimeline, true);
    StartLeds(kInlineLedTimeline, false);
    SetupRandomAwards();
    // Hidden until a win, or its dark rectangle would cover the wheel from the start.
    if (EffectLayer) EffectLayer->gameObject()->SetActive(false);
    DoOpenAnim(PopupAnimationStyle::BUMP, nullptr);
}

void GameUILuckySpin::StartLeds(int key, bool outer) {
    const auto& leds = outer ? OutLineLeds : InLineLeds;
    if (leds.empty() || LedColors.empty()) {
        log::Warning(kWrongLogic);
        return;
    }
    Sequence& seq = Timeline(key);
    // One round has as many steps as there are colours. After that each bulb is due the colour it
    // had at step 0, provided the ring's size is a multiple of the colour count, so the endless
    // loop shows no jump.
    for (int step = 0; step < int(LedColors.size()); ++step)
        seq.AppendCallback([this, outer, step] {
               if (outer)
                   SetupOutLightLedsWithStep(step);
               else
                   SetupInLightLedsWithStep(step);
           })
            .AppendInterval(LedDelayTime);
    seq.SetLoops(-1);
}

void GameUILuckySpin::SetupLeds(const std::vector<GameObject*>& leds, int step) {
    const size_t n = leds.size(), c = LedColors.size();
    if (n == 0 || c == 0) {
        log::Warning(kWrongLogic);
        return;
    }
    // Brings any step, negative ones too, into 0 to n - 1: with 24 bulbs, 25 becomes 1 and -1
    // becomes 23.
    const size_t s = size_t(((step % int(n)) + int(n)) % int(n));
    // Each step moves the pattern on by one bulb. At step 2 bulb 2 gets colour 0, bulb 3 gets
    // colour 1, and bulb 1, the last one reached, gets 23 % 4 = colour 3.
    for (size_t i = 0; i < n; ++i) SetBulbColour(leds[(s + i) % n], LedColors[i % c]);
}

void GameUILuckySpin::SetupOutLightLedsWithStep(int step) { SetupLeds(OutLineLeds, step); }

void GameUILuckySpin::SetupInLightLedsWithStep(int step) { SetupLeds(InLineLeds, step); }

void GameUILuckySpin::SetupRandomAwards() {
    if (Slots.size() != size_t(kSlotCount)) {
        log::Warning(kWrongLogic);
        return;
    }
    const auto& contents = WheelContents();
    // The layout is the same every time; chance comes in with the draw, not here.
    for (size_t i = 0; i < Slots.size(); ++i) Slots[i]->SetupWithAward(contents[i]);
}

namespace {
// Collects the slots whose award is in the pool and picks one with equal chance for each slot, not
// for each award: an award that stands on two slots is twice as likely. Gives -1 when no slot
// fits.
int PickFrom(const std::vector<GameUILuckySpinSlot*>& slots, std::initializer_list<LuckySpinAward> pool) {
    std::vector<int> indices;
    for (size_t i = 0; i < slots.size(); ++i)
        if (std::find(pool.begin(), pool.end(), slots[i]->CurrentAward) != pool.end()) indices.push_back(int(i));
    if (indices.empty()) return -1;
    return indices[size_t(Random::Range(0, int(indices.size())))];
}
}  // namespace

int GameUILuckySpin::FindBigIndexToSpin() const {
    // On the present wheel these are slots 1 and 5, each with half the chance.
    return PickFrom(Slots, {{LuckySpinAwardType::DIAMOND, 4}, {LuckySpinAwardType::MUSIC, 400}});
}

int GameUILuckySpin::FindSmallIndexToSpin() const {
    // Slots 4 and 7 hold the single diamond and slot 2 the 100 notes, so a small award is a
    // diamond two times in three. The super awards and the album are in neither pool, so the light
    // passes them but no draw names them.
    return PickFrom(Slots, {{LuckySpinAwardType::DIAMOND, 1}, {LuckySpinAwardType::MUSIC, 100}});
}

int GameUILuckySpin::DrawIndexToSpin() const {
    // 0 to 100, both ends included.
    const int r = Random::Range(0, 101);
    // The lower end counts too: a limit of 10, for example, would take 0 to 10, which is 11 of the
    // 101 values.
    if (float(r) <= Constant::LUCKY_SPIN_BIG_AWARD_PERCENT) {
        int index = FindBigIndexToSpin();
        log::Info("--- get BIG award with index: {}", index);
        return index;
    }
    int index = FindSmallIndexToSpin();
    log::Info("--- get SMALL award with index: {}", index);
    return index;
}

void GameUILuckySpin::SpinToDrawnIndex() {
    // The result is settled here, before the light moves; the animation merely travels to it. An
    // index of -1 is turned down by RotateSpinToIndex with a warning.
    RotateSpinToIndex(DrawIndexToSpin());
    if (FirebaseManager* analytics = FirebaseManager::Instance())
        analytics->RecordEvent(FirebaseAnalyticsEvent::play_lucky_spin);
}

namespace {
void Notify(const std::string& key, const std::vector<std::string>& values = {}) {
    NLANG* lang = NLANG::Instance();
    UINativePopup* notices = UINativePopup::Instance();
    if (!lang || !notices) return;
    // The lookup with values may come back empty, and the notice then has an empty text.
    std::string text = values.empty() ? lang->GetString(key) : lang->GetString(key, values).value_or("");
    notices->ShowNotifier(text, false);
}
}  // namespace

void GameUILuckySpin::OnSpinByDiamondClick() {
    if (_isRotating) {
        log::Info("Rotating, return");
        return;
    }
    UserDataManager* users = UserDataManager::Instance();
    if (!users) return;
    // Checked before anything is hidden or paid, so a player without diamonds gets the notice and
    // can still use the other button.
    if (users->CurrentUser.Diamond <= 0) {
        Notify("message_receive_need_more");
        return;
    }
    if (ActionArea) ActionArea->SetActive(false);
    // The price is taken before the draw, and the buttons are already hidden, so one click pays
    // for one spin.
    users->UserUseDiamond(1);
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->PlaySoundName_Other_Money();
        sound->PlaySoundName_SlotPush();
    }
    SpinToDrawnIndex();
}

void GameUILuckySpin::OnSpinByVideoClick() {
    if (_isRotating) {
        log::Info("Rotating, return");
        return;
    }
    InhouseSDK* ads = InhouseSDK::Instance();
    if (!SDKUtils::HasNetwork() || !ads || !ads->IsThereAnyVideoAd()) {
        Notify("message_video_not_load");
        return;
    }
    if (ActionArea) ActionArea->SetActive(false);
    // The video's result can arrive after the popup has been destroyed, so the callback holds a
    // Ref and not the pointer.
    Ref<GameUILuckySpin> ref(this);
    const bool shown = ads->ShowVideoAdFlow([ref](VideoAdResult result) {
        GameUILuckySpin* self = ref.Get();
        if (result != VideoAdResult::Finished || !self) return;
        // The result may come outside the frame's usual flow: the spin
        // starts on the next update.
        CallbackHelper::CallBlock(self, 0, [ref] {
            // Asked a second time, because the popup may also go between the result and the next
            // update.
            GameUILuckySpin* wheel = ref.Get();
            if (!wheel) return;
            if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_SlotPush();
            wheel->SpinToDrawnIndex();
        });
    });
    // The flag lags the networks by up to a second: when no video could be
    // shown after all, say so and give the buttons back.
    if (!shown) {
        if (ActionArea) ActionArea->SetActive(true);
        Notify("message_video_not_load");
    }
}

void GameUILuckySpin::OnCloseClick() { Exit(); }

void GameUILuckySpin::Exit() {
    if (closing) return;
    CloseAndDismiss();
}

void GameUILuckySpin::RotateSpinToIndex(int index) {
    const int n = int(Slots.size());
    if (index < 0 || index >= n) {
        log::Warning(kWrongLogic);
        return;
    }
    if (_isRotating) {
        log::Info("Rotating, return");
        return;
    }
    log::Info(" ------- Go to index: {}", index);
    // Counts the steps forward, as the light never runs back. From slot 5 to slot 2 of 8, -3 % 8
    // is -3 in C++, and adding 8 gives 5 steps. Each of the RoundSpin full turns adds 8 more.
    // Landing on the slot already lit gives 0 and so whole turns alone.
    const int d = ((index - _currentSlotIndex) % n + n) % n;
    RotateWithSteps(d + n * RoundSpin);
}

void GameUILuckySpin::RotateWithSteps(int steps) {
    if (steps < 0) {
        log::Warning(kWrongLogic);
        return;
    }
    if (_isRotating) {
        log::Info("Rotating, return");
        return;
    }
    if (Slots.empty()) {
        log::Warning(kWrongLogic);
        return;
    }
    Engine::Get().tweens().Kill(TweenTag(this, SEQ_TAG), true);
    // Set before the first step and cleared in FinishRotating; the click handlers and both rotate
    // methods turn a new spin away while it holds.
    _isRotating = true;
    if (CloseButton) CloseButton->SetActive(false);
    if (ActionArea) ActionArea->SetActive(false);
    // The first spin has no lit slot yet, so slot 0 is lit without using up a step. The steps were
    // counted from _currentSlotIndex before this point, so it has to be 0 until then for the light
    // to stop at the drawn slot.
    if (!_currentSlot) {
        _currentSlotIndex = 0;
        _currentSlot = Slots[0];
        _currentSlot->Glow();
    }
    // One timeline, eased as a whole: the steps come slowly, race, and
    // slow down again onto the drawn slot.
    Sequence& seq = Timeline(SEQ_TAG);
    for (int i = 0; i < steps; ++i) seq.AppendInterval(SlotDelayTime).AppendCallback([this] { MoveToNextSlot(); });
    // The extra interval lets the light rest on the last slot before the win starts: 29 steps make
    // 29 moves and 30 intervals. The ease bends the time of the whole sequence, though the
    // intervals themselves are equal.
    seq.AppendInterval(SlotDelayTime).SetEase(Ease::InOutSine).OnComplete([this] { FinishRotating(); });
}

void GameUILuckySpin::MoveToNextSlot() {
    if (Slots.empty()) return;
    // The old slot goes dark before the new one lights, so a single slot glows at a time and the
    // old one leaves its trail.
    if (_currentSlot) _currentSlot->Unglow();
    _currentSlotIndex = (_currentSlotIndex + 1) % int(Slots.size());
    _currentSlot = Slots[size_t(_currentSlotIndex)];
    _currentSlot->Glow();
}

void GameUILuckySpin::FinishRotating() {
    log::Info("Finish rotating");
    _isRotating = false;
    // The index and the pointer have to name the same slot, or the award shown and the award paid
    // could differ.
    if (_currentSlotIndex < 0 || _currentSlotIndex >= int(Slots.size()) ||
        _currentSlot != Slots[size_t(_currentSlotIndex)]) {
        log::Warning(kWrongLogic);
        return;
    }
    if (!EffectLayer) return;
    EffectLayer->gameObject()->SetActive(true);
    Ref<GameUILuckySpin> ref(this);
    // Copied by value, so what is paid is what the light stopped on, even if the slot is given
    // another award during the flight.
    LuckySpinAward award = _currentSlot->CurrentAward;
    EffectLayer->SetupWithContent(_currentSlot->Container, [ref, award] {
        GameUILuckySpin* self = ref.Get();
        if (!self) return;
        // The dimming goes first, then the close and spin buttons return, and the award is paid
        // last, so its notice appears over a wheel that is ready again.
        if (self->EffectLayer) self->EffectLayer->gameObject()->SetActive(false);
        if (self->CloseButton) self->CloseButton->SetActive(true);
        if (self->ActionArea) self->ActionArea->SetActive(true);
        self->HandleAward(award);
    });
}

void GameUILuckySpin::HandleAward(const LuckySpinAward& award) {
    log::Info("Hndle award: {}  {}", LuckySpinAwardTypeName(award.AwardType), award.Value);
    UserDataManager* users = UserDataManager::Instance();
    SoundManager* sound = SoundManager::Instance();
    switch (award.AwardType) {
        case LuckySpinAwardType::DIAMOND: {
            if (sound) sound->PlaySoundName_Other_Diamond();
            // Paid before the message is put together, so a missing language or notice manager
            // costs the player the notice and not the diamonds.
            if (users) users->UserChangeDiamond(award.Value);
            NLANG* lang = NLANG::Instance();
            UINativePopup* notices = UINativePopup::Instance();
            if (!lang || !notices) return;
            std::string text = lang->GetString("message_receive_diamonds", {std::to_string(award.Value)}).value_or("");
            // The message is written for several diamonds, so \"1 diamonds\" becomes \"1
            // diamond\". A replaced word no longer matches, so the search moves on and ends; a
            // text without the English word stays as it is.
            if (award.Value == 1)
                for (size_t at = text.find("diamonds"); at != std::string::npos; at = text.find("diamonds", at))
                    text.replace(at, 8, "diamond");
            notices->ShowNotifier(text, false);
            return;
        }
        case LuckySpinAwardType::MUSIC:
            if (sound) sound->PlaySoundName_Other_Money();
            if (users) users->UserChangeMusic(award.Value);
            Notify("message_receive_musics", {std::to_string(award.Value)});
            return;
        // The super awards, the album and UNKNOWN come here. None of them is in a pool of the
        // draw.
        default: log::Warning("Wrong logic, never return this"); return;
    }
}

}  // namespace kf
