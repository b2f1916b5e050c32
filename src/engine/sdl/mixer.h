// The game's own mixer: one-shot voices and looping players summed into
// interleaved stereo float at the device rate, inside the audio callback.
// It keeps a stream clock (frames mixed so far), and a voice can start at
// any stream frame, so a note lands on the exact sample it was scheduled
// for, also in the middle of a buffer.
//
// Threads: the main thread posts starts through a lock-free single-producer
// queue; the audio thread takes them at the top of each buffer and hands
// finished clips back through another, so no clip is freed and no lock is
// taken on the audio thread. Players share only atomics with it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio.h"

namespace kf {

// Fixed-capacity queue for exactly one producer and one consumer thread.
template <typename T, size_t N>
class SpscQueue {
    static_assert((N & (N - 1)) == 0, "capacity must be a power of two");

public:
    bool Push(T&& v) {
        size_t t = tail_.load(std::memory_order_relaxed);
        if (t - head_.load(std::memory_order_acquire) == N) return false;
        slots_[t & (N - 1)] = std::move(v);
        tail_.store(t + 1, std::memory_order_release);
        return true;
    }
    bool Pop(T& out) {
        size_t h = head_.load(std::memory_order_relaxed);
        if (h == tail_.load(std::memory_order_acquire)) return false;
        out = std::move(slots_[h & (N - 1)]);
        slots_[h & (N - 1)] = T();
        head_.store(h + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> slots_{};
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

class AudioMixer {
public:
    static constexpr int kChannels = 2;
    // Piano notes ring for seconds after their tile: a quick passage keeps
    // well over a hundred tails going at once.
    static constexpr int kMaxVoices = 256;
    static constexpr int kMaxPlayers = 64;
    // The limiter keeps the sum at or below -1 dBFS.
    static constexpr float kLimiterCeiling = 0.891f;
    static constexpr int kLimiterAttackFrames = 48;       // 1 ms
    static constexpr float kLimiterReleaseSeconds = 0.3f;

    // What a player shares with the audio thread.
    struct PlayerState {
        std::atomic<bool> playing{false};
        std::atomic<bool> loop{true};
        std::atomic<bool> rewind{false};  // taken by the audio thread
        std::atomic<float> gain{1};
        std::atomic<int64_t> position{0};  // clip frames played, from the audio thread
    };

    explicit AudioMixer(int sampleRate = 48000);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // --- main thread ---
    // Starts a one-shot at stream frame `startFrame`; a frame already mixed
    // (or -1) means the start of the next buffer. False when the clip is
    // empty or the queue is full.
    bool Start(const ClipPtr& clip, float volume, int64_t startFrame = -1, VoiceGroup group = 0);
    // Ends the voices of `group` that start at or after `fromFrame` and have
    // not been mixed yet. False when the queue is full.
    bool Withdraw(VoiceGroup group, int64_t fromFrame);
    // A player for `clip`, mixed while its state says playing; null when
    // kMaxPlayers are in use.
    std::shared_ptr<PlayerState> AddPlayer(const ClipPtr& clip);
    void RemovePlayer(const std::shared_ptr<PlayerState>& state);
    // Ends every voice and stops (and rewinds) every player.
    void StopAll();
    // Frees what the audio thread has finished with.
    void CollectGarbage();
    // With no audio thread to mix (a silent device) requests are dropped
    // instead of queued; players still keep their state.
    void SetOffline(bool offline) { offline_ = offline; }

    int SampleRate() const { return sampleRate_; }
    // Frames mixed so far: the next buffer starts at this frame.
    int64_t StreamFrame() const { return streamFrame_.load(std::memory_order_acquire); }
    int ActiveVoices() const { return activeVoices_.load(std::memory_order_relaxed); }
    // Voices ended early because all kMaxVoices were busy.
    int64_t StolenVoices() const { return stolen_.load(std::memory_order_relaxed); }
    // Voices taken back by Withdraw before they sounded.
    int64_t WithdrawnVoices() const { return withdrawn_.load(std::memory_order_relaxed); }

    // --- audio thread ---
    // Mixes the next `frames` frames into `out` (interleaved stereo,
    // overwritten) and advances the stream clock.
    void Render(float* out, int frames);
    // SDL's callback shape: `mixer` is the AudioMixer, `bytes` a whole
    // number of stereo float frames.
    static void Callback(void* mixer, uint8_t* stream, int bytes);

private:
    void Limit(float* out, int frames);
    float limiterGain_ = 1;  // audio thread only
    struct Command {
        enum class Kind : uint8_t { None, Voice, AddPlayer, RemovePlayer, StopVoices, Withdraw } kind = Kind::None;
        ClipPtr clip;
        std::shared_ptr<PlayerState> player;
        float volume = 1;
        int64_t start = -1;
        VoiceGroup group = 0;
    };
    struct Voice {
        ClipPtr clip;
        double position = 0;  // in clip frames
        double step = 1;      // clip frames per output frame
        float gain = 1;
        int64_t start = 0;    // stream frame of the first sample
        VoiceGroup group = 0;
    };
    struct Player {
        std::shared_ptr<PlayerState> state;
        ClipPtr clip;
        double position = 0;
        double step = 1;
    };

    bool Post(Command&& c);
    void Apply(Command& c, int64_t bufferStart);
    void Retire(std::shared_ptr<const void>&& p);
    // Adds a clip from `position` into out[from, to); false once a one-pass
    // clip has ended.
    static bool MixClip(const AudioClip& clip, double& position, double step, float gain, bool loop, float* out,
                        int from, int to);

    int sampleRate_;
    SpscQueue<Command, 1024> commands_;
    SpscQueue<std::shared_ptr<const void>, 1024> garbage_;
    std::atomic<int64_t> streamFrame_{0};
    std::atomic<int> activeVoices_{0};
    std::atomic<int64_t> stolen_{0};
    std::atomic<int64_t> withdrawn_{0};

    // Audio thread only.
    std::array<Voice, kMaxVoices> voices_;
    std::vector<Player> players_;

    // Main thread only.
    std::vector<std::weak_ptr<PlayerState>> playerStates_;
    bool offline_ = false;
};

// An AudioPlayer on a mixer: what both the SDL and the offline device hand
// out for background music.
std::unique_ptr<AudioPlayer> MakeMixerPlayer(std::shared_ptr<AudioMixer> mixer, ClipPtr clip);

}  // namespace kf
