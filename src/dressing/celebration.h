// The celebrations of the end-of-run panels, decoration with no rule behind
// them. BurstEffect: a ring of sparks thrown out from a mark as it lights. GoldenBuzzEffect: slowly turning rays of golden light and a
// steady fall of golden confetti. Both play when their object is switched
// on and stop when it is switched off; everything moves through their own
// timelines, so nothing here runs per frame.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/components.h"

namespace kf {

class BurstEffect : public Component {
public:
    // An inactive burst of `radius` units under `parent`.
    static BurstEffect* Create(GameObject* parent, std::string name, float radius, Color tint);

    static constexpr int kSparks = 12;
    static constexpr float kTime = 0.55f;

    const std::vector<Image*>& Sparks() const { return sparks_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    float radius_ = 100;
    std::vector<Image*> sparks_;
};

class GoldenBuzzEffect : public Component {
public:
    // An inactive celebration filling `parent`, its rays centred at `raysAt`
    // (the parent's local units).
    static GoldenBuzzEffect* Create(GameObject* parent, Vec2 raysAt);

    static constexpr int kRays = 16;
    static constexpr int kConfetti = 30;
    // How strongly a beam shows at the centre.
    static constexpr float kRayAlpha = 0.34f;
    // Seconds of one turn of the rays.
    static constexpr float kTurnTime = 24;

    GameObject* Rays() const { return rays_; }
    const std::vector<Image*>& Confetti() const { return confetti_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

    GameObject* rays_ = nullptr;
    std::vector<Image*> rayImages_;
    std::vector<Image*> glowImages_;
    GameObject* confettiLayer_ = nullptr;
    std::vector<Image*> confetti_;
    // Its own generator, seeded alike every time: the rules' draws
    // (kf::Random) stay as they were, and a celebration looks the same in
    // every picture taken of it.
    std::mt19937 rng_{20240611u};
};

}  // namespace kf
