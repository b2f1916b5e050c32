// From scores to shipped files: render every sound on worker threads, level
// each folder with one gain, shape attacks and tails, encode, and clear out
// files a previous build left that this one no longer makes.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/assets/catalogue.h"

namespace kf::assets {

// A sound between the synthesizer and its file.
struct Sound {
    const SoundSpec* spec = nullptr;
    int channels = 1;
    int sampleRate = kSampleRate;  // as its SoundSpec asks
    std::vector<float> samples;    // interleaved
    size_t Frames() const { return samples.size() / size_t(channels); }
    size_t FramesOf(double seconds) const { return size_t(std::lround(seconds * sampleRate)); }
};

// Renders each spec on up to `jobs` threads, downmixed to mono: the game
// plays every sample from the middle, phones have one speaker, and mono
// halves what the game holds in memory. Throws std::runtime_error when the
// soundfont cannot be loaded.
std::vector<Sound> RenderSounds(const std::vector<SoundSpec>& specs, const std::filesystem::path& soundfont, int jobs);

// Folds each loop's tail onto its start, scales every folder so that its
// loudest frame reaches FolderPeak, then puts each one-shot's attack at its
// first frame and ends it where it falls below its silence level, with its
// fade.
void FinishSounds(std::vector<Sound>& sounds);

enum class FileFormat { Ogg, Flac };
const char* Extension(FileFormat format);  // ".ogg", ".flac"

// Writes <root>/<folder>/<name><extension>, libsndfile's clipping guard on.
// `quality` is the Vorbis quality, 0 (smallest) to 1 (best). Returns false
// and logs an error when the file cannot be written.
bool WriteSound(const Sound& sound, const std::filesystem::path& root, FileFormat format, double quality);

struct BuildOptions {
    std::filesystem::path soundfont;
    std::filesystem::path out;  // the asset root; files go to <out>/Audio/...
    int jobs = 0;               // 0: one per core
    FileFormat format = FileFormat::Ogg;
    double quality = 0.5;
};

struct BuildReport {
    int sounds = 0;
    int jobs = 0;
    uint64_t bytes = 0;       // written file sizes
    double seconds = 0;       // wall time of the whole build
    double audioSeconds = 0;  // total length of what was written
    int removed = 0;          // stale files deleted
};

// The whole catalogue, rendered and written. Throws std::runtime_error on
// any failure (no partial success: the build step must fail).
BuildReport BuildAssets(const BuildOptions& options);

// How long the game's loader takes to decode what a build wrote.
struct DecodeReport {
    struct Folder {
        std::string folder;
        int files = 0;
        uint64_t decodedBytes = 0;
    };
    int files = 0;
    uint64_t fileBytes = 0;
    uint64_t decodedBytes = 0;  // samples held after decoding
    double audioSeconds = 0;
    double seconds = 0;  // wall time of decoding only (files already read)
    std::vector<Folder> folders;
};

// Reads every audio file of the catalogue's folders under `root`, then
// decodes them all with the engine's decoder on `threads` threads.
DecodeReport MeasureDecoding(const std::filesystem::path& root, int threads);

}  // namespace kf::assets
