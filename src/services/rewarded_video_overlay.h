// The full-screen rewarded video our two ad networks play: a short animated
// advertisement of the game itself (falling tiles, a few songs of the
// catalogue, a call to action) over everything else, with a countdown and a
// close button. Closing before the countdown ends skips the reward; once it
// ends the reward is earned and the end card waits for the player to close
// it. It runs on the real clock, so a network that stops the game's clock
// while it shows does not stop the video.
//
// One video shows at a time. The networks open it (ad_network_*.h) and turn
// its events into their own SDK events; nothing else in the game needs to
// know it is there, except the back key, which must not reach the screen
// under a video (IsShowing).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/components.h"

namespace kf {

class RewardedVideoOverlay : public Component {
public:
    // Above dialogs and notices (1000), under the scene fader (2000).
    static constexpr int kSortLayer = 1500;
    static constexpr const char* kObjectName = "RewardedVideoAd";

    struct Spec {
        std::string network;       // named in the log
        float seconds = 15;        // the video's length
        Color accent = Color::Rgba8(0x9B, 0x30, 0xFF);
        bool testAd = false;       // a test device: the "Test ad" badge
    };
    // Each is called on the main thread; any may be empty.
    struct Events {
        std::function<void()> started;  // the first frame is on screen
        std::function<void()> clicked;  // the call to action
        std::function<void()> rewarded; // the countdown reached its end
        // The player closed the video; `completed` once it had been watched
        // to the end.
        std::function<void(bool completed)> closed;
    };

    // Opens a video; null (and nothing opens) while another one shows.
    static RewardedVideoOverlay* Show(Spec spec, Events events);
    static bool IsShowing();
    static RewardedVideoOverlay* Current();

    // The songs the advertisement names, asked each time a video opens.
    // The menus register it (services cannot read the catalogue); without
    // it the advertisement shows the game alone.
    static void SetAdvertisedSongs(std::function<std::vector<std::string>()> source);

    // --- what the player sees and taps ---
    Button* CloseButton = nullptr;
    Button* CallToAction = nullptr;
    Label* CountdownText = nullptr;  // whole seconds left
    Image* CountdownRing = nullptr;  // empties as the video plays
    Label* SongTitle = nullptr;      // the advertised song on screen now
    GameObject* EndCard = nullptr;   // shown once the reward is earned

    float Seconds() const { return spec_.seconds; }
    float Elapsed() const { return elapsed_; }
    float Remaining() const;
    bool Completed() const { return completed_; }
    // What the close button does.
    void Close();

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    // A video in the background stands still, and the time away does not
    // count when it comes back.
    void OnApplicationPause(bool paused) override;

private:
    void Build();
    void Complete();
    void ShowSong(size_t index);

    Spec spec_;
    Events events_;
    std::vector<std::string> songs_;
    size_t songIndex_ = 0;
    float elapsed_ = 0;
    bool completed_ = false;
    bool closed_ = false;
    bool started_ = false;
    bool paused_ = false;
    bool skipNextFrame_ = false;
};

}  // namespace kf
