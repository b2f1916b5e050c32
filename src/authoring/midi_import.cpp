#include "authoring/midi_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "authoring/midi_import_stages.h"
#include "song/song.h"
#include "sound/drum_kit.h"

namespace kf {

namespace midi_import {

namespace {

int Fold(int key, int low, int high) {
    while (key < low) key += 12;
    while (key > high) key -= 12;
    return key;
}

std::string ToLower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string BeatsText(long units) { return fmt::format("{}", double(units) / kUnitsPerBeat); }

std::string NoteValueText(long units) {
    switch (units) {
        case 1: return "thirty-second notes";
        case 2: return "sixteenth notes";
        case 3: return "dotted sixteenth notes";
        case 4: return "eighth notes";
        case 6: return "dotted eighth notes";
        case 8: return "quarter notes";
        case 12: return "dotted quarter notes";
        case 16: return "half notes";
        case 24: return "dotted half notes";
        case 32: return "whole notes";
        default: return fmt::format("{} beats", BeatsText(units));
    }
}

bool BassProgram(const Part& p) { return p.program >= 32 && p.program <= 39; }
bool BassName(const Part& p) { return ToLower(p.name).find("bass") != std::string::npos; }

// The part chosen for the tune, and why.
struct Pick {
    size_t index = 0;
    std::string why;
    double topMean = 0;  // the average of its top notes
};

std::optional<Pick> PickMelody(const std::vector<Part>& parts, const MidiImportOptions& options, long bar,
                               std::string& error) {
    std::vector<size_t> candidates;
    for (size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].Drum() && !parts[i].notes.empty()) candidates.push_back(i);
    if (candidates.empty()) {
        error = "the MIDI file has only drums: no part can be the melody";
        return std::nullopt;
    }
    std::string why;
    if (options.melodyTrack) {
        std::erase_if(candidates, [&](size_t i) { return parts[i].track != *options.melodyTrack; });
        if (candidates.empty()) {
            error = fmt::format("track {} has no notes outside the drums", *options.melodyTrack);
            return std::nullopt;
        }
        why = "asked for by --melody-track";
    } else if (options.melodyName) {
        const std::string wanted = ToLower(*options.melodyName);
        std::vector<size_t> exact, partial;
        for (size_t i : candidates) {
            std::string name = ToLower(parts[i].name);
            if (name == wanted) exact.push_back(i);
            else if (!wanted.empty() && name.find(wanted) != std::string::npos) partial.push_back(i);
        }
        candidates = !exact.empty() ? exact : partial;
        if (candidates.empty()) {
            std::string names;
            for (const Part& p : parts)
                if (!p.Drum()) names += fmt::format("{}\"{}\"", names.empty() ? "" : ", ", p.name);
            error = fmt::format("no track is named \"{}\" (the tracks are {})", *options.melodyName, names);
            return std::nullopt;
        }
        why = "asked for by --melody";
    }
    // Of the parts in question, the one whose top notes sit highest, among
    // those that can carry the tune: a quarter of the busiest part's note
    // starts or more, and notes in two thirds as many bars as the part
    // heard in the most bars. A sustained high pad, a descant of a few
    // notes or a second voice of a round that enters late does not win.
    size_t busiest = 0, widest = 0;
    std::map<size_t, double> topMean;
    std::map<size_t, size_t> onsetCount, barCount;
    for (size_t i : candidates) {
        Onsets on = Group(parts[i].notes);
        double sum = 0;
        std::set<long> bars;
        for (auto& [at, c] : on) {
            sum += c.keys.back();
            bars.insert(at / bar);
        }
        onsetCount[i] = on.size();
        barCount[i] = bars.size();
        topMean[i] = sum / double(on.size());
        busiest = std::max(busiest, on.size());
        widest = std::max(widest, bars.size());
    }
    auto eligible = [&](size_t i) { return onsetCount[i] * 4 >= busiest && barCount[i] * 3 >= widest * 2; };
    size_t melodyIndex = candidates.front();
    for (size_t i : candidates)
        if (eligible(i) && (!eligible(melodyIndex) || topMean[i] > topMean[melodyIndex])) melodyIndex = i;
    if (why.empty())
        why = candidates.size() == 1 ? "the only part that is not drums"
                                     : "the highest average pitch of the parts with at least a quarter as many "
                                       "note starts as the busiest and notes in two thirds of the bars";
    else if (candidates.size() > 1)
        why += ", then the highest average pitch of its parts";
    return Pick{melodyIndex, why, topMean[melodyIndex]};
}

// A grace note snaps onto the start of the note it leads into; the tune
// keeps the main note instead of sounding both as a chord.
void DropGraceNotes(Part& melody, const Grid& grid, Report& report) {
    const double gridTicks = grid.Ticks();
    std::map<long, int64_t> latest;  // the latest start in the file at each grid start
    for (const QNote& q : melody.notes) latest[q.start] = std::max(latest[q.start], q.tick);
    size_t before = melody.notes.size();
    std::erase_if(melody.notes, [&](const QNote& q) {
        return double(latest[q.start] - q.tick) > gridTicks / 4 && double(q.ticks) < gridTicks;
    });
    if (int graces = int(before - melody.notes.size())) {
        report.Note(fmt::format("dropped {} grace notes of the tune: they fell on the grid step of the note they "
                                "lead into",
                                graces));
        report.droppedNotes += graces;
    }
}

// A lone polyphonic part (a piano piece on one track) is split: its top
// notes are the tune, the rest the accompaniment.
void SplitLoneChordalPart(Voices& voices, Report& report) {
    Part& melody = voices.melody;
    bool nonDrumLeft = std::any_of(voices.others.begin(), voices.others.end(), [](const Part& p) { return !p.Drum(); });
    Onsets onsets = Group(melody.notes);
    size_t chords = size_t(
        std::count_if(onsets.begin(), onsets.end(), [](const auto& o) { return o.second.keys.size() > 1; }));
    if (nonDrumLeft || chords * 10 < onsets.size() * 3) return;
    Part lower = melody;
    lower.notes.clear();
    std::vector<QNote> top;
    for (const QNote& q : melody.notes) (q.key == onsets[q.start].keys.back() ? top : lower.notes).push_back(q);
    melody.notes = top;
    lower.name += " (lower notes)";
    voices.others.push_back(lower);
    report.Note(fmt::format("the melody part plays chords at {} of {} note starts and nothing else accompanies it: "
                            "its top notes are the tune, the others a piano sub line",
                            chords, onsets.size()));
}

// The most common gap between note starts that fits the bar (divides it,
// or lasts whole bars), so the taps fall on the bar lines; a tie goes to the
// longer gap: fewer, calmer taps.
long CommonestFittingGap(const std::map<long, int>& gaps, long bar, Report& report) {
    auto fits = [&](long gap) { return bar % gap == 0 || gap % bar == 0; };
    long pulse = kUnitsPerBeat, commonest = 0;
    int best = 0, total = 0, commonestCount = 0;
    for (auto& [gap, count] : gaps) {
        total += count;
        if (count >= commonestCount) {
            commonestCount = count;
            commonest = gap;
        }
        if (fits(gap) && count >= best) {
            best = count;
            pulse = gap;
        }
    }
    if (best == 0) {
        // No gap fits: the longest note value up to a beat that does.
        for (long value : {kUnitsPerBeat, 4L, 2L, 1L})
            if (bar % value == 0) {
                pulse = value;
                break;
            }
        report.Note(fmt::format("pulse: {}, since no gap between melody notes fits the bar; baseBeats {}",
                                NoteValueText(pulse), BeatsText(pulse)));
    } else {
        report.Note(fmt::format("pulse: {} ({} of {} gaps between melody notes); baseBeats {}",
                                NoteValueText(pulse), best, total, BeatsText(pulse)));
    }
    if (commonest != pulse)
        report.Note(fmt::format("the commonest gap, {} ({} times), does not fit a bar of {} beats",
                                NoteValueText(commonest), commonestCount, BeatsText(bar)));
    return pulse;
}

}  // namespace

std::string Part::Label() const {
    std::string label = fmt::format("track {}", track);
    if (!name.empty()) label += fmt::format(" \"{}\"", name);
    return label + fmt::format(" channel {}", channel + 1);
}

Onsets Group(const std::vector<QNote>& notes, long from, long to) {
    Onsets out;
    for (const QNote& n : notes) {
        if (n.start < from || n.start >= to) continue;
        Chord& c = out[n.start];
        if (std::find(c.keys.begin(), c.keys.end(), n.key) == c.keys.end()) c.keys.push_back(n.key);
        c.end = std::max(c.end, n.end);
    }
    for (auto& [at, c] : out) std::sort(c.keys.begin(), c.keys.end());
    return out;
}

std::optional<std::string_view> DrumName(int key) {
    for (const DrumSound& d : kDrumKit)
        if (d.key == key) return d.name;
    switch (key) {
        case 41: case 43: return "tom-low";    // low floor tom, high floor tom
        case 48: return "tom-mid";             // hi-mid tom
        case 59: return "ride";                // ride cymbal 2
        case 62: return "conga-high";          // mute hi conga
        case 65: return "tom-high";            // high timbale
        case 66: return "tom-mid";             // low timbale
        case 67: case 68: return "cowbell";    // agogo bells
        case 69: case 82: return "shaker";     // cabasa, shaker
        case 80: return "triangle";            // mute triangle
        case 31: return "rimshot";             // sticks
        case 33: return "claves";              // metronome click
        case 34: return "ride-bell";           // metronome bell
        default: return std::nullopt;
    }
}

long Grid::Snap(int64_t tick) const { return long(std::llround(double(tick) / Ticks())) * units; }

std::optional<Quantised> Quantise(const MidiFile& file, int noteValue, Report& report, std::string& error) {
    if (noteValue != 4 && noteValue != 8 && noteValue != 16 && noteValue != 32) {
        error = fmt::format("--grid {} is not a note value the notation can count (4, 8, 16 or 32)", noteValue);
        return std::nullopt;
    }
    if (file.notes.empty()) {
        error = "the MIDI file has no notes";
        return std::nullopt;
    }
    Quantised out;
    Grid& grid = out.grid;
    grid.noteValue = noteValue;
    grid.units = 32 / noteValue;
    grid.ticksPerUnit = double(file.ticksPerQuarter) / kUnitsPerBeat;
    const double gridTicks = grid.Ticks();

    std::map<std::pair<int, int>, Part> partsByKey;
    std::array<int, 16> channelProgram;
    channelProgram.fill(-1);
    for (const MidiNote& n : file.notes)
        if (n.program >= 0 && channelProgram[size_t(n.channel)] < 0) channelProgram[size_t(n.channel)] = n.program;
    int moved = 0, nudged = 0, duplicates = 0;
    for (const MidiNote& n : file.notes) {
        Part& part = partsByKey[{n.track, n.channel}];
        part.track = n.track;
        part.channel = n.channel;
        if (part.program < 0) part.program = n.program;
        QNote q{grid.Snap(n.start), grid.Snap(n.end), n.key, n.start, n.end - n.start};
        if (q.end <= q.start) q.end = q.start + grid.units;
        const double off = std::abs(double(n.start) - double(q.start) * grid.ticksPerUnit);
        if (off > gridTicks / 8) ++moved;
        else if (off > 0) ++nudged;
        // The file's notes come by start, so only the last grid step can match.
        bool same = false;
        for (auto o = part.notes.rbegin(); o != part.notes.rend() && o->start >= q.start; ++o)
            same = same || (o->start == q.start && o->key == q.key);
        if (same) {
            ++duplicates;
            continue;
        }
        part.notes.push_back(q);
    }
    for (auto& [key, part] : partsByKey) {
        if (part.track < int(file.tracks.size())) {
            part.name = file.tracks[size_t(part.track)].name;
            if (part.name.empty()) part.name = file.tracks[size_t(part.track)].instrumentName;
        }
        if (part.program < 0) part.program = channelProgram[size_t(part.channel)];
        std::sort(part.notes.begin(), part.notes.end(), [](const QNote& a, const QNote& b) {
            return a.start != b.start ? a.start < b.start : a.key < b.key;
        });
        out.parts.push_back(std::move(part));
    }
    report.Note(fmt::format("grid: 1/{} notes; snapped {} note starts that lay just off it (abc2midi starts notes "
                            "a tick late) and {} that lay further off",
                            noteValue, nudged, moved));
    if (duplicates)
        report.Note(fmt::format("dropped {} notes struck twice on the same key at the same moment", duplicates));
    report.droppedNotes += duplicates;
    return out;
}

std::optional<Timing> MetreAndTempo(const MidiFile& file, const Grid& grid, std::optional<int> bpm,
                                    std::vector<Part>& parts, Report& report, std::string& error) {
    Timing out;
    MidiTimeSignature metre;
    if (!file.timeSignatures.empty()) metre = file.timeSignatures.front();
    out.bar = std::max(1L, std::lround(metre.QuartersPerBar() * kUnitsPerBeat));
    const long bar = out.bar;
    if (file.timeSignatures.size() > 1)
        report.Note(fmt::format("the file changes its time signature {} times; bars follow the first, {}/{}",
                                file.timeSignatures.size() - 1, metre.numerator, metre.denominator));

    long first = std::numeric_limits<long>::max();
    for (const Part& p : parts)
        if (!p.notes.empty()) first = std::min(first, p.notes.front().start);
    // Whole bars of silence before the music are left out.
    out.trim = first > 0 ? (first / bar) * bar : 0;
    if (out.trim > 0) {
        for (Part& p : parts)
            for (QNote& q : p.notes) {
                q.start -= out.trim;
                q.end -= out.trim;
            }
        report.Note(fmt::format("left out {} silent bars at the start", out.trim / bar));
    }

    MidiTempo tempo;
    // The tempo in force when the music starts.
    const double firstTick = double(first) * grid.ticksPerUnit;
    if (!file.tempos.empty()) tempo = file.tempos.front();
    for (const MidiTempo& t : file.tempos)
        if (double(t.tick) <= firstTick) tempo = t;
    std::set<int> tempoValues;
    for (const MidiTempo& t : file.tempos) tempoValues.insert(int(std::lround(t.Bpm())));
    if (bpm) {
        if (*bpm <= 0) {
            error = fmt::format("--bpm {} must be above 0", *bpm);
            return std::nullopt;
        }
        out.baseBpm = *bpm;
        report.Note(fmt::format("tempo: {} bpm, as asked (the file says {:.4g})", out.baseBpm, tempo.Bpm()));
    } else {
        out.baseBpm = std::max(1, int(std::lround(tempo.Bpm())));
        report.Note(fmt::format("tempo: {} bpm ({}); one beat is a quarter note", out.baseBpm,
                                file.tempos.empty() ? "the file sets none, so the MIDI default" : "from the file"));
    }
    // What the importer will build grows with the song's length at the
    // sheet's tempo; a file whose events lie hours apart, or whose tempo is
    // no tempo at all, is refused before any of it is built.
    if (out.baseBpm < kMinBpm || out.baseBpm > kMaxBpm) {
        error = fmt::format("a tempo of {} bpm is not one a sheet can be played at ({} to {}; --bpm sets one)",
                            out.baseBpm, kMinBpm, kMaxBpm);
        return std::nullopt;
    }
    long last = 0;
    for (const Part& p : parts)
        for (const QNote& q : p.notes) last = std::max(last, q.end);
    const double seconds = double(last) / kUnitsPerBeat * 60.0 / out.baseBpm;
    if (seconds > kMaxSongSeconds) {
        error = fmt::format("the song would last {:.0f} s at {} bpm; import-midi takes songs of up to {:.0f} s",
                            seconds, out.baseBpm, kMaxSongSeconds);
        return std::nullopt;
    }
    if (tempoValues.size() > 1)
        report.Note(
            fmt::format("the file changes tempo ({} different tempos); the sheet keeps one", tempoValues.size()));
    report.Note(
        fmt::format("time signature {}/{}: a bar is {} beats", metre.numerator, metre.denominator, BeatsText(bar)));
    return out;
}

std::optional<Voices> ChooseMelody(std::vector<Part> parts, const MidiImportOptions& options, const Grid& grid,
                                   long bar, Report& report, std::string& error) {
    std::optional<Pick> pick = PickMelody(parts, options, bar, error);
    if (!pick) return std::nullopt;
    Voices voices;
    voices.melody = std::move(parts[pick->index]);
    parts.erase(parts.begin() + long(pick->index));
    voices.others = std::move(parts);

    DropGraceNotes(voices.melody, grid, report);
    SplitLoneChordalPart(voices, report);
    for (QNote& q : voices.melody.notes) q.key = Fold(q.key, kPianoLow, kPianoHigh);
    voices.melody.role = Role::Melody;
    report.Note(fmt::format("melody: {} ({}, average top note {})", voices.melody.Label(), pick->why,
                            MidiImporter::KeyName(int(std::lround(pick->topMean)))));
    return voices;
}

std::optional<long> TapPulse(const std::vector<QNote>& melody, std::optional<double> baseBeats,
                             const Timing& timing, Report& report, std::string& error) {
    Onsets onsets = Group(melody);
    std::map<long, int> gaps;
    for (auto it = onsets.begin(); std::next(it) != onsets.end(); ++it) ++gaps[std::next(it)->first - it->first];
    long pulse = kUnitsPerBeat;
    if (baseBeats) {
        double units = *baseBeats * kUnitsPerBeat;
        if (!(units >= 1) || std::abs(units - std::round(units)) > 1e-9) {
            error = fmt::format("--base-beats {} must be a positive multiple of 0.125", *baseBeats);
            return std::nullopt;
        }
        pulse = std::lround(units);
        report.Note(fmt::format("pulse: {} ({} beats), as asked", NoteValueText(pulse), BeatsText(pulse)));
    } else if (!gaps.empty()) {
        pulse = CommonestFittingGap(gaps, timing.bar, report);
    } else {
        report.Note("pulse: the melody has one note start; baseBeats 1");
    }
    const double beats = double(pulse) / kUnitsPerBeat;
    const double tapsPerSecond = timing.baseBpm / 60.0 / beats;
    if (tapsPerSecond > 8)
        report.Note(fmt::format("warning: that is {:.1f} taps a second; consider --base-beats {}", tapsPerSecond,
                                beats * 2));
    return pulse;
}

void CastSubLines(std::vector<Part>& others, Report& report) {
    for (Part& p : others) {
        if (p.Drum()) {
            p.role = Role::Drum;
            continue;
        }
        double mean = 0;
        int top = 0;
        for (const QNote& q : p.notes) {
            mean += q.key;
            top = std::max(top, q.key);
        }
        mean /= double(std::max<size_t>(1, p.notes.size()));
        Onsets on = Group(p.notes);
        bool single = std::all_of(on.begin(), on.end(), [](const auto& o) { return o.second.keys.size() == 1; });
        p.role = (BassProgram(p) || BassName(p) || (single && mean < 48 && top <= 60)) ? Role::Bass : Role::Piano;
        for (QNote& q : p.notes)
            q.key = p.role == Role::Bass ? Fold(q.key, kBassLow, kBassHigh) : Fold(q.key, kPianoLow, kPianoHigh);
    }
    // Drums: the kit's names; a key the kit has nothing near is dropped.
    std::map<int, int> unmapped;
    for (Part& p : others) {
        if (p.role != Role::Drum) continue;
        std::erase_if(p.notes, [&](const QNote& q) {
            if (DrumName(q.key)) return false;
            ++unmapped[q.key];
            return true;
        });
    }
    for (auto& [key, count] : unmapped) {
        report.Note(
            fmt::format("dropped {} drum notes of General MIDI key {}: the kit has no sound near it", count, key));
        report.droppedNotes += count;
    }
    std::erase_if(others, [](const Part& p) { return p.notes.empty(); });
    for (const Part& p : others)
        report.Note(fmt::format("sub line \"{}\": {} ({} notes){}",
                                p.role == Role::Drum ? "drum" : p.role == Role::Bass ? "bass" : "piano", p.Label(),
                                p.notes.size(),
                                p.role == Role::Bass && !BassProgram(p) && !BassName(p) ? ", a low single line" : ""));
}

std::optional<std::vector<long>> ParagraphBounds(const std::vector<MidiMarker>& markers, const Voices& voices,
                                                 const Grid& grid, const Timing& timing, long pulse,
                                                 std::optional<int> paragraphBars, Report& report,
                                                 std::string& error) {
    const long bar = timing.bar;
    long end = 0;
    for (const QNote& q : voices.melody.notes) end = std::max(end, q.end);
    for (const Part& p : voices.others)
        for (const QNote& q : p.notes) end = std::max(end, q.end);
    end = (end + pulse - 1) / pulse * pulse;
    // A paragraph starts on a bar line a whole number of taps after the
    // previous one, so no tap is cut in two.
    auto nextStart = [&](long previous, long candidate) {
        for (long at = (candidate + bar - 1) / bar * bar; at < end; at += bar)
            if (at > previous && (at - previous) % pulse == 0) return at;
        return end;
    };
    std::vector<long> starts{0};
    std::string how;
    std::vector<long> markerBars;
    for (const MidiMarker& m : markers) {
        long at = long(std::llround(double(m.tick) / grid.ticksPerUnit)) - timing.trim;
        at = (at + bar / 2) / bar * bar;
        if (at > 0 && at < end) markerBars.push_back(at);
    }
    const int barsPer = paragraphBars.value_or(MidiImporter::kDefaultParagraphBars);
    if (barsPer < 0) {
        error = fmt::format("--paragraph-bars {} must be 0 or more", barsPer);
        return std::nullopt;
    }
    if (!paragraphBars && !markerBars.empty()) {
        for (long at : markerBars) {
            long s = nextStart(starts.back(), at);
            if (s < end && s > starts.back()) starts.push_back(s);
        }
        how = fmt::format("at the file's {} markers", markers.size());
    } else if (barsPer > 0) {
        for (long at = long(barsPer) * bar; at < end;) {
            long s = nextStart(starts.back(), at);
            if (s >= end) break;
            starts.push_back(s);
            at = s + long(barsPer) * bar;
        }
        // A short tail joins the paragraph before it.
        if (starts.size() > 1 && (end - starts.back()) * 2 < long(barsPer) * bar) starts.pop_back();
        how = fmt::format("every {} bars", barsPer);
    } else {
        how = "one paragraph, as asked";
    }
    starts.push_back(end);
    std::string list;
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        list += fmt::format("{}bars {}-{}", i ? ", " : "", starts[i] / bar + 1, (starts[i + 1] + bar - 1) / bar);
    report.Note(fmt::format("paragraphs: {} ({}): {}", starts.size() - 1, how, list));
    return starts;
}

}  // namespace midi_import

std::optional<MidiImport> MidiImporter::Import(const MidiFile& file, const MidiImportOptions& options,
                                               const NotationAlphabet& letters, std::string& error) {
    using namespace midi_import;
    Report report;
    std::optional<Quantised> quantised = Quantise(file, options.grid, report, error);
    if (!quantised) return std::nullopt;
    const Grid grid = quantised->grid;
    std::optional<Timing> timing = MetreAndTempo(file, grid, options.bpm, quantised->parts, report, error);
    if (!timing) return std::nullopt;
    std::optional<Voices> voices =
        ChooseMelody(std::move(quantised->parts), options, grid, timing->bar, report, error);
    if (!voices) return std::nullopt;
    std::optional<long> pulse = TapPulse(voices->melody.notes, options.baseBeats, *timing, report, error);
    if (!pulse) return std::nullopt;
    CastSubLines(voices->others, report);
    std::optional<std::vector<long>> bounds =
        ParagraphBounds(file.markers, *voices, grid, *timing, *pulse, options.paragraphBars, report, error);
    if (!bounds) return std::nullopt;
    if (bounds->size() - 1 > Song::MAX_PARAGRAPHS) {
        error = fmt::format("the sheet would have {} paragraphs, more than the {} a song may have (--paragraph-bars "
                            "sets longer ones)",
                            bounds->size() - 1, Song::MAX_PARAGRAPHS);
        return std::nullopt;
    }

    MidiImport result;
    result.baseBpm = timing->baseBpm;
    result.baseBeats = double(*pulse) / kUnitsPerBeat;
    result.paragraphs = int(bounds->size()) - 1;
    const Layout layout{grid.units, timing->bar, *pulse, std::move(*bounds)};
    result.sheet = WriteSheet(*voices, layout, timing->baseBpm, options.name, letters, report);
    report.Note(fmt::format("dropped notes: {}", report.droppedNotes));
    result.droppedNotes = report.droppedNotes;
    result.report = std::move(report.lines);
    return result;
}

}  // namespace kf
