// Turns a Standard MIDI File into a song sheet: the melody becomes the main
// line (the tiles), every other part a sub line. Everything is quantised to
// a grid and measured in the notation's letters, so the sheet loads without
// a warning and its tiles follow the melody's pulse:
//  - one board period (baseBeats) is the melody's most common gap between
//    note starts, so one tap is one melody note;
//  - a note held over several periods is a long tile, two notes splitting a
//    period evenly a double tile, any other run inside a tap one complex
//    score whose parts sound by themselves;
//  - a period without melody is a rest tile, so the taps keep the pulse
//    while the accompaniment plays; unless one part is named, the tune is
//    the highest part bar by bar, so a tile has a note wherever a part has;
//  - the file's time goes through its whole tempo map, so the sheet lasts
//    what the file lasts.
#pragma once

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "authoring/midi_reader.h"
#include "sound/song_player.h"

namespace kf {

struct MidiImportOptions {
    std::optional<std::string> melodyName;  // a track name (or instrument name), case-insensitive
    std::optional<int> melodyTrack;         // a track index of the file, from 0
    int grid = 16;                          // note value of the quantising grid: 4, 8, 16 or 32
    std::optional<int> bpm;                 // the sheet's baseBpm instead of the file's tempo
    std::optional<int> paragraphBars;       // bars per paragraph; 0 makes one paragraph
    std::optional<double> baseBeats;        // the tap pulse in beats instead of the melody's
    std::optional<std::pair<int, int>> bars;  // only these bars of the file, from 1, both ends included
    std::string name;                       // written as the sheet's "name" (the game ignores it)
};

struct MidiImport {
    std::string sheet;                // the sheet's JSON text
    std::vector<std::string> report;  // what was decided and why, one line each
    int baseBpm = 0;
    double baseBeats = 0;  // in beats
    int paragraphs = 0;
    int droppedNotes = 0;
    double fileSeconds = 0;       // the file from the bar the sheet starts at to its last note's end, through its tempo map
    double sheetSeconds = 0;      // the sheet's length at its baseBpm
    double restShare = 0;         // rest tiles among the taps
    double restShareSounding = 0;  // rest tiles among the taps during which some part sounds
    double firstPassSeconds = 0;  // the first pass as the game plays it, faster paragraph by paragraph
    double topSpeed = 1;          // the board's speed scale at the end of the first pass
    double topTapsPerSecond = 0;
};

class MidiImporter {
public:
    // Bars per paragraph when the file has no markers and none are asked for.
    static constexpr int kDefaultParagraphBars = 8;

    // Writes the sheet in the notation alphabet `letters` (the game's, once
    // loaded). nullopt with `error` set when the file holds nothing to play
    // or an option cannot be met.
    static std::optional<MidiImport> Import(const MidiFile& file, const MidiImportOptions& options,
                                            const NotationAlphabet& letters, std::string& error);

    // A length of `units` 32nd notes (eighths of a beat) as length letters,
    // and the same as rest letters; units > 0.
    static std::string LengthLetters(const NotationAlphabet& letters, long units);
    static std::string RestLetters(const NotationAlphabet& letters, long units);
    // "C-4" for 60, "#A-3" for 58 (scientific pitch, sharps before the letter).
    static std::string KeyName(int key);
};

}  // namespace kf
