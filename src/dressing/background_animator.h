// Visual dressing behind the menus and the board: a full-screen soft
// gradient that cross-fades to another palette on request, and a layer of
// slow drifting particles (small faint circles). Everything moves through
// looping timelines, so nothing here runs per frame.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/components.h"
#include "flow/singleton.h"

namespace kf {

class BackgroundAnimator : public SingletonMono<BackgroundAnimator> {
public:
    struct Palette {
        Color top;
        Color bottom;
    };
    static const std::vector<Palette>& Palettes();

    // Seconds of the cross-fade between two backgrounds.
    static constexpr float kSwitchTime = 1.2f;

    // The background as the first child of `parent` (or a root), stretched
    // over it, with a random palette and no particles yet.
    static BackgroundAnimator* Create(World& world, GameObject* parent = nullptr);

    // The scene's animator; each does nothing in a scene without one.
    // Cross-fades to a palette other than the current one.
    static void SwitchRandomMainBackground();
    // Replaces the particles with a new random set (count, colour, size,
    // drift direction).
    static void SetupRandomParticleBackground();
    static void DestroyAllBackgroundParticles();

    void SwitchBackground();
    void SetupParticles();
    void DestroyParticles();

    int CurrentPalette() const { return current_; }
    size_t ParticleCount() const;
    Image* Gradient() const { return gradient_; }
    GameObject* ParticleLayer() const { return particles_; }
    void Seed(uint32_t seed) { rng_.seed(seed); }

private:
    // Timeline keys: a palette switch and the particles are replaced apart.
    static constexpr int kSwitchTimeline = 1;
    static constexpr int kParticleTimeline = 2;

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    int UniformInt(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    void Apply(const Palette& from, const Palette& to, float k);

    Image* gradient_ = nullptr;
    GameObject* particles_ = nullptr;
    int current_ = -1;
    float blend_ = 1;
    Palette shown_{};
    // Its own generator: dressing must not shift the draws of the game's
    // rules (kf::Random), which seeded tests and replays rely on.
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace kf
