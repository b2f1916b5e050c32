// The real audio device: SDL's audio callback runs our own mixer at 48 kHz
// stereo float with a small buffer.
//
// Why plain SDL audio and not SDL_mixer: SDL_mixer's channels start a sound
// only at a buffer boundary and keep no clock we could schedule against,
// and its fixed channel count would cap overlapping notes. Mixing ourselves
// in the callback gives a stream clock and sample-exact starts for a few
// hundred lines; decoding stays with libsndfile (DecodeAudio).
//
// A machine without usable audio output gets a silent device after one
// warning; the game runs the same, only nothing is heard.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/sdl/mixer.h"

namespace kf {

class SdlAudioDevice : public AudioDevice {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kAskedBufferFrames = 256;

    // Opens the default output; initialises SDL's audio subsystem itself.
    SdlAudioDevice();
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    void PlayOneShot(const ClipPtr& clip, float volume) override;
    // Starts a one-shot at an exact stream frame (see StreamFrame); a frame
    // already mixed means as soon as possible.
    void PlayOneShotAt(const ClipPtr& clip, float volume, int64_t streamFrame, VoiceGroup group = 0) override;
    void Withdraw(VoiceGroup group, int64_t fromFrame) override;
    std::unique_ptr<AudioPlayer> CreatePlayer(ClipPtr clip) override;
    void StopAll() override;
    bool IsSilent() const override { return device_ == 0; }

    // Frames mixed so far; the next buffer begins at this frame.
    int64_t StreamFrame() const override { return mixer_->StreamFrame(); }
    int SampleRate() const { return kSampleRate; }
    // The device buffer SDL granted, in frames (0 when silent).
    int BufferFrames() const { return bufferFrames_; }
    const std::string& DriverName() const { return driver_; }
    // Stops pulling buffers while the application is in the background.
    void SetPaused(bool paused);

    AudioMixer& Mixer() { return *mixer_; }

private:
    std::shared_ptr<AudioMixer> mixer_;
    SDL_AudioDeviceID device_ = 0;
    int bufferFrames_ = 0;
    std::string driver_;
    bool subsystem_ = false;
};

}  // namespace kf
