// The songs each challenge level draws from, by catalogue title. Each list
// holds the song named after its own level.
#include "progress/lc_data_manager.h"

namespace kf {

const char* DefaultBeginnerSongs() { return "Beginner Challenge"; }
const char* DefaultSkilledSongs() { return "Skilled Challenge"; }
const char* DefaultMasteredSongs() { return "Master Challenge"; }

}  // namespace kf
