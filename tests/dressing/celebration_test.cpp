/*
 * Checks two effects that rest while switched off and start through SetActive: a burst of sparks
 * that plays once per switch-on, and a golden shower that goes on until switched off. Time moves
 * only through the runner's steps, and the engine's tween count shows whether an effect is at
 * rest.
 */
#include <gtest/gtest.h>

#include "dressing/celebration.h"
#include "engine/headless.h"

using namespace kf;

TEST(Celebration, ABurstThrowsItsSparksOutAndFadesEachTimeItIsSwitchedOn) {
    HeadlessRunner run;
    GameObject* scene = run.world().Create("scene");
    BurstEffect* burst = BurstEffect::Create(scene, "Bumper", 100, Color::Rgba8(255, 210, 80));
    run.StepSeconds(0.2);
    EXPECT_FALSE(burst->gameObject()->ActiveSelf()) << "made switched off";
    EXPECT_EQ(run.engine().tweens().Count(), 0u) << "and still";
    ASSERT_EQ(burst->Sparks().size(), size_t(BurstEffect::kSparks));

    // The second round catches a burst that does not reset: its sparks would still be at alpha 0
    // from the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        burst->gameObject()->SetActive(true);
        run.StepSeconds(0.1);
        float reach = 0;
        for (Image* spark : burst->Sparks()) {
            Vec3 p = spark->gameObject()->LocalPosition();
            // Keeps the greatest distance from the centre, so one spark beyond 40 is enough, while
            // every spark must be visible.
            reach = std::max(reach, std::hypot(p.x, p.y));
            EXPECT_GT(spark->Alpha(), 0.f);
        }
        EXPECT_GT(reach, 40.f) << "the sparks fly out";
        // Comes on top of the 0.1 s above, so the burst is past its end and the alpha can be
        // compared with 0.
        run.StepSeconds(BurstEffect::kTime);
        for (Image* spark : burst->Sparks()) EXPECT_FLOAT_EQ(spark->Alpha(), 0);
        // Needed for the next round, where SetActive(true) must be a real change from off to on.
        burst->gameObject()->SetActive(false);
    }
}

TEST(Celebration, TheGoldenBuzzTurnsItsRaysAndKeepsItsConfettiFallingUntilSwitchedOff) {
    HeadlessRunner run;
    GameObject* scene = run.world().Create("scene");
    scene->SetAnchors({0, 0}, {1, 1});
    scene->SetSizeDelta({0, 0});
    GoldenBuzzEffect* buzz = GoldenBuzzEffect::Create(scene, {0, 200});
    run.Step();
    EXPECT_EQ(run.engine().tweens().Count(), 0u);

    buzz->gameObject()->SetActive(true);
    ASSERT_EQ(buzz->Confetti().size(), size_t(GoldenBuzzEffect::kConfetti));
    GameObject* piece = buzz->Confetti()[0]->gameObject();
    // Read before any step, so it is the height at which the piece starts.
    float y0 = piece->LocalPosition().y;
    run.StepSeconds(1);
    EXPECT_NE(buzz->Rays()->LocalRotationZ(), 0.f) << "the rays turn";
    EXPECT_LT(piece->LocalPosition().y, y0) << "confetti falls";
    // Long after the first fall every piece is still on its way down.
    run.StepSeconds(12);
    std::vector<float> before;
    for (Image* c : buzz->Confetti()) before.push_back(c->gameObject()->LocalPosition().y);
    run.StepSeconds(0.3);
    for (size_t i = 0; i < before.size(); ++i) {
        // Asks for a different height, not a lower one, because a piece that starts again from the
        // top within the 0.3 s ends up higher.
        EXPECT_NE(buzz->Confetti()[i]->gameObject()->LocalPosition().y, before[i]) << "piece " << i;
        EXPECT_GT(buzz->Confetti()[i]->Alpha(), 0.5f);
    }

    // The shower has no end of its own, so switching it off must also remove its tweens.
    buzz->gameObject()->SetActive(false);
    run.Step();
    EXPECT_EQ(run.engine().tweens().Count(), 0u) << "nothing runs while it is off";
}
