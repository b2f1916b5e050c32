// Screenshots on request. Game code names a moment with
// Screenshots::Request("dialog-two-buttons"); when the app runs with
// --screenshot DIR it writes DIR/<name>.png at the end of that frame, plus
// DIR/frame_NNNNNN.png every N frames when asked. Without a folder set,
// requests cost nothing and are dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

class Screenshots {
public:
    // every: a picture each `every` frames; 0 for named moments only.
    static void Configure(std::filesystem::path dir, int every = 0);
    static void Disable();
    static bool Enabled();
    static std::filesystem::path Directory();

    // Asks for <name>.png at the end of the current frame. Characters other
    // than letters, digits, '-', '_' and '.' become '_'.
    static void Request(std::string_view name);

    // The files due at the end of frame `frame` (frames counted from 1):
    // the requests made since the last call, then the periodic one. Clears
    // the requests.
    static std::vector<std::filesystem::path> TakeDue(int64_t frame);
};

}  // namespace kf
