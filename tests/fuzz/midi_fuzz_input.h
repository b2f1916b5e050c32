// What the MIDI fuzz target does with one input, shared with the unit test
// that replays the kept corpus: read it as a Standard MIDI File, check what
// the reader promises about notes and events, import it as a sheet and
// check that the sheet loads without a warning, as the importer promises.
// The importer sets no bound on a song's length, so only songs of at most
// an hour and kMaxBeats beats are imported here. Needs the game's notation
// alphabet loaded.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "authoring/midi_import.h"
#include "authoring/midi_reader.h"
#include "authoring/sheet_tool.h"

namespace kf::fuzz {

inline constexpr double kMaxSeconds = 3600;
inline constexpr double kMaxBeats = 10000;

// Seconds from the start to `tick`, through the file's tempo changes.
inline double MidiSeconds(const MidiFile& file, int64_t tick) {
    double seconds = 0, micros = 500000;
    int64_t at = 0;
    for (const MidiTempo& t : file.tempos) {
        if (t.tick >= tick) break;
        seconds += double(t.tick - at) * micros / file.ticksPerQuarter / 1e6;
        at = t.tick;
        micros = t.microsPerQuarter;
    }
    return seconds + double(tick - at) * micros / file.ticksPerQuarter / 1e6;
}

inline std::string MidiFileHolds(const MidiFile& f) {
    if (f.format != 0 && f.format != 1) return "a format other than 0 and 1";
    if (f.ticksPerQuarter <= 0) return "no ticks per quarter note";
    if (f.tracks.empty()) return "no track";
    std::vector<size_t> perTrack(f.tracks.size());
    for (size_t i = 0; i < f.notes.size(); ++i) {
        const MidiNote& n = f.notes[i];
        if (n.track < 0 || size_t(n.track) >= f.tracks.size()) return "a note of no track";
        if (n.channel < 0 || n.channel > 15 || n.key < 0 || n.key > 127) return "a note off the channels or keys";
        // A velocity of 0 is a release; the reader keeps whatever else the byte says.
        if (n.velocity < 1 || n.program < -1 || n.program > 127) return "a note's velocity or program";
        if (n.start < 0 || n.end <= n.start || n.end > f.endTick) return "a note that does not end after it starts";
        if (i && std::tie(n.start, n.track, n.channel, n.key) <
                     std::tie(f.notes[i - 1].start, f.notes[i - 1].track, f.notes[i - 1].channel, f.notes[i - 1].key))
            return "notes out of order";
        ++perTrack[size_t(n.track)];
    }
    for (size_t t = 0; t < f.tracks.size(); ++t)
        if (f.tracks[t].notes != perTrack[t]) return "a track's note count";
    for (size_t i = 0; i < f.tempos.size(); ++i)
        if (f.tempos[i].microsPerQuarter <= 0 || (i && f.tempos[i].tick < f.tempos[i - 1].tick)) return "tempos";
    for (size_t i = 0; i < f.timeSignatures.size(); ++i) {
        const MidiTimeSignature& s = f.timeSignatures[i];
        if (s.numerator < 1 || s.denominator < 1 || s.denominator > 128 || (s.denominator & (s.denominator - 1)))
            return "a time signature";
        if (i && s.tick < f.timeSignatures[i - 1].tick) return "time signatures out of order";
    }
    for (size_t i = 1; i < f.markers.size(); ++i)
        if (f.markers[i].tick < f.markers[i - 1].tick) return "markers out of order";
    return {};
}

// Empty when every check holds, otherwise what failed.
inline std::string ExerciseMidi(std::string_view data) {
    std::string error;
    auto file = MidiReader::Parse(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), error);
    if (!file) return error.empty() ? "refused without a reason" : "";
    if (std::string failed = MidiFileHolds(*file); !failed.empty()) return failed;

    if (double(file->endTick) / file->ticksPerQuarter > kMaxBeats || MidiSeconds(*file, file->endTick) > kMaxSeconds)
        return {};
    auto imported = MidiImporter::Import(*file, {}, SongNotation::Alphabet(), error);
    if (!imported) return error.empty() ? "import refused without a reason" : "";
    SheetReport report = SheetTool::Load(TextAsset("imported", imported->sheet));
    if (!report.Loaded())
        return "the imported sheet does not load: " + (report.warnings.empty() ? "" : report.warnings.front());
    if (!report.warnings.empty()) return "the imported sheet warns: " + report.warnings.front();
    if (int(report.song->Paragraphs.size()) != imported->paragraphs) return "the sheet's paragraph count";
    return {};
}

}  // namespace kf::fuzz
