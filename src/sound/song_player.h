// SongParser as the game knows it: the notation and parsing of song sheets
// (song/song_parser.h) plus sounding a score on the instrument bank. The
// reading half lives in the song layer so that sheets load without sound.
//
// Notes due later (a complex node's pieces, a roll's steps, a tile's sub
// scores) are placed on their exact stream frames by a NoteSchedule
// (sound/note_schedule.h), on a timeline tagged
// Constant::ACTION_TAG_PLAYING_SONG.
#pragma once

#include <string_view>

#include "song/gsong.h"
#include "song/song_parser.h"

namespace kf {

class Component;

class SongParser : public SongNotation {
public:
    // One score: a complex node as a schedule of steps, anything else at once.
    // `length` in beats, `beatTime` in seconds, `speedScale` the board's.
    static void PlayScoreNode(std::string_view text, float length, float beatTime, bool main, float speedScale,
                              std::string_view instrument, float volume);
    // The pieces of a complex node one after the other, each on its exact
    // frame from now.
    static void PlayComplexNode(std::string_view text, float length, float beatTime, bool main, float speedScale,
                                std::string_view instrument, float volume);
    // A note or a chord at once.
    static void PlaySimpleNode(std::string_view text, bool main, std::string_view instrument, float volume);
    // One note name; silent text sounds nothing.
    static void PlaySoundName(std::string_view text, bool main, std::string_view instrument, float volume);

    // A tile's tap: its main score now (with the next audio buffer) and
    // each sub score at its delay from it at `speedScale`, every note on its
    // exact frame, from the clips resolved for the node's scores (no text
    // work). The pending notes stop with the playing tag and with `owner`
    // (the tile): destroyed, or its timelines killed.
    static void PlayNode(const GSongScore& node, float beatTime, float speedScale, Component* owner = nullptr);
};

}  // namespace kf
