/*
 * Runs the effects layer over the play scene: the top label, the gift counter, the flying gifts,
 * the burst for a judged tap and the test read-outs. GameEffect::Create builds the whole layer
 * once, and later calls go through GameEffect, which passes them on to its parts. The effects that
 * repeat often reuse their objects: the burst, the counter and the top label each stop their
 * running timeline before they start again. A flying gift is instead cloned from a hidden template
 * for each event and destroys itself when its flight ends.
 */
#include "gameplay/game_effect.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>
#include <random>

#include "engine/engine.h"
#include "engine/icons.h"
#include "engine/random.h"
#include "i18n/nlang.h"

namespace kf {

namespace {

// Gift kinds as the board numbers them.
constexpr int kGiftRandom = 1, kGiftMusicSmall = 2, kGiftMusicBig = 3, kGiftDiamond = 4;

constexpr Color kMusic = Color::Rgba8(178, 112, 255);
constexpr Color kDiamond = Color::Rgba8(64, 200, 255);
constexpr Color kGiftGold = Color::Rgba8(255, 196, 54);
constexpr Color kHalo = Color::Rgba8(255, 255, 255, 150);
constexpr Color kTestText = Color::Rgba8(24, 28, 44, 210);
// The fixed seed gives the same table of draws on every run with the same standard library. The
// distribution's results may differ between libraries.
constexpr unsigned kDrawSeed = 7919;

// Both anchors are the same point, so `size` is the real size and `pos` the distance from that
// point to the pivot.
void Place(GameObject* o, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) {
    o->SetAnchors(anchor, anchor);
    o->SetPivot(pivot);
    o->SetAnchoredPosition(pos);
    o->SetSizeDelta(size);
}

// Writes into the existing string, so a label whose text has grown enough is updated without
// allocating.
void SetInt(std::string& out, int value) {
    out.clear();
    fmt::format_to(std::back_inserter(out), "{}", value);
}

// The box is 15 percent larger than the font size: an icon of 60 gets 69 by 69.
EffectPicture IconPicture(std::string name, std::string_view icon, float size, Color color) {
    return EffectPicture::Glyph(std::move(name), IconText(icon), Label::Font::Icons, size, {size * 1.15f, size * 1.15f},
                                color);
}

// Each word gets the same box whatever its length, so changing the word leaves the burst's layout
// as it is.
EffectPicture Word(std::string name, std::string text, Color color, Color glow) {
    return EffectPicture::Glyph(std::move(name), std::move(text), Label::Font::Bold, 54, {260, 72}, color)
        .WithGlow(glow, 3, 0.22f);
}

}  // namespace

// --- GiftEffect ---

GiftEffect* GiftEffect::Create(World& world, GameObject* parent) {
    GameObject* o = parent ? parent->CreateChild("GiftEffect") : world.Create("GiftEffect");
    o->SetSizeDelta({80, 80});
    auto* gift = o->AddComponent<GiftEffect>();
    gift->GiftImage = PictureImage::Create(o, "Image");
    gift->GiftImage->gameObject()->SetSizeDelta({80, 80});
    gift->MusicSmallSprite = IconPicture("MusicSmallSprite", "music", 54, kMusic).WithGlow(kHalo, 3, 0.2f);
    gift->MusicBigSprite = IconPicture("MusicBigSprite", "music", 76, kMusic).WithGlow(kHalo, 4, 0.2f);
    gift->DiamondSprite = IconPicture("DiamondSprite", "diamond", 60, kDiamond).WithGlow(kHalo, 3, 0.2f);
    gift->RandomSprite = IconPicture("RandomSprite", "gift", 60, kGiftGold).WithGlow(kHalo, 3, 0.2f);
    return gift;
}

// Builds a new gift with the default sprites and then overwrites them with this one's, so changes
// made to the template carry over. The position is not copied, and the caller sets it.
GiftEffect* GiftEffect::Clone(GameObject* parent) const {
    GiftEffect* copy = Create(gameObject()->world(), parent);
    copy->gameObject()->SetSizeDelta(gameObject()->SizeDelta());
    copy->MusicSmallSprite = MusicSmallSprite;
    copy->MusicBigSprite = MusicBigSprite;
    copy->DiamondSprite = DiamondSprite;
    copy->RandomSprite = RandomSprite;
    if (!GiftImage->Picture().IsNone()) copy->GiftImage->SetPicture(GiftImage->Picture());
    copy->GiftImage->gameObject()->SetSizeDelta(GiftImage->gameObject()->SizeDelta());
    return copy;
}

// An unknown type leaves the image as it was. If it had no picture, SetNativeSize changes nothing
// and the gift rises unseen.
void GiftEffect::SetupWithGiftType(GiftType giftType) {
    switch (static_cast<int>(giftType)) {
        case kGiftRandom: GiftImage->SetPicture(RandomSprite); break;
        case kGiftMusicSmall: GiftImage->SetPicture(MusicSmallSprite); break;
        case kGiftMusicBig: GiftImage->SetPicture(MusicBigSprite); break;
        case kGiftDiamond: GiftImage->SetPicture(DiamondSprite); break;
        default: break;
    }
    GiftImage->SetNativeSize();
}

void GiftEffect::Start() {
    GameObject* o = gameObject();
    // The goal is worked out from the place the gift has now, so it must be placed before Start
    // runs. GenerateGiftEffect does this right after cloning.
    Vec2 to = o->AnchoredPosition() + Vec2{0, kRise};
    // The rise and the fade run side by side for the same time, then the object destroys itself.
    // Do not keep a pointer to a gift beyond its flight.
    Timeline()
        .Append(tween::AnchorPos(o, to, kRiseTime).SetEase(Ease::OutQuad))
        .Join(GiftImage->Fade(0, kRiseTime).SetEase(Ease::InQuad))
        .AppendCallback([this] { gameObject()->world().Destroy(gameObject()); });
}

// --- GiftEffectValue ---

GiftEffectValue* GiftEffectValue::Create(World& world, GameObject* parent) {
    GameObject* o = parent ? parent->CreateChild("GiftEffectValue") : world.Create("GiftEffectValue");
    o->SetSizeDelta({150, 52});
    auto* counter = o->AddComponent<GiftEffectValue>();

    counter->Icon = PictureImage::Create(o, "Icon");
    // The icon is centred at 26 and 44 wide, so it covers 4 to 48. The number starts at 54 and is
    // 96 wide, which ends exactly at the counter's 150.
    Place(counter->Icon->gameObject(), {0, 0.5f}, {0.5f, 0.5f}, {26, 0}, {44, 44});

    GameObject* value = o->CreateChild("Value");
    Place(value, {0, 0.5f}, {0, 0.5f}, {54, 0}, {96, 52});
    counter->Value = value->AddComponent<Label>();
    counter->Value->font = Label::Font::Bold;
    counter->Value->fontSize = 40;
    counter->Value->align = Label::Align::Left;
    counter->Value->wrap = false;
    counter->Value->text.reserve(16);
    // The shadow follows the label's text and alpha by itself, so the methods below only touch the
    // label.
    LabelShadow::Create(counter->Value);

    counter->MusicSprite = IconPicture("MusicSprite", "music", 38, kMusic).WithGlow(kHalo, 2, 0.2f);
    counter->DiamondSprite = IconPicture("DiamondSprite", "diamond", 38, kDiamond).WithGlow(kHalo, 2, 0.2f);
    return counter;
}

void GiftEffectValue::Start() {
    // A gift collected before the scene's first frame keeps its counter shown.
    if (!bumped_) SetContentAlpha(0);
    gameObject()->SetActive(true);
}

void GiftEffectValue::SetContentAlpha(float alpha) {
    Icon->SetAlpha(alpha);
    Value->SetAlpha(alpha);
}

// Shows `value` as given and adds nothing up. Both music kinds share one icon. A random or unknown
// gift has no icon, so the number appears alone.
void GiftEffectValue::Bump(GiftType giftType, int value) {
    const EffectPicture* icon = nullptr;
    switch (static_cast<int>(giftType)) {
        case kGiftMusicSmall:
        case kGiftMusicBig: icon = &MusicSprite; break;
        case kGiftDiamond: icon = &DiamondSprite; break;
        default: break;
    }
    // Setting a picture destroys and rebuilds all its layers, so an icon that is already shown is
    // kept. The pictures are told apart by name.
    if (!icon)
        Icon->ClearPicture();
    else if (Icon->Picture().IsNone() || Icon->PictureName() != icon->name)
        Icon->SetPicture(*icon);
    Icon->SetNativeSize();
    SetInt(Value->text, value);

    // Has to come before the reset below. The timeline of an earlier gift would otherwise go on
    // changing the scale and alpha, and its last step would hide the counter in the middle of this
    // bump.
    Engine::Get().tweens().Kill(this);
    GameObject* o = gameObject();
    o->SetLocalScale(1);
    o->SetActive(true);
    SetContentAlpha(1);
    // Tells Start that the counter is in use and must not be made transparent.
    bumped_ = true;
    // One step up, one step back, a hold, the fade and a wait as long as the fade: (2 + kHoldSteps
    // + 2 * kFadeSteps) * kStep in all. Then the object is switched off until the next Bump.
    Timeline()
        .Append(tween::Scale(o, kBumpScale, kStep))
        .Append(tween::Scale(o, 1.f, kStep))
        .AppendInterval(kHoldSteps * kStep)
        .Append(Icon->Fade(0, kFadeSteps * kStep))
        .Join(tween::Fade(Value, 0, kFadeSteps * kStep))
        .AppendInterval(kFadeSteps * kStep)
        .AppendCallback([this] { gameObject()->SetActive(false); });
}

// --- GreatPerfectEffect ---

GreatPerfectEffect* GreatPerfectEffect::Create(World& world, GameObject* parent) {
    GameObject* o = parent ? parent->CreateChild("GreatPerfectEffect") : world.Create("GreatPerfectEffect");
    o->SetSizeDelta({340, 120});
    auto* burst = o->AddComponent<GreatPerfectEffect>();

    // The two models stay hidden and hold no picture. They are cloned by TakePieces and TakeText,
    // which give the copies theirs.
    burst->TileModel = PictureImage::Create(o, "TileModel");
    burst->TileModel->gameObject()->SetActive(false);
    burst->TextModel = PictureImage::Create(o, "TextModel");
    burst->TextModel->gameObject()->SetActive(false);
    // An object without size in the middle of the effect: the pieces' flights are measured from
    // here.
    burst->Container = o->CreateChild("Container");
    burst->Container->SetSizeDelta({0, 0});

    burst->SquareSprite =
        EffectPicture::Shape("SquareSprite", {22, 22}, Color::Rgba8(80, 168, 255), Image::Shape::RoundedRect, 4);
    burst->TrianglePrite = IconPicture("TrianglePrite", "play", 30, Color::Rgba8(255, 184, 30));
    burst->CoolSprite = Word("CoolSprite", "COOL", Color::White(), Color::Rgba8(56, 150, 255, 170));
    burst->GreatSprite = Word("GreatSprite", "GREAT", Color::White(), Color::Rgba8(40, 200, 110, 170));
    burst->PerfectPrite = Word("PerfectPrite", "PERFECT", Color::Rgba8(255, 250, 226), Color::Rgba8(255, 150, 20, 190));
    // Room for a whole set, so that switching between squares and triangles copies the pointers
    // without allocating.
    burst->pieces_.reserve(kPieces);
    // A generator of the effect's own: making the layer leaves the game's
    // draws (the board's columns) as they were.
    std::minstd_rand gen(kDrawSeed);
    auto range = [&gen](float min, float max) { return std::uniform_real_distribution<float>(min, max)(gen); };
    // All random values are drawn once, here. A burst later needs a single random number to pick
    // where in this table it starts.
    for (Draw& d : burst->draws_) {
        d.scale = range(0.4f, 1.f);
        d.rotation = range(0.f, 360.f);
        // A turn of up to 45 degrees either way, kept as cosine and sine so that no burst has to
        // work them out.
        float turn = range(-45.f, 45.f) * 3.14159265f / 180.f;
        d.turnCos = std::cos(turn);
        d.turnSin = std::sin(turn);
        // The reach is larger sideways than upwards, so the burst spreads into a wide, flat shape.
        d.dx = range(50.f, 120.f);
        d.dy = range(20.f, 45.f);
    }
    return burst;
}

PictureImage* GreatPerfectEffect::TakeText(GreatPerfectEffectType type) {
    // The index into texts_: 2 for Perfect, 1 for Great, and 0 for anything else, which shows as
    // COOL.
    const int i = type == GreatPerfectEffectType::Perfect ? 2 : type == GreatPerfectEffectType::Great ? 1 : 0;
    // A reference into the cache, so the assignment below stores the new word. Each word is built
    // at its first use and reused afterwards, because its halo makes it costly to build.
    PictureImage*& text = texts_[i];
    if (!text) {
        text = TextModel->Clone(Container, "Text");
        text->SetPicture(i == 2 ? PerfectPrite : i == 1 ? GreatSprite : CoolSprite);
        text->SetNativeSize();
    }
    return text;
}

// Each set is built in full when it is first asked for and returned as it is from then on. The
// pieces keep whatever pose and active state the last burst left.
const std::vector<PictureImage*>& GreatPerfectEffect::TakePieces(PieceSet set) {
    std::vector<PictureImage*>& pieces = sets_[set];
    if (pieces.empty()) {
        const EffectPicture& picture = set == kTriangles ? TrianglePrite : SquareSprite;
        pieces.reserve(kPieces);
        for (int i = 0; i < kPieces; ++i) {
            PictureImage* piece = TileModel->Clone(Container, "Tile");
            piece->SetPicture(picture);
            piece->SetNativeSize();
            pieces.push_back(piece);
        }
    }
    return pieces;
}

void GreatPerfectEffect::DoEffectWithType(GreatPerfectEffectType type) {
    // Stops the running burst before its flights and pieces are reused. Two timelines would
    // otherwise move the same pieces.
    Engine::Get().tweens().Kill({this, kBurstTimeline});

    const std::vector<PictureImage*>& pieces =
        TakePieces(type == GreatPerfectEffectType::Perfect ? kTriangles : kSquares);
    // Comparing the first pieces is enough to tell the sets apart, as each set has objects of its
    // own. A burst with the same set as the last skips the hiding and showing.
    if (pieces_.empty() || pieces_.front() != pieces.front()) {
        for (PictureImage* piece : pieces_) piece->gameObject()->SetActive(false);
        pieces_ = pieces;
        for (PictureImage* piece : pieces_) piece->gameObject()->SetActive(true);
    }
    // Never the last burst's start again, so no two bursts in a row match.
    lastDraw_ = (lastDraw_ + Random::Range(1, kDraws)) % kDraws;
    for (int i = 0; i < kPieces; ++i) {
        // The pieces take consecutive draws and wrap around at the end of the table. With
        // lastDraw_ at 5, piece 0 uses draw 5 and piece 1 draw 6.
        const Draw& draw = draws_[(lastDraw_ + i) % kDraws];
        GameObject* o = pieces_[size_t(i)]->gameObject();
        o->SetLocalScale(draw.scale);
        o->SetLocalRotationZ(draw.rotation);

        // The directions are reused from the start if there are more pieces than directions.
        Vec2 d = _directions[size_t(i) % _directions.size()];
        // Turns the direction by the draw's angle: {1, 0} turned by 30 degrees becomes about
        // {0.87, 0.5}.
        Vec2 r{d.x * draw.turnCos - d.y * draw.turnSin, d.x * draw.turnSin + d.y * draw.turnCos};
        float len = std::hypot(r.x, r.y);
        // A direction of almost no length becomes zero instead of being divided by it, and its
        // piece stays in the middle.
        Vec2 dir = len < 0.00001f ? Vec2{0, 0} : r * (1 / len);
        // The end point relative to the container: {0.87, 0.5} with a reach of 100 and 40 gives
        // {87, 20}.
        flights_[i] = {dir.x * draw.dx, dir.y * draw.dy};
    }

    PictureImage* text = TakeText(type);
    // The last word is hidden only when another replaces it, so the same word twice in a row needs
    // no switching.
    if (text != text_) {
        if (text_) text_->gameObject()->SetActive(false);
        text_ = text;
        text_->gameObject()->SetActive(true);
    }
    GameObject* o = text_->gameObject();
    // Pieces of a set built after the word would be drawn over it, so the word is moved to the
    // end. The check spares the move when it is there already.
    if (Container->Child(Container->ChildCount() - 1) != o) o->SetAsLastSibling();
    o->SetLocalRotationZ(0);
    // Puts everything in its starting pose at once, since the reused objects still have the last
    // burst's final one.
    Show(0);

    // One timeline plays the whole burst from the flights above: every tap
    // makes a burst, and a timeline with closures per piece and per value
    // cost more than all the rest of a tap.
    Tweener burst;
    burst.duration = 4 * Constant::GREAT_PERFECT_EFFECT_BASE_SPEED;
    // The time runs evenly, because Show eases each value on its own.
    burst.ease = Ease::Linear;
    // The length is captured by value because `burst` is moved away in the next line.
    burst.apply = [this, length = burst.duration](float k) { Show(k * length); };
    Timeline(kBurstTimeline).Append(std::move(burst));
}

// The pose depends only on `t` and the stored flights, so it can be set for any moment without the
// ones before it.
void GreatPerfectEffect::Show(float t) {
    // The pieces fly out for three steps and fade over four; the word grows
    // in one, holds two and fades in the last.
    const float step = Constant::GREAT_PERFECT_EFFECT_BASE_SPEED;
    // Fast at first, then slowing: after two steps OutQuad of 2/3 is about 0.89, so the pieces
    // have most of their way behind them.
    const float flown = EaseValue(Ease::OutQuad, t / (3 * step));
    // The opposite curve: after two steps InQuad of 0.5 is 0.25, which leaves the pieces at alpha
    // 0.75.
    const float pieceAlpha = Lerp(1, 0, EaseValue(Ease::InQuad, t / (4 * step)));
    for (size_t i = 0; i < pieces_.size(); ++i) {
        pieces_[i]->gameObject()->SetLocalPosition({Lerp(0, flights_[i].x, flown), Lerp(0, flights_[i].y, flown), 0});
        pieces_[i]->SetAlpha(pieceAlpha);
    }
    if (!text_) return;
    text_->gameObject()->SetLocalScale(Lerp(kTextStartScale, 1, EaseValue(Ease::OutBack, t / step)));
    // Halfway through the last step OutQuad of 0.5 is 0.75, so the word is down to alpha 0.25.
    text_->SetAlpha(Lerp(1, 0, EaseValue(Ease::OutQuad, (t - 3 * step) / step)));
}

// --- GameEffect ---

GameEffect* GameEffect::Create(World& world, GameObject* parent, bool testMode) {
    GameObject* o = parent ? parent->CreateChild("GameEffect") : world.Create("GameEffect");
    o->SetAnchors({0, 0}, {1, 1});
    o->SetSizeDelta({0, 0});
    auto* effect = o->AddComponent<GameEffect>();

    // Made first, so the label, the burst and the gifts are drawn over the bar.
    effect->TheProcessBar = ProcessBar::Create(world, o);

    GameObject* top = o->CreateChild("TopLabel");
    // Narrow enough that a banner at the big bump still fits the screen.
    Place(top, {0.5f, 1}, {0.5f, 0.5f}, {0, -150}, {440, 130});
    Label* label = effect->TopLabel = top->AddComponent<Label>();
    label->font = Label::Font::Bold;
    label->fontSize = 104;
    label->wrap = false;
    label->bestFit = true;
    // The font may shrink from 104 down to 40, so a long translated banner stays on one line
    // within the label's 440 units.
    label->minFontSize = 40;
    label->richText = true;
    label->text.reserve(32);
    LabelShadow::Create(label);

    struct TestLabel {
        Label* GameEffect::*field;
        const char* name;
    };
    static constexpr TestLabel kTestLabels[] = {
        {&GameEffect::GameModeLabel, "GameModeLabel"},     {&GameEffect::LanguageLabel, "LanguageLabel"},
        {&GameEffect::ScrollDownLabel, "ScrollDownLabel"}, {&GameEffect::SpeedScaleLabel, "SpeedScaleLabel"},
        {&GameEffect::FPSLabel, "FPSLabel"},               {&GameEffect::ExpLabel, "ExpLabel"},
    };
    // Bottom left, away from the top label and the burst.
    float y = 16 + 26 * float(std::size(kTestLabels));
    // Six lines of 26 start at y = 16 + 6 * 26 = 172 and are placed by their top edge. The last
    // one begins at 42 and ends 16 above the bottom.
    for (const auto& t : kTestLabels) {
        GameObject* line = o->CreateChild(t.name);
        Place(line, {0, 0}, {0, 1}, {16, y}, {320, 26});
        y -= 26;
        Label* l = line->AddComponent<Label>();
        l->fontSize = 20;
        l->align = Label::Align::Left;
        l->wrap = false;
        l->color = kTestText;
        l->text.reserve(32);
        effect->*(t.field) = l;
        // The labels are made outside the test mode too, just inactive, so the setters can write
        // to them without a check.
        line->SetActive(testMode);
    }
    if (testMode)
        if (NLANG* lang = NLANG::Instance())
            effect->LanguageLabel->text = fmt::format("Language: {}", NLanguageName(lang->CurrentLanguage()));

    // The namespace is needed because, inside this class, the plain name means the member and
    // hides the type.
    effect->GreatPerfectEffect = kf::GreatPerfectEffect::Create(world, o);
    Place(effect->GreatPerfectEffect->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 250}, {340, 120});

    effect->TheGiftEffectValue = GiftEffectValue::Create(world, o);
    // Placed by its centre from the top right corner: with a size of 150 by 52 its right edge is
    // 96 - 75 = 21 from the side and its top 88 - 26 = 62 below the upper edge.
    Place(effect->TheGiftEffectValue->gameObject(), {1, 1}, {0.5f, 0.5f}, {-96, -88}, {150, 52});

    effect->GiftEffectModel = GiftEffect::Create(world, o);
    effect->GiftEffectModel->gameObject()->SetName("GiftEffectModel");
    // The template must stay inactive. If its Start ran, it would rise, fade and destroy itself,
    // and there would be nothing left to clone.
    effect->GiftEffectModel->gameObject()->SetActive(false);
    return effect;
}

void GameEffect::SetGameMode(GameMode gMode) {
    static constexpr const char* kNames[] = {"Play", "Skilled", "Master", "Beginner", "Battle"};
    int mode = static_cast<int>(gMode);
    // The modes count from 1, so mode 1 is the first name. A value outside 1 to 5 leaves the label
    // as it was.
    if (mode < 1 || mode > 5) return;
    GameModeLabel->text.assign("Game Mode: ").append(kNames[mode - 1]);
}

// Two decimals, as the pattern says: 12.5 is shown as "EXP: 12.50".
void GameEffect::SetExp(float exp) { FormatWithPattern(ExpLabel->text, "EXP: ", exp, "0.00"); }

void GameEffect::SetSpeed(float speed) { FormatWithPattern(ScrollDownLabel->text, "Speed: ", speed, "0.00"); }

void GameEffect::SetTestSpeedScale(float speedScale) {
    FormatWithPattern(SpeedScaleLabel->text, "Scale: ", speedScale, "0.00");
}

void GameEffect::SetTestFPS(float FPS) {
    FormatWithPattern(FPSLabel->text, "FPS: ", FPS, Constant::CHAlLENGE_FLOAT_FORMAT, " t/s");
}

// Changes the number without a bump, unlike EffectUserScore.
void GameEffect::SetTopScore(int score) { SetInt(TopLabel->text, score); }

// Uses the same label as the score and the banners, so whichever was written last is shown.
void GameEffect::SetTopFPS(float FPS) { FormatWithPattern(TopLabel->text, "", FPS, Constant::CHAlLENGE_FLOAT_FORMAT); }

void GameEffect::EffectUserScore(int score) {
    SetInt(TopLabel->text, score);
    Bump(Constant::TOP_LABEL_SMALL_BUMP_SCALE);
}

void GameEffect::EffectEndlessTile() {
    // Without a language instance the label keeps its old text and still bumps.
    if (NLANG* lang = NLANG::Instance()) TopLabel->text = lang->GetString("general_endless_tiles");
    Bump(Constant::TOP_LABEL_BIG_BUMP_SCALE);
}

void GameEffect::EffectBonusTime() {
    if (NLANG* lang = NLANG::Instance()) TopLabel->text = lang->GetString("playfield_bonus_time");
    Bump(Constant::TOP_LABEL_BIG_BUMP_SCALE);
}

void GameEffect::Bump(float scale) {
    // The score can change again before a bump has ended, so the old one is stopped before the
    // scale is reset.
    Engine::Get().tweens().Kill(this, true);
    GameObject* o = TopLabel->gameObject();
    o->SetLocalScale(1);
    // Up and back in one step of a single timeline: the score bumps with
    // every tap, and this needs no state beyond the two scales.
    Tweener bump;
    bump.duration = 2 * Constant::TOP_LABEL_BASE_SPEED;
    bump.ease = Ease::Linear;
    // The first half grows to `scale` and the second shrinks back, and both meet at `scale` when k
    // is 0.5. With a scale of 1.2, k = 0.25 gives OutQuad of 0.5 = 0.75 and a size of 1.15.
    bump.apply = [o, scale](float k) {
        o->SetLocalScale(k < 0.5f ? Lerp(1, scale, EaseValue(Ease::OutQuad, 2 * k))
                                  : Lerp(scale, 1, EaseValue(Ease::OutQuad, 2 * k - 1)));
    };
    // The closure holds a bare pointer to the label's object, so the tween is given the object's
    // token to tie it to that object.
    bump.target = o->Token();
    bump.hasTarget = true;
    Timeline().Append(std::move(bump));
}

void GameEffect::GenerateGiftEffect(GiftType giftType, int value, Vec2 screenPos) {
    // Starts at zero, so a conversion that writes nothing leaves the gift at the layer's origin.
    Vec2 local{0, 0};
    Engine::Get().camera().ScreenPointToLocalPointInRectangle(gameObject(), screenPos, &local);
    // Cloned under the layer itself, because `local` is measured in the layer's own space.
    GiftEffect* gift = GiftEffectModel->Clone(gameObject());
    gift->gameObject()->SetLocalPosition(local);
    gift->SetupWithGiftType(giftType);
    // The counter is bumped at once and does not wait for the gift's flight to end.
    TheGiftEffectValue->Bump(giftType, value);
}

// The name means the member here, the one burst made in Create, so a quick second call restarts
// that burst and adds none beside it.
void GameEffect::DoGreatPerfectEffect(GreatPerfectEffectType type) { GreatPerfectEffect->DoEffectWithType(type); }

}  // namespace kf
