// Scales the event system's drag threshold with the screen's pixel density,
// so a press moves the same physical distance before it becomes a drag on
// every device.
#pragma once

#include "engine/object.h"

namespace kf {

class EventSystemFixer : public Component {
public:
    float BaseThreshold = 8;  // pixels at BaseDPI
    float BaseDPI = 100;

    // Threshold = BaseThreshold x dpi / BaseDPI, truncated to whole pixels.
    void Start() override;
};

}  // namespace kf
