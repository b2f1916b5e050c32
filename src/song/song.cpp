/*
 * Builds a Song from a sheet's JSON, going down one level at a time: song, paragraph, line, bar,
 * score. Lines split at ';' and bars at ',', and lengths are summed on the way back up, except
 * that a paragraph takes the length of its main line alone. A failure at one level makes the level
 * above fail too, with a warning logged at both, so a single bad score rejects the whole sheet. A
 * paragraph with fewer than two lines is different: it parses without a main line, and the song
 * needs at least one paragraph that has one.
 */
#include "song/song.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "song/song_constants.h"
#include "song/song_parser.h"
#include "song/text_units.h"

namespace kf {

namespace {

using nlohmann::json;
using text_units::ForEachPiece;

// A short picture of a JSON value for a message.
std::string Describe(const json& v) {
    if (v.is_string()) return fmt::format("\"{}\"", text_units::Clip(v.get_ref<const std::string&>(), 40));
    if (v.is_number() || v.is_boolean()) return v.dump();
    return std::string("a JSON ") + v.type_name();
}

// A whole number that fits an int: integers, and floats without a fraction.
std::optional<int> WholeNumber(const json& v) {
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    // Unsigned values are tested first because is_number_integer is true for them as well, and
    // reading a very large one as int64_t would change its value.
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        return u <= uint64_t(hi) ? std::optional<int>(int(u)) : std::nullopt;
    }
    if (v.is_number_integer()) {
        auto i = v.get<int64_t>();
        return i >= lo && i <= hi ? std::optional<int>(int(i)) : std::nullopt;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // The range test comes before the cast, since casting an out-of-range double to int is
        // undefined. 120.0 passes as 120; 120.5 does not equal its truncated value and is refused.
        if (std::isfinite(d) && d == std::trunc(d) && d >= lo && d <= hi) return int(d);
    }
    return std::nullopt;
}

// A number that fits a float.
std::optional<float> FloatNumber(const json& v) {
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    // Checked as a double first: 1e39 is finite there but exceeds the largest float, so it is
    // refused instead of being narrowed.
    if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) return std::nullopt;
    return float(d);
}

// An optional list of texts; null counts as absent. False: not such a list.
bool ReadTexts(const json& node, const char* key, std::vector<std::string>& out, std::string& why,
               std::string (*normalise)(std::string_view)) {
    // On failure why holds the reason, and out may already hold the texts before the bad entry;
    // the caller gives up on the paragraph then.
    auto it = node.find(key);
    if (it == node.end() || it->is_null()) return true;
    if (!it->is_array()) {
        why = fmt::format("\"{}\" must be a list of texts, not {}", key, Describe(*it));
        return false;
    }
    for (size_t i = 0; i < it->size(); ++i) {
        const json& e = (*it)[i];
        if (!e.is_string()) {
            why = fmt::format("\"{}\"[{}] must be a text, not {}", key, i, Describe(e));
            return false;
        }
        const auto& s = e.get_ref<const std::string&>();
        out.push_back(normalise ? normalise(s) : s);
    }
    return true;
}

}  // namespace

// --- SongScore ---------------------------------------------------------------

std::optional<SongScore> SongScore::ParsedFromData(std::optional<std::string_view> text,
                                                   std::string_view instrumentKey) {
    if (!text || text->empty()) {
        log::Warning("Something wrong, data invalid: {}", text.value_or(""));
        return std::nullopt;
    }
    const std::string_view t = *text;
    auto failed = [&] {
        log::Warning("Parse song score failed: {}", t);
        return std::nullopt;
    };
    SongScore score;
    // Both brackets must be present, in whatever order, for the note form. A text with one or none
    // is read as a bare length instead.
    if (t.find('[') != std::string_view::npos && t.find(']') != std::string_view::npos) {
        // Note form. A brace block is cut out everywhere and otherwise ignored.
        std::string withoutBraces;
        std::string_view rest = t;
        size_t openBrace = t.find('{'), closeBrace = t.find('}');
        if (openBrace != std::string_view::npos && closeBrace != std::string_view::npos) {
            if (closeBrace < openBrace) return failed();
            // rest becomes a view into withoutBraces, which is why that string is declared outside
            // this block and must not change while rest is in use.
            withoutBraces = RemoveAll(t, t.substr(openBrace, closeBrace - openBrace + 1));
            rest = withoutBraces;
        }
        // The length block can have gone with the brace block; then, as with
        // brackets in the wrong order, there is no block to read.
        size_t open = rest.find('['), close = rest.find(']');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) return failed();
        // The block keeps its brackets. From "A{b}[C]" the braces go first, leaving "A[C]"; the
        // block is then "[C]" and CoreNode is "A".
        std::string_view block = rest.substr(open, close - open + 1);
        score.CoreNode = RemoveAll(rest, block);
        score.Length = SongNotation::NodeLengthByInBlockAlphaString(block);
    } else {
        // Without a length block the same text serves as the node and as the source of the length.
        score.CoreNode = std::string(t);
        score.Length = SongNotation::EmptyLengthByAlphaString(t);
    }
    score.InstrumentKey = std::string(instrumentKey);
    return score;
}

std::string SongScore::ToString() const { return fmt::format("[{} - {} - {}]", CoreNode, Length, InstrumentKey); }

// --- SongBar -----------------------------------------------------------------

std::optional<SongBar> SongBar::ParsedFromData(std::optional<std::string_view> text, std::string_view instrumentKey) {
    if (!text || text->empty()) {
        log::Warning("Something wrong, data invalid: {}", text.value_or(""));
        return std::nullopt;
    }
    SongBar bar;
    bool ok = true;
    ForEachPiece(*text, ',', [&](std::string_view piece) {
        auto score = SongScore::ParsedFromData(piece, instrumentKey);
        // Sets ok and returns false in one step. The flag outlives the callback, so the bar can be
        // rejected after the split and its partly filled content is dropped.
        if (!score) return ok = false;
        bar.Length += score->Length;
        bar.BarScores.push_back(std::move(*score));
        return true;
    });
    if (!ok) {
        log::Warning("Parse song bar failed: {}", *text);
        return std::nullopt;
    }
    return bar;
}

std::string SongBar::ToString() const {
    std::string out = fmt::format("\t\t\tBar Scores: {}\n\t\t\t", BarScores.size());
    for (const auto& s : BarScores) out += s.ToString() + " ";
    return out;
}

// --- SongLine ----------------------------------------------------------------

std::optional<SongLine> SongLine::ParsedFromData(std::optional<std::string_view> text, std::string_view instrumentKey) {
    // Only an absent text is refused here, which is what a null entry in "scores" becomes; an
    // empty one goes on to the split.
    if (!text) {
        log::Warning("Something wrong, data invalid");
        return std::nullopt;
    }
    SongLine line;
    bool ok = true;
    ForEachPiece(*text, ';', [&](std::string_view piece) {
        auto bar = SongBar::ParsedFromData(piece, instrumentKey);
        if (!bar) return ok = false;
        line.Length += bar->Length;
        line.SongBars.push_back(std::move(*bar));
        return true;
    });
    if (!ok) {
        // The bar has logged its text; a line can be very long.
        log::Warning("Parse song line failed");
        return std::nullopt;
    }
    return line;
}

std::string SongLine::ToString() const {
    return fmt::format("\t\tSong Bars: {} - Length: {}", SongBars.size(), Length);
}

// --- SongParagraph -----------------------------------------------------------

std::string SongParagraph::HardcodeInstrument(std::string_view name) {
    // The first entry found anywhere in the name wins, so "bass2" has to come before "bass", which
    // it contains. "my-bass2" gives "bass2"; a name with none of them gets the default key.
    for (std::string_view known : {"bass2", "bass", "drum", "piano"})
        if (name.find(known) != std::string_view::npos) return std::string(known);
    return std::string(SongConstant::INSTRUMENT_DEFAULT_KEY);
}

std::optional<SongParagraph> SongParagraph::ParsedFromData(const json* node) {
    if (!node || node->is_null()) {
        log::Warning("Something wrong, data invalid");
        return std::nullopt;
    }
    std::string where = "A paragraph";
    auto failed = [&](const std::string& why) {
        if (!why.empty()) log::Warning("{}", why);
        log::Warning("Parse song paragraph failed");
        return std::nullopt;
    };
    if (!node->is_object()) return failed(fmt::format("A paragraph must be a JSON object, not {}", Describe(*node)));

    SongParagraph p;
    auto id = node->find("id");
    if (id == node->end()) return failed("A paragraph has no \"id\"");
    auto idValue = WholeNumber(*id);
    if (!idValue) return failed(fmt::format("\"id\" must be a whole number, not {}", Describe(*id)));
    p.ID = *idValue;
    where = fmt::format("Paragraph {}", p.ID);

    auto beats = node->find("baseBeats");
    if (beats == node->end()) return failed(where + " has no \"baseBeats\"");
    auto beatsValue = FloatNumber(*beats);
    // The board divides by it: a period of no beats has no meaning.
    if (!beatsValue || !(*beatsValue > 0.0f))
        return failed(fmt::format("{}: \"baseBeats\" must be a number above 0, not {}", where, Describe(*beats)));
    p.BaseBeats = *beatsValue;

    std::string why;
    // Instrument names are reduced to a known key or the default while reading, so the scores
    // below receive those keys; alternatives are stored as written.
    if (!ReadTexts(*node, "instruments", p.Instruments, why, &HardcodeInstrument)) return failed(where + ": " + why);
    if (!ReadTexts(*node, "alternatives", p.Alternatives, why, nullptr)) return failed(where + ": " + why);

    auto scores = node->find("scores");
    if (scores == node->end()) return failed(where + " has no \"scores\"");
    if (!scores->is_array())
        return failed(fmt::format("{}: \"scores\" must be a list of score lines, not {}", where, Describe(*scores)));
    // Too few lines is not an error: the paragraph keeps its ID and BaseBeats but has no MainLine,
    // and the song does not count it as playable.
    if (scores->size() < 2) {
        log::Warning("The song must have at least 2 lines, invalid number, songthing wrong");
        return p;
    }
    for (size_t i = 0; i < scores->size(); ++i) {
        const json& e = (*scores)[i];
        // A null entry leaves text empty, which SongLine refuses, so it fails the paragraph. The
        // view reads straight from the JSON node, and the scores copy what they keep into strings
        // of their own.
        std::optional<std::string_view> text;
        if (e.is_string())
            text = e.get_ref<const std::string&>();
        else if (!e.is_null())
            return failed(fmt::format("{}: \"scores\"[{}] must be a text, not {}", where, i, Describe(e)));
        // Line i takes instrument i. With three lines and one instrument, the two sub lines fall
        // back to the default key.
        std::string_view key = i < p.Instruments.size() ? std::string_view(p.Instruments[i])
                                                        : SongConstant::INSTRUMENT_DEFAULT_KEY;
        auto line = SongLine::ParsedFromData(text, key);
        // A sub line that does not parse fails the paragraph like the main
        // line: the game-side song needs every stored line.
        if (!line) return failed(fmt::format("{}: \"scores\"[{}] does not parse", where, i));
        if (i == 0) {
            // Sub line lengths are left out, so a main line of 16 beats with a sub line of 20
            // gives 16.
            p.Length = line->Length;
            p.MainLine = std::move(*line);
        } else {
            p.SubLines.push_back(std::move(*line));
        }
    }
    return p;
}

std::string SongParagraph::ToString() const {
    std::string out = fmt::format("\tID: {}\n\tBase Beats: {}\n\tLength: {}\n", ID, BaseBeats, Length);
    out += MainLine ? MainLine->ToString() + "\n" : "\t\tNOMAINLINE \n";
    for (const auto& line : SubLines) out += line.ToString() + "\n";
    out += "-----------------";
    return out;
}

// --- Song --------------------------------------------------------------------

std::shared_ptr<Song> Song::ParsedFromData(const json* node) {
    if (!node || node->is_null()) {
        log::Warning("Something wrong, data invalid");
        return nullptr;
    }
    auto failed = [](const std::string& why) -> std::shared_ptr<Song> {
        if (!why.empty()) log::Warning("{}", why);
        log::Warning("Parse song failed");
        return nullptr;
    };
    if (!node->is_object()) return failed(fmt::format("The sheet must be a JSON object, not {}", Describe(*node)));

    auto bpm = node->find("baseBpm");
    if (bpm == node->end()) return failed("The sheet has no \"baseBpm\"");
    auto bpmValue = WholeNumber(*bpm);
    // No tempo, no beat: 60 / 0 would make every time infinite.
    if (!bpmValue || *bpmValue <= 0)
        return failed(fmt::format("\"baseBpm\" must be a whole number above 0, not {}", Describe(*bpm)));

    auto song = std::make_shared<Song>();
    song->BeatBaseTime = SongNotation::BeatBaseTime(float(*bpmValue));

    auto musics = node->find("musics");
    if (musics == node->end()) return failed("The sheet has no \"musics\"");
    if (!musics->is_array())
        return failed(fmt::format("\"musics\" must be a list of paragraphs, not {}", Describe(*musics)));
    // Checked before the loop so that an oversized sheet is refused without parsing its
    // paragraphs.
    if (musics->size() > Song::MAX_PARAGRAPHS)
        return failed(fmt::format("The sheet has {} paragraphs; a song has at most {}", musics->size(),
                                  Song::MAX_PARAGRAPHS));
    bool playable = false;
    for (const json& element : *musics) {
        auto paragraph = SongParagraph::ParsedFromData(&element);
        // The paragraph has already logged its reason, so the empty text adds none.
        if (!paragraph) return failed("");
        // Paragraphs without lines are stored as well and keep their place in the list; one with a
        // main line is enough here.
        playable = playable || paragraph->MainLine.has_value();
        song->Length += paragraph->Length;
        song->Paragraphs.push_back(std::move(*paragraph));
    }
    // Paragraphs without lines are left out of the game; with none left
    // there is nothing to play.
    if (!playable) return failed("The song has no paragraph with at least 2 score lines");
    return song;
}

// Hands the same pointer to the song and its current paragraphs without taking ownership, so the
// listener has to stay alive while they use it. Paragraphs added later do not receive it from this
// call.
void Song::SetListernerDelegate(SongPlayerListener* listener) {
    ListenerDelegate = listener;
    for (auto& p : Paragraphs) p.SetListernerDelegate(listener);
}

std::string Song::ToString() const {
    std::string out = "--------- Song Info ---------------------\n";
    out += fmt::format("BaseBPM: {}\n", BeatBaseTime);
    out += fmt::format("Song Paragraphs: {}\n", Paragraphs.size());
    for (const auto& p : Paragraphs) out += p.ToString() + "\n";
    out += "-----------------------------------------";
    return out;
}

}  // namespace kf
