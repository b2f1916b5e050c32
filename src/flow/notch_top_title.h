// Grows a top bar by the strip of screen above the safe area (a notch or
// status bar), so its content can sit below the strip while its backdrop
// fills it.
#pragma once

#include "engine/geometry.h"
#include "engine/object.h"

namespace kf {

class NotchTopTitle : public Component {
public:
    // The rectangle that grows: the element's own unless set before it starts.
    GameObject* TargetRectTransform = nullptr;
    // The safe area when the growth was last applied; all zero at first.
    Rect lastSafeArea{};

    void Start() override;
    // Applies the growth again, on top of the grown height, whenever the
    // safe area changes.
    void Update() override;

private:
    void Apply();
};

}  // namespace kf
