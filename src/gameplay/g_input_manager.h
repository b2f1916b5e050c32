// The one switch for touches on the board. Tiles look at touches only while
// it is on; the board turns it off when a run ends and back on for a new
// run or a revive.
#pragma once

namespace kf {

class GInputManager {
public:
    GInputManager() = delete;

    // On when the program starts.
    static inline bool IsActived = true;

    static void EnableInput() { IsActived = true; }
    static void DisableInput() { IsActived = false; }
};

}  // namespace kf
