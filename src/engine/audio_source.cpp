/*
 * Plays a clip through a player created on the first Play, and sends one-shots straight to the
 * engine's device. Volume and mute are kept here and passed on, so they can be set before a player
 * exists.
 */
#include "engine/audio_source.h"

#include <algorithm>

#include "engine/engine.h"

namespace kf {

AudioPlayer& AudioSource::Player() {
    // clip is a public field, so a change is noticed only here, at the next Play; the old player
    // is stopped before it is replaced.
    if (!player_ || player_->Clip() != clip) {
        if (player_) player_->Stop();
        player_ = Engine::Get().audio().CreatePlayer(clip);
    }
    player_->SetLoop(loop);
    player_->SetVolume(volume_);
    player_->SetMute(mute_);
    return *player_;
}

void AudioSource::Play() {
    if (!clip) return;
    Player().Play();
}

void AudioSource::Stop() {
    if (player_) player_->Stop();
}

void AudioSource::Pause() {
    if (player_) player_->Pause();
}

void AudioSource::Rewind() {
    if (player_) player_->Rewind();
}

bool AudioSource::IsPlaying() const { return player_ && player_->IsPlaying(); }

void AudioSource::PlayOneShot(const ClipPtr& c, float volumeScale) {
    // A one-shot asked for while muted is dropped, not held for later.
    if (!c || mute_) return;
    Engine::Get().audio().PlayOneShot(c, std::clamp(volume_ * volumeScale, 0.f, 1.f));
}

void AudioSource::SetVolume(float v) {
    volume_ = std::clamp(v, 0.f, 1.f);
    if (player_) player_->SetVolume(volume_);
}

void AudioSource::SetMute(bool m) {
    mute_ = m;
    if (player_) player_->SetMute(m);
}

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

void AudioSource::OnDestroy() {
    if (player_) player_->Stop();
    player_.reset();
}

}  // namespace kf
