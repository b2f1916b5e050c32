/*
 * Drives the in-game effects layer frame by frame in a headless world and checks the labels,
 * pictures, scales and transparency it leaves behind. The fixture seeds the random generator,
 * creates the layer and steps once, so its tests start from a running scene. Timing is checked by
 * stepping a known number of seconds after an effect call and reading the state between the stages
 * of its animation. The tests outside the fixture build their own runner, because they vary how
 * the layer is made, destroy it or draw it to pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/headless.h"
#include "engine/random.h"
#include "engine/sdl/offscreen.h"
#include "gameplay/game_effect.h"
#include "i18n/nlang.h"
#include "song/gsong.h"

using namespace kf;

namespace {

// The cast is unchecked, which lets a test pass 0 or 6 on purpose to see that the label stays put.
GameMode Mode(int n) { return static_cast<GameMode>(n); }
GiftType Gift(int n) { return static_cast<GiftType>(n); }
// These must keep step with the numbers of GiftType, since Gift() casts them as they are.
constexpr int kRandom = 1, kMusicSmall = 2, kMusicBig = 3, kDiamond = 4;

struct EffectsFixture : testing::Test {
    HeadlessRunner run;
    GameEffect* fx = nullptr;

    void SetUp() override {
        // Seeded before the layer exists, so the random sizes and directions of a burst repeat
        // from run to run.
        Random::SetSeed(11);
        fx = GameEffect::Create(run.world());
        run.Step();
    }
    float TopScale() const { return fx->TopLabel->gameObject()->LocalScale().x; }
    // Gifts in child order, so back() is the newest one. Destroyed objects are filtered out
    // because they may still be listed as children.
    std::vector<GameObject*> LiveGifts() const {
        std::vector<GameObject*> out;
        for (size_t i = 0; i < fx->gameObject()->ChildCount(); ++i) {
            GameObject* c = fx->gameObject()->Child(i);
            if (c->Name() == "GiftEffect" && !c->IsDestroyed()) out.push_back(c);
        }
        return out;
    }
    // Child order is kept, and the burst test relies on it: the last active child is the one drawn
    // on top.
    std::vector<GameObject*> ActiveInContainer() const {
        std::vector<GameObject*> out;
        GameObject* box = fx->GreatPerfectEffect->Container;
        for (size_t i = 0; i < box->ChildCount(); ++i)
            if (box->Child(i)->ActiveSelf()) out.push_back(box->Child(i));
        return out;
    }
};

}  // namespace

TEST_F(EffectsFixture, IsTheSceneSingletonAndWritesEveryText) {
    EXPECT_EQ(GameEffect::Instance(), fx);

    fx->SetTopScore(0);
    EXPECT_EQ(fx->TopLabel->text, "0");
    fx->SetTopScore(1234);
    EXPECT_EQ(fx->TopLabel->text, "1234");
    fx->SetTopFPS(2.5f);
    EXPECT_EQ(fx->TopLabel->text, "2.500");
    fx->SetTopFPS(0);
    EXPECT_EQ(fx->TopLabel->text, "0.000");
    fx->EffectUserScore(57);
    EXPECT_EQ(fx->TopLabel->text, "57");
    fx->EffectEndlessTile();
    EXPECT_EQ(fx->TopLabel->text, "Endless tiles!");
    fx->EffectBonusTime();
    EXPECT_EQ(fx->TopLabel->text, "Bonus time!");

    const char* modes[] = {"Play", "Skilled", "Master", "Beginner", "Battle"};
    // Mode m reads modes[m - 1]. The last pass leaves "Battle" on the label, which the check after
    // the loop expects to find untouched.
    for (int m = 1; m <= 5; ++m) {
        fx->SetGameMode(Mode(m));
        EXPECT_EQ(fx->GameModeLabel->text, std::string("Game Mode: ") + modes[m - 1]);
    }
    fx->SetGameMode(Mode(0));
    fx->SetGameMode(Mode(6));
    EXPECT_EQ(fx->GameModeLabel->text, "Game Mode: Battle") << "other values leave the label as it was";

    fx->SetExp(3);
    EXPECT_EQ(fx->ExpLabel->text, "EXP: 3.00");
    // Two decimals, rounded and not cut off: 480.256 shows as 480.26.
    fx->SetSpeed(480.256f);
    EXPECT_EQ(fx->ScrollDownLabel->text, "Speed: 480.26");
    fx->SetTestSpeedScale(1.15f);
    EXPECT_EQ(fx->SpeedScaleLabel->text, "Scale: 1.15");
    fx->SetTestFPS(2.5f);
    EXPECT_EQ(fx->FPSLabel->text, "FPS: 2.500 t/s");
}

TEST(GameEffectLayer, TestLabelsShowOnlyInTestMode) {
    HeadlessRunner run;
    for (bool testMode : {false, true}) {
        GameEffect* fx = GameEffect::Create(run.world(), nullptr, testMode);
        for (Label* l : {fx->SpeedScaleLabel, fx->LanguageLabel, fx->FPSLabel, fx->GameModeLabel, fx->ExpLabel,
                         fx->ScrollDownLabel})
            EXPECT_EQ(l->gameObject()->ActiveInHierarchy(), testMode) << l->gameObject()->Name();
        EXPECT_TRUE(fx->TopLabel->gameObject()->ActiveInHierarchy());
        if (testMode) {
            EXPECT_EQ(fx->LanguageLabel->text, "Language: EN");
        }
        // The layer is removed before the next pass creates its own, and the step lets the removal
        // take effect before objects are counted.
        run.world().Destroy(fx->gameObject());
        run.Step();
    }
    // Nothing of the layer may remain. One object is allowed for when an NLANG instance exists, so
    // the expected count is 0 or 1.
    EXPECT_EQ(run.world().ObjectCount(), 0u + (NLANG::InstanceIfExists() ? 1u : 0u));
}

TEST_F(EffectsFixture, TopLabelBumpsUpAndBackAndARestartBeginsFromOne) {
    for (auto [bump, peak] : {std::pair{0, Constant::TOP_LABEL_SMALL_BUMP_SCALE},
                              std::pair{1, Constant::TOP_LABEL_BIG_BUMP_SCALE},
                              std::pair{2, Constant::TOP_LABEL_BIG_BUMP_SCALE}}) {
        if (bump == 0) fx->EffectUserScore(9);
        if (bump == 1) fx->EffectEndlessTile();
        if (bump == 2) fx->EffectBonusTime();
        float top = 0;
        int topFrame = 0;
        // 30 frames at 120 per second are 0.25 s, a little more than the 0.2 s bump, so the loop
        // sees both the peak and the return.
        for (int f = 1; f <= 30; ++f) {
            run.Step();
            // The strict comparison keeps the first frame that reaches the peak, which is the one
            // the timing check needs.
            if (TopScale() > top) top = TopScale(), topFrame = f;
        }
        EXPECT_NEAR(top, peak, 0.01f);
        EXPECT_NEAR(topFrame / 120.f, Constant::TOP_LABEL_BASE_SPEED, 2 / 120.f);
        EXPECT_FLOAT_EQ(TopScale(), 1.f) << "back to 1 after 0.2 s";
    }

    fx->EffectEndlessTile();
    run.StepSeconds(0.08);
    EXPECT_GT(TopScale(), 1.2f);
    // No frame is stepped between this call and the check, so the snap back to 1 has to happen
    // inside the call itself.
    fx->EffectUserScore(10);
    EXPECT_FLOAT_EQ(TopScale(), 1.f) << "the running bump is finished at once";
    float top = 0;
    for (int f = 0; f < 30; ++f) run.Step(), top = std::max(top, TopScale());
    EXPECT_NEAR(top, Constant::TOP_LABEL_SMALL_BUMP_SCALE, 0.01f) << "the new bump replaces the old one";
    EXPECT_FALSE(run.engine().tweens().IsTweening(fx));
}

TEST_F(EffectsFixture, GiftRisesFromTheTapAndTheCounterShowsTheLastValue) {
    GiftEffectValue* counter = fx->TheGiftEffectValue;
    EXPECT_TRUE(counter->gameObject()->ActiveSelf()) << "shown, but empty, once the scene runs";
    // The counter is active from the start and hidden by transparency alone; switching the object
    // off comes later, after a gift has been shown.
    EXPECT_FLOAT_EQ(counter->Icon->Alpha(), 0);
    EXPECT_FLOAT_EQ(counter->Value->Alpha(), 0);

    // 1080 pixels span 640 units: 270 pixels right of the centre is x = 160.
    fx->GenerateGiftEffect(Gift(kMusicBig), 12, {540 + 270, 960 - 135});
    auto gifts = LiveGifts();
    ASSERT_EQ(gifts.size(), 1u);
    EXPECT_NEAR(gifts[0]->LocalPosition().x, 160, 0.01f);
    // y grows upwards: 135 pixels below the centre, at 640 / 1080 units a pixel, is 80 units down.
    EXPECT_NEAR(gifts[0]->LocalPosition().y, -80, 0.01f);
    auto* gift = gifts[0]->GetComponent<GiftEffect>();
    EXPECT_EQ(gift->GiftImage->PictureName(), "MusicBigSprite");
    EXPECT_EQ(gift->GiftImage->gameObject()->SizeDelta(), gift->MusicBigSprite.nativeSize);
    EXPECT_EQ(counter->Value->text, "12");
    // The counter uses one music icon for big and small gifts, while the rising gift has a picture
    // for each.
    EXPECT_EQ(counter->Icon->PictureName(), "MusicSprite");
    EXPECT_FLOAT_EQ(counter->Icon->Alpha(), 1);

    run.StepSeconds(0.3);
    EXPECT_GT(gifts[0]->AnchoredPosition().y, -80 + 100) << "rising";
    EXPECT_LT(gift->GiftImage->Alpha(), 1) << "fading";
    // 0.3 + 0.35 = 0.65 s, just past the gift's life of 0.6 s. The pointers in gifts must not be
    // used after this step.
    run.StepSeconds(0.35);
    EXPECT_TRUE(LiveGifts().empty()) << "gone after 0.6 s";

    // A second gift within 2 s: its value replaces the first and the 2.4 s restart.
    run.StepSeconds(0.35);  // 1 s after the first
    fx->GenerateGiftEffect(Gift(kDiamond), 1, {540, 960});
    EXPECT_EQ(counter->Value->text, "1");
    EXPECT_EQ(counter->Icon->PictureName(), "DiamondSprite");
    EXPECT_EQ(LiveGifts().back()->GetComponent<GiftEffect>()->GiftImage->PictureName(), "DiamondSprite");
    float top = 0;
    // 24 frames are 0.2 s, the whole bump, and they count towards the 2.3 s reached by the next
    // step.
    for (int f = 0; f < 24; ++f) run.Step(), top = std::max(top, counter->gameObject()->LocalScale().x);
    EXPECT_NEAR(top, 1.4f, 0.01f);
    // Bump 0.2 s, hold 2 s, fade 0.2 s, wait 0.2 s, hide.
    run.StepSeconds(2.1);  // 2.3 s after the second: fading, still shown
    EXPECT_TRUE(counter->gameObject()->ActiveSelf());
    EXPECT_LT(counter->Value->Alpha(), 1);
    EXPECT_GT(counter->Value->Alpha(), 0);
    // Now 2.5 s after the second gift: the fade ended at 2.4 s but the object is switched off at
    // 2.6 s, so it is invisible and still active.
    run.StepSeconds(0.2);
    EXPECT_FLOAT_EQ(counter->Value->Alpha(), 0);
    EXPECT_TRUE(counter->gameObject()->ActiveSelf());
    run.StepSeconds(0.15);
    EXPECT_FALSE(counter->gameObject()->ActiveSelf()) << "hidden 2.6 s after the last gift";

    // The counter is switched off at this point, so a new gift has to switch it on again.
    fx->GenerateGiftEffect(Gift(kRandom), 5, {540, 960});
    EXPECT_TRUE(counter->gameObject()->ActiveSelf());
    EXPECT_TRUE(counter->Icon->Picture().IsNone()) << "no counter icon for an unresolved gift";
    EXPECT_EQ(LiveGifts().back()->GetComponent<GiftEffect>()->GiftImage->PictureName(), "RandomSprite");
    fx->GenerateGiftEffect(Gift(kMusicSmall), 4, {540, 960});
    EXPECT_EQ(counter->Icon->PictureName(), "MusicSprite");
    EXPECT_EQ(LiveGifts().back()->GetComponent<GiftEffect>()->GiftImage->PictureName(), "MusicSmallSprite");
}

TEST_F(EffectsFixture, JudgementBurstThrowsEightPiecesOutwardAndReplacesTheLastBurst) {
    GreatPerfectEffect* burst = fx->GreatPerfectEffect;
    struct Case {
        GreatPerfectEffectType type;
        const char* word;
        const char* piece;
    };
    // Good and Great share the square pieces and differ by the word; Perfect alone throws
    // triangles.
    const Case cases[] = {
        {GreatPerfectEffectType::Good, "CoolSprite", "SquareSprite"},
        {GreatPerfectEffectType::Great, "GreatSprite", "SquareSprite"},
        {GreatPerfectEffectType::Perfect, "PerfectPrite", "TrianglePrite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // The count is read without stepping a frame, so the old burst must leave within this
        // call. Nine is eight pieces plus the word.
        fx->DoGreatPerfectEffect(c.type);
        ASSERT_EQ(ActiveInContainer().size(), 9u) << "the previous burst is gone at once";
        ASSERT_NE(burst->Text(), nullptr);
        EXPECT_EQ(burst->Text()->PictureName(), c.word);
        EXPECT_FLOAT_EQ(burst->Text()->gameObject()->LocalScale().x, 0.8f);
        EXPECT_EQ(ActiveInContainer().back(), burst->Text()->gameObject()) << "the word is drawn over the pieces";
        ASSERT_EQ(burst->Pieces().size(), 8u);
        for (PictureImage* p : burst->Pieces()) {
            EXPECT_EQ(p->PictureName(), c.piece);
            EXPECT_EQ(p->gameObject()->SizeDelta(), p->Picture().nativeSize);
            float s = p->gameObject()->LocalScale().x;
            EXPECT_TRUE(s >= 0.4f && s <= 1.f) << s;
            EXPECT_EQ(p->gameObject()->LocalPosition(), Vec3(0, 0));
        }

        run.StepSeconds(0.2);
        EXPECT_NEAR(burst->Text()->gameObject()->LocalScale().x, 1.f, 0.01f);
        EXPECT_FLOAT_EQ(burst->Text()->Alpha(), 1) << "held before it fades";
        // 0.65 s after the burst began, when both the word and the pieces have faded out.
        run.StepSeconds(0.45);
        EXPECT_FLOAT_EQ(burst->Text()->Alpha(), 0);
        for (int i = 0; i < 8; ++i) {
            PictureImage* p = burst->Pieces()[size_t(i)];
            Vec3 at = p->gameObject()->LocalPosition();
            // Eight pieces share four directions, so pieces 1 and 5 both take entry 1. A product
            // of position and direction that is not negative means the piece is still on its own
            // side of the axis.
            Vec2 d = burst->_directions[size_t(i) % 4];
            // Turned by at most 45 degrees, a diagonal stays in its quadrant.
            EXPECT_GE(at.x * d.x, -0.001f);
            EXPECT_GE(at.y * d.y, -0.001f);
            // The spread is wide and flat, up to 120 units sideways but 45 up or down. The
            // distance check below makes sure that a piece has really left the centre.
            EXPECT_LE(std::abs(at.x), 120.f);
            EXPECT_LE(std::abs(at.y), 45.f);
            EXPECT_GT(std::hypot(at.x, at.y), 14.f);
            EXPECT_FLOAT_EQ(p->Alpha(), 0);
        }
        EXPECT_EQ(ActiveInContainer().size(), 9u) << "pieces stay, transparent, until the next burst";
    }

    // Interrupts a burst at 0.1 s, while its word is still growing, to show that no animation of
    // the old one touches the new.
    fx->DoGreatPerfectEffect(GreatPerfectEffectType::Great);
    run.StepSeconds(0.1);
    fx->DoGreatPerfectEffect(GreatPerfectEffectType::Perfect);
    EXPECT_EQ(ActiveInContainer().size(), 9u);
    EXPECT_EQ(burst->Text()->PictureName(), "PerfectPrite");
    EXPECT_FLOAT_EQ(burst->Text()->gameObject()->LocalScale().x, 0.8f);
    for (auto* o : ActiveInContainer()) EXPECT_NE(o->GetComponent<PictureImage>()->PictureName(), "GreatSprite");
}

TEST(GameEffectLayer, KillsItsSequencesWithTheScene) {
    HeadlessRunner run;
    GameEffect* fx = GameEffect::Create(run.world());
    run.Step();
    fx->EffectUserScore(1);
    fx->DoGreatPerfectEffect(GreatPerfectEffectType::Perfect);
    fx->GenerateGiftEffect(static_cast<GiftType>(kDiamond), 1, {540, 960});
    // A cloned star adds its opening animation, so the process bar's tweens are covered as well as
    // those of the label, burst and gift.
    fx->TheProcessBar->StarModel->Clone(fx->TheProcessBar->StarContainer)->DoOpenAnim();
    run.Step();
    // Without this check the final count of 0 would also pass if no animation had ever started.
    EXPECT_GT(run.engine().tweens().Count(), 0u);
    run.world().Destroy(fx->gameObject());
    run.Step(2);
    EXPECT_EQ(run.engine().tweens().Count(), 0u);
}

// Draws the layer over a light board with the real renderer; with
// KF_SHOWCASE_DIR set the picture is kept there.
TEST(GameEffectLayer, DrawsOverALightBoard) {
    HeadlessRunner::Options o;
    o.width = 540;
    o.height = 960;
    HeadlessRunner run(o);
    GameObject* board = run.world().Create("Board");
    // Anchors at opposite corners with a size delta of zero stretch the board over its whole
    // parent.
    board->SetAnchors({0, 0}, {1, 1});
    board->SetSizeDelta({0, 0});
    auto* bg = board->AddComponent<Image>();
    bg->color = Color::Rgba8(246, 248, 252);
    bg->gradient = true;
    bg->gradientBottom = Color::Rgba8(226, 232, 244);
    GameEffect* fx = GameEffect::Create(run.world(), board);
    run.Step();

    GSong song;
    // The lengths add up to 32 periods, so the first mark sits at 8 / 32, a quarter of the bar;
    // the pixel check for the lit mark depends on it.
    for (float periods : {8.f, 8.f, 16.f}) song.Paragraphs.push_back({0, 1, periods, {}});
    fx->TheProcessBar->SetupForSong(song, ProcessBarStarType::Star);
    fx->TheProcessBar->SetPercent(0.4f, false);
    fx->TheProcessBar->DoOpenForItemIndex(0);
    fx->EffectUserScore(128);
    fx->DoGreatPerfectEffect(GreatPerfectEffectType::Perfect);
    fx->GenerateGiftEffect(static_cast<GiftType>(kMusicBig), 12, {380, 300});
    // Long enough for the score's 0.2 s bump to end, short enough that the gift, which lives 0.6
    // s, is still in the picture.
    run.StepSeconds(0.22);

    OffscreenCanvas canvas(540, 960, &run.engine().resources());
    ASSERT_TRUE(canvas.Ok());
    canvas.Render(run.world());
    if (const char* dir = std::getenv("KF_SHOWCASE_DIR")) canvas.SavePng(std::filesystem::path(dir) / "effects.png");

    // Layout units to picture pixels: 540 / 640 per unit, y down from the top.
    auto at = [&](float x, float yFromTop) { return canvas.At(int(270 + x * 540 / 640), int(yFromTop * 540 / 640)); };
    // The bar runs from -260 to 260. Filled to 0.4 it ends at -260 + 208 = -52, so -200 lies in
    // the fill and 200 in the empty track.
    Rgba8 fill = at(-200, 34), track = at(200, 34);
    EXPECT_GT(fill.b, fill.r + 60) << "the fill is blue";
    // The board's top colour adds up to 246 + 248 + 252 = 746, so a sum under 705 cannot be bare
    // board. The casts keep the sum out of byte arithmetic.
    EXPECT_LT(int(track.r) + track.g + track.b, 3 * 235) << "the empty track is darker than the board";
    // A quarter along the bar is x = -260 + 130 = -130, which lands on picture column 160.
    Rgba8 lit = canvas.At(int(270 + (-260 + 520.f / 4) * 540 / 640), int(34 * 540 / 640));
    EXPECT_GT(lit.r, lit.b + 80) << "the first mark is lit gold";
}
