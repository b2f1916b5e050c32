/*
 * Builds a gradient image with a particle layer as its child and animates both with timelines
 * keyed by the animator and a number, so either can be killed without touching the other. Create
 * comes first, as it supplies the image and layer the rest work on. A switch runs a blend from 0
 * to 1 whose setter calls Apply, which paints the colours and records them in shown_, where the
 * next switch starts. The static methods forward to the current instance, if there is one.
 */
#include "dressing/background_animator.h"

#include "engine/engine.h"

namespace kf {

namespace {

// Blends each channel, alpha included: k = 0 gives a and k = 1 gives b. A red of 38 going to 74 is
// 56 at k = 0.5.
Color Mix(Color a, Color b, float k) {
    return {Lerp(a.r, b.r, k), Lerp(a.g, b.g, k), Lerp(a.b, b.b, k), Lerp(a.a, b.a, k)};
}

void Stretch(GameObject* o) {
    o->SetAnchors({0, 0}, {1, 1});
    o->SetSizeDelta({0, 0});
}

}  // namespace

// Built on the first call and kept, so references and indices such as current_ stay valid.
// SwitchBackground needs at least two entries: with one, its draw would have the bounds 0 and -1.
const std::vector<BackgroundAnimator::Palette>& BackgroundAnimator::Palettes() {
    static const std::vector<Palette> palettes = {
        {Color::Rgba8(38, 44, 92), Color::Rgba8(12, 14, 34)},     // night blue
        {Color::Rgba8(74, 36, 96), Color::Rgba8(20, 10, 36)},     // plum
        {Color::Rgba8(22, 72, 92), Color::Rgba8(8, 22, 36)},      // deep teal
        {Color::Rgba8(96, 44, 66), Color::Rgba8(30, 12, 28)},     // wine
        {Color::Rgba8(36, 70, 60), Color::Rgba8(10, 24, 22)},     // pine
        {Color::Rgba8(84, 62, 110), Color::Rgba8(24, 20, 52)},    // lavender dusk
    };
    return palettes;
}

BackgroundAnimator* BackgroundAnimator::Create(World& world, GameObject* parent) {
    GameObject* root = world.Create("BackgroundAnimator", parent);
    Stretch(root);
    root->SetAsFirstSibling();
    auto* gradient = root->AddComponent<Image>();
    gradient->gradient = true;
    gradient->raycastTarget = false;
    GameObject* layer = root->CreateChild("Particles");
    Stretch(layer);

    auto* animator = root->AddComponent<BackgroundAnimator>();
    animator->gradient_ = gradient;
    animator->particles_ = layer;
    const auto& palettes = Palettes();
    animator->current_ = animator->UniformInt(0, int(palettes.size()) - 1);
    // With the same palette at both ends this paints at once, and it fills shown_ so that the
    // first switch has colours to start from.
    animator->Apply(palettes[animator->current_], palettes[animator->current_], 1);
    return animator;
}

void BackgroundAnimator::SwitchRandomMainBackground() {
    if (auto* animator = Instance()) animator->SwitchBackground();
}

void BackgroundAnimator::SetupRandomParticleBackground() {
    if (auto* animator = Instance()) animator->SetupParticles();
}

void BackgroundAnimator::DestroyAllBackgroundParticles() {
    if (auto* animator = Instance()) animator->DestroyParticles();
}

void BackgroundAnimator::Apply(const Palette& from, const Palette& to, float k) {
    shown_ = {Mix(from.top, to.top, k), Mix(from.bottom, to.bottom, k)};
    if (!gradient_) return;
    gradient_->color = shown_.top;
    gradient_->gradientBottom = shown_.bottom;
}

void BackgroundAnimator::SwitchBackground() {
    const auto& palettes = Palettes();
    // Draws from one value fewer than there are palettes, then steps over the current one. With
    // six palettes and current_ at 2, a draw of 0 or 1 stays and 2, 3, 4 become 3, 4, 5, so the
    // other five are equally likely.
    int next = UniformInt(0, int(palettes.size()) - 2);
    if (next >= current_) ++next;  // any palette but the current one
    current_ = next;
    // From what is on screen now, which may be half-way through a switch.
    Palette from = shown_;
    Palette to = palettes[next];
    // A fade still running would go on writing blend_ and the colours against the new one.
    Engine::Get().tweens().Kill({this, kSwitchTimeline}, false);
    // The tween reads its start from blend_, which a finished switch leaves at 1; without the
    // reset it would run from 1 to 1 and show no fade.
    blend_ = 0;
    // The setter runs after this method has returned, so it holds its own copies of from and to.
    Timeline(kSwitchTimeline)
        .Append(tween::Float([this] { return blend_; },
                             [this, from, to](float k) {
                                 blend_ = k;
                                 Apply(from, to, k);
                             },
                             1, kSwitchTime, this)
                    .SetEase(Ease::InOutSine));
}

void BackgroundAnimator::SetupParticles() {
    DestroyParticles();
    if (!particles_) return;
    static const Color tints[] = {Color::White(), Color::Rgba8(180, 210, 255), Color::Rgba8(255, 200, 230),
                                  Color::Rgba8(200, 255, 230)};
    Color tint = tints[UniformInt(0, 3)];
    int count = UniformInt(14, 22);
    float direction = UniformInt(0, 1) ? 1.f : -1.f;
    // The bounds are drawn once for the set and each particle's size between them. The lower is at
    // most 12 and the upper at least 18, so they cannot cross.
    float minSize = Uniform(6, 12), maxSize = Uniform(18, 30);
    Vec2 area = particles_->Size();
    for (int i = 0; i < count; ++i) {
        GameObject* p = particles_->CreateChild("Particle");
        float size = Uniform(minSize, maxSize);
        p->SetSizeDelta({size, size});
        Vec3 start{Uniform(-area.x / 2, area.x / 2), Uniform(-area.y / 2, area.y / 2), 0};
        p->SetLocalPosition(start);
        auto* dot = p->AddComponent<Image>();
        dot->shape = Image::Shape::Circle;
        dot->color = tint.WithAlpha(0);
        dot->raycastTarget = false;

        float alpha = Uniform(0.08f, 0.3f);
        float life = Uniform(8, 14);
        float delay = Uniform(0, 3);
        float fade = 1.5f;
        Vec3 end = start + Vec3{Uniform(-40, 40), direction * Uniform(180, 380), 0};
        // With delay 2, life 10 and fade 1.5, the dot fades in from 2 to 3.5, drifts from 2 to 12
        // and fades out from 10.5 to 12. It is clear at both ends, which hides the jump back to
        // the start on each loop. Life is at least 8, so the two fades never overlap.
        Timeline(kParticleTimeline)
            .Insert(delay, tween::Fade(dot, alpha, fade).SetEase(Ease::Linear))
            .Insert(delay, tween::LocalMove(p, end, life).SetEase(Ease::Linear))
            .Insert(delay + life - fade, tween::Fade(dot, 0, fade).SetEase(Ease::Linear))
            .SetLoops(-1);
    }
}

void BackgroundAnimator::DestroyParticles() {
    if (!particles_) return;
    // These timelines loop without end and hold the particles, so they must stop before the
    // objects are destroyed.
    Engine::Get().tweens().Kill({this, kParticleTimeline}, false);
    for (size_t i = 0; i < particles_->ChildCount(); ++i) particles_->world().Destroy(particles_->Child(i));
}

// Destroyed particles can still be in the child list, as just after a replacement, so they are
// left out of the count. Without a layer the result is 0.
size_t BackgroundAnimator::ParticleCount() const {
    size_t n = 0;
    for (size_t i = 0; particles_ && i < particles_->ChildCount(); ++i) n += !particles_->Child(i)->IsDestroyed();
    return n;
}

}  // namespace kf
