// Rendering sound without a sound card: the game's own mixer, pulled by the
// engine's frames instead of an audio thread. With OfflineAudioBackend the
// stream clock is the engine's real time: at the start of every frame the
// device mixes up to that moment, so each fixed step renders exactly
// step x rate frames and a one-shot started during a frame starts at the
// frame's own time, as it would on a device that keeps real time.
#pragma once

#include <cstdint>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/sdl/mixer.h"

namespace kf {

class OfflineAudioDevice : public AudioDevice {
public:
    explicit OfflineAudioDevice(int sampleRate = kStreamRate);
    ~OfflineAudioDevice() override;

    // At the current stream frame.
    void PlayOneShot(const ClipPtr& clip, float volume) override;
    void PlayOneShotAt(const ClipPtr& clip, float volume, int64_t streamFrame, VoiceGroup group = 0) override;
    void Withdraw(VoiceGroup group, int64_t fromFrame) override;
    // Frames rendered so far.
    int64_t StreamFrame() const override { return mixer_->StreamFrame(); }
    int StreamRate() const override { return mixer_->SampleRate(); }
    std::unique_ptr<AudioPlayer> CreatePlayer(ClipPtr clip) override;
    void StopAll() override;

    // Mixes the next `frames` frames onto the end of the output.
    void Render(int64_t frames);
    // Mixes up to `seconds` of stream time from the start: whole frames,
    // rounded the same way every time, so fixed steps never drift.
    void RenderUntil(double seconds);

    int SampleRate() const { return mixer_->SampleRate(); }
    // Interleaved stereo float, everything rendered so far (since the last
    // TakeOutput).
    const std::vector<float>& Output() const { return output_; }
    // Hands over what was rendered so far, for a long run writing as it goes.
    std::vector<float> TakeOutput() { return std::exchange(output_, {}); }
    // Voices ended early because every voice of the mixer was busy.
    int64_t StolenVoices() const { return mixer_->StolenVoices(); }
    // Voices sounding after the last render.
    int ActiveVoices() const { return mixer_->ActiveVoices(); }
    // One-shots handed to the mixer, less those withdrawn before sounding.
    size_t Starts() const { return size_t(std::max<int64_t>(0, int64_t(starts_) - mixer_->WithdrawnVoices())); }

private:
    std::shared_ptr<AudioMixer> mixer_;
    std::vector<float> output_;
    size_t starts_ = 0;
};

// A fixed-step headless backend that renders its OfflineAudioDevice up to
// the engine's real time at the start of every frame.
class OfflineAudioBackend : public HeadlessBackend {
public:
    OfflineAudioBackend(double step, OfflineAudioDevice& device) : HeadlessBackend(step), device_(device) {}
    void PollEvents(Engine& engine) override { device_.RenderUntil(engine.time().unscaledTime()); }

private:
    OfflineAudioDevice& device_;
};

}  // namespace kf
