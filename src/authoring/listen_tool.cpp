/*
 * Plays a loaded song through a real engine instance with an offline audio device, then measures
 * the resulting samples instead of letting anyone hear them. Run parses the arguments, loads the
 * sheet, calls Render, writes the WAV and prints a report built from the measuring methods. Render
 * sets up the engine in a temporary data folder, checks that samples exist, posts the song onto
 * the main thread and steps until the wanted time has passed. The measuring methods work on
 * interleaved stereo, so a frame index is doubled to reach its left sample. Failures come back as
 * an empty optional or false plus an error text.
 */
#include "authoring/listen_tool.h"

#include <fmt/format.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <set>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/offline_audio.h"
#include "constants/constant.h"
#include "authoring/sheet_tool.h"
#include "sound/listen.h"
#include "sound/song_player.h"
#include "sound/instrument_manager.h"
#include "sound/sound_manager.h"

namespace kf {

namespace fs = std::filesystem;

namespace {

// The note names a score may sound, for checking them against the bank.
void CollectNames(const SongScore& score, std::set<std::pair<std::string, std::string>>& into) {
    // The stripped text is the fallback for a plain node. CutComplexNode is handed the node with
    // its parentheses still in place, and its parts replace the fallback when it succeeds.
    std::string core = RemoveAll(RemoveAll(score.CoreNode, "("), ")");
    std::vector<std::string> parts{core};
    if (auto cut = SongParser::CutComplexNode(score.CoreNode)) parts = cut->parts;
    for (const std::string& part : parts) {
        size_t start = 0;
        while (true) {
            // Each part may hold several names joined by dots: "C-4.E-4" gives "C-4" and then
            // "E-4". The last name has no dot after it, so the loop breaks only once that name has
            // been handled.
            size_t dot = part.find('.', start);
            std::string name = part.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            // Rests and muted notes need no sample, so they must not be reported as missing ones.
            // A name that is still complex after the cut is left out as well.
            bool silent = SongParser::IsEmptySound(name) || name == "empty" || name == "mute";
            if (!silent && !SongParser::IsComplexNode(name)) into.insert({score.InstrumentKey, name});
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
    }
}

// Returns an empty string on failure, which Render tests for. mkdtemp overwrites the trailing X
// characters in place, so templ holds the real folder name afterwards.
std::string TempDir() {
    std::string templ = (fs::temp_directory_path() / "keyfall-listen-XXXXXX").string();
    if (!mkdtemp(templ.data())) return {};
    return templ;
}

}  // namespace

double ListenRender::Rms(double from, double to) const {
    // Truncating to a whole frame before doubling keeps the index even, so the range starts on a
    // left sample: 0.5 s at 48000 Hz is frame 24000, index 48000. Times outside the render are
    // clamped to its ends.
    size_t a = size_t(std::clamp(from, 0.0, Seconds()) * sampleRate) * 2;
    size_t b = size_t(std::clamp(to, 0.0, Seconds()) * sampleRate) * 2;
    // An empty or reversed range would divide by zero below; it counts as silence.
    if (b <= a) return 0;
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
    // Both channels go into one mean, since b - a counts samples and not frames.
    return std::sqrt(sum / double(b - a));
}

float ListenRender::Peak() const {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::abs(s));
    return peak;
}

// Counts samples, not frames: a frame at full scale on both channels adds two.
size_t ListenRender::Clipped() const {
    return size_t(std::count_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) >= 1.0f; }));
}

// Finds note starts with two thresholds. A frame at or above level is an onset only while armed,
// and arming again takes quietSeconds of unbroken frames below a tenth of level (20 dB lower). A
// decaying note that wavers around level is therefore reported once. With quietSeconds of 0.05 at
// 48000 Hz, 2400 quiet frames are needed; with 0, every loud frame is reported.
std::vector<double> ListenRender::Onsets(float level, double quietSeconds) const {
    std::vector<double> out;
    const size_t quiet = size_t(quietSeconds * sampleRate);
    const float low = level / 10;
    size_t quietFor = 0;
    bool armed = true;  // quiet long enough for the next loud frame to begin a note
    for (size_t f = 0; f < Frames(); ++f) {
        // The louder channel decides, so a note panned to one side still counts.
        float v = std::max(std::abs(samples[2 * f]), std::abs(samples[2 * f + 1]));
        if (armed && v >= level) {
            out.push_back(double(f) / sampleRate);
            armed = false;
        }
        // One frame at or above the low threshold restarts the count, so the quiet has to be
        // continuous.
        quietFor = v < low ? quietFor + 1 : 0;
        if (quietFor >= quiet) armed = true;
    }
    return out;
}

// Marks the frames where at least one line has a sounding score, then looks for the longest run of
// marked frames that are zero on both channels. Rests shared by all lines are not marked and so
// never count as a gap.
ListenRender::Gap ListenRender::LongestSilence(const Song& song, double songStart, float speedScale) const {
    // Every stretch some line writes a sounding score over, in frames.
    std::vector<std::pair<size_t, size_t>> written;
    auto frameOf = [&](double seconds) {
        return size_t(std::clamp(seconds, 0.0, Seconds()) * sampleRate);
    };
    // All lines of a paragraph start together at paragraphStart, while each keeps its own running
    // time in `at`. The next paragraph follows from p.Length, not from where the lines happened to
    // end.
    double paragraphStart = songStart;
    for (const SongParagraph& p : song.Paragraphs) {
        std::vector<const SongLine*> lines;
        if (p.MainLine) lines.push_back(&*p.MainLine);
        for (const SongLine& l : p.SubLines) lines.push_back(&l);
        for (const SongLine* line : lines) {
            double at = paragraphStart;
            for (const SongBar& bar : line->SongBars)
                for (const SongScore& score : bar.BarScores) {
                    // Speed shortens the written time: a Length of 2 with a BeatBaseTime of 0.5 at
                    // speed 2 lasts 0.5 s.
                    double end = at + double(score.Length * song.BeatBaseTime / speedScale);
                    if (!SongParser::IsEmptySound(RemoveAll(RemoveAll(score.CoreNode, "("), ")")))
                        written.push_back({frameOf(at), frameOf(end)});
                    // Rests advance the time too, otherwise every later score of the line would be
                    // placed too early.
                    at = end;
                }
        }
        paragraphStart += double(p.Length * song.BeatBaseTime / speedScale);
    }
    std::vector<bool> sounding(Frames() + 1, false);
    // Sorted by start, overlapping stretches can be marked in one pass, with `covered` as the end
    // of what is done. After 0-100 and 50-80, a stretch 90-120 only marks 100 to 119.
    std::sort(written.begin(), written.end());
    size_t covered = 0;
    for (auto [from, to] : written) {
        for (size_t f = std::max(from, covered); f < to; ++f) sounding[f] = true;
        covered = std::max(covered, to);
    }
    constexpr float kZero = 0.5f / 32768;  // rounds to 0 in 16 bits
    Gap longest;
    size_t runStart = 0, run = 0;
    // Runs one step past the last frame, where silent is false, so that a gap reaching the end of
    // the render is still compared. The f < Frames() test comes first and keeps that step from
    // reading beyond samples.
    for (size_t f = 0; f <= Frames(); ++f) {
        bool silent = f < Frames() && sounding[f] && std::abs(samples[2 * f]) < kZero && std::abs(samples[2 * f + 1]) < kZero;
        if (silent) {
            if (run++ == 0) runStart = f;
            continue;
        }
        // The strict comparison keeps the earliest of several equally long gaps.
        if (double(run) / sampleRate > longest.seconds) longest = {double(run) / sampleRate, double(runStart) / sampleRate};
        run = 0;
    }
    return longest;
}

std::optional<ListenRender> ListenTool::ReadWav(const fs::path& path, std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // With no file handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
        error = fmt::format("cannot read {}: {}", path.string(), sf_strerror(nullptr));
        return std::nullopt;
    }
    ListenRender render;
    render.sampleRate = info.samplerate;
    // Sized by the file's own channel count, because the read below happens before the check for
    // stereo and writes that many floats per frame.
    std::vector<float> raw(size_t(std::max<sf_count_t>(info.frames, 0)) * size_t(std::max(info.channels, 0)));
    sf_count_t got = raw.empty() ? 0 : sf_readf_float(file, raw.data(), info.frames);
    sf_close(file);
    if (info.channels != 2) {
        error = fmt::format("{} has {} channels, not 2", path.string(), info.channels);
        return std::nullopt;
    }
    // A read that delivers fewer frames than the header announced shortens the render instead of
    // leaving zeros at its end.
    raw.resize(size_t(std::max<sf_count_t>(got, 0)) * 2);
    render.samples = std::move(raw);
    return render;
}

// Expects `error` to be empty on entry: after the sample check, a non-empty text is what marks the
// render as failed.
std::optional<ListenRender> ListenTool::Render(const Song& song, const ListenOptions& options, std::string& error) {
    if (Engine::Current()) {
        error = "an engine is already running";
        return std::nullopt;
    }
    const std::string dataDir = TempDir();
    if (dataDir.empty()) {
        error = "cannot make a temporary folder";
        return std::nullopt;
    }
    ListenRender render;
    {
        LogCapture log;
        auto device = std::make_unique<OfflineAudioDevice>(options.sampleRate);
        // The device is moved into the engine below; this reference is how its output is reached
        // afterwards, so it must not be used once the engine is gone.
        OfflineAudioDevice& audio = *device;
        EngineConfig config;
        config.dataDir = dataDir;
        config.assetRoots = options.assetRoots;
        config.headlessStep = options.step;
        Engine engine(config, std::make_unique<OfflineAudioBackend>(options.step, audio), std::move(device));
        render.sampleRate = audio.SampleRate();

        // Every instrument the song plays needs its samples.
        std::set<std::pair<std::string, std::string>> names;
        for (const SongParagraph& p : song.Paragraphs) {
            std::vector<const SongLine*> lines;
            if (p.MainLine) lines.push_back(&*p.MainLine);
            for (const SongLine& l : p.SubLines) lines.push_back(&l);
            for (const SongLine* l : lines)
                for (const SongBar& bar : l->SongBars)
                    for (const SongScore& s : bar.BarScores) CollectNames(s, names);
        }
        // An instrument with no audio at all stops the render with an error, whereas a single
        // missing name is only listed in missingSamples and the song still plays.
        std::set<std::string> instruments;
        for (const auto& [instrument, name] : names) instruments.insert(instrument);
        std::string missing;
        for (const std::string& instrument : instruments)
            if (engine.resources().List("Audio/Music/" + instrument, ResourceKind::Audio).empty())
                missing += (missing.empty() ? "" : ", ") + instrument;
        if (!missing.empty()) {
            std::string roots;
            for (const fs::path& r : engine.resources().Roots()) roots += (roots.empty() ? "" : ", ") + r.string();
            error = fmt::format(
                "no samples for {}: \"Audio/Music/<instrument>\" is empty or missing under {}. The sound assets "
                "are made by the build (cmake --build <build dir> --target sound_assets renders them into "
                "<build dir>/assets); or name a folder holding them with --assets",
                missing, roots);
        }
        if (error.empty()) {
            SoundManager::Instance();
            InstrumentManagerPQ2Piano* bank = InstrumentManagerPQ2Piano::Instance();
            for (const auto& [instrument, name] : names) {
                // Any instrument key other than the three named here is looked up in the piano
                // bank.
                const auto& map = instrument == "bass"    ? bank->Bass()
                                  : instrument == "bass2" ? bank->Bass2()
                                  : instrument == "drum"  ? bank->Drum()
                                                          : bank->Piano();
                if (!map.count(name)) render.missingSamples.push_back(instrument + " " + name);
            }
            render.songSeconds = double(song.LengthInSecond()) / options.speedScale;
            // -1 stays in place for a paragraph the playback never starts, for example when
            // options.seconds ends the render early; Run prints it as not reached.
            render.paragraphStarts.assign(song.Paragraphs.size(), -1);
            // Drops what was logged during start-up and loading, so that warnings holds only
            // messages from the playing itself.
            log.Clear();
            // Started from inside a frame, as a panel starts it: the song's
            // timeline then moves from that frame on, like every later one.
            engine.mainThread().Post([&] {
                SongListening::Play(song, options.speedScale, [&](size_t i, int64_t frame) {
                    render.paragraphStarts[i] = double(frame) / render.sampleRate;
                });
            });
            // An explicit length wins over the song's length plus tail. songSeconds is already
            // divided by the speed: 60 s at speed 1.5 is 40 s.
            const double seconds = options.seconds.value_or(render.songSeconds + options.tail);
            while (engine.time().unscaledTime() < seconds) engine.Step();
            audio.RenderUntil(seconds);
            render.samples = audio.Output();
            // Steps need not end exactly at the wanted time, so the output is cut or padded with
            // silence to the exact length: 2.5 s at 48000 Hz is 120000 frames, 240000 floats.
            render.samples.resize(size_t(std::llround(seconds * render.sampleRate)) * 2, 0.f);
            render.stolenVoices = audio.StolenVoices();
            for (const LogLine& line : log.Lines())
                if (line.level != LogLevel::Info) render.warnings.push_back(line.text);
        }
    }
    // The block above has ended, so the engine is destroyed before its data folder is deleted. The
    // error_code overload does not throw for a failed deletion, which leaves a finished render
    // usable.
    std::error_code ec;
    fs::remove_all(dataDir, ec);
    if (!error.empty()) return std::nullopt;
    return render;
}

bool ListenTool::WriteWav(const fs::path& path, const ListenRender& render, std::string& error) {
    WavWriter wav;
    // Stops at the first step that fails, leaving that step's message in error.
    return wav.Open(path, render.sampleRate, 2, error) && wav.Write(render.samples.data(), render.Frames(), error) &&
           wav.Close(error);
}

// Returns 0 on success, 1 when the sheet does not load or cannot be rendered or written, and 2 for
// unusable arguments.
int ListenTool::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> input, wav;
    ListenOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option given last, without a value, matches none of the option branches and ends in
        // the usage message.
        const bool hasValue = i + 1 < args.size();
        if (a == "--wav" && hasValue) {
            wav = args[++i];
        } else if (a == "--assets" && hasValue) {
            options.assetRoots.emplace_back(args[++i]);
        } else if (a == "--seconds" && hasValue) {
            char* end = nullptr;
            const std::string& text = args[++i];
            double s = std::strtod(text.c_str(), &end);
            // The end pointer rejects trailing text such as "12s", and !(s > 0) also rejects NaN,
            // which s <= 0 would let through.
            if (end != text.c_str() + text.size() || !(s > 0) || s > 3600) {
                err << "keyfall-sheet listen: --seconds wants a number of seconds above 0, not " << text << "\n";
                return 2;
            }
            options.seconds = s;
        } else if (a.rfind("-", 0) != 0 && !input) {
            input = a;
        } else {
            err << "keyfall-sheet listen: cannot use " << a << "\n"
                << "usage: keyfall-sheet listen FILE --wav OUT.wav [--seconds S] [--assets DIR]...\n";
            return 2;
        }
    }
    if (!input || !wav) {
        err << "usage: keyfall-sheet listen FILE --wav OUT.wav [--seconds S] [--assets DIR]...\n";
        return 2;
    }
    SheetReport report = SheetTool::Load(SheetTool::ReadFile(*input));
    // Printed before the load check, so the reasons are visible even when the sheet does not load.
    for (const std::string& w : report.warnings) err << *input << ": " << w << "\n";
    if (!report.Loaded()) {
        err << *input << ": does not load\n";
        return 1;
    }
    std::string error;
    std::optional<ListenRender> render = Render(*report.song, options, error);
    if (!render) {
        err << *input << ": " << error << "\n";
        return 1;
    }
    if (!WriteWav(*wav, *render, error)) {
        err << *input << ": " << error << "\n";
        return 1;
    }
    for (const std::string& w : render->warnings) err << *input << ": while playing: " << w << "\n";
    for (const std::string& m : render->missingSamples) err << *input << ": no sample for " << m << ": it is silent\n";
    if (render->stolenVoices)
        err << *input << ": " << render->stolenVoices << " notes were cut short: more than " << AudioMixer::kMaxVoices
            << " sounded at once\n";
    // The loudness of each paragraph, so a silent one stands out.
    const Song& song = *report.song;
    for (size_t i = 0; i < song.Paragraphs.size(); ++i) {
        double start = render->paragraphStarts[i];
        if (start < 0) {
            out << fmt::format("paragraph {}: not reached\n", song.Paragraphs[i].ID);
            continue;
        }
        double length = song.Paragraphs[i].Length * song.BeatBaseTime / options.speedScale;
        // Rms clamps to the render, so a paragraph cut off by --seconds is measured over the part
        // that was rendered, while the line below still prints its full written end. An rms of 0.1
        // reads as -20 dBFS; zero has no logarithm and is printed as silent.
        double rms = render->Rms(start, start + length);
        out << fmt::format("paragraph {}: {:.2f} s to {:.2f} s, {}\n", song.Paragraphs[i].ID, start, start + length,
                           rms > 0 ? fmt::format("{:.1f} dBFS", 20 * std::log10(rms)) : std::string("silent"));
    }
    // Silence where a note is written: a sample that ended before its note.
    const double songStart = render->paragraphStarts.empty() ? 0 : std::max(0.0, render->paragraphStarts[0]);
    ListenRender::Gap gap = render->LongestSilence(song, songStart, options.speedScale);
    if (gap.seconds > 0)
        out << fmt::format("longest silence while a note is written: {:.3f} s at {:.2f} s\n", gap.seconds, gap.at);
    else
        out << "no silence while a note is written\n";
    // The floor of 1e-9 keeps log10 finite for a wholly silent render, which then shows a peak of
    // -180 dBFS.
    out << fmt::format("{}: {:.2f} s ({:.2f} s of song), peak {:.1f} dBFS", *wav, render->Seconds(),
                       render->songSeconds, 20 * std::log10(std::max(1e-9f, render->Peak())));
    if (size_t clipped = render->Clipped()) out << fmt::format(", {} samples clipped", clipped);
    out << "\n";
    return 0;
}

}  // namespace kf
