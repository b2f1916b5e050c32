// The importer's last stage: the voices as score lines in the notation's
// letters, one paragraph at a time.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "authoring/midi_import.h"
#include "authoring/midi_import_stages.h"
#include "song/text_units.h"

namespace kf {

namespace midi_import {

namespace {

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

std::string ChordText(const std::vector<std::string>& names, bool bracket) {
    if (names.size() == 1) return names.front();
    std::string out = bracket ? "(" : "";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? "." : "") + names[i];
    return out + (bracket ? ")" : "");
}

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

// When the other parts sound: their notes as disjoint spans, by start.
class Sounding {
public:
    explicit Sounding(const std::vector<Part>& parts) {
        std::vector<std::pair<long, long>> all;
        for (const Part& p : parts)
            for (const QNote& q : p.notes) all.emplace_back(q.start, q.end);
        std::sort(all.begin(), all.end());
        for (auto [a, b] : all) {
            if (!spans_.empty() && a <= spans_.back().second) spans_.back().second = std::max(spans_.back().second, b);
            else spans_.emplace_back(a, b);
        }
    }
    bool Any(long from, long to) const {
        auto it = std::upper_bound(spans_.begin(), spans_.end(), std::pair<long, long>{from, std::numeric_limits<long>::max()});
        if (it != spans_.begin() && std::prev(it)->second > from) return true;
        return it != spans_.end() && it->first < to;
    }

private:
    std::vector<std::pair<long, long>> spans_;
};

// The tune from `a` to `b` as tiles. Taps begin where a note starts on the
// pulse or where the tune falls silent; a note held over later pulses makes
// one long tile, and notes between the pulses sound inside their tap. The
// song's end need not fall on a tap: less than a tap left at `b` joins the
// tile before it, which no tap is too short for.
std::string MainLine(const std::vector<QNote>& melody, long a, long b, long pulse, const Writer& w,
                     const Sounding& others, MainStats& stats) {
    Onsets on = Group(melody, a, b);
    auto held = [&](long t) {
        return std::any_of(melody.begin(), melody.end(), [&](const QNote& q) { return q.start < t && q.end > t; });
    };
    std::vector<long> cuts;
    for (long t = a; t < b; t += pulse)
        if (t == a || on.count(t) || !held(t)) cuts.push_back(t);
    if (cuts.size() > 1 && b - cuts.back() < pulse) cuts.pop_back();
    cuts.push_back(b);
    Writer::Line line;
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
        const long s = cuts[c], e = cuts[c + 1], L = e - s;
        auto from = on.lower_bound(s), to = on.lower_bound(e);
        if (from == to) {
            // Silence: one rest tile per pulse, the last one to the end.
            for (long t = s, n = pulse; t < e; t += n) {
                n = e - t < 2 * pulse ? e - t : pulse;
                w.Add(line, a, t, w.Rest(n));
                ++stats.rests;
                ++stats.taps;
                if (others.Any(t, t + n)) {
                    ++stats.sounding;
                    ++stats.restsSounding;
                }
            }
            continue;
        }
        ++stats.taps;
        ++stats.sounding;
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

const char* Instrument(Role role) { return role == Role::Drum ? "drum" : role == Role::Bass ? "bass" : "piano"; }

}  // namespace

std::string WriteSheet(const Voices& voices, const Layout& layout, int baseBpm, const std::string& name,
                       const NotationAlphabet& letters, Report& report, MainStats& stats) {
    const std::vector<long>& bounds = layout.bounds;
    Writer w(letters, layout.bar);
    const Sounding others(voices.others);
    nlohmann::ordered_json sheet;
    if (!name.empty()) sheet["name"] = name;
    sheet["baseBpm"] = baseBpm;
    sheet["musics"] = nlohmann::ordered_json::array();
    for (size_t p = 0; p + 1 < bounds.size(); ++p) {
        const long a = bounds[p], b = bounds[p + 1];
        nlohmann::ordered_json paragraph;
        paragraph["id"] = int(p) + 1;
        paragraph["baseBeats"] = double(layout.pulse) / kUnitsPerBeat;
        std::vector<std::string> instruments{"piano"};
        std::vector<std::string> lines{MainLine(voices.melody.notes, a, b, layout.pulse, w, others, stats)};
        for (const Part& part : voices.others) {
            instruments.push_back(Instrument(part.role));
            lines.push_back(SubLine(part, a, b, layout.grid, w));
        }
        if (voices.others.empty()) {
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
    if (voices.others.empty())
        report.Note("the file has nothing besides the melody: each paragraph gets a silent sub line");
    report.Note(fmt::format("main line: {} short tiles, {} long tiles, {} double-tile halves, {} runs inside a tap, "
                            "{} rest tiles",
                            stats.shortTiles, stats.longTiles, stats.doubleHalves, stats.complex, stats.rests));
    report.Note(fmt::format("rest tiles: {} of {} taps ({:.1f} %); {} of the {} taps while some part sounds "
                            "({:.1f} %)",
                            stats.rests, stats.taps, stats.taps ? 100.0 * stats.rests / stats.taps : 0.0,
                            stats.restsSounding, stats.sounding,
                            stats.sounding ? 100.0 * stats.restsSounding / stats.sounding : 0.0));
    if (stats.movedInRuns)
        report.Note(fmt::format("{} note starts inside runs were moved to the nearest step of their run",
                                stats.movedInRuns));
    // The name comes from a file name, which need not be UTF-8.
    return sheet.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace midi_import

std::string MidiImporter::LengthLetters(const NotationAlphabet& a, long units) {
    return midi_import::Letters({a.LENGTH_CHAR_A, a.LENGTH_CHAR_B, a.LENGTH_CHAR_C, a.LENGTH_CHAR_D,
                                 a.LENGTH_CHAR_E, a.LENGTH_CHAR_F, a.LENGTH_CHAR_G},
                                units);
}

std::string MidiImporter::RestLetters(const NotationAlphabet& a, long units) {
    return midi_import::Letters({a.EMPTY_CHAR_A, a.EMPTY_CHAR_B, a.EMPTY_CHAR_C, a.EMPTY_CHAR_D, a.EMPTY_CHAR_E,
                                 a.EMPTY_CHAR_F, a.EMPTY_CHAR_G},
                                units);
}

std::string MidiImporter::KeyName(int key) {
    static constexpr std::array<std::string_view, 12> kPitch{"C", "#C", "D", "#D", "E", "F",
                                                             "#F", "G", "#G", "A", "#A", "B"};
    if (key < 12 || key > 127) return {};
    return fmt::format("{}-{}", kPitch[size_t(key % 12)], key / 12 - 1);
}

}  // namespace kf
