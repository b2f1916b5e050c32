// A reader of Standard MIDI Files (format 0 and 1) for the sheet importer:
// notes paired into on/off spans, tempo, time signatures, markers, track
// names and programs. Times stay in the file's ticks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kf {

struct MidiNote {
    int track = 0;     // index of the file's track chunk, from 0
    int channel = 0;   // 0..15; 9 is General MIDI percussion
    int key = 60;      // 0..127, 60 is middle C
    int velocity = 0;  // of the note on
    int program = -1;  // the channel's program at the note on, -1 when none was set
    int64_t start = 0;
    int64_t end = 0;  // > start
};

struct MidiTempo {
    int64_t tick = 0;
    int microsPerQuarter = 500000;
    double Bpm() const { return 60e6 / microsPerQuarter; }
};

struct MidiTimeSignature {
    int64_t tick = 0;
    int numerator = 4;
    int denominator = 4;
    // Quarter notes per bar.
    double QuartersPerBar() const { return numerator * 4.0 / denominator; }
};

struct MidiMarker {
    int64_t tick = 0;
    std::string text;  // valid UTF-8, as the names below
};

// Texts are valid UTF-8: a text that is not is read as Latin-1.
struct MidiTrackInfo {
    std::string name;            // the first track name event, if any
    std::string instrumentName;  // the first instrument name event, if any
    std::string firstText;       // the first text event, if any ("note track" from abc2midi)
    size_t notes = 0;
};

struct MidiFile {
    int format = 1;
    int ticksPerQuarter = 480;
    std::vector<MidiTrackInfo> tracks;
    std::vector<MidiNote> notes;  // sorted by start, then track, channel, key
    std::vector<MidiTempo> tempos;
    std::vector<MidiTimeSignature> timeSignatures;
    std::vector<MidiMarker> markers;
    int64_t endTick = 0;  // the latest end of track
};

class MidiReader {
public:
    // Parses the bytes of a file; nullopt with `error` set when they are not
    // a MIDI file this reader understands (SMPTE time is refused).
    static std::optional<MidiFile> Parse(std::span<const uint8_t> bytes, std::string& error);
    static std::optional<MidiFile> ReadFile(const std::filesystem::path& path, std::string& error);
};

}  // namespace kf
