// The importer's stages, in the order MidiImporter::Import runs them:
//
//   Quantise          the file's notes -> parts on the grid
//   MetreAndTempo     the bar, the silent bars left out, the sheet's tempo
//   ChooseMelody      the parts -> the tune and the other voices
//   TapPulse          the length of one tap
//   CastSubLines      each other voice's instrument and range
//   ParagraphBounds   where the paragraphs begin and end
//   WriteSheet        the voices, cut as decided, in the notation's letters
//
// Each stage takes what the ones before it decided and adds its own lines to
// the report. A stage that cannot go on returns nullopt with `error` set;
// the checks run in this order, so the first problem is the one reported.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/midi_import.h"
#include "authoring/midi_reader.h"

namespace kf::midi_import {

// Every length is counted in 32nd notes: the shortest length letter that
// adds up exactly (the 0.075-beat letter never does).
constexpr long kUnitsPerBeat = 8;

// What a sheet can be: tempos a player can follow, and songs of up to an
// hour (the importer's work and the sheet grow with the song's length).
constexpr int kMinBpm = 10, kMaxBpm = 1000;
constexpr double kMaxSongSeconds = 3600;

// Playable ranges of the sample banks.
constexpr int kPianoLow = 21, kPianoHigh = 108;  // A-0 ... C-8
constexpr int kBassLow = 28, kBassHigh = 55;     // E-1 ... G-3
constexpr int kPercussionChannel = 9;

struct QNote {
    long start = 0, end = 0;  // units
    int key = 0;
    int64_t tick = 0, ticks = 0;  // where the file starts it, and for how long
};

enum class Role { Melody, Piano, Bass, Drum };

// The notes of one track and channel.
struct Part {
    int track = 0;
    int channel = 0;
    std::string name;
    int program = -1;
    std::vector<QNote> notes;  // by start
    Role role = Role::Piano;

    bool Drum() const { return channel == kPercussionChannel; }
    std::string Label() const;
};

// Chords by start: every key that starts at a unit, and the latest end.
struct Chord {
    std::vector<int> keys;  // ascending
    long end = 0;
};
using Onsets = std::map<long, Chord>;

// The chords of the notes that start in [from, to).
Onsets Group(const std::vector<QNote>& notes, long from = std::numeric_limits<long>::min(),
             long to = std::numeric_limits<long>::max());

// A drum name for a General MIDI percussion key: the kit's own keys, and the
// nearest sound of the kit for the keys it has no sample of.
std::optional<std::string_view> DrumName(int key);

// What the stages decided, one line each, and how many notes they left out.
struct Report {
    std::vector<std::string> lines;
    int droppedNotes = 0;
    void Note(std::string line) { lines.push_back(std::move(line)); }
};

// --- quantise ---

struct Grid {
    int noteValue = 0;  // 4, 8, 16 or 32
    long units = 0;     // one step
    double ticksPerUnit = 0;

    double Ticks() const { return ticksPerUnit * double(units); }
    long Snap(int64_t tick) const;  // the nearest step, in units
};

struct Quantised {
    Grid grid;
    // One per track and channel with notes, by track then channel; notes
    // by start then key, a key struck twice at one step kept once.
    std::vector<Part> parts;
};

std::optional<Quantised> Quantise(const MidiFile& file, int noteValue, Report& report, std::string& error);

// --- metre and tempo ---

struct Timing {
    long bar = 0;      // units
    long trim = 0;     // units left out before the music: whole bars
    int baseBpm = 0;
};

// Also moves every note of `parts` back by the bars it leaves out.
std::optional<Timing> MetreAndTempo(const MidiFile& file, const Grid& grid, std::optional<int> bpm,
                                    std::vector<Part>& parts, Report& report, std::string& error);

// --- the melody ---

struct Voices {
    Part melody;               // role Melody, keys in the piano's range
    std::vector<Part> others;  // in file order; CastSubLines sets their roles
};

std::optional<Voices> ChooseMelody(std::vector<Part> parts, const MidiImportOptions& options, const Grid& grid,
                                   long bar, Report& report, std::string& error);

// --- the tap pulse ---

// One tap in units: --base-beats, or the tune's commonest gap that fits the bar.
std::optional<long> TapPulse(const std::vector<QNote>& melody, std::optional<double> baseBeats,
                             const Timing& timing, Report& report, std::string& error);

// --- the sub lines ---

// Roles and ranges of the voices besides the tune; drops the drum notes the
// kit has nothing near and the parts left without notes.
void CastSubLines(std::vector<Part>& others, Report& report);

// --- paragraphs ---

// The paragraphs' bounds in units: paragraph i runs from bounds[i] to
// bounds[i + 1]; the first is 0, the last the end of the music in whole taps.
std::optional<std::vector<long>> ParagraphBounds(const std::vector<MidiMarker>& markers, const Voices& voices,
                                                 const Grid& grid, const Timing& timing, long pulse,
                                                 std::optional<int> paragraphBars, Report& report,
                                                 std::string& error);

// --- writing ---

// Where the lines are cut, in units.
struct Layout {
    long grid = 0;  // the shortest sub line note
    long bar = 0;
    long pulse = 0;
    std::vector<long> bounds;  // from ParagraphBounds
};

// The sheet's JSON text.
std::string WriteSheet(const Voices& voices, const Layout& layout, int baseBpm, const std::string& name,
                       const NotationAlphabet& letters, Report& report);

}  // namespace kf::midi_import
