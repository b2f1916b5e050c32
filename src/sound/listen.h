// Listening to a whole song outside the board. The song layer has no sound,
// so what a Song and its paragraphs do when played lives here: paragraphs
// one after the other, and in a paragraph every line on a schedule of its
// own at its own pace (a sub line longer than its main line keeps sounding
// while the next paragraph begins), each score's notes on their exact
// stream frames (sound/note_schedule.h). The song's listener
// (SongPlayerListener) is told of each score as it sounds. Every schedule
// carries Constant::ACTION_TAG_PLAYING_SONG, so pausing, resuming and
// stopping reach every pending note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "song/song.h"

namespace kf {

class SongListening {
public:
    // The listening player: the song from its start at `speedScale` (the
    // panel's is 1), over and over with `loop`. Only one song is heard at a
    // time: Play stops what was playing. The song is held weakly; once it is
    // gone nothing of it sounds any more. `onParagraph` (optional) is told
    // the index of each paragraph as its main line sounds its first score.
    static void Play(const std::shared_ptr<const Song>& song, float speedScale, bool loop,
                     std::function<void(size_t)> onParagraph = {});
    // Every pending note of listening (and of a tile's sub-notes) holds where
    // it is, goes on from there, or is withdrawn without sounding.
    static void Pause();
    static void Resume();
    static void Stop();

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
