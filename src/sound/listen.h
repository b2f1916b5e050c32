// Listening to a song: paragraphs one after the other, every line of a
// paragraph on its own timeline, each score through
// SongParser::PlayScoreNode and the instrument bank.
#pragma once

#include <cstddef>
#include <functional>

#include "song/song.h"

namespace kf {

class SongListening {
public:
    // Starts the song on the running engine as the listening player does,
    // every timeline tagged Constant::ACTION_TAG_PLAYING_SONG. `onParagraph`
    // (optional) is told the index of each paragraph when its main line
    // sounds its first score. The song must outlive its timelines.
    static void Play(const Song& song, float speedScale, std::function<void(size_t)> onParagraph = {});
};

}  // namespace kf
