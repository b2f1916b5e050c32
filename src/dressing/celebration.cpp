#include "dressing/celebration.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/tween.h"

namespace kf {

namespace {

constexpr float kPi = 3.14159265f;

Image* AddShape(GameObject* o, Image::Shape shape, Color colour) {
    auto* image = o->AddComponent<Image>();
    image->shape = shape;
    image->color = colour;
    image->raycastTarget = false;
    return image;
}

// An object made inactive before anything is added, so its components hear
// of it only when it is switched on.
GameObject* InactiveChild(GameObject* parent, std::string name) {
    GameObject* o = parent->CreateChild(std::move(name));
    o->SetActive(false);
    return o;
}

}  // namespace

// --- BurstEffect ---

BurstEffect* BurstEffect::Create(GameObject* parent, std::string name, float radius, Color tint) {
    GameObject* o = InactiveChild(parent, std::move(name));
    o->SetSizeDelta({2 * radius, 2 * radius});
    auto* burst = o->AddComponent<BurstEffect>();
    burst->radius_ = radius;
    for (int i = 0; i < kSparks; ++i) {
        GameObject* spark = o->CreateChild("Spark");
        // Every other spark a turned square, the rest small discs.
        float size = i % 2 ? radius * 0.16f : radius * 0.12f;
        spark->SetSizeDelta({size, size});
        spark->SetLocalRotationZ(45);
        Color colour = i % 3 == 0 ? Color::White() : tint;
        burst->sparks_.push_back(AddShape(spark, i % 2 ? Image::Shape::Rect : Image::Shape::Circle, colour.WithAlpha(0)));
    }
    return burst;
}

void BurstEffect::OnEnable() {
    Engine::Get().tweens().Kill(this);
    for (size_t i = 0; i < sparks_.size(); ++i) {
        Image* spark = sparks_[i];
        GameObject* o = spark->gameObject();
        // Evenly round, every other one a little further.
        float angle = 2 * kPi * (float(i) + 0.5f) / float(sparks_.size());
        float reach = radius_ * (i % 2 ? 1.2f : 0.85f);
        o->SetLocalPosition({0, 0, 0});
        o->SetLocalScale(1);
        spark->SetAlpha(1);
        Timeline()
            .Append(tween::LocalMove(o, {std::cos(angle) * reach, std::sin(angle) * reach, 0}, kTime)
                        .SetEase(Ease::OutCubic))
            .Join(tween::Scale(o, 0.3f, kTime).SetEase(Ease::InQuad))
            .Join(tween::Fade(spark, 0, kTime).SetEase(Ease::InCubic));
    }
}

void BurstEffect::OnDisable() { Engine::Get().tweens().Kill(this); }

// --- GoldenBuzzEffect ---

GoldenBuzzEffect* GoldenBuzzEffect::Create(GameObject* parent, Vec2 raysAt) {
    GameObject* o = InactiveChild(parent, "GoldenBuzzEffect");
    o->SetAnchors({0, 0}, {1, 1});
    o->SetSizeDelta({0, 0});
    auto* buzz = o->AddComponent<GoldenBuzzEffect>();

    // Long thin beams from the centre outwards, golden at the centre and
    // gone at their far end.
    GameObject* rays = buzz->rays_ = o->CreateChild("Rays");
    rays->SetAnchoredPosition(raysAt);
    rays->SetSizeDelta({0, 0});
    const float length = 420, width = 58;
    for (int i = 0; i < kRays; ++i) {
        GameObject* ray = rays->CreateChild("Ray");
        ray->SetPivot({0.5f, 0});
        ray->SetSizeDelta({width, length});
        ray->SetLocalRotationZ(360.f * float(i) / kRays);
        // The far end (the top of the beam) is clear; the end at the centre
        // takes its alpha as the beams open.
        Image* image = AddShape(ray, Image::Shape::Rect, Color::Rgba8(255, 214, 90, 0));
        image->gradient = true;
        image->gradientBottom = Color::Rgba8(255, 200, 60, 0);
        buzz->rayImages_.push_back(image);
    }
    // A soft glow at the centre: discs one inside the other, each faint,
    // so it brightens towards the middle without a hard edge.
    for (float size : {360.f, 270.f, 180.f, 100.f}) {
        GameObject* glow = rays->CreateChild("Glow");
        glow->SetSizeDelta({size, size});
        buzz->glowImages_.push_back(AddShape(glow, Image::Shape::Circle, Color::Rgba8(255, 220, 120, 0)));
    }

    buzz->confettiLayer_ = o->CreateChild("Confetti");
    buzz->confettiLayer_->SetAnchors({0, 0}, {1, 1});
    buzz->confettiLayer_->SetSizeDelta({0, 0});
    static const Color golds[] = {Color::Rgba8(255, 204, 51), Color::Rgba8(255, 170, 30), Color::Rgba8(255, 236, 150),
                                  Color::Rgba8(255, 255, 255), Color::Rgba8(240, 150, 40)};
    for (int i = 0; i < kConfetti; ++i) {
        GameObject* piece = buzz->confettiLayer_->CreateChild("Piece");
        bool disc = i % 4 == 3;
        float w = disc ? 14 : buzz->Uniform(10, 16);
        piece->SetSizeDelta({w, disc ? w : w * 1.8f});
        buzz->confetti_.push_back(
            AddShape(piece, disc ? Image::Shape::Circle : Image::Shape::Rect, golds[i % 5].WithAlpha(0)));
    }
    return buzz;
}

void GoldenBuzzEffect::OnEnable() {
    Engine::Get().tweens().Kill(this);
    rng_.seed(20240611u);
    // The rays open up, then keep turning.
    for (Image* image : rayImages_) {
        image->gradientBottom.a = 0;
        Timeline().Append(tween::Float([image] { return image->gradientBottom.a; },
                                       [image](float a) { image->gradientBottom.a = a; }, kRayAlpha, 0.6f, this)
                              .SetEase(Ease::OutQuad));
    }
    for (Image* image : glowImages_) {
        image->SetAlpha(0);
        Timeline().Append(tween::Fade(image, 0.07f, 0.6f).SetEase(Ease::OutQuad));
    }
    rays_->SetLocalScale(0.6f);
    Timeline().Append(tween::Scale(rays_, 1, 0.6f).SetEase(Ease::OutBack));
    Timeline().Append(tween::RotateZBy(rays_, -360, kTurnTime).SetEase(Ease::Linear)).SetLoops(-1);

    // Confetti falls from above the top edge to below the bottom one,
    // drifting and tumbling; each piece starts again at once, so the fall
    // never thins out. The first ones start near the top so the shower is
    // there from the first moment.
    Vec2 area = confettiLayer_->Size();
    for (size_t i = 0; i < confetti_.size(); ++i) {
        Image* piece = confetti_[i];
        GameObject* o = piece->gameObject();
        float x = Uniform(-area.x / 2, area.x / 2);
        float top = area.y / 2 + 30, bottom = -area.y / 2 - 30;
        float fall = Uniform(3.2f, 5.2f);
        float drift = Uniform(-90, 90);
        float spin = Uniform(200, 520) * (i % 2 ? 1.f : -1.f);
        float head = Uniform(0, 0.85f);  // where in its fall the first one starts
        float startY = top + (bottom - top) * head;
        piece->SetAlpha(0.95f);
        o->SetLocalPosition({x + drift * head, startY, 0});
        o->SetLocalRotationZ(Uniform(0, 360));
        Timeline()
            .Append(tween::LocalMove(o, {x + drift, bottom, 0}, fall * (1 - head)).SetEase(Ease::Linear))
            .AppendCallback([this, o, x, top, bottom, fall, drift, spin] {
                o->SetLocalPosition({x, top, 0});
                Timeline()
                    .Append(tween::LocalMove(o, {x + drift, bottom, 0}, fall).SetEase(Ease::Linear))
                    .Join(tween::RotateZBy(o, spin * fall / 2, fall).SetEase(Ease::Linear))
                    .SetLoops(-1);
            });
        Timeline().Append(tween::RotateZBy(o, spin * fall * (1 - head) / 2, fall * (1 - head)).SetEase(Ease::Linear));
    }
}

void GoldenBuzzEffect::OnDisable() { Engine::Get().tweens().Kill(this); }

}  // namespace kf
