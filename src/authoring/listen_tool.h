// Hearing a sheet without the game: the song played by the listening
// player (sound/listen.h) on a headless engine whose audio device mixes into
// memory, then written to a WAV file. "keyfall-sheet listen" runs it.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "song/song.h"

namespace kf {

struct ListenOptions {
    // Resource roots holding Audio/Music/...; empty: the game's own.
    std::vector<std::filesystem::path> assetRoots;
    // Render exactly this long instead of the song and its tail.
    std::optional<double> seconds;
    // Seconds rendered after the song so its last notes ring out.
    double tail = 2.0;
    // The engine's fixed frame: finer than a 120 Hz display, so notes land
    // at least as close to their time as in the game.
    double step = 1.0 / 240.0;
    float speedScale = 1.0f;
    // The mixer's rate; the samples are resampled to it. A check that only
    // listens for silence needs far fewer frames than a WAV for the ear.
    int sampleRate = 48000;
};

struct ListenRender {
    int sampleRate = 48000;
    std::vector<float> samples;  // interleaved stereo
    double songSeconds = 0;      // the song's length at the speed scale
    // When each paragraph's main line sounded its first score, in seconds.
    std::vector<double> paragraphStarts;
    int64_t stolenVoices = 0;
    // "instrument note" of every name the bank has no sample for, once each.
    std::vector<std::string> missingSamples;
    std::vector<std::string> warnings;  // logged while playing

    size_t Frames() const { return samples.size() / 2; }
    double Seconds() const { return double(Frames()) / sampleRate; }
    // Root mean square of both channels over [from, to) seconds.
    double Rms(double from, double to) const;
    float Peak() const;
    // Samples at full scale: the mixer clips the sum of its voices there, in
    // the game as here.
    size_t Clipped() const;

    // Where notes begin, in seconds: the first frame at or above `level`
    // (either channel) once the sound has stayed below a tenth of it for
    // `quietSeconds`. For short, sharp notes; a long tail running into the
    // next note hides it.
    std::vector<double> Onsets(float level = 0.0316f, double quietSeconds = 0.005) const;

    struct Gap {
        double seconds = 0;  // 0: none
        double at = 0;
    };
    // The longest stretch of digital silence (what a 16-bit file holds as
    // zero) while some line of the song, as it started at `songStart`, has a
    // sounding score written: silence that is no written rest.
    Gap LongestSilence(const Song& song, double songStart, float speedScale = 1) const;
};

class ListenTool {
public:
    // Renders the song on an engine of its own (none may be running).
    // nullopt with `error` set when the samples of an instrument the song
    // uses cannot be found.
    static std::optional<ListenRender> Render(const Song& song, const ListenOptions& options, std::string& error);
    static bool WriteWav(const std::filesystem::path& path, const ListenRender& render, std::string& error);
    // A stereo file back, as a render with nothing but its samples.
    static std::optional<ListenRender> ReadWav(const std::filesystem::path& path, std::string& error);

    // "listen FILE --wav OUT.wav [--seconds S] [--assets DIR]..." (the words
    // after "listen"), with the alphabet already loaded. 0 written, 1 the
    // sheet or its samples cannot be used, 2 bad usage.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

}  // namespace kf
