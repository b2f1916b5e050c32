#include "song/midi_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "song/text_units.h"
#include "sound/drum_kit.h"

namespace kf {

namespace {

// Every length is counted in 32nd notes: the shortest length letter that
// adds up exactly (the 0.075-beat letter never does).
constexpr long kUnitsPerBeat = 8;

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

struct Part {
    int track = 0;
    int channel = 0;
    std::string name;
    int program = -1;
    std::vector<QNote> notes;  // by start
    Role role = Role::Piano;

    bool Drum() const { return channel == kPercussionChannel; }
    std::string Label() const {
        std::string label = fmt::format("track {}", track);
        if (!name.empty()) label += fmt::format(" \"{}\"", name);
        return label + fmt::format(" channel {}", channel + 1);
    }
};

// Chords by start: every key that starts at a unit, and the latest end.
struct Chord {
    std::vector<int> keys;
    long end = 0;
};
using Onsets = std::map<long, Chord>;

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

std::string Utf8(char16_t c) { return text_units::ToUtf8(std::u16string(1, c)); }

std::string Letters(const std::array<char16_t, 7>& chars, long units) {
    std::string out;
    long value = 64;  // the first letter's length in units
    for (char16_t c : chars) {
        while (units >= value) {
            out += Utf8(c);
            units -= value;
        }
        value /= 2;
    }
    return out;
}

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

// A drum name for a General MIDI percussion key: the kit's own keys, and the
// nearest sound of the kit for the keys it has no sample of.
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

std::string ChordText(const std::vector<std::string>& names, bool bracket) {
    if (names.size() == 1) return names.front();
    std::string out = bracket ? "(" : "";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? "." : "") + names[i];
    return out + (bracket ? ")" : "");
}

class Writer {
public:
    Writer(const NotationAlphabet& a, long bar) : a_(a), bar_(bar) {}

    std::string Length(long units) const { return MidiImporter::LengthLetters(a_, units); }
    std::string Rest(long units) const { return MidiImporter::RestLetters(a_, units); }
    std::string Sep(char which) const {
        return Utf8(which == 'A' ? a_.COMPLEX_CHAR_A : which == 'B' ? a_.COMPLEX_CHAR_B : a_.COMPLEX_CHAR_C);
    }

    // Scores by the bar they start in (bars counted from `origin`), cut with
    // ";" and ",". A bar in which nothing starts is left out.
    struct Line {
        std::map<long, std::vector<std::string>> bars;
    };
    void Add(Line& line, long origin, long start, std::string score) const {
        line.bars[(start - origin) / bar_].push_back(std::move(score));
    }
    // A rest from `start` for `units`, cut at the bar lines it crosses.
    void AddRest(Line& line, long origin, long start, long units) const {
        while (units > 0) {
            long barEnd = origin + ((start - origin) / bar_ + 1) * bar_;
            long piece = std::min(units, barEnd - start);
            Add(line, origin, start, Rest(piece));
            start += piece;
            units -= piece;
        }
    }
    static std::string Text(const Line& line) {
        std::string out;
        for (const auto& [bar, scores] : line.bars) {
            if (!out.empty()) out += ";";
            for (size_t i = 0; i < scores.size(); ++i) out += (i ? "," : "") + scores[i];
        }
        return out;
    }

private:
    const NotationAlphabet& a_;
    long bar_;
};

struct MainStats {
    int shortTiles = 0, longTiles = 0, doubleHalves = 0, complex = 0, rests = 0, movedInRuns = 0;
};

std::vector<std::string> Names(const std::vector<int>& keys, Role role) {
    std::vector<std::string> out;
    for (int k : keys) out.push_back(role == Role::Drum ? std::string(*DrumName(k)) : MidiImporter::KeyName(k));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string Note(const std::vector<int>& keys, Role role, const std::string& length) {
    return ChordText(Names(keys, role), true) + "[" + length + "]";
}

// The tune from `a` to `b` as tiles. Taps begin where a note starts on the
// pulse or where the tune falls silent; a note held over later pulses makes
// one long tile, and notes between the pulses sound inside their tap.
std::string MainLine(const std::vector<QNote>& melody, long a, long b, long pulse, const Writer& w,
                     MainStats& stats) {
    Onsets on = Group(melody, a, b);
    auto held = [&](long t) {
        return std::any_of(melody.begin(), melody.end(), [&](const QNote& q) { return q.start < t && q.end > t; });
    };
    std::vector<long> cuts;
    for (long t = a; t < b; t += pulse)
        if (t == a || on.count(t) || !held(t)) cuts.push_back(t);
    cuts.push_back(b);
    Writer::Line line;
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
        const long s = cuts[c], e = cuts[c + 1], L = e - s;
        auto from = on.lower_bound(s), to = on.lower_bound(e);
        if (from == to) {
            // Silence: one rest tile per pulse.
            for (long t = s; t < e; t += pulse) {
                w.Add(line, a, t, w.Rest(pulse));
                ++stats.rests;
            }
            continue;
        }
        if (from->first == s && std::next(from) == to) {
            w.Add(line, a, s, Note(from->second.keys, Role::Melody, w.Length(L)));
            ++(L == pulse ? stats.shortTiles : stats.longTiles);
            continue;
        }
        if (L == pulse && pulse % 2 == 0 && from->first == s && std::next(from, 2) == to &&
            std::next(from)->first == s + pulse / 2) {
            // Two even halves of one tap: a double tile.
            for (auto it = from; it != to; ++it)
                w.Add(line, a, it->first, Note(it->second.keys, Role::Melody, w.Length(pulse / 2)));
            stats.doubleHalves += 2;
            continue;
        }
        // A run inside one tap: a complex score on the coarsest step that
        // holds every start, or on sixteenths of the score with the starts
        // moved to the nearest step.
        struct Division {
            char sep;
            long steps;
        };
        char sep = 'C';
        long steps = 16;
        for (const Division& d : {Division{'A', 4}, Division{'B', 8}, Division{'C', 16}}) {
            if (L % d.steps != 0) continue;
            const long step = L / d.steps;
            if (std::all_of(from, to, [&](const auto& o) { return (o.first - s) % step == 0; })) {
                sep = d.sep;
                steps = d.steps;
                break;
            }
        }
        std::vector<std::vector<int>> slots(static_cast<size_t>(steps));
        size_t last = 0;
        for (auto it = from; it != to; ++it) {
            double exact = double(it->first - s) * double(steps) / double(L);
            size_t k = std::min(size_t(steps) - 1, size_t(std::lround(exact)));
            if (std::abs(exact - double(k)) > 1e-9) ++stats.movedInRuns;
            slots[k].insert(slots[k].end(), it->second.keys.begin(), it->second.keys.end());
            last = std::max(last, k);
        }
        std::string core;
        for (size_t k = 0; k <= last; ++k) {
            if (k) core += w.Sep(sep);
            if (!slots[k].empty()) core += ChordText(Names(slots[k], Role::Melody), true);
        }
        w.Add(line, a, s, core + "[" + w.Length(L) + "]");
        ++stats.complex;
    }
    return Writer::Text(line);
}

// An accompaniment part from `a` to `b`: each note (or chord) lasts until it
// ends or the part's next note starts, and rests fill the gaps.
std::string SubLine(const Part& part, long a, long b, long grid, const Writer& w) {
    Writer::Line line;
    Onsets sub = Group(part.notes, a, b);
    long t = a;
    for (auto it = sub.begin(); it != sub.end(); ++it) {
        if (it->first > t) w.AddRest(line, a, t, it->first - t);
        long next = std::next(it) == sub.end() ? b : std::next(it)->first;
        long room = std::max(1L, next - it->first);
        long sounding = std::clamp(it->second.end - it->first, std::min(grid, room), room);
        w.Add(line, a, it->first, Note(it->second.keys, part.role, w.Length(sounding)));
        t = it->first + sounding;
    }
    if (t < b) w.AddRest(line, a, t, b - t);
    return Writer::Text(line);
}

// The most common gap between note starts that fits the bar (divides it,
// or lasts whole bars), so the taps fall on the bar lines; a tie goes to the
// longer gap: fewer, calmer taps.
long CommonestFittingGap(const std::map<long, int>& gaps, long bar, std::vector<std::string>& report) {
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
        report.push_back(fmt::format("pulse: {}, since no gap between melody notes fits the bar; baseBeats {}",
                                     NoteValueText(pulse), BeatsText(pulse)));
    } else {
        report.push_back(fmt::format("pulse: {} ({} of {} gaps between melody notes); baseBeats {}",
                                     NoteValueText(pulse), best, total, BeatsText(pulse)));
    }
    if (commonest != pulse)
        report.push_back(fmt::format("the commonest gap, {} ({} times), does not fit a bar of {} beats",
                                     NoteValueText(commonest), commonestCount, BeatsText(bar)));
    return pulse;
}

}  // namespace

std::string MidiImporter::LengthLetters(const NotationAlphabet& a, long units) {
    return Letters({a.LENGTH_CHAR_A, a.LENGTH_CHAR_B, a.LENGTH_CHAR_C, a.LENGTH_CHAR_D, a.LENGTH_CHAR_E,
                    a.LENGTH_CHAR_F, a.LENGTH_CHAR_G},
                   units);
}

std::string MidiImporter::RestLetters(const NotationAlphabet& a, long units) {
    return Letters({a.EMPTY_CHAR_A, a.EMPTY_CHAR_B, a.EMPTY_CHAR_C, a.EMPTY_CHAR_D, a.EMPTY_CHAR_E, a.EMPTY_CHAR_F,
                    a.EMPTY_CHAR_G},
                   units);
}

std::string MidiImporter::KeyName(int key) {
    static constexpr std::array<std::string_view, 12> kPitch{"C", "#C", "D", "#D", "E", "F",
                                                             "#F", "G", "#G", "A", "#A", "B"};
    if (key < 12 || key > 127) return {};
    return fmt::format("{}-{}", kPitch[size_t(key % 12)], key / 12 - 1);
}

std::optional<MidiImport> MidiImporter::Import(const MidiFile& file, const MidiImportOptions& options,
                                               const NotationAlphabet& letters, std::string& error) {
    MidiImport result;
    auto note = [&](std::string line) { result.report.push_back(std::move(line)); };

    if (options.grid != 4 && options.grid != 8 && options.grid != 16 && options.grid != 32) {
        error = fmt::format("--grid {} is not a note value the notation can count (4, 8, 16 or 32)", options.grid);
        return std::nullopt;
    }
    if (file.notes.empty()) {
        error = "the MIDI file has no notes";
        return std::nullopt;
    }
    const long grid = 32 / options.grid;
    const double ticksPerUnit = double(file.ticksPerQuarter) / kUnitsPerBeat;
    const double gridTicks = ticksPerUnit * double(grid);
    auto snap = [&](int64_t tick) { return long(std::llround(double(tick) / gridTicks)) * grid; };

    // --- parts: one per track and channel, quantised ---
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
        QNote q{snap(n.start), snap(n.end), n.key, n.start, n.end - n.start};
        if (q.end <= q.start) q.end = q.start + grid;
        const double off = std::abs(double(n.start) - double(q.start) * ticksPerUnit);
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
    std::vector<Part> parts;
    for (auto& [key, part] : partsByKey) {
        if (part.track < int(file.tracks.size())) {
            part.name = file.tracks[size_t(part.track)].name;
            if (part.name.empty()) part.name = file.tracks[size_t(part.track)].instrumentName;
        }
        if (part.program < 0) part.program = channelProgram[size_t(part.channel)];
        std::sort(part.notes.begin(), part.notes.end(), [](const QNote& a, const QNote& b) {
            return a.start != b.start ? a.start < b.start : a.key < b.key;
        });
        parts.push_back(std::move(part));
    }
    note(fmt::format("grid: 1/{} notes; snapped {} note starts that lay just off it (abc2midi starts notes a tick "
                     "late) and {} that lay further off",
                     options.grid, nudged, moved));
    if (duplicates) note(fmt::format("dropped {} notes struck twice on the same key at the same moment", duplicates));
    result.droppedNotes += duplicates;

    // --- metre and tempo ---
    MidiTimeSignature metre;
    if (!file.timeSignatures.empty()) metre = file.timeSignatures.front();
    const long bar = std::max(1L, std::lround(metre.QuartersPerBar() * kUnitsPerBeat));
    if (file.timeSignatures.size() > 1)
        note(fmt::format("the file changes its time signature {} times; bars follow the first, {}/{}",
                         file.timeSignatures.size() - 1, metre.numerator, metre.denominator));

    long first = std::numeric_limits<long>::max();
    for (const Part& p : parts)
        if (!p.notes.empty()) first = std::min(first, p.notes.front().start);
    // Whole bars of silence before the music are left out.
    const long trim = first > 0 ? (first / bar) * bar : 0;
    if (trim > 0) {
        for (Part& p : parts)
            for (QNote& q : p.notes) {
                q.start -= trim;
                q.end -= trim;
            }
        note(fmt::format("left out {} silent bars at the start", trim / bar));
    }

    MidiTempo tempo;
    // The tempo in force when the music starts.
    const double firstTick = double(first) * ticksPerUnit;
    if (!file.tempos.empty()) tempo = file.tempos.front();
    for (const MidiTempo& t : file.tempos)
        if (double(t.tick) <= firstTick) tempo = t;
    std::set<int> tempoValues;
    for (const MidiTempo& t : file.tempos) tempoValues.insert(int(std::lround(t.Bpm())));
    if (options.bpm) {
        if (*options.bpm <= 0) {
            error = fmt::format("--bpm {} must be above 0", *options.bpm);
            return std::nullopt;
        }
        result.baseBpm = *options.bpm;
        note(fmt::format("tempo: {} bpm, as asked (the file says {:.4g})", result.baseBpm, tempo.Bpm()));
    } else {
        result.baseBpm = std::max(1, int(std::lround(tempo.Bpm())));
        note(fmt::format("tempo: {} bpm ({}); one beat is a quarter note", result.baseBpm,
                         file.tempos.empty() ? "the file sets none, so the MIDI default" : "from the file"));
    }
    if (tempoValues.size() > 1)
        note(fmt::format("the file changes tempo ({} different tempos); the sheet keeps one", tempoValues.size()));
    note(fmt::format("time signature {}/{}: a bar is {} beats", metre.numerator, metre.denominator, BeatsText(bar)));

    // --- the melody ---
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
        Onsets on = Group(parts[i].notes, std::numeric_limits<long>::min(), std::numeric_limits<long>::max());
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
    Part melody = parts[melodyIndex];
    parts.erase(parts.begin() + long(melodyIndex));

    // A grace note snaps onto the start of the note it leads into; the tune
    // keeps the main note instead of sounding both as a chord.
    {
        std::map<long, int64_t> latest;  // the latest start in the file at each grid start
        for (const QNote& q : melody.notes) latest[q.start] = std::max(latest[q.start], q.tick);
        size_t before = melody.notes.size();
        std::erase_if(melody.notes, [&](const QNote& q) {
            return double(latest[q.start] - q.tick) > gridTicks / 4 && double(q.ticks) < gridTicks;
        });
        if (int graces = int(before - melody.notes.size())) {
            note(fmt::format("dropped {} grace notes of the tune: they fell on the grid step of the note they "
                             "lead into",
                             graces));
            result.droppedNotes += graces;
        }
    }
    // A lone polyphonic part (a piano piece on one track) is split: its top
    // notes are the tune, the rest the accompaniment.
    bool nonDrumLeft = std::any_of(parts.begin(), parts.end(), [](const Part& p) { return !p.Drum(); });
    Onsets melodyOnsets = Group(melody.notes, std::numeric_limits<long>::min(), std::numeric_limits<long>::max());
    size_t chords = size_t(std::count_if(melodyOnsets.begin(), melodyOnsets.end(),
                                         [](const auto& o) { return o.second.keys.size() > 1; }));
    if (!nonDrumLeft && chords * 10 >= melodyOnsets.size() * 3) {
        Part lower = melody;
        lower.notes.clear();
        std::vector<QNote> top;
        for (const QNote& q : melody.notes)
            (q.key == melodyOnsets[q.start].keys.back() ? top : lower.notes).push_back(q);
        melody.notes = top;
        lower.name += " (lower notes)";
        parts.push_back(lower);
        note(fmt::format("the melody part plays chords at {} of {} note starts and nothing else accompanies it: "
                         "its top notes are the tune, the others a piano sub line",
                         chords, melodyOnsets.size()));
    }
    for (QNote& q : melody.notes) q.key = Fold(q.key, kPianoLow, kPianoHigh);
    melody.role = Role::Melody;
    note(fmt::format("melody: {} ({}, average top note {})", melody.Label(), why,
                     KeyName(int(std::lround(topMean[melodyIndex])))));

    // --- the tap pulse ---
    melodyOnsets = Group(melody.notes, std::numeric_limits<long>::min(), std::numeric_limits<long>::max());
    std::map<long, int> gaps;
    for (auto it = melodyOnsets.begin(); std::next(it) != melodyOnsets.end(); ++it)
        ++gaps[std::next(it)->first - it->first];
    long pulse = kUnitsPerBeat;
    if (options.baseBeats) {
        double units = *options.baseBeats * kUnitsPerBeat;
        if (!(units >= 1) || std::abs(units - std::round(units)) > 1e-9) {
            error = fmt::format("--base-beats {} must be a positive multiple of 0.125", *options.baseBeats);
            return std::nullopt;
        }
        pulse = std::lround(units);
        note(fmt::format("pulse: {} ({} beats), as asked", NoteValueText(pulse), BeatsText(pulse)));
    } else if (!gaps.empty()) {
        pulse = CommonestFittingGap(gaps, bar, result.report);
    } else {
        note("pulse: the melody has one note start; baseBeats 1");
    }
    result.baseBeats = double(pulse) / kUnitsPerBeat;
    const double tapsPerSecond = result.baseBpm / 60.0 / result.baseBeats;
    if (tapsPerSecond > 8)
        note(fmt::format("warning: that is {:.1f} taps a second; consider --base-beats {}", tapsPerSecond,
                         result.baseBeats * 2));

    // --- parts' roles and ranges ---
    for (Part& p : parts) {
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
        Onsets on = Group(p.notes, std::numeric_limits<long>::min(), std::numeric_limits<long>::max());
        bool single = std::all_of(on.begin(), on.end(), [](const auto& o) { return o.second.keys.size() == 1; });
        bool bassProgram = p.program >= 32 && p.program <= 39;
        bool bassName = ToLower(p.name).find("bass") != std::string::npos;
        p.role = (bassProgram || bassName || (single && mean < 48 && top <= 60)) ? Role::Bass : Role::Piano;
        for (QNote& q : p.notes)
            q.key = p.role == Role::Bass ? Fold(q.key, kBassLow, kBassHigh) : Fold(q.key, kPianoLow, kPianoHigh);
    }
    // Drums: the kit's names; a key the kit has nothing near is dropped.
    std::map<int, int> unmapped;
    for (Part& p : parts) {
        if (p.role != Role::Drum) continue;
        std::erase_if(p.notes, [&](const QNote& q) {
            if (DrumName(q.key)) return false;
            ++unmapped[q.key];
            return true;
        });
    }
    for (auto& [key, count] : unmapped) {
        note(fmt::format("dropped {} drum notes of General MIDI key {}: the kit has no sound near it", count, key));
        result.droppedNotes += count;
    }
    std::erase_if(parts, [](const Part& p) { return p.notes.empty(); });
    for (const Part& p : parts)
        note(fmt::format("sub line \"{}\": {} ({} notes){}",
                         p.role == Role::Drum ? "drum" : p.role == Role::Bass ? "bass" : "piano", p.Label(),
                         p.notes.size(),
                         p.role == Role::Bass && !(p.program >= 32 && p.program <= 39) &&
                                 ToLower(p.name).find("bass") == std::string::npos
                             ? ", a low single line"
                             : ""));

    // --- paragraphs ---
    long end = 0;
    for (const QNote& q : melody.notes) end = std::max(end, q.end);
    for (const Part& p : parts)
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
    for (const MidiMarker& m : file.markers) {
        long at = long(std::llround(double(m.tick) / ticksPerUnit)) - trim;
        at = (at + bar / 2) / bar * bar;
        if (at > 0 && at < end) markerBars.push_back(at);
    }
    const int barsPer = options.paragraphBars.value_or(kDefaultParagraphBars);
    if (barsPer < 0) {
        error = fmt::format("--paragraph-bars {} must be 0 or more", barsPer);
        return std::nullopt;
    }
    if (!options.paragraphBars && !markerBars.empty()) {
        for (long at : markerBars) {
            long s = nextStart(starts.back(), at);
            if (s < end && s > starts.back()) starts.push_back(s);
        }
        how = fmt::format("at the file's {} markers", file.markers.size());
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
    result.paragraphs = int(starts.size()) - 1;
    {
        std::string list;
        for (size_t i = 0; i + 1 < starts.size(); ++i)
            list += fmt::format("{}bars {}-{}", i ? ", " : "", starts[i] / bar + 1,
                                (starts[i + 1] + bar - 1) / bar);
        note(fmt::format("paragraphs: {} ({}): {}", result.paragraphs, how, list));
    }

    // --- writing ---
    Writer w(letters, bar);
    MainStats stats;
    nlohmann::ordered_json sheet;
    if (!options.name.empty()) sheet["name"] = options.name;
    sheet["baseBpm"] = result.baseBpm;
    sheet["musics"] = nlohmann::ordered_json::array();
    for (size_t p = 0; p + 1 < starts.size(); ++p) {
        const long a = starts[p], b = starts[p + 1];
        nlohmann::ordered_json paragraph;
        paragraph["id"] = int(p) + 1;
        paragraph["baseBeats"] = result.baseBeats;
        std::vector<std::string> instruments{"piano"};
        std::vector<std::string> lines{MainLine(melody.notes, a, b, pulse, w, stats)};
        for (const Part& part : parts) {
            instruments.push_back(part.role == Role::Drum ? "drum" : part.role == Role::Bass ? "bass" : "piano");
            lines.push_back(SubLine(part, a, b, grid, w));
        }
        if (parts.empty()) {
            // A paragraph needs a second line to be played.
            Writer::Line line;
            w.AddRest(line, a, a, b - a);
            instruments.push_back("piano");
            lines.push_back(Writer::Text(line));
        }
        paragraph["instruments"] = instruments;
        paragraph["scores"] = lines;
        sheet["musics"].push_back(std::move(paragraph));
    }
    if (parts.empty()) note("the file has nothing besides the melody: each paragraph gets a silent sub line");
    note(fmt::format("main line: {} short tiles, {} long tiles, {} double-tile halves, {} runs inside a tap, "
                     "{} rest tiles",
                     stats.shortTiles, stats.longTiles, stats.doubleHalves, stats.complex, stats.rests));
    if (stats.movedInRuns)
        note(fmt::format("{} note starts inside runs were moved to the nearest step of their run",
                         stats.movedInRuns));
    note(fmt::format("dropped notes: {}", result.droppedNotes));
    result.sheet = sheet.dump(2) + "\n";
    return result;
}

}  // namespace kf
