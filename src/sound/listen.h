// Listening to a whole song outside the board. The song layer has no sound,
// so what a Song and its paragraphs do when played lives here: paragraphs
// one after the other, each after the previous main line's length, and in a
// paragraph every line on its own timeline at its own pace (a sub line
// longer than its main line keeps sounding while the next paragraph
// begins). Each score goes through SongParser::PlayScoreNode; the song's
// listener (SongPlayerListener) is told right after. Every timeline carries
// Constant::ACTION_TAG_PLAYING_SONG, so pausing, resuming and stopping
// reach all of them, the pending sub-notes of complex scores included.
//
// Only one song is heard at a time: Play stops what was playing. The song
// is held weakly; a step whose song is gone sounds nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "song/song.h"

namespace kf {

class SongListening {
public:
    // The song from its start at `speedScale` (the listening panel's is 1),
    // over and over with `loop`. `onParagraph` (optional) is told the index
    // of each paragraph as its main line sounds its first score.
    static void Play(const std::shared_ptr<const Song>& song, float speedScale, bool loop,
                     std::function<void(size_t)> onParagraph = {});
    // One paragraph of `song`: its lines start at once, `beatTime` seconds a
    // beat at `speedScale`.
    static void PlayParagraph(const std::shared_ptr<const Song>& song, size_t paragraph, float beatTime,
                              float speedScale, std::function<void()> onFirstMainScore = {});
    // Every timeline of listening (and of a tile's pending sub-notes) holds
    // where it is, goes on from there, or is dropped without sounding more.
    static void Pause();
    static void Resume();
    static void Stop();
};

}  // namespace kf
