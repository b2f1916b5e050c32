/*
 * Checks the components that adapt the interface to the device: scaling for wide screens, extra
 * height for a notch and a drag threshold that follows the dpi. Each case makes a headless engine
 * with a given screen, adds the component, sets its fields and steps a frame, since the components
 * do their work in the frame and not when added. Expected sizes are worked out from the screen
 * numbers given in the test.
 */
#include <gtest/gtest.h>

#include "engine/headless.h"
#include "flow/event_system_fixer.h"
#include "flow/ipad_scaler.h"
#include "flow/notch_top_title.h"

using namespace kf;

namespace {
HeadlessRunner::Options Screen(int w, int h, float dpi = 400) {
    HeadlessRunner::Options o;
    o.width = w;
    o.height = h;
    o.dpi = dpi;
    return o;
}
}  // namespace

TEST(IpadScaler, TargetScalesPerScreen) {
    struct Case {
        int w, h;
        float on4S, onHD;
    };
    // The factor is the base ratio divided by width over height, capped at 1. For 1536x2048 the
    // screen ratio is 0.75, giving 0.6666667 / 0.75 = 0.8888889 and 0.5625 / 0.75 = 0.75.
    // 1125x2436 is narrower than both bases, so it stays at 1.
    for (const Case& c : {Case{1080, 1920, 1, 1}, Case{1536, 2048, 0.8888889f, 0.75f}, Case{640, 960, 1, 0.84375f},
                          Case{1125, 2436, 1, 1}, Case{2048, 1536, 0.5f, 0.421875f}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // Each case needs its own runner because the scales are cached per engine.
        HeadlessRunner run(Screen(c.w, c.h));
        EXPECT_FLOAT_EQ(IpadScaler::TargetScaleBaseOn4S(), c.on4S);
        EXPECT_FLOAT_EQ(IpadScaler::TargetScaleBaseOnHD(), c.onHD);
        // Cached for the engine's life: a later screen change does not move them.
        run.engine().platform().SetScreen(100, 100, 100);
        // Worked out anew for the square screen, these would be 0.6666667 and 0.5625.
        EXPECT_FLOAT_EQ(IpadScaler::TargetScaleBaseOn4S(), c.on4S);
        EXPECT_FLOAT_EQ(IpadScaler::TargetScaleBaseOnHD(), c.onHD);
    }
}

TEST(IpadScaler, ScalesItsElementByTheRatioOfItsType) {
    EXPECT_FLOAT_EQ(IpadScaler::BaseRatioFromType(IpadScalerBaseRatioType::Iphone4S), 0.6666667f);
    EXPECT_FLOAT_EQ(IpadScaler::BaseRatioFromType(IpadScalerBaseRatioType::IphoneHD), 0.5625f);
    // A ratio of 1 gives a factor of 1 on every portrait screen, because 1 / 0.75 is capped, so an
    // unknown type leaves its element alone.
    EXPECT_FLOAT_EQ(IpadScaler::BaseRatioFromType(IpadScalerBaseRatioType::Unknown), 1.f);

    struct Case {
        int w, h;
        IpadScalerBaseRatioType type;
        float factor;
    };
    for (const Case& c : {Case{1536, 2048, IpadScalerBaseRatioType::Iphone4S, 0.8888889f},
                          Case{1536, 2048, IpadScalerBaseRatioType::IphoneHD, 0.75f},
                          Case{1536, 2048, IpadScalerBaseRatioType::Unknown, 1},
                          Case{1080, 1920, IpadScalerBaseRatioType::Iphone4S, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " type " << int(c.type));
        HeadlessRunner run(Screen(c.w, c.h));
        GameObject* o = run.world().Create("panel");
        o->SetLocalScale(Vec3{2, 2, 1});
        // The type is set before the first step, which is when the scale is applied.
        o->AddComponent<IpadScaler>()->BaseRatioType = c.type;
        run.Step();
        // The factor multiplies the scale the element already has, z included: 2 * 0.8888889 =
        // 1.7777778 for x and y, and 0.8888889 for z.
        EXPECT_FLOAT_EQ(o->LocalScale().x, 2 * c.factor);
        EXPECT_FLOAT_EQ(o->LocalScale().y, 2 * c.factor);
        EXPECT_FLOAT_EQ(o->LocalScale().z, c.factor);
        run.Step(3);
        EXPECT_FLOAT_EQ(o->LocalScale().x, 2 * c.factor) << "applied once";
    }
}

TEST(NotchTopTitle, GrowsByTheStripAboveTheSafeAreaAndAgainWhenItChanges) {
    HeadlessRunner run(Screen(1080, 2340));
    Platform& p = run.engine().platform();
    // The safe area is measured from the bottom edge: 2340 - 60 - 2160 = 120.
    p.SetSafeArea(Rect{0, 60, 1080, 2160});  // 120 px above, 60 below
    GameObject* bar = run.world().Create("top bar");
    bar->SetSizeDelta({640, 100});
    auto* title = bar->AddComponent<NotchTopTitle>();
    run.Step();
    // Turns screen pixels into layout units, with 640 units across 1080 px. The 120 px strip is
    // about 71.1 units, so the bar becomes about 171.1 high.
    float unit = 640.f / 1080.f;
    EXPECT_FLOAT_EQ(bar->SizeDelta().y, 100 + 120 * unit);
    EXPECT_EQ(bar->SizeDelta().x, 640);
    EXPECT_EQ(title->lastSafeArea, (Rect{0, 60, 1080, 2160}));
    run.Step(5);
    EXPECT_FLOAT_EQ(bar->SizeDelta().y, 100 + 120 * unit) << "unchanged safe area, no growth";

    p.SetSafeArea(Rect{0, 60, 1080, 2140});  // 140 px above now
    run.Step();
    // The whole new strip of 140 px is added, not the 20 px difference, so the growth now stands
    // for 120 + 140 = 260 px.
    EXPECT_FLOAT_EQ(bar->SizeDelta().y, 100 + 120 * unit + 140 * unit) << "applied again on the grown height";

    p.SetSafeArea(std::nullopt);  // the whole screen: no strip
    run.Step();
    // A strip of zero adds nothing, and the earlier growth is not taken back.
    EXPECT_FLOAT_EQ(bar->SizeDelta().y, 100 + 260 * unit);
}

TEST(EventSystemFixer, DragThresholdScalesWithDpi) {
    struct Case {
        float dpi;
        int threshold;
    };
    // With the default fields the threshold is 0.08 per dpi, cut to a whole number: 326 gives
    // 26.08 and so 26, 160 gives 12.8 and so 12. Rounding would make the latter 13.
    for (const Case& c : {Case{100, 8}, Case{400, 32}, Case{326, 26}, Case{160, 12}, Case{50, 4}}) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi");
        HeadlessRunner run(Screen(1080, 1920, c.dpi));
        run.world().Create("fixer")->AddComponent<EventSystemFixer>();
        run.Step();
        EXPECT_EQ(run.engine().events().DragThreshold(), c.threshold);
    }
    HeadlessRunner run(Screen(1080, 1920, 300));
    auto* fixer = run.world().Create("fixer")->AddComponent<EventSystemFixer>();
    // Both fields are set before the step that applies them: 10 * 300 / 160 = 18.75.
    fixer->BaseThreshold = 10;
    fixer->BaseDPI = 160;
    run.Step();
    EXPECT_EQ(run.engine().events().DragThreshold(), 18);  // 18.75 truncated
}
