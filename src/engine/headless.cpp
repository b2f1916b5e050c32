/*
 * Builds an engine on a fixed time step and moves it forward frame by frame, with input pushed
 * into its queue between frames. mixed_ picks one of two setups: null means the recording device,
 * otherwise each Step also drains the mixer's samples into the WAV file. The mixer belongs to the
 * engine, so the WAV has to be finished before the engine goes, and the engine goes before its
 * temporary folder.
 */
#include "engine/headless.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace kf {

namespace fs = std::filesystem;

namespace {
fs::path MakeTempDir() {
    fs::path base = fs::temp_directory_path() / "keyfall-XXXXXX";
    std::string templ = base.string();
    // mkdtemp replaces the X characters in place, so templ holds the real folder name afterwards.
    if (!mkdtemp(templ.data())) {
        log::Error("[Headless] Cannot create a temporary data folder: {}", std::strerror(errno));
        std::abort();
    }
    return templ;
}
}  // namespace

HeadlessRunner::HeadlessRunner() : HeadlessRunner(Options{}) {}

// The log capture exists before the engine, so lines logged while the engine is built can reach
// it.
HeadlessRunner::HeadlessRunner(Options o) : log_(std::make_unique<LogCapture>()) {
    dataDir_ = o.dataDir;
    if (dataDir_.empty()) {
        dataDir_ = MakeTempDir();
        ownsDataDir_ = true;
    }
    EngineConfig cfg;
    cfg.dataDir = dataDir_;
    cfg.assetRoots = o.assetRoots;
    cfg.screenWidth = o.width;
    cfg.screenHeight = o.height;
    cfg.dpi = o.dpi;
    cfg.headlessStep = o.step;
    if (o.wav.empty()) {
        engine_ = std::make_unique<Engine>(cfg);
    } else {
        auto device = std::make_unique<OfflineAudioDevice>();
        // Taken before ownership moves to the engine; valid only as long as engine_ lives.
        mixed_ = device.get();
        wav_.Open(o.wav, mixed_->SampleRate(), AudioMixer::kChannels, wavError_);
        engine_ = std::make_unique<Engine>(cfg, std::make_unique<OfflineAudioBackend>(o.step, *mixed_),
                                           std::move(device));
    }
    engine_->platform().SetSystemLanguage(o.language);
    if (!o.record) {
        log_->Stop();
        // audio() casts to the recording device, so it must not be called when the mixer is in
        // use.
        if (!mixed_) audio().SetKeepEvents(false);
    }
    // Headless runs stand for a phone: the board reads touches.
    engine_->platform().SetTouchPlatform(true);
    // No probing of the host's network in tests unless asked for.
    engine_->platform().SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
}

HeadlessRunner::~HeadlessRunner() {
    // Writes the last frame's sound without any ringing; does nothing more if FinishWav was
    // already called.
    if (mixed_) FinishWav(0);
    engine_.reset();
    if (ownsDataDir_) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dataDir_, ec);
    }
}

void HeadlessRunner::Step(int frames) {
    for (int i = 0; i < frames; ++i) {
        engine_->Step();
        WriteMixed();
    }
}

void HeadlessRunner::StepSeconds(double seconds) {
    // The small slack absorbs rounding: if 120 steps of 1/120 s sum to just under 1 s, no 121st
    // frame is run.
    double end = engine_->time().unscaledTime() + seconds - 1e-9;
    while (engine_->time().unscaledTime() < end) Step();
}

size_t HeadlessRunner::SoundsStarted() { return mixed_ ? mixed_->Starts() : audio().Starts(); }

void HeadlessRunner::WriteMixed() {
    if (!mixed_) return;
    // Output is taken even when the file is closed, so it is not left with the device.
    std::vector<float> out = mixed_->TakeOutput();
    if (wav_.IsOpen() && !wav_.Write(out.data(), out.size() / AudioMixer::kChannels, wavError_)) {
        // The close error is dropped so that wavError_ keeps the reason the write failed.
        std::string ignored;
        wav_.Close(ignored);
    }
}

bool HeadlessRunner::FinishWav(double ringSeconds) {
    // A repeated call only reports the first outcome; without a mixer the result is true.
    if (!mixed_ || std::exchange(wavFinished_, true)) return wavError_.empty();
    // The last frame's own sound, then whatever still rings, a tenth of a
    // second at a time.
    mixed_->RenderUntil(engine_->time().unscaledTime() + engine_->config().headlessStep);
    WriteMixed();
    // At 48 kHz a chunk is 4800 sample frames.
    const int64_t chunk = mixed_->SampleRate() / 10;
    for (double rung = 0; rung < ringSeconds && mixed_->ActiveVoices() > 0; rung += 0.1) {
        mixed_->Render(chunk);
        WriteMixed();
    }
    if (wav_.IsOpen()) wav_.Close(wavError_);
    return wavError_.empty();
}

double HeadlessRunner::WavSeconds() const { return mixed_ ? double(wav_.Frames()) / mixed_->SampleRate() : 0; }

using K = RawPointerEvent::Kind;

void HeadlessRunner::TouchDown(int finger, Vec2 s) { engine_->input().Push({K::FingerDown, finger, s}); }
void HeadlessRunner::TouchMove(int finger, Vec2 s) { engine_->input().Push({K::FingerMove, finger, s}); }
void HeadlessRunner::TouchUp(int finger, Vec2 s) { engine_->input().Push({K::FingerUp, finger, s}); }
void HeadlessRunner::MouseDown(Vec2 s) { engine_->input().Push({K::MouseDown, 0, s}); }
void HeadlessRunner::MouseUp(Vec2 s) { engine_->input().Push({K::MouseUp, 0, s}); }

void HeadlessRunner::Tap(Vec2 s, int finger) {
    TouchDown(finger, s);
    Step();
    TouchUp(finger, s);
    Step();
}

Vec2 HeadlessRunner::ScreenPointOf(const GameObject* o) const {
    Rect r = o->LocalRect();
    return engine_->camera().WorldToScreen(o->LocalToWorld(r.center()));
}

void HeadlessRunner::Tap(const GameObject* o) { Tap(ScreenPointOf(o)); }

void HeadlessRunner::PressBack() { engine_->input().PushKey(Key::Back); }

void HeadlessRunner::Wheel(Vec2 screen, float notches) {
    // Moves the pointer to the spot before the wheel event is queued.
    engine_->input().Push({K::MouseMove, 0, screen});
    engine_->input().PushWheel(notches, screen);
}

}  // namespace kf
