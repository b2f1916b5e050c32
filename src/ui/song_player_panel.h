// The listening panel: plays a whole song from start to end and shows how
// far it has come as a filling circle, with pause and resume, replay (a
// second of silence, then from the start) and quit.
#pragma once

#include <memory>
#include <string>

#include "engine/components.h"
#include "flow/popup_controller.h"
#include "gameplay/play_popups.h"
#include "song/song.h"

namespace kf {

class SongPlayerPanel : public PopupController, public ISongPlayerPanel {
public:
    static constexpr float SONG_PLAYER_SPEED_SCALE = 1.0f;
    static constexpr float DELAY_BEFORE_SONG = 1.0f;
    // The panel's own timed work (the replay's wait), apart from its
    // animations.
    static constexpr int kWorkKey = 1;

    Image* CoreCircle = nullptr;  // radial fill, 0 to 1
    Label* SongNameLabel = nullptr;
    Button* PauseButton = nullptr;
    Button* ResumeButton = nullptr;
    Button* ReplayButton = nullptr;
    Button* QuitButton = nullptr;

    std::shared_ptr<const Song> TargetSong;
    bool Paused = true;
    float CurrentTime = 0;
    float EndTime = 0;

    void SetupWithSong(std::shared_ptr<const Song> song, const std::string& songName) override;
    // Open animation, then Play.
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void Play();
    void OnPauseClick();
    void OnResumeClick();
    void OnReplayClick();
    void OnQuitClick();

    static GameObject* BuildTemplate(World& world, GameObject* parent);

private:
    void SetFill(float fill);
    // Pause shows while playing, resume while paused.
    void RefreshButtons();
};

}  // namespace kf
