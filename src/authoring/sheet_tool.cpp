/*
 * Runs the command line that checks sheets, prints them as JSON and makes them from MIDI files.
 * Run reads the options before the command and loads the notation alphabet, which must happen
 * before a sheet is parsed or imported. Load is the common path: it parses the text, converts it
 * to the game's song and gathers warnings from the log, the tile speed and a simulated playback.
 * The commands then print its SheetReport and turn it into an exit status: 0 for success, 1 for a
 * problem with a file, 2 for bad arguments or an unusable alphabet.
 */
#include "authoring/sheet_tool.h"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <fstream>
#include <iterator>
#include <ostream>
#include <type_traits>

#include "constants/constant.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "authoring/assets/catalogue.h"
#include "authoring/midi_import.h"
#include "engine/sdl/mixer.h"
#include "engine/text.h"
#include "song/text_units.h"

namespace kf {

namespace {

// Goes to the normal output for --help and to the error stream when arguments are refused.
void Usage(std::ostream& err) {
    err << "usage: keyfall-sheet [--alphabet FILE] check FILE...\n"
           "       keyfall-sheet [--alphabet FILE] inspect FILE\n"
           "       keyfall-sheet [--alphabet FILE] import-midi FILE.mid [-o|--out OUT.json]\n"
           "                     [--melody NAME | --melody-track N] [--grid 4|8|16|32] [--bpm N]\n"
           "                     [--base-beats B] [--paragraph-bars N] [--bars A-B] [--name NAME]\n"
           "       keyfall-sheet [--alphabet FILE] listen FILE --wav OUT.wav [--seconds S] [--assets DIR]\n"
           "  check        parse each sheet as the game does, print its warnings; exit 1 if one does not load\n"
           "  inspect      print the parsed and converted song as JSON; exit 1 if it does not load\n"
           "  import-midi  turn a Standard MIDI File into a sheet (stdout without -o); what it decided goes to stderr\n"
           "  listen       render a sheet through the game's instruments into a WAV file\n"
           "  --alphabet FILE  the notation alphabet to use instead of the game's \"Private/ENCRYPT\"\n";
}

// The length goes in without quotes, because FormatFloat adds its own when the value is not a JSON
// number.
std::string ScoreJson(const SongScore& s) {
    return fmt::format("{{\"core\": {}, \"length\": {}, \"instrument\": {}}}", SheetTool::QuoteJson(s.CoreNode),
                       SheetTool::FormatFloat(s.Length), SheetTool::QuoteJson(s.InstrumentKey));
}

// Flattens the bars into one array, so bar borders do not show in the output. The flag, unlike an
// index, places commas correctly across bars, empty ones included.
std::string LineJson(const SongLine& line) {
    std::string out = "[";
    bool first = true;
    for (const SongBar& bar : line.SongBars)
        for (const SongScore& s : bar.BarScores) {
            if (!first) out += ", ";
            first = false;
            out += ScoreJson(s);
        }
    return out + "]";
}

// A null paragraph gives "[]", which is how InspectJson shows one that has no main line.
std::string NodesJson(const GSongParagraph* g) {
    std::string out = "[";
    if (g)
        for (size_t i = 0; i < g->Nodes.size(); ++i) {
            const GSongScore& node = g->Nodes[i];
            if (i) out += ", ";
            out += "{\"main\": " + ScoreJson(*node.MainScore) + ", \"subs\": [";
            for (size_t k = 0; k < node.SubScores.size(); ++k) {
                const GSubScore& sub = node.SubScores[k];
                if (k) out += ", ";
                out += fmt::format("{{\"core\": {}, \"length\": {}, \"instrument\": {}, \"delay\": {}}}",
                                   SheetTool::QuoteJson(sub.Score->CoreNode), SheetTool::FormatFloat(sub.Score->Length),
                                   SheetTool::QuoteJson(sub.Score->InstrumentKey), SheetTool::FormatFloat(sub.Delay));
            }
            out += "]}";
        }
    return out + "]";
}

std::string WarningsJson(const std::vector<std::string>& warnings) {
    std::string out = "[";
    for (size_t i = 0; i < warnings.size(); ++i) out += (i ? ", " : "") + SheetTool::QuoteJson(warnings[i]);
    return out + "]";
}

// How long each sample the build renders lasts, by instrument and note
// name: a name missing here is silent in the game.
const std::map<std::string, std::map<std::string, double>>& SampleSeconds() {
    // Built on the first call and kept, so the references and iterators ListenWarnings holds stay
    // valid. The prefix is cut from the folder: sounds in "Audio/Music/x" are filed under "x", the
    // key that a score's instrument is looked up by.
    static const auto table = [] {
        std::map<std::string, std::map<std::string, double>> out;
        const std::string prefix = "Audio/Music/";
        for (const assets::SoundSpec& spec : assets::SoundCatalogue())
            if (spec.folder.rfind(prefix, 0) == 0) out[spec.folder.substr(prefix.size())][spec.name] = spec.seconds;
        return out;
    }();
    return table;
}

// False for infinity, NaN and anything from 1e30 up, which this tool treats as a length that never
// ends. Negative values pass.
bool PlainLength(float length) { return std::isfinite(length) && length < 1e30f; }

// The notes one score strikes, with their delay in seconds, as the note
// player sounds it (complex steps and rolls included), while `budget` lasts:
// a roll of a long enough score strikes without end.
void Strikes(const SongScore& score, float beatTime, long& budget,
             const std::function<void(const std::string&, double)>& strike) {
    // Strikes the names of one chord at the same moment: "(a.b)" loses its brackets and is split
    // at the dot into a and b. Empty names, rests and nested complex nodes strike nothing.
    auto chord = [&](const std::string& text, double at) {
        std::string plain = RemoveAll(RemoveAll(text, "("), ")");
        for (const std::string& name : Split(plain, '.'))
            if (!name.empty() && !SongNotation::IsEmptySound(name) && name != "empty" && name != "mute" &&
                !SongNotation::IsComplexNode(name))
                strike(name, at);
    };
    // Without a cut the node is a plain chord, struck once with no delay.
    std::optional<ComplexCut> cut = SongNotation::CutComplexNode(score.CoreNode);
    if (!cut) {
        chord(score.CoreNode, 0);
        return;
    }
    const double L = score.Length, T = beatTime;
    double at = 0;
    if (cut->step == ComplexStep::Roll) {
        if (!PlainLength(score.Length)) return;  // warned about as a length
        // The number of rounds through all the parts. With L = 4 and T = 0.5 it is 4 / 0.125 * 0.5
        // = 16, and parts are 0.0625 s apart, so a roll of two parts strikes 32 chords within 2 s.
        const double n = L / (T * 0.25) * 0.5;
        // A fractional n still gets its last round: 2.5 gives three. Each round costs one unit of
        // budget whatever its number of parts, and the budget is what ends the loop when n is huge
        // or infinite.
        for (long i = 0; double(i) < n && budget > 0; ++i, --budget)
            for (const std::string& part : cut->parts) {
                chord(part, at);
                at += T * 0.125;
            }
        return;
    }
    // The share of the score's duration between one part and the next. For a Quarter step with L =
    // 2 and T = 0.5, parts start 0.25 s apart.
    const double fraction = cut->step == ComplexStep::Quarter ? 0.25 : cut->step == ComplexStep::Eighth ? 0.125 : 0.0625;
    for (const std::string& part : cut->parts) {
        chord(part, at);
        at += L * T * fraction;
    }
}

// What listening to the sheet would meet: notes without a sample, a length
// that never ends, more notes at once than the mixer has voices.
void ListenWarnings(const Song& song, std::vector<std::string>& warnings) {
    // Added once for the whole song; the loop below also names each paragraph it reaches whose own
    // length is at fault.
    if (!PlainLength(song.Length))
        warnings.push_back(fmt::format("The song lasts {} beats: a length letter is unknown, so it never ends",
                                       SheetTool::FormatFloat(song.Length)));
    const auto& samples = SampleSeconds();
    // Enough for any sheet a person writes; a sheet past it is checked up to there.
    long budget = 1'000'000;
    // Pairs of instrument and note name already warned about, so a missing sample is reported
    // once, with the first paragraph that uses it.
    std::set<std::pair<std::string, std::string>> missing;
    std::vector<std::pair<double, int>> edges;  // voice starts (+1) and ends (-1), in seconds
    double start = 0;
    for (const SongParagraph& p : song.Paragraphs) {
        if (!PlainLength(p.Length))
            warnings.push_back(fmt::format("Paragraph {}: it lasts {} beats: a length letter is unknown", p.ID,
                                           SheetTool::FormatFloat(p.Length)));
        // The main line and the sub lines sound together, so each is walked from the same
        // paragraph start with a clock of its own.
        std::vector<const SongLine*> lines;
        if (p.MainLine) lines.push_back(&*p.MainLine);
        for (const SongLine& l : p.SubLines) lines.push_back(&l);
        for (const SongLine* line : lines) {
            double t = start;
            for (const SongBar& bar : line->SongBars)
                for (const SongScore& score : bar.BarScores) {
                    // May be the end iterator for an instrument without samples. The callback
                    // checks for that, so each of its notes is still reported by name.
                    auto bank = samples.find(score.InstrumentKey);
                    // Each score costs one unit, and the rounds of a roll are taken from the same
                    // budget inside Strikes.
                    if (budget-- <= 0) break;
                    Strikes(score, song.BeatBaseTime, budget, [&](const std::string& name, double delay) {
                        auto sample = bank == samples.end() ? nullptr : &bank->second;
                        // The default iterator only gives the variable a type when there is no
                        // bank; the test of sample comes first, so it is never compared.
                        auto it = sample ? sample->find(name) : decltype(sample->end()){};
                        if (!sample || it == sample->end()) {
                            if (missing.insert({score.InstrumentKey, name}).second)
                                warnings.push_back(fmt::format("Paragraph {}: no {} sample is named {}: the note is "
                                                               "silent",
                                                               p.ID, score.InstrumentKey, SheetTool::QuoteJson(name)));
                            return;
                        }
                        // Behind an endless length t is infinite. Such notes are still checked for
                        // a sample, but they add no voices.
                        if (!std::isfinite(t)) return;
                        edges.emplace_back(t + delay, 1);
                        // A voice is counted for as long as its sample lasts, not for the length
                        // of the score, so short notes with long samples overlap.
                        edges.emplace_back(t + delay + it->second, -1);
                    });
                    // After a length that never ends nothing else is heard.
                    t = PlainLength(score.Length) ? t + double(score.Length) * song.BeatBaseTime
                                                  : std::numeric_limits<double>::infinity();
                }
        }
        // Paragraphs behind an endless one are never reached, so they are not checked.
        if (!PlainLength(p.Length)) break;
        start += double(p.Length) * song.BeatBaseTime;
    }
    // Pairs compare by time and then by change, and -1 sorts before +1. If one sample ends at 1.0
    // s and another starts at 1.0 s, the count goes 1, 0, 1 and never shows 2.
    std::sort(edges.begin(), edges.end());  // an end before a start at the same moment
    int voices = 0, most = 0;
    double when = 0;
    for (auto [at, change] : edges) {
        voices += change;
        // Strictly greater, so the time reported is the first moment at which the peak is reached.
        if (voices > most) {
            most = voices;
            when = at;
        }
    }
    if (most > AudioMixer::kMaxVoices)
        warnings.push_back(fmt::format("{} notes sound at once at {:.2f} s, more than the {} voices the mixer has: "
                                       "the oldest are cut short",
                                       most, when, AudioMixer::kMaxVoices));
}

}  // namespace

// The result may hold no song, so callers test Loaded() before they use song or game. Warnings
// keep a fixed order: those logged while parsing and converting, then tile speed, then playback.
SheetReport SheetTool::Load(const std::optional<TextAsset>& asset) {
    SheetReport report;
    {
        // Must exist before parsing starts, because the parser and the conversion report through
        // the log. The block ends the capture before the checks below, which add their warnings
        // directly.
        LogCapture capture;
        report.song = SongParser::ParseSong(asset);
        if (report.song) report.game = GSong::ParseFromSong(report.song);
        for (const LogLine& line : capture.Lines())
            if (line.level != LogLevel::Info) report.warnings.push_back(line.text);
    }
    // The game loads such a sheet, but no one can play it: at the first
    // pass's speed its tiles would jump more than a tile each frame.
    if (report.song) {
        // The time one frame lasts, in seconds, the unit of the period below.
        const double frame = 1.0 / Constant::APPLICATION_FRAME_RATE;
        for (const SongParagraph& p : report.song->Paragraphs) {
            double period = double(report.song->BeatBaseTime) * p.BaseBeats / Constant::FIRST_PARAGRAPH_SPEED_SCALE;
            // Written as a negated comparison so that a NaN period, for which each comparison is
            // false, is warned about too. Paragraphs without a main line are left out.
            if (p.MainLine && !(period >= frame))
                report.warnings.push_back(fmt::format(
                    "Paragraph {}: a tile would move more than its own length each frame (a period lasts {} ms, "
                    "a frame {:.1f} ms); raise \"baseBeats\" or lower \"baseBpm\"",
                    p.ID, FormatFloat(float(period * 1000)), frame * 1000));
        }
    }
    if (report.song) ListenWarnings(*report.song, report.warnings);
    return report;
}

// Returns nullopt when the file cannot be read or does not fit the parser's size limit. The reason
// is not passed on. The asset is named after the path.
std::optional<TextAsset> SheetTool::ReadFile(const std::filesystem::path& path) {
    std::string why;
    std::optional<std::string> read = ReadRegularFile(path, SongParser::kMaxSheetBytes, why);
    if (!read) return std::nullopt;
    std::string text = std::move(*read);
    // Drops a UTF-8 byte order mark, so that the text begins with the sheet's own first character.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return TextAsset(path.string(), std::move(text));
}

// JSON has no NaN or infinity, so these come back as strings with their quotes included, and
// callers must not quote the result again. Other values get the shortest text that reads back as
// the same float, such as 0.1.
std::string SheetTool::FormatFloat(float value) {
    if (std::isnan(value)) return "\"nan\"";
    if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
    return fmt::format("{}", value);
}

std::string SheetTool::QuoteJson(std::string_view text) {
    // Warnings quote sheet text, which may be cut anywhere: keep the output
    // valid UTF-8 whatever it holds.
    std::string clean;
    if (!text_units::IsValidUtf8(text)) {
        std::u16string units;
        // Invalid text takes a detour through UTF-16 units and is encoded afresh; valid text is
        // used as it stands, without a copy.
        text_units::ForEachUnit(text, [&](char16_t u) {
            units += u;
            return true;
        });
        clean = text_units::ToUtf8(units);
        text = clean;
    }
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
                else
                    out += c;
        }
    }
    return out + "\"";
}

std::string SheetTool::InspectJson(const SheetReport& report) {
    // The short form for a failed load: the warnings are still printed, and song and game are not
    // touched.
    if (!report.Loaded()) return "{\"loaded\": false, \"warnings\": " + WarningsJson(report.warnings) + "}";
    const Song& song = *report.song;
    std::string out = fmt::format("{{\"beatBaseTime\": {}, \"length\": {}, \"paragraphs\": [",
                                  FormatFloat(song.BeatBaseTime), FormatFloat(song.Length));
    // The game-side song lists the paragraphs that have a main line, in order.
    size_t converted = 0;
    for (size_t i = 0; i < song.Paragraphs.size(); ++i) {
        const SongParagraph& p = song.Paragraphs[i];
        const GSongParagraph* g = nullptr;
        // Moves on only for paragraphs with a main line. If the first and third of three have one,
        // they get game paragraphs 0 and 1 and the second gets null. The bound covers a game song
        // that lists fewer.
        if (p.MainLine && converted < report.game->Paragraphs.size()) g = &report.game->Paragraphs[converted++];
        if (i) out += ", ";
        out += fmt::format("{{\"id\": {}, \"baseBeats\": {}, \"length\": {}, \"instruments\": [", p.ID,
                           FormatFloat(p.BaseBeats), FormatFloat(p.Length));
        for (size_t k = 0; k < p.Instruments.size(); ++k) out += (k ? ", " : "") + QuoteJson(p.Instruments[k]);
        out += "], \"mainLine\": " + (p.MainLine ? LineJson(*p.MainLine) : std::string("[]"));
        out += ", \"subLines\": [";
        for (size_t k = 0; k < p.SubLines.size(); ++k) out += (k ? ", " : "") + LineJson(p.SubLines[k]);
        out += "], \"nodes\": " + NodesJson(g) + "}";
    }
    out += "], \"warnings\": " + WarningsJson(report.warnings) + "}";
    return out;
}

// The alphabet is stored in SongParser, where later parsing and ImportMidi find it. Returns false
// after printing the reason, and Run then stops.
bool SheetTool::UseAlphabet(const std::optional<std::string>& alphabetFile, std::ostream& err) {
    // The game's alphabet by default, from the same resource folders.
    std::optional<std::string> alphabet;
    std::string alphabetName;
    if (alphabetFile) {
        alphabetName = *alphabetFile;
        // A failed read leaves alphabet empty, and LoadAlphabet is given that empty value to
        // judge.
        if (auto asset = ReadFile(*alphabetFile)) alphabet = std::move(asset->text);
    } else {
        alphabetName = std::string(SongParser::kAlphabetResource);
        alphabet = Resources().LoadText(SongParser::kAlphabetResource);
    }
    if (auto why = SongParser::LoadAlphabet(alphabet)) {
        err << "keyfall-sheet: the notation alphabet \"" << alphabetName << "\" cannot be used: " << *why << "\n";
        return false;
    }
    return true;
}

// Returns 2 for unusable arguments and 1 when reading, importing, writing or loading back fails or
// the new sheet has warnings. The sheet goes to the file or to out, while all messages go to err,
// so the output can be piped.
int SheetTool::ImportMidi(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    MidiImportOptions options;
    std::optional<std::string> input, output;
    // The type of the target picks the conversion: stod for an optional double, stoi for the rest.
    // The target may be set even when the result is false, so callers must look at the result
    // first.
    auto number = [&](const std::string& text, auto& into) {
        try {
            size_t used = 0;
            if constexpr (std::is_same_v<std::decay_t<decltype(into)>, std::optional<double>>)
                into = std::stod(text, &used);
            else
                into = std::stoi(text, &used);
            // The whole text must be used: for "12x" stoi stops after 2 of 3 characters, so it is
            // refused. Empty or out-of-range text throws and ends in the catch.
            return used == text.size();
        } catch (const std::exception&) {
            return false;
        }
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Worked out before i moves. An option that is last in the list matches none of the
        // branches that need a value and is refused at the end of the chain.
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if ((a == "-o" || a == "--out") && hasValue) output = args[++i];
        else if (a == "--melody" && hasValue) options.melodyName = args[++i];
        else if (a == "--melody-track" && hasValue) ok = number(args[++i], options.melodyTrack);
        else if (a == "--bpm" && hasValue) ok = number(args[++i], options.bpm);
        else if (a == "--paragraph-bars" && hasValue) ok = number(args[++i], options.paragraphBars);
        else if (a == "--base-beats" && hasValue) ok = number(args[++i], options.baseBeats);
        else if (a == "--name" && hasValue) options.name = args[++i];
        else if (a == "--bars" && hasValue) {
            const std::string& range = args[++i];
            size_t dash = range.find('-');
            std::optional<int> first, last;
            // Split at the first dash: "5-8" gives 5 and 8. An open range such as "5-" fails,
            // because the empty half does not parse.
            ok = dash != std::string::npos && number(range.substr(0, dash), first) &&
                 number(range.substr(dash + 1), last);
            if (ok) options.bars = std::pair{*first, *last};
        }
        else if (a == "--grid" && hasValue) {
            std::string g = args[++i];
            // Accepts a note value written as a fraction, so "1/16" and "16" mean the same grid.
            if (g.rfind("1/", 0) == 0) g.erase(0, 2);
            std::optional<int> value;
            ok = number(g, value);
            if (ok) options.grid = *value;
        } else if (a.rfind("-", 0) != 0 && !input) input = a;
        else ok = false;
        // Reached with false for an unknown option, a missing or unreadable value, or a second
        // input path.
        if (!ok) {
            // The reference a still points at the option. If args[i] is a different element, a
            // value was consumed and is printed along with it.
            err << "keyfall-sheet import-midi: cannot use " << a << (&args[i] != &a ? " " + args[i] : "") << "\n";
            Usage(err);
            return 2;
        }
    }
    // A name and a track number are two ways to pick the melody, so giving both is refused.
    if (!input || (options.melodyName && options.melodyTrack)) {
        Usage(err);
        return 2;
    }
    std::string error;
    std::optional<MidiFile> midi = MidiReader::ReadFile(*input, error);
    if (!midi) {
        err << *input << ": " << error << "\n";
        return 1;
    }
    // Without --name the sheet is called after the input file: "songs/tune.mid" gives "tune".
    if (options.name.empty()) options.name = std::filesystem::path(*input).stem().string();
    // Uses the alphabet that Run loaded through UseAlphabet, so this method must not be called
    // before that.
    std::optional<MidiImport> sheet = MidiImporter::Import(*midi, options, SongParser::Alphabet(), error);
    if (!sheet) {
        err << *input << ": " << error << "\n";
        return 1;
    }
    for (const std::string& line : sheet->report) err << *input << ": " << line << "\n";

    // The sheet is read back as the game reads it before it is handed out.
    SheetReport report = Load(TextAsset(output.value_or("sheet"), sheet->sheet));
    for (const std::string& w : report.warnings) err << *input << ": the sheet warns: " << w << "\n";
    if (output) {
        // Binary mode keeps line ends as they are in the sheet. The file is written even if the
        // sheet did not load back or has warnings; the exit status tells the difference.
        std::ofstream file(*output, std::ios::binary);
        file << sheet->sheet;
        // Data may still sit in the stream's buffer, so the flush is what brings out a failed
        // write. A file that could not be opened is caught here too.
        if (!file.flush()) {
            err << "keyfall-sheet: cannot write " << *output << "\n";
            return 1;
        }
        err << *input << ": wrote " << *output << "\n";
    } else {
        out << sheet->sheet;
    }
    if (!report.Loaded()) return 1;
    err << fmt::format("{}: the sheet loads: {} paragraphs, {} beats, {:.1f} s\n", *input,
                       report.game->Paragraphs.size(), report.song->Length, report.song->LengthInSecond());
    // Stricter than the check command, where a sheet that loads with warnings still counts as a
    // success.
    return report.warnings.empty() ? 0 : 1;
}

int SheetTool::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    size_t i = 0;
    std::optional<std::string> alphabetFile;
    // Options for the whole tool stand before the command. The loop ends at the first argument
    // without "--", and what follows the command is left to it.
    while (i < args.size() && args[i].rfind("--", 0) == 0) {
        // An --alphabet without a file after it fails this test and is reported as an unknown
        // option.
        if (args[i] == "--alphabet" && i + 1 < args.size()) {
            alphabetFile = args[i + 1];
            i += 2;
        } else if (args[i] == "--help") {
            Usage(out);
            return 0;
        } else {
            err << "keyfall-sheet: unknown option " << args[i] << "\n";
            Usage(err);
            return 2;
        }
    }
    if (i >= args.size()) {
        Usage(err);
        return 2;
    }
    const std::string command = args[i++];
    // For import-midi this list holds its options as well as the input path, and ImportMidi sorts
    // them out.
    const std::vector<std::string> files(args.begin() + long(i), args.end());
    if ((command != "check" && command != "inspect" && command != "import-midi") || files.empty() ||
        (command == "inspect" && files.size() != 1)) {
        Usage(err);
        return 2;
    }
    // Comes after the arguments are checked and before any sheet is touched, as parsing and
    // importing both depend on the alphabet.
    if (!UseAlphabet(alphabetFile, err)) return 2;
    if (command == "import-midi") return ImportMidi(files, out, err);

    if (command == "inspect") {
        // An unreadable file is not caught here: it goes into Load as an empty asset, and the
        // report decides the exit status.
        SheetReport report = Load(ReadFile(files.front()));
        out << InspectJson(report) << "\n";
        return report.Loaded() ? 0 : 1;
    }
    int status = 0;
    // A sheet that does not load does not stop the loop. The others are still checked, and the
    // status stays 1 once it is set.
    for (const std::string& file : files) {
        SheetReport report = Load(ReadFile(file));
        // Warnings are part of what check is asked for, so they go to out, and they do not change
        // the status.
        for (const std::string& w : report.warnings) out << file << ": " << w << "\n";
        if (report.Loaded()) {
            size_t nodes = 0;
            // Counts the converted nodes, so paragraphs without a main line add nothing to the
            // totals printed below.
            for (const auto& p : report.game->Paragraphs) nodes += p.Nodes.size();
            out << fmt::format("{}: ok, {} paragraphs, {} nodes, {} beats, {} s\n", file,
                               report.game->Paragraphs.size(), nodes, report.song->Length,
                               report.song->LengthInSecond());
        } else {
            out << file << ": does not load\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace kf
