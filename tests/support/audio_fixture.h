// A throw-away asset folder with tiny generated clips, for tests of what
// sounds: each clip is a short sine so it decodes like a real sample.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace kf::test {

class AssetFolder {
public:
    AssetFolder() : root_(std::filesystem::temp_directory_path() / ("kf-assets-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++))) {
        std::filesystem::create_directories(root_);
    }
    ~AssetFolder() { std::filesystem::remove_all(root_); }
    AssetFolder(const AssetFolder&) = delete;
    AssetFolder& operator=(const AssetFolder&) = delete;

    const std::filesystem::path& Root() const { return root_; }

    // Writes <root>/<path>.wav: 0.05 s mono 48 kHz sine.
    void Clip(const std::string& path, float hz = 440) const {
        auto file = root_ / (path + ".wav");
        std::filesystem::create_directories(file.parent_path());
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
        std::vector<float> s(2400);
        for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(6.2831853f * hz * float(i) / 48000.f);
        sf_writef_float(f, s.data(), sf_count_t(s.size()));
        sf_close(f);
    }

    // Writes <root>/<path>.wav: a 10 ms click, loudest on its first sample,
    // so that its onset is that sample.
    void Click(const std::string& path) const {
        auto file = root_ / (path + ".wav");
        std::filesystem::create_directories(file.parent_path());
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
        std::vector<float> s(480);
        for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::exp(-float(i) / 60.f) * (i % 2 ? -1.f : 1.f);
        sf_writef_float(f, s.data(), sf_count_t(s.size()));
        sf_close(f);
    }

private:
    std::filesystem::path root_;
    static inline int counter_ = 0;
};

}  // namespace kf::test
