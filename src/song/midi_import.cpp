/*
 * Turns the notes of a MIDI file into a one-tempo song sheet plus a report of the decisions taken
 * on the way. Notes are grouped by track and channel, snapped to a grid and counted in whole
 * units, eight to a beat. One part becomes the melody and its note starts suggest the tap pulse;
 * the others become bass, piano or drum sub lines. The music is then cut into paragraphs on bar
 * lines and handed to WriteSheet. The order matters: silent bars go before bars are counted, and
 * the pulse must be settled before the end and the paragraph starts.
 */
#include "song/midi_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "song/midi_import_stages.h"
#include "sound/drum_kit.h"

namespace kf {

namespace midi_import {

namespace {

// Moves a key by whole octaves into the range: with 48 to 72, key 30 goes to 42 and then 54. The
// range must span at least 12 keys, or the second loop can push a key back below low.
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


// The most common gap between note starts that fits the bar (divides it,
// or lasts whole bars), so the taps fall on the bar lines; a tie goes to the
// longer gap: fewer, calmer taps.
long CommonestFittingGap(const std::map<long, int>& gaps, long bar, std::vector<std::string>& report) {
    auto fits = [&](long gap) { return bar % gap == 0 || gap % bar == 0; };
    long pulse = kUnitsPerBeat, commonest = 0;
    int best = 0, total = 0, commonestCount = 0;
    // The map runs from short to long gaps, so >= hands a tie to the longer one. With a bar of 32
    // and gaps of 4 (10 times), 8 (10 times) and 12 (15 times), the pulse becomes 8 with best 10
    // of total 35, while commonest is 12, which does not fit.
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

std::string Part::Label() const {
        std::string label = fmt::format("track {}", track);
        if (!name.empty()) label += fmt::format(" \"{}\"", name);
        return label + fmt::format(" channel {}", channel + 1);
}

// Gathers the notes that start in [from, to) into chords keyed by start. A key struck twice at one
// start is kept once, the chord lasts until its last note ends, and the keys end up ascending, so
// keys.back() is the top note; the melody choice and the chord split rely on that.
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

// Looks the key up in the kit first and then falls back to a related sound. No value means there
// is no substitute, and Import then drops the note and counts it.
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

}  // namespace midi_import

std::optional<MidiImport> MidiImporter::Import(const MidiFile& file, const MidiImportOptions& options,
                                               const NotationAlphabet& letters, std::string& error) {
    using namespace midi_import;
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
    // With 480 ticks to a quarter a unit is 60 ticks, and a 1/16 grid (2 units) has steps of 120
    // ticks. Tick 245 then snaps to step 2, which is 4 units.
    const double ticksPerUnit = double(file.ticksPerQuarter) / kUnitsPerBeat;
    const double gridTicks = ticksPerUnit * double(grid);
    auto snap = [&](int64_t tick) { return long(std::llround(double(tick) / gridTicks)) * grid; };

    // --- parts: one per track and channel, quantised ---
    std::map<std::pair<int, int>, Part> partsByKey;
    std::array<int, 16> channelProgram;
    channelProgram.fill(-1);
    // Remembers the first program seen on each channel. In MIDI a program belongs to the channel,
    // not the track, so a part whose own notes carry none can take the one set through another
    // track.
    for (const MidiNote& n : file.notes)
        if (n.program >= 0 && channelProgram[size_t(n.channel)] < 0) channelProgram[size_t(n.channel)] = n.program;
    int moved = 0, nudged = 0, duplicates = 0;
    for (const MidiNote& n : file.notes) {
        Part& part = partsByKey[{n.track, n.channel}];
        part.track = n.track;
        part.channel = n.channel;
        if (part.program < 0) part.program = n.program;
        QNote q{snap(n.start), snap(n.end), n.key, n.start, n.end - n.start};
        // A short note can snap to zero length; it gets one grid step, so end stays above start.
        // On 120-tick steps of 2 units, a note from tick 240 to 280 has both ends at unit 4 and is
        // stored as 4 to 6.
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
        // Notes from different ticks can land on one grid step, so file order no longer settles
        // the order of their keys. The search for the first note reads notes.front() and needs the
        // earliest start there.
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
    // A 3/4 or 6/8 bar has three quarters, so 24 units. The lower bound of 1 keeps the divisions
    // by bar valid.
    const long bar = std::max(1L, std::lround(metre.QuartersPerBar() * kUnitsPerBeat));
    if (file.timeSignatures.size() > 1)
        note(fmt::format("the file changes its time signature {} times; bars follow the first, {}/{}",
                         file.timeSignatures.size() - 1, metre.numerator, metre.denominator));

    long first = std::numeric_limits<long>::max();
    for (const Part& p : parts)
        if (!p.notes.empty()) first = std::min(first, p.notes.front().start);
    // Whole bars of silence before the music are left out.
    const long trim = first > 0 ? (first / bar) * bar : 0;
    // With a bar of 32 and a first note at 70, trim is 64 and the music starts at 6, keeping its
    // place within the bar. The tick field stays in file time.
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
    // The first entry is the fallback when the music starts before a tempo is set. Later entries
    // up to the first note replace it, which relies on the list being in tick order.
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
        // Rounding a tempo below 0.5 bpm would give 0, which the sheet parser refuses.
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
        // The average is taken over note starts, so the lower notes of a chord do not pull it
        // down. Candidates have at least one note, so the divisor is not 0.
        topMean[i] = sum / double(on.size());
        busiest = std::max(busiest, on.size());
        widest = std::max(widest, bars.size());
    }
    // Multiplied out to stay in whole numbers: with 200 starts in the busiest part and 30 bars in
    // the widest, a part needs 50 starts and 20 bars.
    auto eligible = [&](size_t i) { return onsetCount[i] * 4 >= busiest && barCount[i] * 3 >= widest * 2; };
    // The first candidate holds the place until an eligible one appears; after that a higher
    // average is needed, and a tie keeps the earlier part. It can happen that none is eligible,
    // when the busiest part is heard in too few bars and the widest has too few starts; the first
    // candidate then stays.
    size_t melodyIndex = candidates.front();
    for (size_t i : candidates)
        if (eligible(i) && (!eligible(melodyIndex) || topMean[i] > topMean[melodyIndex])) melodyIndex = i;
    if (why.empty())
        why = candidates.size() == 1 ? "the only part that is not drums"
                                     : "the highest average pitch of the parts with at least a quarter as many "
                                       "note starts as the busiest and notes in two thirds of the bars";
    else if (candidates.size() > 1)
        why += ", then the highest average pitch of its parts";
    // The copy has to be made before the erase. From here on melodyIndex no longer refers to parts
    // and serves as the key into topMean.
    Part melody = parts[melodyIndex];
    parts.erase(parts.begin() + long(melodyIndex));

    // A grace note snaps onto the start of the note it leads into; the tune
    // keeps the main note instead of sounding both as a chord.
    {
        std::map<long, int64_t> latest;  // the latest start in the file at each grid start
        for (const QNote& q : melody.notes) latest[q.start] = std::max(latest[q.start], q.tick);
        size_t before = melody.notes.size();
        // With 120-tick steps, a 40-tick note at 440 shares the step of a main note at 480: it
        // starts more than 30 ticks before the latest one and is shorter than a step, so it goes.
        // Chord notes struck within 30 ticks of each other stay. The latest note of a step has a
        // distance of 0, so no step is emptied.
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
    // Three chords in ten starts are enough: 12 of 40 splits the part. At least one chord is then
    // certain, so lower does not end up empty.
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
    // Folding waits until the melody is chosen and split, because moving keys by octaves would
    // change the average pitch and which note is on top.
    for (QNote& q : melody.notes) q.key = Fold(q.key, kPianoLow, kPianoHigh);
    melody.role = Role::Melody;
    note(fmt::format("melody: {} ({}, average top note {})", melody.Label(), why,
                     KeyName(int(std::lround(topMean[melodyIndex])))));

    // --- the tap pulse ---
    melodyOnsets = Group(melody.notes, std::numeric_limits<long>::min(), std::numeric_limits<long>::max());
    std::map<long, int> gaps;
    // Gaps run from start to start, so note lengths do not matter. std::next needs a nonempty map,
    // and the melody keeps at least one note through the steps above; a single start leaves gaps
    // empty.
    for (auto it = melodyOnsets.begin(); std::next(it) != melodyOnsets.end(); ++it)
        ++gaps[std::next(it)->first - it->first];
    long pulse = kUnitsPerBeat;
    if (options.baseBeats) {
        double units = *options.baseBeats * kUnitsPerBeat;
        // Written as !(units >= 1) so that NaN is refused too. 0.5 gives 4 units; 0.3 gives 2.4
        // and fails. A pulse that does not fit the bar is accepted, and nextStart allows for it.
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
        // Mean and top come from the keys before folding. A single line averaging 43 with a top of
        // 55 becomes bass even without a bass name or program; with a top of 62 it would be piano.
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
    // A drum part can have lost its last note above; left in, it would be passed on as a sub line
    // without notes.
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
    // Rounds up to a whole tap, so 61 units with a pulse of 8 become 64 and the last tap is a full
    // one.
    end = (end + pulse - 1) / pulse * pulse;
    // A paragraph starts on a bar line a whole number of taps after the
    // previous one, so no tap is cut in two.
    auto nextStart = [&](long previous, long candidate) {
        // With bars of 24 units and a pulse of 16, a paragraph wanted at 24 after one at 0 moves
        // to 48, the first bar line a multiple of 16 away. When no such bar line lies before end,
        // end is returned and the callers take it as none.
        for (long at = (candidate + bar - 1) / bar * bar; at < end; at += bar)
            if (at > previous && (at - previous) % pulse == 0) return at;
        return end;
    };
    std::vector<long> starts{0};
    std::string how;
    std::vector<long> markerBars;
    for (const MidiMarker& m : file.markers) {
        long at = long(std::llround(double(m.tick) / ticksPerUnit)) - trim;
        // Rounds to the nearest bar line: in bars of 32, a marker at 20 goes to 32 and one at 15
        // goes to 0. Results at or before 0 are skipped because a paragraph starts there already.
        at = (at + bar / 2) / bar * bar;
        if (at > 0 && at < end) markerBars.push_back(at);
    }
    const int barsPer = options.paragraphBars.value_or(kDefaultParagraphBars);
    if (barsPer < 0) {
        error = fmt::format("--paragraph-bars {} must be 0 or more", barsPer);
        return std::nullopt;
    }
    // The file's markers count only when no paragraph length was asked for; an explicit value, 0
    // included, overrides them.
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
            // Counts on from the start actually used, so a start that had to shift moves the
            // following ones with it.
            at = s + long(barsPer) * bar;
        }
        // A short tail joins the paragraph before it.
        if (starts.size() > 1 && (end - starts.back()) * 2 < long(barsPer) * bar) starts.pop_back();
        how = fmt::format("every {} bars", barsPer);
    } else {
        how = "one paragraph, as asked";
    }
    // The end closes the list, so paragraph i covers starts[i] up to starts[i + 1] and the count
    // is one less than the entries.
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
    Voices voices{melody, parts};
    const Layout layout{grid, bar, pulse, starts};
    Report written;
    result.sheet = WriteSheet(voices, layout, result.baseBpm, options.name, letters, written);
    for (std::string& line : written.lines) note(std::move(line));
    note(fmt::format("dropped notes: {}", result.droppedNotes));
    return result;
}

}  // namespace kf
