/*
 * Takes one BackgroundAnimator through its life in a headless world: static calls with no animator
 * present, creation, palette switches, and particles made, replaced and destroyed. The static
 * calls act on the animator in the scene, and each stage starts from the state the one before it
 * left.
 */
#include <gtest/gtest.h>

#include "engine/components.h"
#include "engine/headless.h"
#include "dressing/background_animator.h"

using namespace kf;

TEST(BackgroundAnimator, SwitchesPaletteAndReplacesItsParticles) {
    HeadlessRunner run;
    BackgroundAnimator::SwitchRandomMainBackground();  // no animator in the scene: nothing happens
    BackgroundAnimator::SetupRandomParticleBackground();
    EXPECT_EQ(run.world().ObjectCount(), 0u);

    GameObject* scene = run.world().Create("scene");
    // Made before the animator, so that finding the animator at index 0 proves it was put in front
    // and not appended.
    scene->CreateChild("panel");
    auto* bg = BackgroundAnimator::Create(run.world(), scene);
    bg->Seed(7);
    EXPECT_EQ(scene->Child(0), bg->gameObject()) << "drawn behind the scene's other children";
    const auto& palettes = BackgroundAnimator::Palettes();
    for (int i = 0; i < 8; ++i) {
        // The index changes at once, with no step between switches. Eight rounds make it unlikely
        // that a picker able to repeat a palette passes by luck.
        int before = bg->CurrentPalette();
        BackgroundAnimator::SwitchRandomMainBackground();
        EXPECT_NE(bg->CurrentPalette(), before);
    }
    // The colours take kSwitchTime to arrive; the extra 0.05 s puts the exact comparison after the
    // end.
    run.StepSeconds(BackgroundAnimator::kSwitchTime + 0.05);
    const auto& now = palettes[bg->CurrentPalette()];
    EXPECT_EQ(bg->Gradient()->color, now.top);
    EXPECT_EQ(bg->Gradient()->gradientBottom, now.bottom);
    EXPECT_TRUE(bg->Gradient()->gradient);

    BackgroundAnimator::SetupRandomParticleBackground();
    size_t count = bg->ParticleCount();
    EXPECT_GE(count, 14u);
    EXPECT_LE(count, 22u);
    GameObject* p = bg->ParticleLayer()->Child(0);
    Vec3 start = p->LocalPosition();
    run.StepSeconds(5);
    EXPECT_NE(p->LocalPosition(), start) << "particles drift";
    for (size_t i = 0; i < bg->ParticleLayer()->ChildCount(); ++i) {
        auto* dot = bg->ParticleLayer()->Child(i)->GetComponent<Image>();
        EXPECT_LE(dot->Alpha(), 0.3f);
        EXPECT_FALSE(dot->raycastTarget);
    }

    BackgroundAnimator::SetupRandomParticleBackground();  // replaces the set
    // The count is right straight after a call, but the layer's children are compared only after a
    // step, once the old objects are gone.
    run.Step();
    EXPECT_EQ(bg->ParticleLayer()->ChildCount(), bg->ParticleCount());
    BackgroundAnimator::DestroyAllBackgroundParticles();
    EXPECT_EQ(bg->ParticleCount(), 0u);
    run.Step();
    EXPECT_EQ(bg->ParticleLayer()->ChildCount(), 0u);
    // Particles must take their tweens with them, or these would go on without a target.
    EXPECT_EQ(run.engine().tweens().Count(), 0u);
}
