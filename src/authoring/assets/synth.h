// Offline General MIDI rendering: a soundfont synthesizer with no audio
// device, pulled block by block into memory.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

namespace kf::assets {

inline constexpr int kSampleRate = 48000;
inline constexpr int kPercussionChannel = 9;  // channel 10 in General MIDI numbering

// One struck note of a score.
struct NoteEvent {
    double time = 0;      // seconds from the start of the score
    int channel = 0;      // 0..15; kPercussionChannel plays the drum kit
    int program = 0;      // General MIDI program (the kit number on the percussion channel)
    int key = 60;         // MIDI key
    int velocity = 100;   // 1..127
    double duration = 0;  // seconds until the key is released
};
using Score = std::vector<NoteEvent>;

// Interleaved stereo float frames.
struct StereoBuffer {
    int sampleRate = kSampleRate;
    std::vector<float> samples;
    size_t Frames() const { return samples.size() / 2; }
};

// A soundfont kept loaded. fluidsynth shares a file's decoded samples among
// every synthesizer that has it loaded, so while this object lives a Synth
// of the same file loads in a fraction of the time and no extra memory.
class Soundfont {
public:
    // Throws std::runtime_error when the file cannot be loaded.
    explicit Soundfont(std::filesystem::path file);
    ~Soundfont();
    Soundfont(const Soundfont&) = delete;
    Soundfont& operator=(const Soundfont&) = delete;

    const std::filesystem::path& File() const { return file_; }

private:
    struct Resident;
    std::filesystem::path file_;
    std::unique_ptr<Resident> resident_;
};

// One synthesizer: reverb and chorus off, highest interpolation. Loading is
// serialised inside fluidsynth; rendering runs in parallel on separate
// synthesizers.
//
// Renders on one synthesizer are not fully independent: a voice keeps its
// filter's last coefficients, which shape the first 64 frames of the next
// note it plays (some 45 dB down). The same sequence of renders on a new
// Synth always gives the same samples.
class Synth {
public:
    // Throws std::runtime_error when the soundfont cannot be loaded.
    explicit Synth(const Soundfont& font, int sampleRate = kSampleRate);
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // `seconds` of the score, from silence. Events take effect on the
    // synthesizer's 64-frame block boundary nearest to their time.
    StereoBuffer Render(const Score& score, double seconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kf::assets
