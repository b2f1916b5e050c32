#include "engine/offline_audio.h"

#include <algorithm>
#include <cmath>

namespace kf {

OfflineAudioDevice::OfflineAudioDevice(int sampleRate) : mixer_(std::make_shared<AudioMixer>(sampleRate)) {}

OfflineAudioDevice::~OfflineAudioDevice() = default;

void OfflineAudioDevice::PlayOneShot(const ClipPtr& clip, float volume) {
    PlayOneShotAt(clip, volume, StreamFrame());
}

void OfflineAudioDevice::PlayOneShotAt(const ClipPtr& clip, float volume, int64_t streamFrame, VoiceGroup group) {
    // The queue holds 1024 requests: a dense chord cluster within one frame
    // would overflow it, so mix the frame's start first when it fills up.
    if (!clip || volume <= 0) return;
    if (!mixer_->Start(clip, volume, streamFrame, group)) {
        Render(0);
        if (!mixer_->Start(clip, volume, streamFrame, group)) return;
    }
    ++starts_;
}

void OfflineAudioDevice::Withdraw(VoiceGroup group, int64_t fromFrame) {
    if (!mixer_->Withdraw(group, fromFrame)) {
        Render(0);
        mixer_->Withdraw(group, fromFrame);
    }
}

std::unique_ptr<AudioPlayer> OfflineAudioDevice::CreatePlayer(ClipPtr clip) {
    return MakeMixerPlayer(mixer_, std::move(clip));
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
