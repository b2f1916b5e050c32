/*
 * Mixes one-shot voices and players into a stereo float buffer on the audio thread, steered by
 * commands from the main thread. Post queues a command, Render applies the waiting ones at the top
 * of a buffer, adds up the clips with MixClip, limits the sum and then moves the stream clock on.
 * Clips that are done travel back through Retire to CollectGarbage, which Post runs first.
 * MixerPlayer wraps one player and mostly just sets the atomics that Render reads.
 */
#include "engine/sdl/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kf {

AudioMixer::AudioMixer(int sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : 48000) {
    // Reserved here so that adding a player on the audio thread does not allocate; Apply checks
    // the capacity before it pushes.
    players_.reserve(kMaxPlayers);
}

AudioMixer::~AudioMixer() = default;

bool AudioMixer::Post(Command&& c) {
    if (offline_) return false;
    CollectGarbage();
    // A full queue means no buffer was mixed for a long while; the newest
    // request is the one dropped.
    return commands_.Push(std::move(c));
}

bool AudioMixer::Start(const ClipPtr& clip, float volume, int64_t startFrame, VoiceGroup group) {
    // MixClip and the step calculation rely on this check: they index, divide and wrap by these
    // values without testing them again.
    if (!clip || clip->Frames() == 0 || clip->channels <= 0 || clip->sampleRate <= 0) return false;
    // A silent voice would only hold a slot: samples are decoded up front,
    // so there is nothing to warm up.
    if (volume <= 0) return true;
    return Post({Command::Kind::Voice, clip, nullptr, std::max(0.f, volume), startFrame, group});
}

bool AudioMixer::Withdraw(VoiceGroup group, int64_t fromFrame) {
    // Group 0 means no group. Posting it would match every ungrouped voice in Apply.
    if (!group) return true;
    return Post({Command::Kind::Withdraw, nullptr, nullptr, 1, fromFrame, group});
}

std::shared_ptr<AudioMixer::PlayerState> AudioMixer::AddPlayer(const ClipPtr& clip) {
    // States whose owners are gone are pruned first, so they don't count towards kMaxPlayers.
    std::erase_if(playerStates_, [](auto& w) { return w.expired(); });
    if (!clip || clip->Frames() == 0 || clip->channels <= 0 || clip->sampleRate <= 0) return nullptr;
    if (int(playerStates_.size()) >= kMaxPlayers) return nullptr;
    auto state = std::make_shared<PlayerState>();
    playerStates_.push_back(state);
    Post({Command::Kind::AddPlayer, clip, state});
    return state;
}

void AudioMixer::RemovePlayer(const std::shared_ptr<PlayerState>& state) {
    if (!state) return;
    // The flag silences the player from the next buffer that sees it, even before the command is
    // applied.
    state->playing = false;
    std::erase_if(playerStates_, [&](auto& w) { return w.expired() || w.lock() == state; });
    Post({Command::Kind::RemovePlayer, nullptr, state});
}

// Players stay registered and can be played again: they are stopped through their flags, while
// voices have no shared state and need a command.
void AudioMixer::StopAll() {
    for (auto& w : playerStates_)
        if (auto s = w.lock()) {
            s->playing = false;
            s->rewind = true;
        }
    Post({Command::Kind::StopVoices, nullptr, nullptr});
}

// The reset happens on the calling thread, so if this was the last reference the clip's memory is
// freed here.
void AudioMixer::CollectGarbage() {
    std::shared_ptr<const void> p;
    while (garbage_.Pop(p)) p.reset();
}

void AudioMixer::Retire(std::shared_ptr<const void>&& p) {
    // With the return queue full the audio thread lets go itself; the
    // engine's clip cache normally keeps the last reference anyway.
    if (p) garbage_.Push(std::move(p));
}

void AudioMixer::Apply(Command& c, int64_t bufferStart) {
    switch (c.kind) {
        case Command::Kind::Voice: {
            Voice* slot = nullptr;
            for (auto& v : voices_)
                if (!v.clip) {
                    slot = &v;
                    break;
                }
            if (!slot) {
                // With every slot busy, the voice with the earliest start gives way, as it has had
                // the most time to fade.
                slot = &*std::min_element(voices_.begin(), voices_.end(),
                                          [](const Voice& a, const Voice& b) { return a.start < b.start; });
                Retire(std::move(slot->clip));
                stolen_.fetch_add(1, std::memory_order_relaxed);
            }
            // Clip frames per output frame: a 44100 Hz clip on a 48000 Hz device advances 0.91875
            // each frame. It is worked out before the clip is moved away.
            slot->step = double(c.clip->sampleRate) / double(sampleRate_);
            slot->clip = std::move(c.clip);
            slot->position = 0;
            slot->gain = c.volume;
            // A late start, or -1, is moved to this buffer and the clip still plays from its first
            // frame. Withdraw later compares against this adjusted value.
            slot->start = c.start < bufferStart ? bufferStart : c.start;
            slot->group = c.group;
            break;
        }
        case Command::Kind::Withdraw: {
            // A voice starting in this buffer or later has not been heard.
            const int64_t from = std::max(c.start, bufferStart);
            for (auto& v : voices_)
                if (v.clip && v.group == c.group && v.start >= from) {
                    Retire(std::move(v.clip));
                    withdrawn_.fetch_add(1, std::memory_order_relaxed);
                }
            break;
        }
        case Command::Kind::AddPlayer:
            if (players_.size() < players_.capacity()) {
                double step = double(c.clip->sampleRate) / double(sampleRate_);
                players_.push_back({std::move(c.player), std::move(c.clip), 0, step});
            }
            break;
        case Command::Kind::RemovePlayer:
            for (size_t i = 0; i < players_.size(); ++i)
                if (players_[i].state == c.player) {
                    Retire(std::move(players_[i].clip));
                    Retire(std::move(players_[i].state));
                    players_.erase(players_.begin() + long(i));
                    break;
                }
            // The command holds its own reference to the state, which also goes back to the main
            // thread, whether or not a player matched.
            Retire(std::move(c.player));
            break;
        case Command::Kind::StopVoices:
            for (auto& v : voices_) Retire(std::move(v.clip));
            break;
        case Command::Kind::None: break;
    }
}

// Reads the clip at a fractional position and adds to what is already in `out`, so callers must
// clear the buffer first. `pos` carries over to the next buffer.
bool AudioMixer::MixClip(const AudioClip& clip, double& pos, double step, float gain, bool loop, float* out, int from,
                         int to) {
    const size_t frames = clip.Frames();
    const int ch = clip.channels;
    const int16_t* s = clip.samples.data();
    const float scale = gain * AudioClip::kScale;
    for (int i = from; i < to; ++i) {
        if (pos >= double(frames)) {
            if (!loop) return false;
            // The fraction survives the wrap: in a 100-frame clip, 100.4 becomes 0.4, so the loop
            // keeps its pitch and timing.
            pos = std::fmod(pos, double(frames));
        }
        size_t i0 = size_t(pos);
        float t = float(pos - double(i0));
        // The last frame blends towards frame 0 when looping, for a smooth join, and otherwise
        // towards itself, which avoids reading past the end. At position 10.25 the result is three
        // quarters of frame 10 and one quarter of frame 11.
        size_t i1 = i0 + 1 < frames ? i0 + 1 : (loop ? 0 : i0);
        // With t = 0 (clips at the device rate) this is the sample itself.
        float l0 = s[i0 * size_t(ch)], l1 = s[i1 * size_t(ch)];
        float left = l0 + (l1 - l0) * t;
        float right = left;
        // Mono goes to both sides; channels beyond the second are not read.
        if (ch > 1) {
            float r0 = s[i0 * size_t(ch) + 1], r1 = s[i1 * size_t(ch) + 1];
            right = r0 + (r1 - r0) * t;
        }
        out[2 * i] += scale * left;
        out[2 * i + 1] += scale * right;
        pos += step;
    }
    // Reports the end in the same buffer that played the last frame, so the slot is freed without
    // waiting for another.
    return loop || pos < double(frames);
}

void AudioMixer::Render(float* out, int frames) {
    const int64_t bufferStart = streamFrame_.load(std::memory_order_relaxed);
    Command c;
    // Commands apply in the order posted, so a Withdraw also catches a voice queued just before
    // it.
    while (commands_.Pop(c)) {
        Apply(c, bufferStart);
        c = Command();
    }
    std::fill(out, out + size_t(frames) * kChannels, 0.f);

    int active = 0;
    for (auto& v : voices_) {
        if (!v.clip) continue;
        int64_t offset = v.start - bufferStart;
        // In a 512-frame buffer, an offset of 300 starts at output frame 300, while 900 is capped
        // to 512 and waits. Waiting voices count as active.
        int from = offset > 0 ? int(std::min<int64_t>(offset, frames)) : 0;  // a later buffer's start mixes nothing
        if (from < frames && !MixClip(*v.clip, v.position, v.step, v.gain, false, out, from, frames))
            Retire(std::move(v.clip));
        else
            ++active;
    }
    for (auto& p : players_) {
        PlayerState& st = *p.state;
        // The exchange takes the request exactly once, and works for a paused player too.
        if (st.rewind.exchange(false, std::memory_order_acq_rel)) p.position = 0;
        if (st.playing.load(std::memory_order_acquire)) {
            bool loop = st.loop.load(std::memory_order_relaxed);
            if (!MixClip(*p.clip, p.position, p.step, st.gain.load(std::memory_order_relaxed), loop, out, 0, frames)) {
                // A one-pass player that ends clears its own flag, so IsPlaying turns false, and a
                // later Play begins at the start.
                st.playing.store(false, std::memory_order_release);
                p.position = 0;
            }
        }
        st.position.store(int64_t(p.position), std::memory_order_relaxed);
    }
    Limit(out, frames);
    activeVoices_.store(active, std::memory_order_relaxed);
    // The clock moves last, so StreamFrame never counts a buffer still being mixed.
    streamFrame_.store(bufferStart + frames, std::memory_order_release);
}

// A peak limiter on the sum: dense chords over bass and drums would
// otherwise clip. The buffer's peak is known before it is played, so the gain
// comes down within the buffer's first frames (no overshoot past the
// ceiling) and goes back up slowly, so the level does not pump.
void AudioMixer::Limit(float* out, int frames) {
    const size_t n = size_t(frames) * kChannels;
    float peak = 0;
    for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(out[i]));
    // A peak of 1.782 gives a gain of 0.5.
    const float target = peak > kLimiterCeiling ? kLimiterCeiling / peak : 1.f;
    const float from = limiterGain_;
    float to = target;
    int ramp = frames;
    if (target < from) {
        ramp = std::min(frames, kLimiterAttackFrames);
    } else {
        // Exponential release, independent of buffer size: 480 frames at 48000 Hz close about 3.3%
        // of the gap, so 0.5 rises to about 0.516. The result never passes `target`, so this
        // buffer's peak still fits.
        const float k = 1.f - std::exp(-float(frames) / (kLimiterReleaseSeconds * float(sampleRate_)));
        to = from + (target - from) * k;
    }
    if (from == 1.f && to == 1.f) return;  // the common case: nothing to do
    for (int f = 0; f < frames; ++f) {
        float* frame = out + size_t(f) * kChannels;
        // Counting from f + 1 makes the ramp's last frame land on `to`, where the next buffer
        // picks up.
        float g = f < ramp ? from + (to - from) * float(f + 1) / float(ramp) : to;
        // While the gain is still coming down, no frame may pass the ceiling.
        float level = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
        if (level * g > kLimiterCeiling) g = kLimiterCeiling / level;
        frame[0] *= g;
        frame[1] *= g;
    }
    limiterGain_ = to;
}

void AudioMixer::Callback(void* mixer, uint8_t* stream, int bytes) {
    // A stereo float frame is 8 bytes, so 4096 bytes are 512 frames.
    int frames = bytes / int(sizeof(float) * kChannels);
    static_cast<AudioMixer*>(mixer)->Render(reinterpret_cast<float*>(stream), frames);
}

namespace {

// Holds the mixer by shared pointer, so the mixer outlives the RemovePlayer call in the
// destructor. Volume and mute are kept here, and only the resulting gain is shared.
class MixerPlayer : public AudioPlayer {
public:
    MixerPlayer(std::shared_ptr<AudioMixer> mixer, ClipPtr clip) : mixer_(std::move(mixer)), clip_(std::move(clip)) {
        state_ = mixer_->AddPlayer(clip_);
        registered_ = state_ != nullptr;
        // When the mixer refuses the clip, a private state stands in, so the other methods need no
        // null checks.
        if (!state_) state_ = std::make_shared<AudioMixer::PlayerState>();
    }
    ~MixerPlayer() override {
        if (registered_) mixer_->RemovePlayer(state_);
    }
    void Play() override {
        if (clip_) state_->playing = true;
    }
    void Stop() override {
        state_->playing = false;
        // Stop differs from Pause only in this request, which the audio thread carries out.
        state_->rewind = true;
    }
    void Pause() override { state_->playing = false; }
    void Rewind() override { state_->rewind = true; }
    bool IsPlaying() const override { return state_->playing; }
    void SetLoop(bool loop) override { state_->loop = loop; }
    void SetVolume(float v) override {
        volume_ = std::clamp(v, 0.f, 1.f);
        // Muting leaves volume_ alone, so unmuting restores it, including a volume set while
        // muted.
        state_->gain = mute_ ? 0.f : volume_;
    }
    float Volume() const override { return volume_; }
    void SetMute(bool m) override {
        mute_ = m;
        state_->gain = mute_ ? 0.f : volume_;
    }
    bool Mute() const override { return mute_; }
    const ClipPtr& Clip() const override { return clip_; }

private:
    std::shared_ptr<AudioMixer> mixer_;
    ClipPtr clip_;
    std::shared_ptr<AudioMixer::PlayerState> state_;
    bool registered_ = false;
    float volume_ = 1;
    bool mute_ = false;
};

}  // namespace

std::unique_ptr<AudioPlayer> MakeMixerPlayer(std::shared_ptr<AudioMixer> mixer, ClipPtr clip) {
    return std::make_unique<MixerPlayer>(std::move(mixer), std::move(clip));
}

}  // namespace kf
