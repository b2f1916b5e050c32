/*
 * Loads effects, music and piano notes in one batch and plays them by path, under two saved
 * switches for background and effects. Awake fills LoadedSoundData, which the later lookups depend
 * on. The state setters store and save a value; the Mute, Unmute and Switch methods also tell the
 * delegates. Effects ask their switch when they start, while background players exist as
 * components and are muted in place. Board notes pass both switches by and go to the instrument
 * bank.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <chrono>

#include "engine/components.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "constants/constant.h"
#include "sound/instrument_manager.h"

namespace kf {

void SoundManager::Awake() {
    auto t0 = std::chrono::steady_clock::now();
    Engine& engine = Engine::Get();
    // The sounds and the instrument bank's samples are decoded in one batch:
    // folder by folder, each batch would wait for its longest file.
    std::vector<std::string> mine, all;
    for (const std::string& folder : SoundFolders)
        for (std::string& path : engine.resources().List(folder, ResourceKind::Audio)) mine.push_back(std::move(path));
    all = mine;
    // A folder may be named in both lists; paths already in `mine` are left out so that no file is
    // loaded twice.
    for (const char* folder : InstrumentManagerPQ2Piano::kSampleFolders)
        for (std::string& path : engine.resources().List(folder, ResourceKind::Audio))
            if (std::find(mine.begin(), mine.end(), path) == mine.end()) all.push_back(std::move(path));
    std::vector<ClipPtr> clips = engine.LoadClips(all);
    // `all` begins with a copy of `mine`, so the same index serves both lists. The listed paths
    // get ".mp3" added because the play methods ask with it: "Audio/Sounds/Life" is stored as
    // "Audio/Sounds/Life.mp3".
    for (size_t i = 0; i < mine.size(); ++i)
        if (clips[i]) LoadedSoundData[mine[i] + ".mp3"] = clips[i];
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    log::Info("Sound Load Time: {}", seconds);
    // The bank is asked for only after the batch, which has its sample folders in it.
    InstrumentManagerPQ2Piano::Instance();
}

// Asks the preferences only while `held` is Unknown. A key that was never saved counts as 1, and
// any stored number other than 0 reads as Playing.
SoundManagerValue SoundManager::ReadState(SoundManagerValue& held, const std::string& key) {
    if (held == SoundManagerValue::Unknown)
        held = Engine::Get().prefs().GetInt(key, 1) == 0 ? SoundManagerValue::Mute : SoundManagerValue::Playing;
    return held;
}

// Updates the held value along with the stored one, so the next ReadState agrees, and flushes at
// once instead of waiting for a later save.
void SoundManager::WriteState(SoundManagerValue& held, const std::string& key, SoundManagerValue v) {
    held = v;
    Preferences& prefs = Engine::Get().prefs();
    prefs.SetInt(key, static_cast<int>(v));
    prefs.Flush();
}

SoundManagerValue SoundManager::BackgroundState() { return ReadState(_background_state, BACKGROUND_STATE_KEY); }
SoundManagerValue SoundManager::SoundState() { return ReadState(_sound_state, SOUND_STATE_KEY); }

void SoundManager::SetBackgroundState(SoundManagerValue v) {
    // Anything but Playing mutes, Unknown included.
    bool mute = v != SoundManagerValue::Playing;
    for (AudioSource* p : Players()) p->SetMute(mute);
    WriteState(_background_state, BACKGROUND_STATE_KEY, v);
}

// Effects already sounding are not touched; the switch is asked when the next one starts.
void SoundManager::SetSoundState(SoundManagerValue v) { WriteState(_sound_state, SOUND_STATE_KEY, v); }

void SoundManager::MuteBackground() {
    // The state is set before the broadcast, so a delegate that asks BackgroundState during the
    // call reads the new value.
    SetBackgroundState(SoundManagerValue::Mute);
    BoardcastDelegates(SoundManagerEvent::BackgroundStateChanged, SoundManagerValue::Mute);
}

void SoundManager::UnmuteBackground() {
    SetBackgroundState(SoundManagerValue::Playing);
    // Rewinding belongs to this method alone: SetBackgroundState with Playing lifts the mute and
    // leaves the players where they are.
    for (AudioSource* p : Players()) p->Rewind();
    BoardcastDelegates(SoundManagerEvent::BackgroundStateChanged, SoundManagerValue::Playing);
}

void SoundManager::SwitchBackgroundState() {
    if (BackgroundState() == SoundManagerValue::Mute)
        UnmuteBackground();
    else
        MuteBackground();
}

void SoundManager::MuteSound() {
    SetSoundState(SoundManagerValue::Mute);
    BoardcastDelegates(SoundManagerEvent::SoundStateChanged, SoundManagerValue::Mute);
}

void SoundManager::UnmuteSound() {
    SetSoundState(SoundManagerValue::Playing);
    BoardcastDelegates(SoundManagerEvent::SoundStateChanged, SoundManagerValue::Playing);
}

void SoundManager::SwitchSoundState() {
    if (SoundState() == SoundManagerValue::Mute)
        UnmuteSound();
    else
        MuteSound();
}

void SoundManager::AddDelegate(SoundManagerDelegate* d) {
    // FirstAdd comes without a value, so a delegate must accept an empty optional and read the
    // states from the manager if it needs them.
    delegates_.Add(d, [](SoundManagerDelegate& l) { l.OnSoundChanged(SoundManagerEvent::FirstAdd, std::nullopt); });
}

void SoundManager::RemoveDelegate(SoundManagerDelegate* d) { delegates_.Remove(d); }

void SoundManager::BoardcastDelegates(SoundManagerEvent e, std::optional<SoundManagerValue> value) {
    delegates_.Broadcast([&](SoundManagerDelegate& l) { l.OnSoundChanged(e, value); });
}

void SoundManager::PlaySoundName(const std::string& key, float volume) {
    if (SoundState() != SoundManagerValue::Playing) return;
    auto it = LoadedSoundData.find(key);
    // An unknown key or an empty clip plays nothing and logs nothing.
    if (it == LoadedSoundData.end() || !it->second) return;
    Engine::Get().audio().PlayOneShot(it->second, volume);
}

void SoundManager::PlaySoundName_Other_Favourites() { PlaySoundName("Audio/Sounds/Favorites.mp3", Constant::OTHER_SOUND_VOLUME); }
void SoundManager::PlaySoundName_Other_Pass1_short() { PlaySoundName("Audio/Sounds/Pass1_short.mp3", Constant::OTHER_SOUND_VOLUME); }
void SoundManager::PlaySoundName_Other_FailPage() { PlaySoundName("Audio/Sounds/FailPage.mp3", Constant::OTHER_SOUND_VOLUME); }
void SoundManager::PlaySoundName_Other_Life() { PlaySoundName("Audio/Sounds/Life.mp3", Constant::OTHER_SOUND_VOLUME); }
void SoundManager::PlaySoundName_Other_Diamond() { PlaySoundName("Audio/Sounds/Diamond.mp3", Constant::OTHER_SOUND_VOLUME); }
void SoundManager::PlaySoundName_Other_PassOneCrown() { PlaySoundName("Audio/Sounds/PassOneCrown.mp3", Constant::OTHER_SOUND_VOLUME); }
void SoundManager::PlaySoundName_Other_PassPageOne() { PlaySoundName("Audio/Sounds/PassPageOne.mp3", Constant::OTHER_SOUND_VOLUME); }
void SoundManager::PlaySoundName_Other_FailTiles() { PlaySoundName("Audio/Music/piano/#A-3.mp3", Constant::OTHER_SOUND_VOLUME); }
void SoundManager::PlaySoundName_Other_Pass1() { PlaySoundName("Audio/Sounds/Pass1.mp3", Constant::OTHER_SOUND_VOLUME); }
void SoundManager::PlaySoundName_Other_Money() { PlaySoundName("Audio/Sounds/Money.mp3", Constant::OTHER_SOUND_VOLUME); }
void SoundManager::PlaySoundName_Other_card_click() { PlaySoundName("Audio/Sounds/card_click.mp3", Constant::OTHER_SOUND_VOLUME); }
void SoundManager::PlaySoundName_Glow() { PlaySoundName("Audio/Sounds/sfx_glow.mp3", Constant::OTHER_SOUND_VOLUME * 0.35f); }
void SoundManager::PlaySoundName_SlotPush() { PlaySoundName("Audio/Sounds/sfx_slot_push.mp3", Constant::OTHER_SOUND_VOLUME); }
void SoundManager::PlaySoundName_NeedMore() { PlaySoundName("Audio/Sounds/sfx_needmore.mp3", Constant::OTHER_SOUND_VOLUME); }

std::vector<AudioSource*> SoundManager::Players() const {
    std::vector<AudioSource*> out;
    gameObject()->GetComponentsInChildren<AudioSource>(out, true);
    return out;
}

AudioSource* SoundManager::BackgroundPlayer() const {
    // A stopped player can still be listed until the frame ends, so destroyed ones are passed
    // over.
    for (AudioSource* p : Players())
        if (!p->IsDestroyed()) return p;
    return nullptr;
}

void SoundManager::PlayBackgroundMusic(const std::string& key) {
    // The old music stops before the lookup, so an unknown key leaves silence.
    StopBackgroundMusic();
    auto it = LoadedSoundData.find(key);
    if (it == LoadedSoundData.end() || !it->second) return;
    auto* player = gameObject()->AddComponent<AudioSource>();
    player->SetVolume(Constant::BACKGROUND_VOLUME);
    player->clip = it->second;
    player->loop = true;
    // With the background muted the player still starts, only muted, so that UnmuteBackground has
    // something to bring back.
    player->SetMute(BackgroundState() != SoundManagerValue::Playing);
    player->Play();
}

void SoundManager::StopBackgroundMusic() {
    // Tweens tagged with this manager are killed without completing before the players go.
    Engine::Get().tweens().Kill(this, false);
    for (AudioSource* p : Players()) {
        p->Stop();  // silent now, not at the end of the frame
        Engine::Get().world().Destroy(p);
    }
}

void SoundManager::PlayBGMusic_Home() { PlayBackgroundMusic("Audio/BG/game-bg.mp3"); }
void SoundManager::PlayBGMusic_LuckySpin() { PlayBackgroundMusic("Audio/BG/bgm_slot.mp3"); }

void SoundManager::PlayBoard(std::string_view note, std::string_view instrument, float volume) {
    if (auto* bank = InstrumentManagerPQ2Piano::Instance()) bank->PlayNote(instrument, note, volume);
}

void SoundManager::PreloadMusicSounds() {
    // Starts every loaded clip once at volume 0. This goes straight to the audio device, so the
    // effects switch has no say in it.
    for (auto& [key, clip] : LoadedSoundData) Engine::Get().audio().PlayOneShot(clip, 0);
    if (auto* bank = InstrumentManagerPQ2Piano::Instance()) bank->PreloadAllSounds();
}

void GameUIPianoSoundButton::Awake() {
    // Without a Button on the same object nothing is hooked up. The manager is looked up at each
    // click, so no pointer to it is kept.
    if (auto* button = gameObject()->GetComponent<Button>())
        button->AddListener([] {
            if (auto* sound = SoundManager::Instance()) sound->PlayRandomPianoSound();
        });
}

}  // namespace kf
