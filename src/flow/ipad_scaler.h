// Scales layouts made for a phone's tall shape down on wider screens
// (tablets). Portrait phones at least as tall as the reference shape get 1.
#pragma once

#include "engine/object.h"

namespace kf {

enum class IpadScalerBaseRatioType { Unknown = 0, Iphone4S = 1, IphoneHD = 2 };

class IpadScaler : public Component {
public:
    IpadScalerBaseRatioType BaseRatioType = IpadScalerBaseRatioType::Iphone4S;

    // Width / height of the reference shape: 2/3 for Iphone4S, 9/16 for
    // IphoneHD, 1 otherwise.
    static float BaseRatioFromType(IpadScalerBaseRatioType type);
    // Screen height x 640 / 960 / screen width, clamped to [0, 1].
    static float TargetScaleBaseOn4S();
    // Screen height x 1080 / 1920 / screen width, clamped to [0, 1].
    static float TargetScaleBaseOnHD();

    // Multiplies the element's scale by the factor of BaseRatioType.
    void Start() override;

private:
    // Computed on first use and kept for the rest of the engine's life (a
    // new engine, as in tests with another screen, computes them afresh).
    static float Cached(float& cache, float referenceHeight, float referenceWidth);
    static inline float _cached_target_scale_base_on_4s = -1;
    static inline float _cached_target_scale_base_on_hd = -1;
    static inline int cacheGeneration_ = -1;
};

}  // namespace kf
