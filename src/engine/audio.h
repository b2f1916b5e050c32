// The audio device interface: clips decoded into memory at load, one-shots
// that overlap freely, and looping players. The headless device records every
// start so tests can assert what sounded when; the SDL device mixes for real.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sf_private_tag;

namespace kf {

// Decoded samples are held as 16 bits: every note of every instrument stays
// in memory for the whole run, and the files are 16-bit quality anyway.
struct AudioClip {
    static constexpr float kScale = 1.0f / 32768.0f;  // one step of a sample, full scale 1

    std::string name;  // resource path
    int sampleRate = 48000;
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved
    size_t Frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    double Seconds() const { return sampleRate > 0 ? double(Frames()) / sampleRate : 0; }
    size_t Bytes() const { return samples.size() * sizeof(int16_t); }
    float Sample(size_t i) const { return float(samples[i]) * kScale; }
    // Every sample at full scale 1, for measuring.
    std::vector<float> Floats() const;
    // Rounds and clips floats (full scale 1) into samples.
    void SetFloats(const std::vector<float>& interleaved);
    static int16_t ToSample(float v) {
        float s = v * 32768.0f;
        if (!(s < 32767.0f)) return s >= 32767.0f ? 32767 : 0;  // NaN is silence
        if (!(s > -32768.0f)) return -32768;
        return int16_t(std::lrintf(s));  // to nearest, in the default rounding mode
    }
};
using ClipPtr = std::shared_ptr<const AudioClip>;

// Decodes WAV, FLAC or OGG Vorbis bytes; null (with a warning) when unreadable.
ClipPtr DecodeAudio(const std::string& name, const std::vector<uint8_t>& bytes);

// A 16-bit PCM WAV file written as it grows, samples beyond full scale
// clipped.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::filesystem::path& path, int sampleRate, int channels, std::string& error);
    // Interleaved float frames at full scale 1.
    bool Write(const float* samples, size_t frames, std::string& error);
    bool Close(std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    size_t Frames() const { return frames_; }

private:
    ::sf_private_tag* file_ = nullptr;  // libsndfile's SNDFILE
    std::filesystem::path path_;
    size_t frames_ = 0;
};

// A looping (or one-pass) player of one clip, as background music uses it.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    virtual void Play() = 0;  // from where it stopped, or from the start
    virtual void Stop() = 0;  // and rewind
    virtual void Pause() = 0;
    virtual void Rewind() = 0;
    virtual bool IsPlaying() const = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual void SetVolume(float volume) = 0;
    virtual float Volume() const = 0;
    virtual void SetMute(bool mute) = 0;
    virtual bool Mute() const = 0;
    virtual const ClipPtr& Clip() const = 0;
};

// One-shots started as one group can be withdrawn together while they wait
// for their frame; 0 is no group.
using VoiceGroup = uint64_t;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    static constexpr int kStreamRate = 48000;
    // A group no voice has used yet.
    static VoiceGroup NewGroup();
    // Starts an overlapping one-shot at once.
    virtual void PlayOneShot(const ClipPtr& clip, float volume) = 0;
    // Starts a one-shot at an exact frame of the output stream (see
    // StreamFrame); a frame already mixed means as soon as possible.
    virtual void PlayOneShotAt(const ClipPtr& clip, float volume, int64_t streamFrame, VoiceGroup group = 0) = 0;
    // Takes back the one-shots of `group` that start at or after `fromFrame`
    // and have not sounded yet; those already sounding ring on.
    virtual void Withdraw(VoiceGroup group, int64_t fromFrame) = 0;
    // Frames of output mixed so far; the next buffer begins at this frame.
    virtual int64_t StreamFrame() const = 0;
    // Frames per second of the stream clock.
    virtual int StreamRate() const { return kStreamRate; }
    virtual std::unique_ptr<AudioPlayer> CreatePlayer(ClipPtr clip) = 0;
    // Stops every sound (application exit, tests).
    virtual void StopAll() = 0;
    virtual bool IsSilent() const { return false; }
};

// What the headless device recorded for each start.
struct AudioEvent {
    enum class Kind { OneShot, PlayerPlay, PlayerStop, PlayerPause, PlayerRewind, PlayerMute, PlayerUnmute } kind;
    std::string clip;
    float volume = 1;
    double gameTime = 0;
    double realTime = 0;
    int64_t frame = 0;        // engine frame count
    int64_t streamFrame = 0;  // output frame it starts at
    VoiceGroup group = 0;
};

// Records instead of sounding; times come from the engine's clocks.
class RecordingAudioDevice : public AudioDevice {
public:
    using TimeSource = std::function<void(double& gameTime, double& realTime, int64_t& frame)>;
    explicit RecordingAudioDevice(TimeSource now) : now_(std::move(now)) {}

    void PlayOneShot(const ClipPtr& clip, float volume) override;
    void PlayOneShotAt(const ClipPtr& clip, float volume, int64_t streamFrame, VoiceGroup group = 0) override;
    // Withdrawn one-shots leave the record, as if never started.
    void Withdraw(VoiceGroup group, int64_t fromFrame) override;
    // The real clock at the stream rate: what a device keeping real time mixes.
    int64_t StreamFrame() const override;
    std::unique_ptr<AudioPlayer> CreatePlayer(ClipPtr clip) override;
    void StopAll() override;

    const std::vector<AudioEvent>& Events() const { return events_; }
    std::vector<AudioEvent> OneShots() const;
    void Clear() { events_.clear(); }
    // Long runs count starts without keeping every event.
    void SetKeepEvents(bool keep) { keepEvents_ = keep; }
    // One-shots and player starts since the device was made.
    size_t Starts() const { return starts_; }
    void Record(AudioEvent::Kind kind, const ClipPtr& clip, float volume, int64_t streamFrame = -1,
                VoiceGroup group = 0);

private:
    struct Waiting {
        VoiceGroup group;
        int64_t streamFrame;
    };
    TimeSource now_;
    std::vector<AudioEvent> events_;
    // Grouped one-shots not yet at their frame, so that a withdrawal can
    // uncount them when events are not kept.
    std::vector<Waiting> waiting_;
    bool keepEvents_ = true;
    size_t starts_ = 0;
};

}  // namespace kf
