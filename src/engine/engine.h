// The engine: owns every facility and drives one frame at a time. Game code
// reaches the running engine through Engine::Get() (one per process at a
// time). The same game code runs on the SDL backend (window, touches, real
// audio) and headless (fixed step, injected touches, recording audio).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/input.h"
#include "engine/main_thread.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/settings.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace kf {

class Engine;
class HttpClient;
class Preferences;

// What differs between running in a window and running headless.
class Backend {
public:
    virtual ~Backend() = default;
    // Real seconds since the previous frame (a fixed step when headless).
    virtual double FrameDelta() = 0;
    // Feeds input, pause/resume and quit into the engine.
    virtual void PollEvents(Engine& engine) = 0;
    // Draws the frame and waits for the frame rate, if it has a screen.
    virtual void Present(Engine& engine) {}
};

class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(double step) : step_(step) {}
    double FrameDelta() override { return step_; }
    void PollEvents(Engine&) override {}
    double Step() const { return step_; }

private:
    double step_;
};

struct EngineConfig {
    // Where the preferences database lives; empty: the user's data folder.
    std::filesystem::path dataDir;
    // Resource roots; empty: KEYFALL_ASSETS or the built-in folders.
    std::vector<std::filesystem::path> assetRoots;
    int screenWidth = 1080;
    int screenHeight = 1920;
    float dpi = 400;
    double headlessStep = 1.0 / 120.0;
};

class Engine {
public:
    // Without a backend the engine runs headless with a recording device.
    explicit Engine(EngineConfig config = {}, std::unique_ptr<Backend> backend = nullptr,
                    std::unique_ptr<AudioDevice> audio = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Get();
    static Engine* Current() { return current_; }
    // Counts engines made in this process; class-wide state of the game that
    // must not outlive one engine (singletons' shutdown flags) keys on it.
    static int Generation() { return generation_; }

    World& world() { return world_; }
    Clock& time() { return clock_; }
    TweenManager& tweens() { return tweens_; }
    Input& input() { return input_; }
    EventSystem& events() { return events_; }
    Camera& camera() { return camera_; }
    Resources& resources() { return resources_; }
    Platform& platform() { return platform_; }
    MainThreadQueue& mainThread() { return mainThread_; }
    AudioDevice& audio() { return *audio_; }
    Preferences& prefs();
    // Installation settings: KEYFALL_* variables, settings.json in the data
    // folder, the shipped defaults (Settings::kDefaultsResource).
    Settings& settings() { return *settings_; }
    HttpClient& http();  // started on first use
    Backend& backend() { return *backend_; }
    const EngineConfig& config() const { return config_; }
    const std::filesystem::path& DataDir() const { return dataDir_; }

    // One frame: clocks, posted work, input and pointer events, starts,
    // updates, timelines, late updates, deferred destruction and scene load,
    // then the backend draws.
    void Step();
    // Steps until Quit (or maxFrames frames when >= 0).
    void Run(int64_t maxFrames = -1);
    void Quit() { quit_ = true; }
    bool QuitRequested() const { return quit_; }

    // The application went to the background (true) or came back.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }

    // A decoded clip by resource path, cached; null (with a warning) if missing.
    ClipPtr LoadClip(const std::string& path);
    // Many clips at once, decoded on worker threads, the largest files
    // first so that no long clip is left alone at the end; same order as
    // `paths`. Start-up asks for every sample in one such batch.
    std::vector<ClipPtr> LoadClips(const std::vector<std::string>& paths);

private:
    static Engine* current_;
    static int generation_;

    EngineConfig config_;
    std::filesystem::path dataDir_;
    std::unique_ptr<Backend> backend_;
    Platform platform_;
    Clock clock_;
    MainThreadQueue mainThread_;
    Resources resources_;
    std::unique_ptr<Preferences> prefs_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<AudioDevice> audio_;
    std::unique_ptr<HttpClient> http_;
    TweenManager tweens_;
    Input input_;
    Camera camera_;
    World world_;
    EventSystem events_;
    std::map<std::string, ClipPtr, std::less<>> clips_;
    bool quit_ = false;
    bool paused_ = false;
};

}  // namespace kf
