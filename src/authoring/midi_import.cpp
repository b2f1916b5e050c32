#include "authoring/midi_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "authoring/midi_import_stages.h"
#include "gameplay/playfield.h"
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
// keeps the main note instead of sounding both as a chord. Where the finest
// step the notation counts, a thirty-second note, still tells them apart
// (a trill, a turn), the ornament is kept on that step and sounds inside
// its tap.
void DropGraceNotes(Part& melody, const Grid& grid, double unitsPerSecond, Report& report) {
    std::map<long, double> latest;  // the latest start in the file at each grid start
    for (const QNote& q : melody.notes) latest[q.start] = std::max(latest[q.start], q.at);
    auto grace = [&](const QNote& q) {
        return latest[q.start] - q.at > double(grid.units) / 4 && q.length < double(grid.units);
    };
    auto fine = [](double at) { return long(std::llround(at)); };
    // A trill or a turn is a run of short notes; a single grace note before
    // a longer one is not.
    std::vector<double> shortStarts;
    for (const QNote& q : melody.notes)
        if (q.length < double(grid.units)) shortStarts.push_back(q.at);
    std::sort(shortStarts.begin(), shortStarts.end());
    auto inRun = [&](const QNote& q) {
        auto it = std::lower_bound(shortStarts.begin(), shortStarts.end(), q.at);
        bool before = it != shortStarts.begin() && q.at - *std::prev(it) <= double(grid.units);
        auto after = std::upper_bound(shortStarts.begin(), shortStarts.end(), q.at);
        return before || (after != shortStarts.end() && *after - q.at <= double(grid.units));
    };
    std::set<long> keptSteps;
    if (grid.units > 1)
        for (const QNote& q : melody.notes)
            if (grace(q) && fine(q.at) != fine(latest[q.start]) && inRun(q)) keptSteps.insert(q.start);
    int kept = 0;
    long fastest = std::numeric_limits<long>::max();
    std::map<long, std::set<long>> placed;  // the fine starts of each kept step
    for (QNote& q : melody.notes) {
        if (!keptSteps.count(q.start)) continue;
        if (grace(q)) ++kept;
        const long step = q.start;
        q.start = fine(q.at);
        q.end = std::max(q.start + 1, fine(q.at + q.length));
        placed[step].insert(q.start);
    }
    for (const auto& [step, starts] : placed)
        for (auto it = starts.begin(); std::next(it) != starts.end(); ++it)
            fastest = std::min(fastest, *std::next(it) - *it);
    std::sort(melody.notes.begin(), melody.notes.end(), [](const QNote& a, const QNote& b) {
        return a.start != b.start ? a.start < b.start : a.key < b.key;
    });
    size_t before = melody.notes.size();
    std::erase_if(melody.notes, [&](const QNote& q) { return !keptSteps.count(q.start) && grace(q); });
    if (int graces = int(before - melody.notes.size())) {
        report.Note(fmt::format("dropped {} grace notes of the tune: they fell on the grid step of the note they "
                                "lead into",
                                graces));
        report.droppedNotes += graces;
    }
    if (kept)
        report.Note(fmt::format("warning: kept {} ornament notes of the tune (trills, turns) on thirty-second "
                                "steps; they sound inside their taps, up to {:.1f} notes a second",
                                kept, unitsPerSecond / double(std::max(1L, fastest))));
}

// The tune bar by bar when no part is named: of the parts playing in a bar
// (a third as many note starts there as the busiest, so a held pad does not
// count), the one with the highest top notes. The part in use keeps the tune
// until it falls silent, or until another sits clearly higher in this bar
// and the next, so the tune does not flicker between close voices.
struct Skyline {
    std::vector<size_t> partOfBar;  // by bar
};

Skyline ChooseByBar(const std::vector<Part>& parts, size_t home, long bar) {
    constexpr double kClearlyHigher = 3;  // semitones
    // Only the bars a part plays in are kept: a file may hold many parts and
    // many short bars, and most parts are silent in most bars.
    struct InBar {
        double top = 0;  // the average of its top notes
        int starts = 0, chords = 0;
    };
    std::map<size_t, std::map<size_t, InBar>> byBar;  // bar -> part -> what it plays there
    long last = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].Drum()) continue;
        for (auto& [at, c] : Group(parts[i].notes)) {
            InBar& in = byBar[size_t(at / bar)][i];
            in.top += c.keys.back();
            ++in.starts;
            in.chords += c.keys.size() > 1;
            last = std::max(last, at);
        }
    }
    Skyline out;
    out.partOfBar.assign(size_t(last / bar) + 1, home);
    size_t current = home;
    const std::map<size_t, InBar> none;
    auto at = [&](size_t b) -> const std::map<size_t, InBar>& {
        auto it = byBar.find(b);
        return it == byBar.end() ? none : it->second;
    };
    for (size_t b = 0; b < out.partOfBar.size(); ++b) {
        const auto& here = at(b);
        if (here.empty()) {
            out.partOfBar[b] = current;
            continue;
        }
        int busiest = 0;
        for (auto& [i, in] : here) busiest = std::max(busiest, in.starts);
        auto stats = [](const std::map<size_t, InBar>& bars, size_t i) {
            auto it = bars.find(i);
            return it == bars.end() ? InBar{} : it->second;
        };
        auto plays = [&](const std::map<size_t, InBar>& bars, size_t i, int most) {
            InBar in = stats(bars, i);
            return in.starts > 0 && in.starts * 3 >= most;
        };
        // A line of single notes carries a tune; chords strummed or comped
        // above it are accompaniment, and take the tune only where no line plays.
        auto line = [&](const std::map<size_t, InBar>& bars, size_t i) {
            InBar in = stats(bars, i);
            return in.chords * 2 < in.starts;
        };
        auto top = [&](const std::map<size_t, InBar>& bars, size_t i) {
            InBar in = stats(bars, i);
            return in.starts ? in.top / in.starts : 0.0;
        };
        auto better = [&](const std::map<size_t, InBar>& bars, int most, size_t i, size_t than) {
            if (!plays(bars, than, most)) return true;
            if (line(bars, i) != line(bars, than)) return line(bars, i);
            return top(bars, i) > top(bars, than);
        };
        size_t h = current;
        for (auto& [i, in] : here)
            if (plays(here, i, busiest) && better(here, busiest, i, h)) h = i;
        if (!plays(here, current, busiest)) {
            current = h;
        } else if (h != current) {
            const auto& next = at(b + 1);
            int nextBusiest = 0;
            for (auto& [i, in] : next) nextBusiest = std::max(nextBusiest, in.starts);
            bool clearly = line(here, h) != line(here, current) || top(here, h) >= top(here, current) + kClearlyHigher;
            bool stays = b + 1 >= out.partOfBar.size() ||
                         (plays(next, h, nextBusiest) && better(next, nextBusiest, h, current));
            if (clearly && stays) current = h;
        }
        out.partOfBar[b] = current;
    }
    return out;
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

long Grid::Snap(double at) const { return long(std::llround(at / double(units))) * units; }

TimeMap::TimeMap(const MidiFile& file, double unitsPerSecond) : unitsPerSecond_(unitsPerSecond) {
    const double tpq = double(file.ticksPerQuarter);
    Segment current{0, 0, 0.5 / tpq};  // 120 bpm until the file says otherwise
    for (const MidiTempo& t : file.tempos) {
        if (t.tick > current.tick) {
            segments_.push_back(current);
            current.seconds += double(t.tick - current.tick) * current.secondsPerTick;
            current.tick = t.tick;
        }
        current.secondsPerTick = t.microsPerQuarter / 1e6 / tpq;
    }
    segments_.push_back(current);
}

double TimeMap::Seconds(int64_t tick) const {
    auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                  [](int64_t t, const Segment& s) { return t < s.tick; });
    const Segment& s = after == segments_.begin() ? segments_.front() : *std::prev(after);
    return s.seconds + double(tick - s.tick) * s.secondsPerTick;
}

std::optional<Timing> TempoAndMetre(const MidiFile& file, int noteValue, std::optional<int> bpm, Report& report,
                                    std::string& error) {
    if (noteValue != 4 && noteValue != 8 && noteValue != 16 && noteValue != 32) {
        error = fmt::format("--grid {} is not a note value the notation can count (4, 8, 16 or 32)", noteValue);
        return std::nullopt;
    }
    if (file.notes.empty()) {
        error = "the MIDI file has no notes";
        return std::nullopt;
    }
    Timing out;
    int64_t firstTick = file.notes.front().start, lastTick = 0;
    for (const MidiNote& n : file.notes) lastTick = std::max(lastTick, n.end);
    const TimeMap seconds(file, 1);
    out.fileSeconds = seconds.Seconds(lastTick) - seconds.Seconds(firstTick);
    // The file's own tempo, or over a tempo map the average from the first
    // note to the last: the beats it plays divided by the time it takes.
    std::set<int> tempoValues;
    for (const MidiTempo& t : file.tempos) tempoValues.insert(int(std::lround(t.Bpm())));
    MidiTempo atStart;
    for (const MidiTempo& t : file.tempos)
        if (t.tick <= firstTick || &t == &file.tempos.front()) atStart = t;
    double fileBpm = atStart.Bpm();
    if (tempoValues.size() > 1) {
        // The tempo half of the music's beats are played at or below: a
        // section at one tempo keeps its notes on the grid, a rubato its
        // middle pace.
        std::vector<std::pair<double, int64_t>> spans;  // bpm, ticks at it
        for (size_t i = 0; i < file.tempos.size(); ++i) {
            int64_t a = std::max(file.tempos[i].tick, firstTick);
            int64_t b = i + 1 < file.tempos.size() ? std::min(file.tempos[i + 1].tick, lastTick) : lastTick;
            if (i == 0) a = firstTick;
            if (b > a) spans.emplace_back(file.tempos[i].Bpm(), b - a);
        }
        std::sort(spans.begin(), spans.end());
        int64_t total = 0, seen = 0;
        for (auto& [tempo, ticks] : spans) total += ticks;
        for (auto& [tempo, ticks] : spans) {
            seen += ticks;
            fileBpm = tempo;
            if (seen * 2 >= total) break;
        }
    }
    out.fileBpm = int(std::lround(std::clamp(fileBpm, 0.0, 1e9)));
    out.baseBpm = bpm.value_or(out.fileBpm);
    if (bpm && *bpm <= 0) {
        error = fmt::format("--bpm {} must be above 0", *bpm);
        return std::nullopt;
    }
    if (bpm) {
        report.Note(fmt::format("tempo: {} bpm, as asked (the file says {:.4g})", out.baseBpm, fileBpm));
    } else if (tempoValues.size() > 1) {
        report.Note(fmt::format("tempo: {} bpm, the middle of the file's tempo map by beats ({} tempo events from {} "
                                "to {} bpm); every note keeps its time in seconds",
                                out.baseBpm, file.tempos.size(), *tempoValues.begin(), *tempoValues.rbegin()));
    } else {
        report.Note(fmt::format("tempo: {} bpm ({}); one beat is a quarter note", out.baseBpm,
                                file.tempos.empty() ? "the file sets none, so the MIDI default" : "from the file"));
    }
    // What the importer will build grows with the song's length at the
    // sheet's tempo; a file whose events lie hours apart, or whose tempo is
    // no tempo at all, is refused before any of it is built.
    if (out.baseBpm < kMinBpm || out.baseBpm > kMaxBpm || out.fileBpm < 1) {
        error = fmt::format("a tempo of {} bpm is not one a sheet can be played at ({} to {}; --bpm sets one)",
                            out.baseBpm, kMinBpm, kMaxBpm);
        return std::nullopt;
    }
    const double sheetSeconds = out.fileSeconds * out.fileBpm / out.baseBpm;
    if (sheetSeconds > kMaxSongSeconds) {
        error = fmt::format("the song would last {:.0f} s at {} bpm; import-midi takes songs of up to {:.0f} s",
                            sheetSeconds, out.baseBpm, kMaxSongSeconds);
        return std::nullopt;
    }
    out.map = TimeMap(file, out.fileBpm / 60.0 * kUnitsPerBeat);

    MidiTimeSignature metre;
    if (!file.timeSignatures.empty()) metre = file.timeSignatures.front();
    out.bar = std::max(1L, std::lround(metre.QuartersPerBar() * kUnitsPerBeat));
    out.barTicks = std::max<int64_t>(1, std::llround(metre.QuartersPerBar() * file.ticksPerQuarter));
    if (file.timeSignatures.size() > 1)
        report.Note(fmt::format("the file changes its time signature {} times; bars follow the first, {}/{}",
                                file.timeSignatures.size() - 1, metre.numerator, metre.denominator));
    report.Note(fmt::format("time signature {}/{}: a bar is {} beats", metre.numerator, metre.denominator,
                            BeatsText(out.bar)));
    return out;
}

Quantised Quantise(const MidiFile& file, int noteValue, const TimeMap& map, const Span& span, Report& report) {
    Quantised out;
    Grid& grid = out.grid;
    grid.noteValue = noteValue;
    grid.units = 32 / noteValue;
    // abc2midi names its tracks "note track" in their first text event.
    out.fromAbc2midi = std::any_of(file.tracks.begin(), file.tracks.end(),
                                   [](const MidiTrackInfo& t) { return t.firstText == "note track"; });

    std::map<std::pair<int, int>, Part> partsByKey;
    std::array<int, 16> channelProgram;
    channelProgram.fill(-1);
    for (const MidiNote& n : file.notes)
        if (n.program >= 0 && channelProgram[size_t(n.channel)] < 0) channelProgram[size_t(n.channel)] = n.program;
    int moved = 0, nudged = 0, duplicates = 0;
    for (const MidiNote& n : file.notes) {
        if (n.start < span.from || n.start >= span.to) continue;
        Part& part = partsByKey[{n.track, n.channel}];
        part.track = n.track;
        part.channel = n.channel;
        if (part.program < 0) part.program = n.program;
        const double at = map.Units(n.start) - span.origin;
        const double until = map.Units(std::min(n.end, span.to)) - span.origin;
        QNote q{grid.Snap(at), grid.Snap(until), n.key, at, until - at};
        if (q.end <= q.start) q.end = q.start + grid.units;
        // A tick is the finest step a file has; more than an eighth of a grid
        // step off is a note played off the grid, not a sequencer's habit.
        const double off = std::abs(at - double(q.start));
        if (off > double(grid.units) / 8) ++moved;
        else if (off > 1e-9) ++nudged;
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
    report.Note(fmt::format("grid: 1/{} notes; snapped {} note starts that lay just off it{} and {} that lay "
                            "further off",
                            noteValue, nudged, out.fromAbc2midi ? " (abc2midi starts notes a tick late)" : "", moved));
    if (duplicates)
        report.Note(fmt::format("dropped {} notes struck twice on the same key at the same moment", duplicates));
    report.droppedNotes += duplicates;
    return out;
}

std::optional<Span> ChooseSpan(const MidiFile& file, std::optional<BarRange> bars, const Timing& timing,
                               Report& report, std::string& error) {
    Span out;
    int64_t rangeStart = 0;
    if (bars) {
        if (bars->first < 1 || bars->last < bars->first) {
            error = fmt::format("--bars {}-{} is no range of bars (the first bar is 1)", bars->first, bars->last);
            return std::nullopt;
        }
        rangeStart = timing.barTicks * (bars->first - 1);
        out.from = rangeStart;
        out.to = timing.barTicks * bars->last;
    }
    int64_t first = std::numeric_limits<int64_t>::max(), last = 0;
    size_t kept = 0;
    for (const MidiNote& n : file.notes)
        if (n.start >= out.from && n.start < out.to) {
            first = std::min(first, n.start);
            last = std::max(last, std::min(n.end, out.to));
            ++kept;
        }
    if (!kept) {
        error = fmt::format("bars {} to {} hold no notes", bars ? bars->first : 1, bars ? bars->last : 0);
        return std::nullopt;
    }
    if (bars) report.Note(fmt::format("bars {} to {} of the file, as asked ({} notes)", bars->first, bars->last, kept));
    // The bar line at or before the first note, counted in the file's own bars.
    const int64_t silentBars = (first - rangeStart) / timing.barTicks;
    out.origin = timing.map.Units(rangeStart + silentBars * timing.barTicks);
    out.end = timing.map.Units(last) - out.origin;
    if (silentBars > 0) report.Note(fmt::format("left out {} silent bars at the start", silentBars));
    return out;
}

std::optional<Voices> ChooseMelody(std::vector<Part> parts, const MidiImportOptions& options, const Grid& grid,
                                   const Timing& timing, Report& report, std::string& error) {
    const long bar = timing.bar;
    std::optional<Pick> pick = PickMelody(parts, options, bar, error);
    if (!pick) return std::nullopt;
    Voices voices;
    const bool named = options.melodyTrack || options.melodyName;
    Skyline sky;
    if (!named) sky = ChooseByBar(parts, pick->index, bar);
    std::map<size_t, int> barsOf;
    for (size_t i : sky.partOfBar) ++barsOf[i];
    if (named || barsOf.size() <= 1) {
        const size_t only = barsOf.empty() ? pick->index : barsOf.begin()->first;
        if (only != pick->index) {
            pick->why = "the highest part wherever the music plays";
            pick->index = only;
        }
        voices.melody = std::move(parts[pick->index]);
        parts.erase(parts.begin() + long(pick->index));
        voices.others = std::move(parts);
        DropGraceNotes(voices.melody, grid, timing.map.UnitsPerSecond(), report);
        SplitLoneChordalPart(voices, report);
        report.Note(fmt::format("melody: {} ({}, average top note {})", voices.melody.Label(), pick->why,
                                MidiImporter::KeyName(int(std::lround(pick->topMean)))));
    } else {
        // The tune passes from part to part: each bar's notes come from its part.
        size_t most = barsOf.begin()->first;
        for (auto [i, n] : barsOf)
            if (n > barsOf.at(most)) most = i;
        Part melody = parts[most];
        melody.notes.clear();
        for (size_t i = 0; i < parts.size(); ++i) {
            std::erase_if(parts[i].notes, [&](const QNote& q) {
                size_t b = size_t(q.start / bar);
                if (b >= sky.partOfBar.size() || sky.partOfBar[b] != i) return false;
                melody.notes.push_back(q);
                return true;
            });
        }
        std::sort(melody.notes.begin(), melody.notes.end(), [](const QNote& a, const QNote& b) {
            return a.start != b.start ? a.start < b.start : a.key < b.key;
        });
        int switches = 0;
        for (size_t b = 1; b < sky.partOfBar.size(); ++b) switches += sky.partOfBar[b] != sky.partOfBar[b - 1];
        std::string who;
        for (auto [i, n] : barsOf) who += fmt::format("{}{} in {} bars", who.empty() ? "" : ", ", parts[i].Label(), n);
        std::erase_if(parts, [](const Part& p) { return p.notes.empty(); });
        voices.melody = std::move(melody);
        voices.others = std::move(parts);
        DropGraceNotes(voices.melody, grid, timing.map.UnitsPerSecond(), report);
        report.Note(fmt::format("melody: the highest part bar by bar, changing {} times: {}", switches, who));
    }
    for (QNote& q : voices.melody.notes) q.key = Fold(q.key, kPianoLow, kPianoHigh);
    voices.melody.role = Role::Melody;
    return voices;
}

void FillRestTaps(Voices& voices, long pulse, Report& report) {
    std::vector<QNote>& tune = voices.melody.notes;
    long end = 0;
    for (const Part& p : voices.others)
        if (!p.Drum())
            for (const QNote& q : p.notes) end = std::max(end, q.start + 1);
    std::vector<bool> busy(size_t(end / pulse) + 1, false);
    for (const QNote& q : tune)
        for (long t = q.start / pulse; t * pulse < q.end && size_t(t) < busy.size(); ++t) busy[size_t(t)] = true;
    int filled = 0;
    for (size_t slot = 0; slot < busy.size(); ++slot) {
        if (busy[slot]) continue;
        const long from = long(slot) * pulse, to = from + pulse;
        // The earliest start of another part in the tap, its highest note.
        Part* best = nullptr;
        const QNote* chosen = nullptr;
        for (Part& p : voices.others) {
            if (p.Drum()) continue;
            auto first = std::lower_bound(p.notes.begin(), p.notes.end(), from,
                                          [](const QNote& q, long t) { return q.start < t; });
            for (auto it = first; it != p.notes.end(); ++it) {
                const QNote& q = *it;
                if (q.start >= to) break;
                if (!chosen || q.start < chosen->start || (q.start == chosen->start && q.key > chosen->key)) {
                    chosen = &q;
                    best = &p;
                }
            }
        }
        if (!chosen) continue;
        QNote taken = *chosen;
        taken.key = Fold(taken.key, kPianoLow, kPianoHigh);
        best->notes.erase(best->notes.begin() + (chosen - best->notes.data()));
        tune.insert(std::upper_bound(tune.begin(), tune.end(), taken,
                                     [](const QNote& a, const QNote& b) {
                                         return a.start != b.start ? a.start < b.start : a.key < b.key;
                                     }),
                    taken);
        for (long t = taken.start / pulse; t * pulse < taken.end && size_t(t) < busy.size(); ++t) busy[size_t(t)] = true;
        ++filled;
    }
    std::erase_if(voices.others, [](const Part& p) { return p.notes.empty(); });
    if (filled)
        report.Note(fmt::format("filled {} taps the tune leaves silent with the highest note another part starts "
                                "in them",
                                filled));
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

FirstPass PlayedFirstPass(const std::vector<long>& bounds, long pulse, int baseBpm) {
    FirstPass out;
    const double secondsPerUnit = 60.0 / baseBpm / kUnitsPerBeat;
    const double taps = baseBpm / 60.0 / (double(pulse) / kUnitsPerBeat);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const double scale = Playfield::CalculateSpeedScaleDueToParagraphStt(int(i) + 1);
        out.seconds += double(bounds[i + 1] - bounds[i]) * secondsPerUnit / scale;
        out.topSpeed = scale;
        out.topTapsPerSecond = taps * scale;
    }
    return out;
}

std::optional<std::vector<long>> ParagraphBounds(const std::vector<MidiMarker>& markers, const Voices& voices,
                                                 const Timing& timing, const Span& span, const Grid& grid,
                                                 long pulse, std::optional<int> paragraphBars, Report& report,
                                                 std::string& error) {
    // The first pass should last close to the music's own length and end at
    // a pace a player can tap: every paragraph after the third plays faster.
    constexpr double kMinPlayedShare = 0.85;
    constexpr double kMaxTapsPerSecond = 8;
    constexpr int kPhraseBars = 4;

    const long bar = timing.bar;
    // The music's end on the grid: the file's last note's end (a note the
    // sheet leaves out still ends there), or a note the grid lengthened.
    // Not rounded to a tap: the main line's last tile takes up what is left
    // of a tap. A song shorter than one tap lasts one.
    long end = std::max(grid.Snap(span.end), pulse);
    for (const QNote& q : voices.melody.notes) end = std::max(end, q.end);
    for (const Part& p : voices.others)
        for (const QNote& q : p.notes) end = std::max(end, q.end);
    const double musicSeconds = double(end) * 60.0 / timing.baseBpm / kUnitsPerBeat;
    auto playable = [&](const std::vector<long>& starts) {
        std::vector<long> bounds = starts;
        bounds.push_back(end);
        FirstPass pass = PlayedFirstPass(bounds, pulse, timing.baseBpm);
        return pass.seconds >= kMinPlayedShare * musicSeconds && pass.topTapsPerSecond <= kMaxTapsPerSecond;
    };
    // A paragraph starts on a bar line a whole number of taps after the
    // previous one, so no tap is cut in two, and a whole tap before the end.
    auto nextStart = [&](long previous, long candidate) {
        for (long at = (candidate + bar - 1) / bar * bar; at + pulse <= end; at += bar)
            if (at > previous && (at - previous) % pulse == 0) return at;
        return end;
    };
    auto everyBars = [&](long barsPer) {
        std::vector<long> starts{0};
        for (long at = barsPer * bar; at < end;) {
            long s = nextStart(starts.back(), at);
            if (s >= end) break;
            starts.push_back(s);
            at = s + barsPer * bar;
        }
        // A short tail joins the paragraph before it.
        if (starts.size() > 1 && (end - starts.back()) * 2 < barsPer * bar) starts.pop_back();
        return starts;
    };
    std::vector<long> starts{0};
    std::string how;
    std::vector<long> markerBars;
    for (const MidiMarker& m : markers) {
        long at = long(std::llround(timing.map.Units(m.tick) - span.origin));
        at = (at + bar / 2) / bar * bar;
        if (at > 0 && at < end) markerBars.push_back(at);
    }
    if (paragraphBars && *paragraphBars < 0) {
        error = fmt::format("--paragraph-bars {} must be 0 or more", *paragraphBars);
        return std::nullopt;
    }
    if (paragraphBars && *paragraphBars > 0) {
        starts = everyBars(*paragraphBars);
        how = fmt::format("every {} bars", *paragraphBars);
    } else if (paragraphBars) {
        how = "one paragraph, as asked";
    } else if (!markerBars.empty()) {
        for (long at : markerBars) {
            long s = nextStart(starts.back(), at);
            if (s < end && s > starts.back()) starts.push_back(s);
        }
        // Neighbouring sections join, the shortest pair first, until the
        // first pass keeps its pace.
        int joined = 0;
        while (starts.size() > 1 && !playable(starts)) {
            size_t best = 1;
            long bestLength = std::numeric_limits<long>::max();
            for (size_t i = 1; i < starts.size(); ++i) {
                long next = i + 1 < starts.size() ? starts[i + 1] : end;
                if (next - starts[i - 1] < bestLength) {
                    bestLength = next - starts[i - 1];
                    best = i;
                }
            }
            starts.erase(starts.begin() + long(best));
            ++joined;
        }
        how = fmt::format("at the file's {} markers{}", markers.size(),
                          joined ? fmt::format(", {} sections joined to keep the first pass's pace", joined) : "");
    } else {
        // Whole phrases of four bars, as few to a paragraph as keep the pace.
        long barsPer = MidiImporter::kDefaultParagraphBars;
        while (!playable(everyBars(barsPer)) && barsPer * bar < end) barsPer += kPhraseBars;
        starts = everyBars(barsPer);
        how = barsPer == MidiImporter::kDefaultParagraphBars
                  ? fmt::format("every {} bars", barsPer)
                  : fmt::format("every {} bars, so the first pass keeps its pace", barsPer);
    }
    starts.push_back(end);
    std::string list;
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        list += fmt::format("{}bars {}-{}", i ? ", " : "", starts[i] / bar + 1, (starts[i + 1] + bar - 1) / bar);
    report.Note(fmt::format("paragraphs: {} ({}): {}", starts.size() - 1, how, list));
    FirstPass pass = PlayedFirstPass(starts, pulse, timing.baseBpm);
    report.Note(fmt::format("first pass: {:.1f} s as the game plays it ({:.1f} s of music), top speed {:.2f}x in "
                            "paragraph {}, {:.1f} taps a second",
                            pass.seconds, musicSeconds, pass.topSpeed, starts.size() - 1, pass.topTapsPerSecond));
    return starts;
}

}  // namespace midi_import

std::optional<MidiImport> MidiImporter::Import(const MidiFile& file, const MidiImportOptions& options,
                                               const NotationAlphabet& letters, std::string& error) {
    using namespace midi_import;
    Report report;
    std::optional<Timing> timing = TempoAndMetre(file, options.grid, options.bpm, report, error);
    if (!timing) return std::nullopt;
    std::optional<BarRange> bars;
    if (options.bars) bars = BarRange{options.bars->first, options.bars->second};
    std::optional<Span> span = ChooseSpan(file, bars, *timing, report, error);
    if (!span) return std::nullopt;
    Quantised quantised = Quantise(file, options.grid, timing->map, *span, report);
    const Grid grid = quantised.grid;
    std::optional<Voices> voices = ChooseMelody(std::move(quantised.parts), options, grid, *timing, report, error);
    if (!voices) return std::nullopt;
    std::optional<long> pulse = TapPulse(voices->melody.notes, options.baseBeats, *timing, report, error);
    if (!pulse) return std::nullopt;
    if (!options.melodyName && !options.melodyTrack) FillRestTaps(*voices, *pulse, report);
    CastSubLines(voices->others, report);
    std::optional<std::vector<long>> bounds =
        ParagraphBounds(file.markers, *voices, *timing, *span, grid, *pulse, options.paragraphBars, report, error);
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
    FirstPass pass = PlayedFirstPass(*bounds, *pulse, timing->baseBpm);
    result.firstPassSeconds = pass.seconds;
    result.topSpeed = pass.topSpeed;
    result.topTapsPerSecond = pass.topTapsPerSecond;
    result.fileSeconds = span->end / timing->map.UnitsPerSecond();
    result.sheetSeconds = double(bounds->back()) * 60.0 / timing->baseBpm / kUnitsPerBeat;
    const Layout layout{grid.units, timing->bar, *pulse, std::move(*bounds)};
    MainStats stats;
    result.sheet = WriteSheet(*voices, layout, timing->baseBpm, options.name, letters, report, stats);
    result.restShare = stats.taps ? double(stats.rests) / stats.taps : 0;
    result.restShareSounding = stats.sounding ? double(stats.restsSounding) / stats.sounding : 0;
    // What the sheet plays of the file: from the bar line it starts at to the
    // last note's end (a --bpm plays it faster or slower).
    const double asFile = result.sheetSeconds * timing->baseBpm / timing->fileBpm;
    report.Note(fmt::format("length: the sheet lasts {:.1f} s at {} bpm; the file lasts {:.1f} s from the bar the "
                            "sheet starts at to its last note's end ({:+.1f} %)",
                            result.sheetSeconds, timing->baseBpm, result.fileSeconds,
                            result.fileSeconds > 0 ? (asFile / result.fileSeconds - 1) * 100 : 0.0));
    report.Note(fmt::format("dropped notes: {}", report.droppedNotes));
    result.droppedNotes = report.droppedNotes;
    result.report = std::move(report.lines);
    return result;
}

}  // namespace kf
