#include "engine/time.h"

#include <algorithm>

namespace kf {

void Clock::Tick(double realDelta) {
    if (realDelta < 0) realDelta = 0;
    unscaledDelta_ = static_cast<float>(realDelta);
    unscaledTime_ += realDelta;
    float clamped = std::min(unscaledDelta_, maxDelta_);
    deltaTime_ = clamped * timeScale_;
    time_ += deltaTime_;
    // Exponential smoothing over roughly the last ten frames; the first frame
    // seeds it so the board does not crawl at start.
    smoothDelta_ = frameCount_ == 0 ? deltaTime_ : smoothDelta_ + (deltaTime_ - smoothDelta_) * 0.2f;
    ++frameCount_;
}

}  // namespace kf
