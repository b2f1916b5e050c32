// Notes through the real audio path: the rendered samples, the instrument
// bank's clips, our mixer in SDL's audio callback, and SDL's disk driver
// writing what would have gone to the speakers.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/headless.h"
#include "engine/sdl/audio_device.h"

using namespace kf;
namespace fs = std::filesystem;

namespace {

// Energy of one frequency in a mono signal (Goertzel).
double Power(const std::vector<float>& x, size_t from, size_t n, double hz, double rate = 48000) {
    double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (size_t i = from; i < from + n && i < x.size(); ++i) {
        double s = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

struct DiskCapture {
    fs::path file = fs::temp_directory_path() / ("kf-disk-" + std::to_string(::getpid()) + ".raw");
    DiskCapture() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);  // as fast as it can: the stream clock is the time
    }
    ~DiskCapture() {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        fs::remove(file);
    }
    // Left channel of what the device wrote.
    std::vector<float> Left() const {
        std::vector<float> raw(fs::file_size(file) / sizeof(float));
        std::ifstream in(file, std::ios::binary);
        in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size() * sizeof(float)));
        std::vector<float> left(raw.size() / 2);
        for (size_t i = 0; i < left.size(); ++i) left[i] = raw[2 * i];
        return left;
    }
};

void WaitFor(const SdlAudioDevice& device, int64_t frame) {
    for (int i = 0; i < 2000 && device.StreamFrame() < frame; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(RealAudioPath, AChordSoundsAtItsFrameWithItsPitchesAndNoClipping) {
    if (!fs::exists(fs::path(KF_BUILD_ASSETS) / "Audio/Music/piano/C-4.ogg")) GTEST_SKIP() << "the build renders the samples first";
    DiskCapture capture;
    HeadlessRunner run;  // for resources and clip loading
    std::vector<ClipPtr> chord = run.engine().LoadClips({"Audio/Music/piano/C-4", "Audio/Music/piano/E-4", "Audio/Music/piano/G-4"});
    for (auto& c : chord) ASSERT_NE(c, nullptr);

    int64_t start = 0;
    {
        SdlAudioDevice device;
        ASSERT_FALSE(device.IsSilent());
        ASSERT_EQ(device.DriverName(), "disk");
        start = device.StreamFrame() + 24000;  // half a second ahead of what is mixed
        for (auto& c : chord) device.PlayOneShotAt(c, 1, start);
        WaitFor(device, start + 48000);
    }  // closing the device flushes the file
    std::vector<float> out = capture.Left();
    ASSERT_GT(out.size(), size_t(start + 48000));

    size_t first = 0;
    while (first < out.size() && std::fabs(out[first]) < 1e-5f) ++first;
    EXPECT_EQ(int64_t(first), start) << "the first sound of the chord is on the frame it was asked for";

    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 1.0f) << "no clipping";
    EXPECT_GT(peak, 0.05f);

    size_t from = size_t(start) + 2400, n = 19200;  // 0.05 s to 0.45 s into the chord
    double c4 = Power(out, from, n, 261.63), e4 = Power(out, from, n, 329.63), g4 = Power(out, from, n, 392.00);
    double d4 = Power(out, from, n, 293.66), f4 = Power(out, from, n, 349.23), a4 = Power(out, from, n, 440.00);
    double weakestChordTone = std::min({c4, e4, g4});
    double strongestOther = std::max({d4, f4, a4});
    EXPECT_GT(weakestChordTone, 20 * strongestOther) << "C, E and G stand out over D, F and A";
}
