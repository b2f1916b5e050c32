#include "engine/components.h"

namespace kf {

void Button::Click() {
    if (!interactable || !IsActiveAndEnabled()) return;
    // A listener may remove listeners or destroy the button: run a copy.
    auto copy = listeners_;
    for (auto& fn : copy)
        if (fn) fn();
}

void Button::OnPointerClick(const PointerEvent&) { Click(); }
void Button::OnPointerDown(const PointerEvent&) { pressed_ = interactable; }
void Button::OnPointerUp(const PointerEvent&) { pressed_ = false; }

}  // namespace kf
