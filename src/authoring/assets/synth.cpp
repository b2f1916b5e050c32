#include "authoring/assets/synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace kf::assets {

namespace {

constexpr int kBlock = 64;  // the synthesizer's internal block size

enum class Action { Off, On };

struct Timed {
    long frame;
    Action action;
    const NoteEvent* note;
    int strike;  // which strike of its channel and key this event belongs to
};

// fluidsynth prints to stderr by default; its messages are not useful to a
// build log, and errors surface through return codes anyway.
void QuietFluidLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

long BlockFrame(double seconds, int rate) {
    long frame = std::lround(std::max(0.0, seconds) * rate);
    return (frame + kBlock / 2) / kBlock * kBlock;
}

// The fluidsynth objects of one synthesizer with the soundfont loaded.
struct Loaded {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;

    int rate;

    explicit Loaded(const std::filesystem::path& file, int sampleRate = kSampleRate) : rate(sampleRate) {
        QuietFluidLogs();
        settings = new_fluid_settings();
        if (!settings) throw std::runtime_error("cannot create synthesizer settings");
        fluid_settings_setnum(settings, "synth.sample-rate", rate);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_settings_setnum(settings, "synth.gain", 0.5);
        fluid_settings_setint(settings, "synth.cpu-cores", 1);
        synth = new_fluid_synth(settings);
        if (!synth) {
            delete_fluid_settings(settings);
            throw std::runtime_error("cannot create synthesizer");
        }
        if (fluid_synth_sfload(synth, file.c_str(), 1) == FLUID_FAILED) {
            delete_fluid_synth(synth);
            delete_fluid_settings(settings);
            throw std::runtime_error("cannot load soundfont " + file.string());
        }
        fluid_synth_set_interp_method(synth, -1, FLUID_INTERP_HIGHEST);
    }
    ~Loaded() {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
};

}  // namespace

struct Soundfont::Resident : Loaded {
    using Loaded::Loaded;
};

Soundfont::Soundfont(std::filesystem::path file) : file_(std::move(file)) {
    resident_ = std::make_unique<Resident>(file_);
}

Soundfont::~Soundfont() = default;

struct Synth::Impl : Loaded {
    using Loaded::Loaded;
};

Synth::Synth(const Soundfont& font, int sampleRate) : impl_(std::make_unique<Impl>(font.File(), sampleRate)) {}

Synth::~Synth() = default;

StereoBuffer Synth::Render(const Score& score, double seconds) {
    fluid_synth_t* s = impl_->synth;
    // Silence whatever the last render left sounding: a reset only releases
    // notes, and their release tails would run into this render.
    fluid_synth_all_sounds_off(s, -1);
    fluid_synth_system_reset(s);
    fluid_synth_set_interp_method(s, -1, FLUID_INTERP_HIGHEST);
    float drain[2 * kBlock];
    for (int i = 0; i < 64 && fluid_synth_get_active_voice_count(s) > 0; ++i)
        fluid_synth_write_float(s, kBlock, drain, 0, 2, drain, 1, 2);

    std::vector<Timed> timeline;
    timeline.reserve(score.size() * 2);
    for (const NoteEvent& e : score) {
        long on = BlockFrame(e.time, impl_->rate);
        timeline.push_back({on, Action::On, &e, 0});
        timeline.push_back({std::max(on + kBlock, BlockFrame(e.time + e.duration, impl_->rate)), Action::Off, &e, 0});
    }
    // At one instant releases go first, so that a note struck again restarts.
    std::stable_sort(timeline.begin(), timeline.end(), [](const Timed& a, const Timed& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.action < b.action;
    });
    // Striking a sounding key again ends the earlier strike; its own release,
    // if it comes later, must not cut the new one.
    std::vector<int> strikes(16 * 128, 0);
    std::vector<int> strikeOf(score.size(), 0);
    auto slot = [](const NoteEvent& e) { return size_t(e.channel & 15) * 128 + size_t(e.key & 127); };
    for (Timed& t : timeline) {
        size_t index = size_t(t.note - score.data());
        if (t.action == Action::On) strikeOf[index] = ++strikes[slot(*t.note)];
        t.strike = strikeOf[index];
    }
    std::fill(strikes.begin(), strikes.end(), 0);

    long wanted = std::lround(std::max(0.0, seconds) * impl_->rate);
    long frames = (wanted + kBlock - 1) / kBlock * kBlock;
    StereoBuffer out;
    out.sampleRate = impl_->rate;
    out.samples.assign(size_t(frames) * 2, 0.f);
    int programs[16];
    std::fill(std::begin(programs), std::end(programs), -1);
    size_t next = 0;
    for (long frame = 0; frame < frames; frame += kBlock) {
        for (; next < timeline.size() && timeline[next].frame <= frame; ++next) {
            const NoteEvent& e = *timeline[next].note;
            if (timeline[next].action == Action::Off) {
                if (strikes[slot(e)] == timeline[next].strike) fluid_synth_noteoff(s, e.channel, e.key);
                continue;
            }
            strikes[slot(e)] = timeline[next].strike;
            if (programs[e.channel & 15] != e.program) {
                fluid_synth_program_change(s, e.channel, e.program);
                programs[e.channel & 15] = e.program;
            }
            fluid_synth_noteon(s, e.channel, e.key, std::clamp(e.velocity, 1, 127));
        }
        float* base = out.samples.data() + size_t(frame) * 2;
        fluid_synth_write_float(s, kBlock, base, 0, 2, base, 1, 2);
    }
    out.samples.resize(size_t(wanted) * 2);
    return out;
}

}  // namespace kf::assets
