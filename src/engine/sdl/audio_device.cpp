#include "engine/sdl/audio_device.h"

#include <algorithm>

#include "engine/log.h"

namespace kf {

SdlAudioDevice::SdlAudioDevice() : mixer_(std::make_shared<AudioMixer>(kSampleRate)) {
    mixer_->SetOffline(true);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::Warning("[Audio] No usable audio output ({}): the game runs silently", SDL_GetError());
        return;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = AudioMixer::kChannels;
    want.samples = kAskedBufferFrames;
    want.callback = &AudioMixer::Callback;
    want.userdata = mixer_.get();
    SDL_AudioSpec have{};
    // Rate, format and channels stay ours (SDL converts if the hardware
    // differs); only the buffer size may change.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
        log::Warning("[Audio] No usable audio output ({}): the game runs silently", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return;
    }
    bufferFrames_ = have.samples;
    const char* driver = SDL_GetCurrentAudioDriver();
    driver_ = driver ? driver : "";
    mixer_->SetOffline(false);
    log::Info("[Audio] Output on \"{}\": {} Hz, {} channels, {} frames per buffer (asked for {})", driver_, have.freq,
              int(have.channels), bufferFrames_, kAskedBufferFrames);
    SDL_PauseAudioDevice(device_, 0);
}

SdlAudioDevice::~SdlAudioDevice() {
    if (device_) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::PlayOneShot(const ClipPtr& clip, float volume) { PlayOneShotAt(clip, volume, -1); }

void SdlAudioDevice::PlayOneShotAt(const ClipPtr& clip, float volume, int64_t streamFrame, VoiceGroup group) {
    mixer_->Start(clip, volume, streamFrame, group);
}

void SdlAudioDevice::Withdraw(VoiceGroup group, int64_t fromFrame) { mixer_->Withdraw(group, fromFrame); }

std::unique_ptr<AudioPlayer> SdlAudioDevice::CreatePlayer(ClipPtr clip) {
    return MakeMixerPlayer(mixer_, std::move(clip));
}

void SdlAudioDevice::StopAll() { mixer_->StopAll(); }

void SdlAudioDevice::SetPaused(bool paused) {
    if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

}  // namespace kf
