/*
 * Sets the drag threshold once, at start, from the screen's pixel density.
 */
#include "flow/event_system_fixer.h"

#include "engine/engine.h"

namespace kf {

void EventSystemFixer::Start() {
    if (BaseDPI <= 0) return;
    Engine& engine = Engine::Get();
    // With the defaults, 250 dpi gives 8 x 250 / 100 = 20 pixels.
    engine.events().SetDragThreshold(int(BaseThreshold * engine.platform().Dpi() / BaseDPI));
}

}  // namespace kf
