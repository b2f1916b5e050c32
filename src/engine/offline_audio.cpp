#include "engine/offline_audio.h"

#include <algorithm>
#include <cmath>

namespace kf {

namespace {

// A looping or one-pass player on the offline mixer (background music).
class OfflinePlayer : public AudioPlayer {
public:
    OfflinePlayer(std::shared_ptr<AudioMixer> mixer, ClipPtr clip) : mixer_(std::move(mixer)), clip_(std::move(clip)) {
        state_ = mixer_->AddPlayer(clip_);
        registered_ = state_ != nullptr;
        if (!state_) state_ = std::make_shared<AudioMixer::PlayerState>();
    }
    ~OfflinePlayer() override {
        if (registered_) mixer_->RemovePlayer(state_);
    }
    void Play() override {
        if (clip_) state_->playing = true;
    }
    void Stop() override {
        state_->playing = false;
        state_->rewind = true;
    }
    void Pause() override { state_->playing = false; }
    void Rewind() override { state_->rewind = true; }
    bool IsPlaying() const override { return state_->playing; }
    void SetLoop(bool loop) override { state_->loop = loop; }
    void SetVolume(float v) override {
        volume_ = std::clamp(v, 0.f, 1.f);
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

OfflineAudioDevice::OfflineAudioDevice(int sampleRate) : mixer_(std::make_shared<AudioMixer>(sampleRate)) {}

OfflineAudioDevice::~OfflineAudioDevice() = default;

void OfflineAudioDevice::PlayOneShot(const ClipPtr& clip, float volume) {
    PlayOneShotAt(clip, volume, StreamFrame());
}

void OfflineAudioDevice::PlayOneShotAt(const ClipPtr& clip, float volume, int64_t streamFrame) {
    // The queue holds 1024 requests: a dense chord cluster within one frame
    // would overflow it, so mix the frame's start first when it fills up.
    if (!mixer_->Start(clip, volume, streamFrame)) {
        Render(0);
        mixer_->Start(clip, volume, streamFrame);
    }
}

std::unique_ptr<AudioPlayer> OfflineAudioDevice::CreatePlayer(ClipPtr clip) {
    return std::make_unique<OfflinePlayer>(mixer_, std::move(clip));
}

void OfflineAudioDevice::StopAll() { mixer_->StopAll(); }

void OfflineAudioDevice::Render(int64_t frames) {
    // Taking the queued requests happens at the top of a buffer, so even an
    // empty buffer applies them.
    constexpr int64_t kChunk = 4096;
    do {
        int n = int(std::min(frames, kChunk));
        size_t at = output_.size();
        output_.resize(at + size_t(n) * AudioMixer::kChannels);
        mixer_->Render(output_.data() + at, n);
        frames -= n;
    } while (frames > 0);
    mixer_->CollectGarbage();
}

void OfflineAudioDevice::RenderUntil(double seconds) {
    int64_t target = std::llround(seconds * SampleRate());
    if (target > StreamFrame()) Render(target - StreamFrame());
}

}  // namespace kf
