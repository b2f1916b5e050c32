// Every sound that is not a song note: named effects, the looping background
// music and the two persisted switches. Song notes pass through PlayBoard to
// the instrument bank and are never silenced by either switch.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio_source.h"
#include "engine/listener_list.h"
#include "flow/singleton.h"

namespace kf {

enum class SoundManagerValue { Mute = 0, Playing = 1, Unknown = 2 };
enum class SoundManagerEvent { BackgroundStateChanged = 0, SoundStateChanged = 1, FirstAdd = 2 };

class SoundManagerDelegate {
public:
    virtual ~SoundManagerDelegate() = default;
    virtual void OnSoundChanged(SoundManagerEvent e, std::optional<SoundManagerValue> value) = 0;
};

class SoundManager : public Singleton<SoundManager> {
public:
    static inline const std::string BACKGROUND_STATE_KEY = "BACKGROUND_STATE_KEY";
    static inline const std::string SOUND_STATE_KEY = "SOUND_STATE_KEY";

    // The folders loaded into LoadedSoundData. The piano notes are among
    // them so that the miss sound, which lives there, is heard.
    std::vector<std::string> SoundFolders = {"Audio/Sounds", "Audio/BG", "Audio/Music/piano"};
    std::map<std::string, ClipPtr, std::less<>> LoadedSoundData;

    void Awake() override;

    // --- switches ---
    SoundManagerValue BackgroundState();
    void SetBackgroundState(SoundManagerValue v);
    SoundManagerValue SoundState();
    void SetSoundState(SoundManagerValue v);
    void MuteBackground();
    void UnmuteBackground();
    void SwitchBackgroundState();
    void MuteSound();
    void UnmuteSound();
    void SwitchSoundState();

    // --- listeners ---
    void AddDelegate(SoundManagerDelegate* d);
    void RemoveDelegate(SoundManagerDelegate* d);
    void BoardcastDelegates(SoundManagerEvent e, std::optional<SoundManagerValue> value);

    // --- playing ---
    void PlaySoundName(const std::string& key, float volume);
    void PlaySoundName_Other_Favourites();
    void PlaySoundName_Other_Pass1_short();
    void PlaySoundName_Other_FailPage();
    void PlaySoundName_Other_Life();
    void PlaySoundName_Other_Diamond();
    void PlaySoundName_Other_PassOneCrown();
    void PlaySoundName_Other_PassPageOne();
    void PlaySoundName_Other_FailTiles();
    void PlaySoundName_Other_Pass1();
    void PlaySoundName_Other_Money();
    void PlaySoundName_Other_card_click();
    void PlaySoundName_Glow();
    void PlaySoundName_SlotPush();
    void PlaySoundName_NeedMore();
    void PlayBackgroundMusic(const std::string& key);
    void StopBackgroundMusic();
    void PlayBGMusic_Home();
    void PlayBGMusic_LuckySpin();
    void PlayBoard(std::string_view note, std::string_view instrument, float volume);
    void PlayRandomPianoSound() {}

    void Init() {}
    void PreloadMusicSounds();

    // The current background player, if any (tests, the listening panel).
    AudioSource* BackgroundPlayer() const;

private:
    SoundManagerValue ReadState(SoundManagerValue& held, const std::string& key);
    void WriteState(SoundManagerValue& held, const std::string& key, SoundManagerValue v);
    std::vector<AudioSource*> Players() const;

    SoundManagerValue _background_state = SoundManagerValue::Unknown;
    SoundManagerValue _sound_state = SoundManagerValue::Unknown;
    ListenerList<SoundManagerDelegate> delegates_;
};

// On a button: a click makes sure the sound manager exists.
class GameUIPianoSoundButton : public Component {
public:
    void Awake() override;
};

}  // namespace kf
