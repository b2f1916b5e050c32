/*
 * Adds the strip above the safe area to the target's height, at start and when Update sees a
 * different safe area.
 */
#include "flow/notch_top_title.h"

#include "engine/engine.h"

namespace kf {

void NotchTopTitle::Start() {
    if (!TargetRectTransform) TargetRectTransform = gameObject();
    Apply();
}

void NotchTopTitle::Update() {
    if (!(Engine::Get().platform().SafeArea() == lastSafeArea)) Apply();
}

void NotchTopTitle::Apply() {
    const Platform& p = Engine::Get().platform();
    Rect safe = p.SafeArea();
    lastSafeArea = safe;
    if (!TargetRectTransform || p.ScreenWidth() <= 0) return;
    // Converts screen pixels to units of a 640-wide layout: on a 1280-wide screen a 100 pixel
    // strip adds 50.
    float zRatio = 640.f / float(p.ScreenWidth());
    float strip = float(p.ScreenHeight()) - safe.y - safe.h;
    Vec2 size = TargetRectTransform->SizeDelta();
    size.y += zRatio * strip;
    TargetRectTransform->SetSizeDelta(size);
}

}  // namespace kf
