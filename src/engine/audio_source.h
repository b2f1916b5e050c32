// A component that plays one clip through the engine's audio device: as
// overlapping one-shots, or as one looping/one-pass player that can be
// muted, paused and rewound.
#pragma once

#include <memory>

#include "engine/audio.h"
#include "engine/object.h"

namespace kf {

class AudioSource : public Component {
public:
    ClipPtr clip;
    bool loop = false;
    bool playOnAwake = false;

    void Play();
    void Stop();
    void Pause();
    void Rewind();
    bool IsPlaying() const;
    // Overlaps anything already sounding, this source's own sounds included.
    void PlayOneShot(const ClipPtr& c, float volumeScale = 1);
    void PlayOneShot(float volumeScale = 1) { PlayOneShot(clip, volumeScale); }

    float Volume() const { return volume_; }
    void SetVolume(float v);
    bool Mute() const { return mute_; }
    void SetMute(bool m);

    void Awake() override;
    void OnDestroy() override;

private:
    AudioPlayer& Player();
    std::unique_ptr<AudioPlayer> player_;
    float volume_ = 1;
    bool mute_ = false;
};

}  // namespace kf
