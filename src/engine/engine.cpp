/*
 * Assembles the engine, runs its frames, takes it down and caches decoded clips by path. One
 * engine at a time is current, and Get aborts when there is none. Run repeats Step, which moves
 * clock, input, world and timelines in a fixed order. LoadClip and LoadClips share the cache; the
 * latter decodes on several threads but touches the cache only from the calling one.
 */
#include "engine/engine.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <thread>

#include "engine/http.h"
#include "engine/log.h"
#include "engine/prefs.h"

namespace kf {

Engine* Engine::current_ = nullptr;
int Engine::generation_ = 0;

Engine::Engine(EngineConfig config, std::unique_ptr<Backend> backend, std::unique_ptr<AudioDevice> audio)
    : config_(std::move(config)),
      dataDir_(config_.dataDir.empty() ? Preferences::DefaultDataDir() : config_.dataDir),
      backend_(backend ? std::move(backend) : std::make_unique<HeadlessBackend>(config_.headlessStep)),
      resources_(config_.assetRoots.empty() ? Resources() : Resources(config_.assetRoots)),
      camera_(platform_),
      world_(tweens_),
      events_(world_, camera_) {
    if (current_) {
        log::Error("[Engine] A second engine was created while one is running");
        std::abort();
    }
    current_ = this;
    ++generation_;
    platform_.SetScreen(config_.screenWidth, config_.screenHeight, config_.dpi);
    world_.SetCanvasSize(platform_.CanvasSize());
    // The lambda reads the clock at each call, so recorded times are those of the frame under way.
    audio_ = audio ? std::move(audio) : std::make_unique<RecordingAudioDevice>([this](double& g, double& r, int64_t& f) {
        g = clock_.time();
        r = clock_.unscaledTime();
        f = clock_.frameCount();
    });
    prefs_ = std::make_unique<Preferences>(dataDir_ / "keyfall.db");
    settings_ = std::make_unique<Settings>(dataDir_);
    if (auto file = resources_.Find(Settings::kDefaultsResource, ResourceKind::Text))
        if (auto text = resources_.LoadText(Settings::kDefaultsResource)) settings_->SetDefaults(*text, file->string());
}

Engine::~Engine() {
    // Objects first (their OnDestroy may still save or kill timelines), then
    // the facilities they used.
    world_.DestroyAll();
    tweens_.KillAll(false);
    http_.reset();
    if (prefs_) prefs_->Flush();
    audio_->StopAll();
    // Cleared last, so that code run by the teardown above can still call Get.
    current_ = nullptr;
}

Engine& Engine::Get() {
    if (!current_) {
        log::Error("[Engine] No engine is running");
        std::abort();
    }
    return *current_;
}

Preferences& Engine::prefs() { return *prefs_; }

HttpClient& Engine::http() {
    // Made on first use and given the queue that Step drains.
    if (!http_) http_ = std::make_unique<HttpClient>(mainThread_);
    return *http_;
}

void Engine::Step() {
    clock_.Tick(backend_->FrameDelta());
    tweens_.SetFrame(clock_.frameCount());
    backend_->PollEvents(*this);
    // Read again after polling, which may have changed the screen, and before input is processed
    // against the new layout.
    world_.SetCanvasSize(platform_.CanvasSize());
    mainThread_.Drain();
    input_.BeginFrame();
    events_.Process(input_);
    world_.RunStarts();
    world_.RunUpdates();
    // Timelines move between the two update passes, so late updates see this frame's animated
    // values.
    tweens_.Update(clock_.deltaTime(), clock_.unscaledDeltaTime());
    world_.RunLateUpdates();
    world_.EndFrame();
    backend_->Present(*this);
}

void Engine::Run(int64_t maxFrames) {
    // A negative maxFrames runs until quit_ is set and 0 runs nothing. quit_ is checked between
    // frames, so a started frame is completed.
    for (int64_t n = 0; !quit_ && (maxFrames < 0 || n < maxFrames); ++n) Step();
}

void Engine::SetPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    log::Info("[Engine] Application {}", paused ? "paused" : "resumed");
    world_.BroadcastPause(paused);
    // Flushed after the broadcast, so preferences saved in answer to the pause are written too.
    if (paused) prefs_->Flush();
}

ClipPtr Engine::LoadClip(const std::string& path) {
    if (auto it = clips_.find(path); it != clips_.end()) return it->second;
    auto bytes = resources_.LoadBytes(path, ResourceKind::Audio);
    if (!bytes) {
        log::Warning("[Engine] Audio clip \"{}\" not found", path);
        return nullptr;
    }
    ClipPtr clip = DecodeAudio(path, *bytes);
    // Failures are not cached: the next call for that path tries again.
    if (clip) clips_.emplace(path, clip);
    return clip;
}

}  // namespace kf

namespace kf {

std::vector<ClipPtr> Engine::LoadClips(const std::vector<std::string>& paths) {
    // Results keep the order of paths, with null where a clip is missing or unreadable.
    std::vector<ClipPtr> out(paths.size());
    std::vector<size_t> todo;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (auto it = clips_.find(paths[i]); it != clips_.end())
            out[i] = it->second;
        else
            todo.push_back(i);
    }
    // Decoding dominates start-up; the resource lookups and file reads are
    // cheap next to it, so each worker does the whole job for its clips.
    // Largest first: decoding time follows the file's size, and a long
    // music loop taken last would leave every other worker idle.
    std::vector<uintmax_t> sizes(paths.size(), 0);
    for (size_t i : todo) {
        std::error_code ec;
        if (auto file = resources_.Find(paths[i], ResourceKind::Audio)) sizes[i] = std::filesystem::file_size(*file, ec);
        // On error file_size returns the largest possible value, which would put the unreadable
        // file first.
        if (ec) sizes[i] = 0;
    }
    std::stable_sort(todo.begin(), todo.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    std::atomic<size_t> next{0};
    std::vector<std::string> missing(paths.size());
    auto work = [&] {
        // Each index is handed out once, so a worker writes only its own slots of out and missing
        // and needs no lock.
        for (size_t k; (k = next.fetch_add(1)) < todo.size();) {
            size_t i = todo[k];
            auto bytes = resources_.LoadBytes(paths[i], ResourceKind::Audio);
            if (bytes)
                out[i] = DecodeAudio(paths[i], *bytes);
            else
                missing[i] = paths[i];
        }
    };
    // hardware_concurrency may return 0, hence the lower bound. With 16 cores and 3 clips, n goes
    // from 8 to 3: two threads are started and the caller is the third.
    unsigned n = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8);
    n = std::min<unsigned>(n, static_cast<unsigned>(std::max<size_t>(1, todo.size())));
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < n; ++t) workers.emplace_back(work);
    work();
    for (auto& w : workers) w.join();
    // Logging and caching wait until the workers have joined. For a path listed twice, emplace
    // keeps the first clip.
    for (size_t i : todo) {
        if (!missing[i].empty()) log::Warning("[Engine] Audio clip \"{}\" not found", missing[i]);
        if (out[i]) clips_.emplace(paths[i], out[i]);
    }
    return out;
}

}  // namespace kf
