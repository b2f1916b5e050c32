/*
 * Compares the screen's shape with a reference shape and yields a scale factor of at most 1. Start
 * computes its factor directly and applies it once to its own object, while the two static getters
 * share a cache tied to the engine generation.
 */
#include "flow/ipad_scaler.h"

#include <algorithm>

#include "engine/engine.h"

namespace kf {

namespace {
float ScreenFactor(float ratio) {
    const Platform& p = Engine::Get().platform();
    if (p.ScreenWidth() <= 0) return 1;
    // A 1536 x 2048 screen with ratio 2/3 gives 2/3 x 2048 / 1536 = 0.89. Narrower shapes than the
    // reference would exceed 1 and are clamped.
    return std::clamp(ratio * float(p.ScreenHeight()) / float(p.ScreenWidth()), 0.f, 1.f);
}
}  // namespace

float IpadScaler::BaseRatioFromType(IpadScalerBaseRatioType type) {
    switch (type) {
        case IpadScalerBaseRatioType::Iphone4S: return 2.f / 3.f;
        case IpadScalerBaseRatioType::IphoneHD: return 9.f / 16.f;
        default: return 1;
    }
}

float IpadScaler::Cached(float& cache, float referenceHeight, float referenceWidth) {
    // Both values are reset together because they share one generation. -1 marks a value not
    // computed yet, since a real one lies in [0, 1].
    if (cacheGeneration_ != Engine::Generation()) {
        cacheGeneration_ = Engine::Generation();
        _cached_target_scale_base_on_4s = -1;
        _cached_target_scale_base_on_hd = -1;
    }
    if (cache < 0) {
        const Platform& p = Engine::Get().platform();
        float w = float(p.ScreenWidth());
        cache = w > 0 ? std::clamp(float(p.ScreenHeight()) * referenceWidth / referenceHeight / w, 0.f, 1.f) : 1.f;
    }
    return cache;
}

float IpadScaler::TargetScaleBaseOn4S() { return Cached(_cached_target_scale_base_on_4s, 960, 640); }

float IpadScaler::TargetScaleBaseOnHD() { return Cached(_cached_target_scale_base_on_hd, 1920, 1080); }

void IpadScaler::Start() {
    float k = ScreenFactor(BaseRatioFromType(BaseRatioType));
    Vec3 s = gameObject()->LocalScale();
    gameObject()->SetLocalScale(Vec3{s.x * k, s.y * k, s.z * k});
}

}  // namespace kf
