// What the song test tool, a layer above, leaves for the boards: whether its
// list has been shown since the program started. A play-mode run started
// from the tool then goes back to it instead of showing the result panel.
// The tool's list class derives from this, so its SHOWED is this one.
#pragma once

namespace kf {

class TPlaylistMenuFlags {
public:
    static inline bool SHOWED = false;
};

}  // namespace kf
