/*
 * Turns the sound catalogue into audio files and measures how fast they decode. A build runs in a
 * fixed order: BuildAssets renders the specs, FinishSounds levels and trims the samples in memory,
 * WriteSound encodes them, and only then are leftover files deleted. Each Sound keeps a pointer to
 * its SoundSpec, so the vector of specs must stay alive and unmoved until the last file is
 * written. Rendering, encoding and decoding share ParallelFor, whose tasks write to separate slots
 * indexed by task number, so results keep their order whichever thread finishes first.
 * MeasureDecoding works apart from the build, on files already on disk.
 */
#include "authoring/assets/builder.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <numbers>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/resources.h"

namespace kf::assets {

namespace fs = std::filesystem;

namespace {

constexpr double kLongestLeadIn = 0.05;    // finger noise before a pluck lasts up to about 45 ms
constexpr double kZeroSearch = 0.001;      // back from the onset to the waveform's last zero crossing
constexpr double kFadeIn = 1.0 / 3000;     // 16 frames at 48 kHz
// Changing this changes which sounds share a synthesizer, and so slightly changes the rendered
// samples.
constexpr size_t kRenderGroup = 8;  // sounds per synthesizer

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs fn(i) for i in [0, n) on up to `threads` threads, in order of i as
// far as threads allow. The first exception is rethrown after all stop.
template <typename Fn>
void ParallelFor(size_t n, int threads, Fn&& fn) {
    // Hands out indices: each worker takes the next free one, so a slow task holds up only its own
    // thread.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorMutex;
    // Exceptions must be caught inside the worker, since one escaping a std::thread ends the
    // program. Setting `failed` stops workers from taking new indices; tasks already running
    // finish.
    auto work = [&] {
        try {
            for (size_t i; !failed && (i = next++) < n;) fn(i);
        } catch (...) {
            std::lock_guard lock(errorMutex);
            if (!error) error = std::current_exception();
            failed = true;
        }
    };
    // Never more workers than tasks: n = 3 with threads = 8 gives 3. Zero or negative `threads`
    // means one.
    size_t count = std::clamp<size_t>(size_t(std::max(threads, 1)), 1, std::max<size_t>(n, 1));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread is a worker too; with a count of 1 no thread is
    // created.
    for (size_t t = 1; t < count; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    // Read without the lock, which is fine once every worker has been joined.
    if (error) std::rethrow_exception(error);
}

float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float v : samples) peak = std::max(peak, std::abs(v));
    return peak;
}

// Decibels to linear amplitude, with 0 dB at 1.0: -20 gives 0.1, -60 gives 0.001.
float Level(float db) { return std::pow(10.f, db / 20.f); }

// Loudest channel of one frame. The caller must keep `frame` below Frames().
float FramePeak(const Sound& s, size_t frame) {
    float peak = 0;
    for (int c = 0; c < s.channels; ++c) peak = std::max(peak, std::abs(s.samples[frame * size_t(s.channels) + size_t(c)]));
    return peak;
}

// Adds everything past the loop's nominal length back onto its start, so the ringing of the last
// notes carries over the seam. With a length of 10 samples and 13 rendered, samples 10, 11 and 12
// are added to 0, 1 and 2. The modulo lets a tail longer than the loop wrap round more than once.
void FoldLoop(Sound& s) {
    size_t length = s.FramesOf(s.spec->seconds) * size_t(s.channels);
    if (length >= s.samples.size()) return;
    for (size_t i = length; i < s.samples.size(); ++i) s.samples[(i - length) % length] += s.samples[i];
    s.samples.resize(length);
}

// Where the attack begins: past leading silence and, for Lead::Onset, past
// any quiet noise of up to kLongestLeadIn before the sound's first loud
// frame, stepped back to the waveform's last zero crossing so that cutting
// there does not click.
size_t AttackStart(const Sound& s, float peak) {
    size_t frames = s.Frames();
    size_t first = 0;
    // An absolute level, unlike onsetDb below, which is relative to the sound's own peak. It
    // therefore only means what the spec says after the folder gain has been applied.
    const float silence = Level(s.spec->silenceDb);
    while (first < frames && FramePeak(s, first) < silence) ++first;
    // A sound that is silent throughout returns its full length, so the caller cuts it down to
    // nothing.
    if (s.spec->lead != Lead::Onset || first == frames) return first;
    size_t onset = first;
    float loud = peak * std::pow(10.f, s.spec->onsetDb / 20.f);
    while (onset < frames && FramePeak(s, onset) < loud) ++onset;
    // At 48 kHz the limit is 2400 frames. A slower rise is taken as part of the sound, not as
    // noise to cut.
    if (onset - first > s.FramesOf(kLongestLeadIn)) {
        log::Warning("[Assets] {}/{}: no attack within {} ms, only its silence is cut", s.spec->folder,
                     s.spec->name, kLongestLeadIn * 1000);
        return first;
    }
    // Goes back at most 1 ms (48 frames at 48 kHz) and never before `first`. It stops as soon as
    // any channel changes sign between `prev` and `onset`, or is exactly zero at `prev`.
    for (size_t back = 0; back < s.FramesOf(kZeroSearch) && onset > first; ++back) {
        size_t prev = onset - 1;
        bool crossed = false;
        for (int c = 0; c < s.channels; ++c) {
            float a = s.samples[prev * size_t(s.channels) + size_t(c)];
            float b = s.samples[onset * size_t(s.channels) + size_t(c)];
            crossed = crossed || (a <= 0) != (b <= 0) || a == 0;
        }
        if (crossed) break;
        onset = prev;
    }
    return onset;
}

// Cuts the start, then the end, then fades. The peak is taken before any cutting, as the onset
// threshold depends on it.
void ShapeOneShot(Sound& s) {
    size_t ch = size_t(s.channels);
    float peak = Peak(s.samples);
    if (s.spec->lead != Lead::Keep) {
        size_t start = AttackStart(s, peak);
        s.samples.erase(s.samples.begin(), s.samples.begin() + std::ptrdiff_t(start * ch));
        const size_t fadeIn = s.FramesOf(kFadeIn);
        // Only a start that was really cut needs softening. With 16 frames the gains run 1/17,
        // 2/17 up to 16/17, and the next frame is at full level.
        if (start > 0)
            for (size_t f = 0; f < fadeIn && f < s.Frames(); ++f)
                for (size_t c = 0; c < ch; ++c) s.samples[f * ch + c] *= float(f + 1) / float(fadeIn + 1);
    }
    size_t end = s.Frames();
    const float silence = Level(s.spec->silenceDb);
    while (end > 0 && FramePeak(s, end - 1) < silence) --end;
    s.samples.resize(end * ch);
    // A sound shorter than its fade is faded over its whole length. This comes after trimming, so
    // the fade covers audible frames and not the silence just removed.
    size_t fade = std::min(end, s.FramesOf(s.spec->fadeOut));
    for (size_t f = 0; f < fade; ++f) {
        // A raised cosine from 1 down to (nearly) 0 over the last `fade` frames.
        double x = double(f + 1) / double(fade);
        float g = float(0.5 + 0.5 * std::cos(std::numbers::pi * x));
        for (size_t c = 0; c < ch; ++c) s.samples[(end - fade + f) * ch + c] *= g;
    }
}

int DefaultJobs(int requested) {
    if (requested > 0) return requested;
    // hardware_concurrency may return 0 when the count is unknown.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

bool IsAudioFile(const fs::path& p) {
    std::string ext = p.extension().string();
    return ext == ".ogg" || ext == ".flac" || ext == ".wav" || ext == ".mp3";
}

}  // namespace

std::vector<Sound> RenderSounds(const std::vector<SoundSpec>& specs, const fs::path& soundfont, int jobs) {
    // A synthesizer's output depends slightly on what it rendered before, so
    // sounds are rendered in fixed groups, each in catalogue order on a new
    // synthesizer: the files do not depend on the number of threads. Groups
    // stay within a folder, and a long track is a group of its own.
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < specs.size(); ++i) {
        // Starts a new group when the current one is full, the folder changes, or either side is a
        // loop.
        bool join = !groups.empty() && groups.back().size() < kRenderGroup && !specs[i].Loops() &&
                    specs[groups.back().front()].folder == specs[i].folder &&
                    !specs[groups.back().front()].Loops();
        if (join) groups.back().push_back(i);
        else groups.push_back({i});
    }
    // Seconds of audio the group has to render, used as a measure of its work.
    auto length = [&](const std::vector<size_t>& g) {
        double total = 0;
        for (size_t i : g) total += specs[i].seconds + specs[i].loopTail;
        return total;
    };
    // Longest first, so that no thread is left with a long track at the end.
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const auto& a, const auto& b) { return length(a) > length(b); });

    Soundfont font(soundfont);
    std::vector<Sound> sounds(specs.size());
    ParallelFor(groups.size(), DefaultJobs(jobs), [&](size_t g) {
        // The whole group is rendered at its first spec's rate, so specs of one folder must agree
        // on sampleRate.
        Synth synth(font, specs[groups[g].front()].sampleRate);
        for (size_t i : groups[g]) {
            const SoundSpec& spec = specs[i];
            StereoBuffer stereo = synth.Render(spec.score, spec.seconds + spec.loopTail);
            // Indexed by catalogue position, not group, so the sort above does not affect the
            // order of the result. No two tasks touch the same element, hence no lock.
            Sound& s = sounds[i];
            // Points into the caller's vector, which must outlive the returned sounds.
            s.spec = &spec;
            s.channels = 1;
            s.sampleRate = stereo.sampleRate;
            s.samples.resize(stereo.Frames());
            for (size_t f = 0; f < s.samples.size(); ++f)
                s.samples[f] = 0.5f * (stereo.samples[2 * f] + stereo.samples[2 * f + 1]);
        }
    });
    return sounds;
}

// The order of steps matters: folding can raise a loop's peak, so it precedes measuring, and
// shaping compares against absolute levels, so it follows the folder gain.
void FinishSounds(std::vector<Sound>& sounds) {
    for (Sound& s : sounds)
        if (s.spec->Loops()) FoldLoop(s);

    // Applied before the folder peak is measured, so gainDb shifts a sound only relative to its
    // neighbours. If trimmed effects peak at 0.4 and 0.5, the folder gain is 0.7 / 0.5 = 1.4 and
    // they end at 0.56 and 0.7.
    for (Sound& s : sounds) {
        float trim = std::pow(10.f, s.spec->gainDb / 20.f);
        for (float& v : s.samples) v *= trim;
    }
    std::map<std::string, float> folderPeaks;
    for (const Sound& s : sounds) {
        float& p = folderPeaks[s.spec->folder];
        p = std::max(p, Peak(s.samples));
    }
    for (Sound& s : sounds) {
        float peak = folderPeaks[s.spec->folder];
        // Also keeps the division below from dividing by zero.
        if (peak <= 0) throw std::runtime_error("silent folder " + s.spec->folder);
        float gain = FolderPeak(s.spec->folder) / peak;
        for (float& v : s.samples) v *= gain;
        if (!s.spec->Loops()) ShapeOneShot(s);
        // Catches a one-shot that stayed below its silence level throughout and was trimmed away.
        if (s.samples.empty()) throw std::runtime_error("silent sound " + s.spec->folder + "/" + s.spec->name);
    }
}

const char* Extension(FileFormat format) { return format == FileFormat::Ogg ? ".ogg" : ".flac"; }

bool WriteSound(const Sound& sound, const fs::path& root, FileFormat format, double quality) {
    fs::path path = root / sound.spec->folder / (sound.spec->name + Extension(format));
    std::error_code ec;
    // The error code is not examined here; a missing folder shows up as a failed sf_open.
    fs::create_directories(path.parent_path(), ec);
    SF_INFO info{};
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    info.format = format == FileFormat::Ogg ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        log::Error("[Assets] Cannot write {}: {}", path.string(), sf_strerror(nullptr));
        return false;
    }
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Has to be set before the first write, when the encoder is set up.
    if (format == FileFormat::Ogg) sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    // libsndfile's Vorbis encoder crashed when handed a 45 s track in one
    // call; it is fed in blocks of a few thousand frames.
    constexpr sf_count_t kChunk = 4096;
    sf_count_t frames = sf_count_t(sound.Frames());
    bool ok = true;
    // Counts in frames, while the data pointer advances in samples, hence the factor of channels.
    // 10000 frames go out as 4096, 4096 and 1808.
    for (sf_count_t at = 0; ok && at < frames; at += kChunk) {
        sf_count_t n = std::min(kChunk, frames - at);
        ok = sf_writef_float(f, sound.samples.data() + at * sound.channels, n) == n;
    }
    if (!ok) log::Error("[Assets] Cannot write {}: {}", path.string(), sf_strerror(f));
    // sf_close stands first so that the file is closed even after a failed write; its own failure
    // also counts, as closing can still write data.
    ok = sf_close(f) == 0 && ok;
    return ok;
}

BuildReport BuildAssets(const BuildOptions& options) {
    auto start = std::chrono::steady_clock::now();
    BuildReport report;
    report.jobs = DefaultJobs(options.jobs);

    std::vector<SoundSpec> specs = SoundCatalogue();
    std::vector<Sound> sounds = RenderSounds(specs, options.soundfont, report.jobs);
    FinishSounds(sounds);

    // A failed file does not stop the others, so each one gets its own log line before the build
    // throws.
    std::atomic<bool> ok{true};
    ParallelFor(sounds.size(), report.jobs, [&](size_t i) {
        if (!WriteSound(sounds[i], options.out, options.format, options.quality)) ok = false;
    });
    if (!ok) throw std::runtime_error("cannot write the sound files");

    // Built the same way as the paths the directory iterator yields below, so the two can be
    // compared directly.
    std::set<fs::path> written;
    for (const Sound& s : sounds) {
        fs::path p = options.out / s.spec->folder / (s.spec->name + Extension(options.format));
        written.insert(p);
        report.bytes += fs::file_size(p);
        report.audioSeconds += double(s.Frames()) / s.sampleRate;
    }
    // Reached only when every file was written, so a failed build deletes nothing. Only audio
    // files directly inside catalogue folders are considered; switching from Ogg to FLAC therefore
    // removes the old .ogg files.
    for (const std::string& folder : CatalogueFolders()) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(options.out / folder, ec)) {
            if (!entry.is_regular_file() || !IsAudioFile(entry.path()) || written.count(entry.path())) continue;
            fs::remove(entry.path(), ec);
            ++report.removed;
        }
    }
    report.sounds = int(sounds.size());
    report.seconds = Since(start);
    return report;
}

DecodeReport MeasureDecoding(const fs::path& root, int threads) {
    Resources resources({root});
    DecodeReport report;
    std::vector<std::string> paths;
    // Runs parallel to `paths`: the index in report.folders that each file is counted under.
    std::vector<size_t> folderOf;
    for (const std::string& folder : CatalogueFolders()) {
        report.folders.push_back({folder, 0, 0});
        for (std::string& p : resources.List(folder, ResourceKind::Audio)) {
            paths.push_back(std::move(p));
            folderOf.push_back(report.folders.size() - 1);
        }
    }

    // Everything is read up front so that disk access stays out of the timing.
    std::vector<std::vector<uint8_t>> files;
    for (const std::string& p : paths) {
        auto bytes = resources.LoadBytes(p, ResourceKind::Audio);
        if (!bytes) throw std::runtime_error("cannot read " + p);
        report.fileBytes += bytes->size();
        files.push_back(std::move(*bytes));
    }

    std::vector<ClipPtr> clips(files.size());
    auto start = std::chrono::steady_clock::now();
    // `threads` goes in as it is, so 0 means one thread here, not one per core. Failed decodes are
    // checked for after the clock has stopped.
    ParallelFor(files.size(), threads, [&](size_t i) { clips[i] = DecodeAudio(paths[i], files[i]); });
    report.seconds = Since(start);

    for (size_t i = 0; i < clips.size(); ++i) {
        if (!clips[i]) throw std::runtime_error("cannot decode " + paths[i]);
        uint64_t bytes = clips[i]->Bytes();
        report.decodedBytes += bytes;
        report.audioSeconds += clips[i]->Seconds();
        report.folders[folderOf[i]].files++;
        report.folders[folderOf[i]].decodedBytes += bytes;
    }
    report.files = int(clips.size());
    return report;
}

}  // namespace kf::assets
