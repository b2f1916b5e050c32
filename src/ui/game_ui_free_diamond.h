// Home's free diamond: one diamond for a rewarded video, beside the lucky
// spin's door. Without a network or a ready video it says none is ready.
#pragma once

#include "engine/world.h"

namespace kf {

class GameUIFreeDiamond : public Component {
public:
    void OnClick();
    // The element, filling `parent` (home's place for it).
    static GameObject* BuildTemplate(World& world, GameObject* parent);
};

}  // namespace kf
