// The tour: a scripted player that launches the game headless and walks
// every screen a player can reach, by real taps on the real buttons, and
// keeps one picture of each, named after it (menu_home.png, music_level.png,
// hall.png, run_play.png, ...). It is how the README's pictures are made
// and how a screen's look is checked.
//
// Stops run in order, each starting where the one before left the game;
// screens that come later join with AddStop.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/headless.h"

namespace kf {

class OffscreenCanvas;

class GameTour {
public:
    struct Options {
        std::filesystem::path dir;
        std::string language = "en";  // "en" or "vi"
        int width = 540;
        int height = 960;
    };
    using Stop = std::function<void(GameTour&)>;

    explicit GameTour(Options options);
    ~GameTour();

    // Every stop, in order; the pictures written, relative to the folder.
    std::vector<std::string> Run();
    // Stops after the built-in ones (or after the stop named `after`).
    static void AddStop(std::string name, Stop stop, std::string after = "");
    // How the "rewarded_video" stop opens a video: by tapping the button of
    // a screen that offers one (the menu is on its home tab, a video is
    // ready). Until a screen sets it, the stop asks the ad layer itself.
    static void SetVideoOpener(Stop opener);

    // --- what a stop uses ---
    HeadlessRunner& runner() { return *run_; }
    World& world() { return run_->world(); }
    // Writes <name>.png of the screen as it is now.
    void Shot(const std::string& name);
    // Steps until `done` holds (true) or `seconds` of game time pass (false,
    // with a warning naming `what`).
    bool WaitFor(const std::function<bool()>& done, double seconds, std::string_view what);
    // Steps until no scene fade is running, then `settle` seconds more.
    void Settle(double settle = 0.5);
    // The first active object with that name (under `under` when given).
    GameObject* Find(std::string_view name, GameObject* under = nullptr) const;
    // A real tap on the object's centre; false when there is none.
    bool Tap(GameObject* object);
    bool Tap(std::string_view name, GameObject* under = nullptr) { return Tap(Find(name, under)); }
    // Fingers that play the board from the next run on (the autoplayer),
    // kept across scenes; `missAfter` tiles and the run ends with a miss.
    void PlayRuns(int missAfter, bool acceptRevive = false);
    void StopPlaying();
    // Until the board has gone and the menu is back.
    bool WaitForMenu(double seconds);
    bool WaitForScene(std::string_view scene, double seconds);

private:
    struct Entry {
        std::string name;
        Stop stop;
        std::string after;
    };
    static std::vector<Entry>& Extra();
    static Stop& VideoOpener();
    static std::vector<Entry> BuiltIn();

    Options options_;
    std::unique_ptr<HeadlessRunner> run_;
    std::unique_ptr<OffscreenCanvas> canvas_;
    std::vector<std::string> written_;
};

}  // namespace kf
