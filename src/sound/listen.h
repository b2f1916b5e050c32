// Listening to a song: paragraphs one after the other, every line of a
// paragraph on a schedule of its own, each score's notes on their exact
// stream frames (sound/note_schedule.h) from the clips resolved for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "song/song.h"

namespace kf {

class SongListening {
public:
    // Starts the song as the listening player does, from `anchor` (a stream
    // frame; by default the next buffer): each paragraph where the one
    // before it ends, every schedule tagged Constant::ACTION_TAG_PLAYING_SONG,
    // so killing, pausing and resuming by that tag reach every pending note.
    // `onParagraph` (optional) is told each paragraph's index and stream
    // frame when its main line sounds its first score. The song must outlive
    // its schedules. Returns the stream frame where the song ends.
    static int64_t Play(const Song& song, float speedScale, std::function<void(size_t, int64_t)> onParagraph = {});
    static int64_t Play(const Song& song, float speedScale, std::function<void(size_t, int64_t)> onParagraph,
                        int64_t anchor);
    // One paragraph from `anchor`, its lines side by side, each at its own
    // pace; the paragraph's listener (SongParagraph::ListenerDelegate) is told
    // of each score when it sounds. `onFirst` (optional) is told when the
    // main line sounds its first score.
    static void PlayParagraph(const SongParagraph& paragraph, float beatTime, float speedScale, int64_t anchor,
                              std::function<void(int64_t)> onFirst = {});
};

}  // namespace kf
