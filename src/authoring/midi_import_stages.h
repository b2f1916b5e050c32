// The importer's stages, in the order MidiImporter::Import runs them:
//
//   TempoAndMetre     the sheet's tempo, the file's time in sheet units, the bar
//   Span              the bars asked for, less the silent bars before the music
//   Quantise          the file's notes in that span -> parts on the grid
//   ChooseMelody      the parts -> the tune (bar by bar) and the other voices
//   TapPulse          the length of one tap
//   CastSubLines      each other voice's instrument and range
//   ParagraphBounds   where the paragraphs begin and end, against the game's speed-up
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
    long start = 0, end = 0;  // units, on the grid
    int key = 0;
    double at = 0, length = 0;  // where the file starts it and for how long, in units before snapping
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

// --- tempo and metre ---

// The file's ticks in sheet units: through the whole tempo map to seconds,
// then to beats at the sheet's base tempo, so the sheet lasts what the file
// lasts however often the file changes tempo.
class TimeMap {
public:
    TimeMap() = default;
    TimeMap(const MidiFile& file, double unitsPerSecond);
    double Seconds(int64_t tick) const;
    double Units(int64_t tick) const { return Seconds(tick) * unitsPerSecond_; }
    double UnitsPerSecond() const { return unitsPerSecond_; }

private:
    struct Segment {
        int64_t tick = 0;
        double seconds = 0, secondsPerTick = 0;
    };
    std::vector<Segment> segments_;
    double unitsPerSecond_ = 1;
};

struct Timing {
    TimeMap map;
    long bar = 0;       // units: the first time signature's bar at the sheet's tempo
    int64_t barTicks = 0;  // the same bar in the file
    int baseBpm = 0;    // the sheet's
    int fileBpm = 0;    // the tempo the file's time is counted in: its own, or its average
    double fileSeconds = 0;  // from the first note's start to the last note's end, in the whole file
};

// Refuses grids the notation cannot count, files without notes, tempos no
// one can play and songs of more than an hour.
std::optional<Timing> TempoAndMetre(const MidiFile& file, int noteValue, std::optional<int> bpm, Report& report,
                                    std::string& error);

// --- the span ---

// The bars of the file to import, counted from 1 at its start; both ends included.
struct BarRange {
    int first = 1, last = 0;
};

// What of the file becomes the sheet: the notes that start in [from, to)
// (a note held past `to` ends there), and the file's time `origin` (units)
// where the sheet starts: the bar line before the first of those notes, so
// whole bars of silence before the music are left out and a pickup keeps
// its bar.
struct Span {
    int64_t from = 0, to = std::numeric_limits<int64_t>::max();
    double origin = 0;
    double end = 0;  // units from the origin to the last note's end
};

std::optional<Span> ChooseSpan(const MidiFile& file, std::optional<BarRange> bars, const Timing& timing,
                               Report& report, std::string& error);

// --- quantise ---

struct Grid {
    int noteValue = 0;  // 4, 8, 16 or 32
    long units = 0;     // one step

    long Snap(double units) const;  // the nearest step
};

struct Quantised {
    Grid grid;
    // One per track and channel with notes, by track then channel; notes
    // by start then key, a key struck twice at one step kept once.
    std::vector<Part> parts;
    bool fromAbc2midi = false;
};

Quantised Quantise(const MidiFile& file, int noteValue, const TimeMap& map, const Span& span, Report& report);

// --- the melody ---

struct Voices {
    Part melody;               // role Melody, keys in the piano's range
    std::vector<Part> others;  // in file order; CastSubLines sets their roles
};

// Unless one is named, the tune is chosen bar by bar: the highest part that
// plays there, kept until another is clearly higher or it falls silent.
std::optional<Voices> ChooseMelody(std::vector<Part> parts, const MidiImportOptions& options, const Grid& grid,
                                   const Timing& timing, Report& report, std::string& error);

// --- the tap pulse ---

// One tap in units: --base-beats, or the tune's commonest gap that fits the bar.
std::optional<long> TapPulse(const std::vector<QNote>& melody, std::optional<double> baseBeats,
                             const Timing& timing, Report& report, std::string& error);

// Unless a part is named: each tap the tune leaves silent takes the highest
// note another part starts in it, so a tile has a note wherever a part has.
void FillRestTaps(Voices& voices, long pulse, Report& report);

// --- the sub lines ---

// Roles and ranges of the voices besides the tune; drops the drum notes the
// kit has nothing near and the parts left without notes.
void CastSubLines(std::vector<Part>& others, Report& report);

// --- paragraphs ---

// The first pass as the game plays it: every paragraph after the third a
// step faster.
struct FirstPass {
    double seconds = 0;        // as played
    double topSpeed = 1;       // the board's speed scale in the last paragraph
    double topTapsPerSecond = 0;
};
FirstPass PlayedFirstPass(const std::vector<long>& bounds, long pulse, int baseBpm);

// The paragraphs' bounds in units: paragraph i runs from bounds[i] to
// bounds[i + 1]; the first is 0, the last the end of the music on the grid
// (every other bound is a whole number of taps after the one before).
// Left to itself it cuts at the file's markers or every few bars, as few
// paragraphs as keep the first pass close to the music's own length.
std::optional<std::vector<long>> ParagraphBounds(const std::vector<MidiMarker>& markers, const Voices& voices,
                                                 const Timing& timing, const Span& span, const Grid& grid,
                                                 long pulse, std::optional<int> paragraphBars, Report& report,
                                                 std::string& error);

// --- writing ---

// Where the lines are cut, in units.
struct Layout {
    long grid = 0;  // the shortest sub line note
    long bar = 0;
    long pulse = 0;
    std::vector<long> bounds;  // from ParagraphBounds
};

struct MainStats {
    int shortTiles = 0, longTiles = 0, doubleHalves = 0, complex = 0, rests = 0, movedInRuns = 0;
    int taps = 0;            // every tile, a double tile's halves counted once
    int sounding = 0;        // taps during which some part sounds
    int restsSounding = 0;   // rest tiles among those
};

// The sheet's JSON text.
std::string WriteSheet(const Voices& voices, const Layout& layout, int baseBpm, const std::string& name,
                       const NotationAlphabet& letters, Report& report, MainStats& stats);

}  // namespace kf::midi_import
