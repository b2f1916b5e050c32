// SongParser as the game knows it: the notation and parsing of song sheets
// (song/song_parser.h) plus sounding a score on the instrument bank. The
// reading half lives in the song layer so that sheets load without sound.
#pragma once

#include <string_view>

#include "song/song_parser.h"

namespace kf {

class SongParser : public SongNotation {
public:
    // One score: a complex node as a timeline of steps, anything else at once.
    // `length` in beats, `beatTime` in seconds, `speedScale` the board's.
    static void PlayScoreNode(std::string_view text, float length, float beatTime, bool main, float speedScale,
                              std::string_view instrument, float volume);
    // The pieces of a complex node one after the other, on one timeline
    // tagged Constant::ACTION_TAG_PLAYING_SONG.
    static void PlayComplexNode(std::string_view text, float length, float beatTime, bool main, float speedScale,
                                std::string_view instrument, float volume);
    // A note or a chord at once.
    static void PlaySimpleNode(std::string_view text, bool main, std::string_view instrument, float volume);
    // One note name; silent text sounds nothing.
    static void PlaySoundName(std::string_view text, bool main, std::string_view instrument, float volume);
};

}  // namespace kf
