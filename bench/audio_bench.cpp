#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "engine/sdl/audio_device.h"
#include "engine/sdl/mixer.h"

using namespace kf;

namespace {

ClipPtr Tone(size_t frames, float hz) {
    auto c = std::make_shared<AudioClip>();
    c->name = "tone";
    std::vector<float> v(frames);
    for (size_t i = 0; i < frames; ++i) v[i] = 0.1f * std::sin(6.2831853f * hz * float(i) / 48000.f);
    c->SetFloats(v);
    return c;
}

}  // namespace

// What mixing costs: 64 voices sounding together, per second of output.
static void BM_Mix64VoicesPerSecondOfAudio(benchmark::State& state) {
    AudioMixer mixer(48000);
    std::vector<ClipPtr> clips;
    for (int i = 0; i < 64; ++i) clips.push_back(Tone(48000 * 3, 200.f + 10.f * float(i)));
    std::vector<float> buffer(256 * 2);
    for (auto _ : state) {
        state.PauseTiming();
        mixer.StopAll();
        for (auto& c : clips) mixer.Start(c, 0.5f);
        state.ResumeTiming();
        for (int b = 0; b < 48000 / 256; ++b) {
            mixer.Render(buffer.data(), 256);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
}
BENCHMARK(BM_Mix64VoicesPerSecondOfAudio)->Unit(benchmark::kMicrosecond);

// Tap-to-sound latency on the real audio path (SDL's disk driver, which
// paces itself like a device): for each play call, the frames from the
// stream clock at the call to the note's first frame in the output, plus the
// device buffer still to play. Reported in milliseconds, mean and worst.
static void BM_TapToSoundLatencyOnDiskDriver(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path file = fs::temp_directory_path() / ("kf-latency-" + std::to_string(::getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    auto click = std::make_shared<AudioClip>();
    click->name = "click";
    click->samples = {32767};
    std::vector<int64_t> calls;
    int buffer = 0;
    for (auto _ : state) {
        SdlAudioDevice device;
        if (device.IsSilent()) {
            state.SkipWithError("no disk audio driver");
            break;
        }
        buffer = device.BufferFrames();
        std::mt19937 rng(7);
        // Calls land at random points of the buffer cycle, as taps do.
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(8000 + rng() % 7000));
            calls.push_back(device.StreamFrame());
            device.PlayOneShot(click, 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::vector<float> raw(fs::exists(file) ? fs::file_size(file) / sizeof(float) : 0);
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size() * sizeof(float)));
    fs::remove(file);
    std::vector<int64_t> starts;
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
        if (raw[i] > 0.5f) starts.push_back(int64_t(i / 2));
    if (starts.size() != calls.size()) {
        state.SkipWithError("clicks lost");
        return;
    }
    double sum = 0, worst = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        double ms = double(starts[i] - calls[i] + buffer) * 1000.0 / 48000.0;
        sum += ms;
        worst = std::max(worst, ms);
    }
    state.counters["buffer_frames"] = buffer;
    state.counters["mean_ms"] = sum / double(calls.size());
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_TapToSoundLatencyOnDiskDriver)->Iterations(1)->Unit(benchmark::kMillisecond);

// Start-up: the sound manager and the instrument bank decode every sample
// (effects, music, four instruments) on worker threads.
#include "engine/headless.h"
#include "sound/instrument_manager.h"
#include "sound/sound_manager.h"

static void BM_DecodeEverySampleAtStart(benchmark::State& state) {
    size_t bytes = 0, clips = 0;
    for (auto _ : state) {
        HeadlessRunner run;
        SoundManager* sound = SoundManager::Instance();
        benchmark::DoNotOptimize(sound);
        state.PauseTiming();
        bytes = clips = 0;
        for (auto& [key, clip] : sound->LoadedSoundData) bytes += clip->Bytes(), ++clips;
        auto* bank = InstrumentManagerPQ2Piano::InstanceIfExists();
        for (auto* map : {&bank->Bass(), &bank->Bass2(), &bank->Drum()})
            for (auto& [name, note] : *map) bytes += note->CurrentAudioSource->clip->Bytes(), ++clips;
        state.ResumeTiming();
    }
    state.counters["clips"] = double(clips);
    state.counters["decoded_MiB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_DecodeEverySampleAtStart)->Unit(benchmark::kMillisecond)->Iterations(5);
