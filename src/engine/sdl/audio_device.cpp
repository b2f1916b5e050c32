#include "engine/sdl/audio_device.h"

#include <algorithm>

#if defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>
#endif

#include "engine/log.h"

namespace kf {

namespace {

#if defined(__linux__) && !defined(__ANDROID__)
// ALSA prints its own errors straight to the console: a machine without a
// sound card gets a screenful before our one warning, which says the same
// in a line (SDL's error names what ALSA could not open).
extern "C" void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    // Kept loaded for the whole run, so the handler stays set when SDL loads
    // the library in its turn.
    static void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(&QuietAlsaError);
}
#else
void QuietAlsa() {}
#endif

}  // namespace

SdlAudioDevice::SdlAudioDevice() : mixer_(std::make_shared<AudioMixer>(kSampleRate)) {
    mixer_->SetOffline(true);
    QuietAlsa();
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
