// Drives the engine without a screen: fixed frame step, injected touches and
// clicks, a recording audio device, a throw-away data folder. Every test of
// the game runs through it; the app uses it for --headless.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/offline_audio.h"

namespace kf {

class HeadlessRunner {
public:
    struct Options {
        int width = 1080;
        int height = 1920;
        float dpi = 400;
        double step = 1.0 / 120.0;
        // Empty: a fresh temporary folder, removed when the runner ends.
        std::filesystem::path dataDir;
        std::vector<std::filesystem::path> assetRoots;
        std::string language = "en";
        // Tests read every log line and every sound; long runs keep neither.
        bool record = true;
        // Not empty: the game's own mixer renders the run (instead of the
        // recording device) and its output is written to this 48 kHz 16-bit
        // WAV file as the run goes; WavError() says when it cannot be.
        std::filesystem::path wav;
    };

    HeadlessRunner();
    explicit HeadlessRunner(Options options);
    ~HeadlessRunner();

    Engine& engine() { return *engine_; }
    World& world() { return engine_->world(); }
    // The recording device; not with Options::wav.
    RecordingAudioDevice& audio() { return static_cast<RecordingAudioDevice&>(engine_->audio()); }
    // The mixing device with Options::wav, else null.
    OfflineAudioDevice* mixedAudio() { return mixed_; }
    // Sounds started so far, on either device.
    size_t SoundsStarted();
    // With Options::wav: renders what still rings after the last frame (up
    // to `ringSeconds`), writes it and closes the file. False, with
    // WavError() saying why, when the file could not be written.
    bool FinishWav(double ringSeconds = 5);
    const std::string& WavError() const { return wavError_; }
    // Seconds written to the WAV file so far.
    double WavSeconds() const;
    // Empty when the runner was made with record = false.
    const LogCapture& log() const { return *log_; }
    const std::filesystem::path& DataDir() const { return dataDir_; }

    void Step(int frames = 1);
    // Steps whole frames until at least `seconds` of real time have passed.
    void StepSeconds(double seconds);
    bool LoadScene(const std::string& name) { return world().LoadSceneNow(name); }

    // Pointer injection, screen pixels with the origin bottom left. The events
    // take effect at the next Step.
    void TouchDown(int finger, Vec2 screen);
    void TouchMove(int finger, Vec2 screen);
    void TouchUp(int finger, Vec2 screen);
    // Down, one frame, up, one frame.
    void Tap(Vec2 screen, int finger = 0);
    void MouseDown(Vec2 screen);
    void MouseUp(Vec2 screen);
    // Taps the centre of an object's rectangle.
    void Tap(const GameObject* object);
    // The back key (Escape), seen at the next Step.
    void PressBack();
    // The mouse wheel over a point (positive notches scroll up).
    void Wheel(Vec2 screen, float notches);

    Vec2 ScreenPointOf(const GameObject* object) const;
    std::string Tree() const { return engine_->world().DumpTree(); }

private:
    void WriteMixed();

    std::unique_ptr<LogCapture> log_;
    std::filesystem::path dataDir_;
    bool ownsDataDir_ = false;
    OfflineAudioDevice* mixed_ = nullptr;
    WavWriter wav_;
    std::string wavError_;
    bool wavFinished_ = false;
    std::unique_ptr<Engine> engine_;
};

}  // namespace kf
