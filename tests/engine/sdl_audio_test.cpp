/*
 * Drives AudioMixer directly, rendering buffers by hand so that each sample can be predicted, and
 * then SdlAudioDevice on SDL's dummy driver and on a driver that does not exist. The helpers build
 * clips with known sample values and join the rendered buffers into one interleaved stereo vector,
 * where frame i sits at 2 * i and 2 * i + 1. Starts, withdrawals and player changes take effect in
 * the next rendered buffer, and finished clips are released by CollectGarbage after that, so the
 * order of these calls matters.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "engine/log.h"
#include "engine/sdl/audio_device.h"
#include "engine/sdl/mixer.h"

using namespace kf;

namespace {

// A mono clip whose frame i holds first + i * step.
ClipPtr Ramp(size_t frames, float first, float step = 0, int rate = 48000) {
    auto c = std::make_shared<AudioClip>();
    c->name = "ramp";
    c->sampleRate = rate;
    c->channels = 1;
    std::vector<float> v;
    for (size_t i = 0; i < frames; ++i) v.push_back(first + float(i) * step);
    c->SetFloats(v);
    return c;
}

ClipPtr Stereo(float left, float right, size_t frames) {
    auto c = std::make_shared<AudioClip>();
    c->channels = 2;
    std::vector<float> v;
    // Left and right alternate in the vector, one pair per frame.
    for (size_t i = 0; i < frames; ++i) v.insert(v.end(), {left, right});
    c->SetFloats(v);
    return c;
}

// Renders `buffers` buffers of `frames` each and returns them joined.
std::vector<float> Mix(AudioMixer& m, int buffers, int frames = 256) {
    std::vector<float> all;
    // Two floats per frame, since the mixer writes stereo.
    std::vector<float> buf(size_t(frames) * 2);
    for (int b = 0; b < buffers; ++b) {
        m.Render(buf.data(), frames);
        all.insert(all.end(), buf.begin(), buf.end());
    }
    return all;
}

// Sets an environment variable for one scope, then puts back what was there.
struct ScopedEnv {
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the setenv below may invalidate the pointer.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // Holds the pointer, not a copy, so the name must outlive the scope; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Returns a frame number, not a vector index, or -1 for silence. Just the left channel is looked
// at.
int FirstNonZero(const std::vector<float>& stereo) {
    for (size_t i = 0; i < stereo.size(); i += 2)
        if (stereo[i] != 0) return int(i / 2);
    return -1;
}

}  // namespace

TEST(SdlAudio, VoicesSumAndStereoStaysApart) {
    AudioMixer m;
    m.Start(Ramp(1000, 0.25f), 1);
    m.Start(Stereo(0.125f, -0.5f, 1000), 1);
    m.Start(Ramp(1000, 0.5f), 0.5f);
    auto out = Mix(m, 1);
    // The mono clips go to both sides: 0.625 on the left and, with the stereo clip's -0.5, 0 on
    // the right.
    EXPECT_FLOAT_EQ(out[0], 0.25f + 0.125f + 0.25f);
    EXPECT_FLOAT_EQ(out[1], 0.25f - 0.5f + 0.25f);
    // Index 511 is the right sample of the last of 256 frames.
    EXPECT_FLOAT_EQ(out[511], out[1]);
    EXPECT_EQ(m.ActiveVoices(), 3);

    // Sums past full scale are limited to the ceiling, not wrapped.
    AudioMixer loud;
    // Five voices at 0.5 sum to 2.5.
    for (int i = 0; i < 5; ++i) loud.Start(Ramp(10, 0.5f), 1);
    EXPECT_NEAR(Mix(loud, 1)[0], AudioMixer::kLimiterCeiling, 1e-4);
}

TEST(SdlAudio, VoiceStartsOnTheExactStreamFrame) {
    struct Case {
        int64_t start;   // stream frame asked for, during the second buffer's preparation
        int expected;    // first sounding frame counted from the second buffer
    };
    // The first buffer (frames 0..255) is already mixed when the start is asked for.
    const Case cases[] = {{256, 0}, {256 + 100, 100}, {256 + 255, 255}, {256 + 300, 300}, {50, 0}, {-1, 0}};
    for (auto k : cases) {
        AudioMixer m;
        Mix(m, 1);
        ASSERT_EQ(m.StreamFrame(), 256);
        ClipPtr clip = Ramp(600, 0.1f, 0.001f);
        ASSERT_TRUE(m.Start(clip, 1, k.start));
        // Four buffers give 1024 frames, enough for the latest case, which ends at 300 + 600 =
        // 900.
        auto out = Mix(m, 4);
        ASSERT_EQ(FirstNonZero(out), k.expected) << k.start;
        // Compared with the clip's own samples, not with the ramp formula, so that rounding on
        // storage does not matter.
        for (int i = 0; i < 600; ++i) ASSERT_EQ(out[size_t(k.expected + i) * 2], clip->Sample(size_t(i))) << i;
        EXPECT_EQ(out[size_t(k.expected + 600) * 2], 0.f) << "and ends with the clip";
    }
}

TEST(SdlAudio, StreamClockCountsFramesAndFinishedVoicesFree) {
    AudioMixer m;
    std::vector<uint8_t> bytes(256 * 2 * sizeof(float));
    AudioMixer::Callback(&m, bytes.data(), int(bytes.size()));
    // The length is in bytes: 100 frames of two floats. The clock then stands at 256 + 100 + 17 =
    // 373.
    AudioMixer::Callback(&m, bytes.data(), 100 * 2 * sizeof(float));
    Mix(m, 1, 17);
    EXPECT_EQ(m.StreamFrame(), 373);

    ClipPtr clip = Ramp(300, 0.2f);
    // Watches the clip without owning it, so once clip is reset the mixer's references alone keep
    // it alive.
    std::weak_ptr<const AudioClip> watch = clip;
    m.Start(clip, 1);
    clip.reset();
    Mix(m, 1);
    EXPECT_EQ(m.ActiveVoices(), 1);
    // The clip has 300 frames: 256 went into the first buffer, and the last 44 end in this one.
    Mix(m, 1);
    EXPECT_EQ(m.ActiveVoices(), 0);
    EXPECT_FALSE(watch.expired()) << "the audio thread hands the clip back";
    m.CollectGarbage();
    EXPECT_TRUE(watch.expired());
}

TEST(SdlAudio, SixtyFourVoicesOverlapAndTheOldestIsStolenPastTheLimit) {
    AudioMixer m;
    for (int i = 0; i < 64; ++i) m.Start(Ramp(4800, 0.01f), 1);
    auto out = Mix(m, 1);
    // Each voice may be off by one storage step, so the tolerance grows with the number of voices.
    EXPECT_NEAR(out[0], 0.64f, 64 * AudioClip::kScale);
    EXPECT_EQ(m.ActiveVoices(), 64);
    EXPECT_EQ(m.StolenVoices(), 0);

    for (int i = 0; i < AudioMixer::kMaxVoices; ++i) m.Start(Ramp(4800, 0.001f), 1);
    out = Mix(m, 1);
    EXPECT_EQ(m.ActiveVoices(), AudioMixer::kMaxVoices);
    // The 64 earlier voices are still sounding, so filling every slot with new ones pushes out
    // exactly those.
    EXPECT_EQ(m.StolenVoices(), 64);
    EXPECT_NEAR(out[0], 0.001f * AudioMixer::kMaxVoices, AudioMixer::kMaxVoices * AudioClip::kScale)
        << "only the newest voices remain";
}

TEST(SdlAudio, OtherRatesAreResampled) {
    AudioMixer m;
    // At half the mixer's rate each clip frame spans two output frames, so output frame 1 (out[2])
    // falls between clip frames 0 and 1.
    m.Start(Ramp(100, 0.f, 0.005f, 24000), 1);  // peaks below the limiter's ceiling
    auto out = Mix(m, 1);
    EXPECT_FLOAT_EQ(out[0], 0.f);
    EXPECT_NEAR(out[2], 0.0025f, AudioClip::kScale) << "halfway between frames 0 and 1";
    EXPECT_NEAR(out[4], 0.005f, AudioClip::kScale);
    // 100 clip frames become 200 output frames, and frame 200 starts at index 400.
    EXPECT_EQ(FirstNonZero(std::vector<float>(out.begin() + 400, out.end())), -1) << "twice as long, then silent";
    EXPECT_NE(out[2 * 197], 0.f);
}

TEST(SdlAudio, TheLimiterKeepsDenseChordsBelowTheCeilingAndRecovers) {
    AudioMixer m;
    for (int i = 0; i < 8; ++i) m.Start(Ramp(4800, 0.5f), 1);  // sums to 4: far past full scale
    auto loud = Mix(m, 10);
    float peak = 0;
    for (float v : loud) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, AudioMixer::kLimiterCeiling * 1.0001f) << "no clipping, no overshoot";
    EXPECT_GT(loud[2 * 1000], 0.85f) << "held near the ceiling, not crushed";

    // Quiet again: the gain climbs back within about two seconds, no jumps.
    Mix(m, 400);
    m.Start(Ramp(256, 0.1f), 1);
    auto quiet = Mix(m, 1);
    EXPECT_NEAR(quiet[0], 0.1f, 1e-3);
}

TEST(SdlAudio, PlayersLoopPauseRewindAndEnd) {
    AudioMixer m;
    ClipPtr clip = Ramp(100, 0.1f, 0.001f);
    auto p = m.AddPlayer(clip);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(FirstNonZero(Mix(m, 1)), -1) << "not playing yet";

    p->playing = true;
    auto out = Mix(m, 1);  // 256 frames: 2.56 loops
    EXPECT_FLOAT_EQ(out[0], clip->Sample(0));
    EXPECT_FLOAT_EQ(out[2 * 100], clip->Sample(0)) << "looped";
    // 256 frames cover two full loops of 100 and leave 56.
    EXPECT_EQ(p->position, 56);

    p->playing = false;
    Mix(m, 1);
    p->playing = true;
    out = Mix(m, 1, 10);
    EXPECT_FLOAT_EQ(out[0], clip->Sample(56)) << "a pause keeps the place";

    // A request that the next rendered buffer carries out, not an immediate jump.
    p->rewind = true;
    p->gain = 0.5f;
    out = Mix(m, 1, 10);
    EXPECT_FLOAT_EQ(out[0], 0.5f * clip->Sample(0));

    p->loop = false;
    p->rewind = true;
    out = Mix(m, 1);
    EXPECT_EQ(out[2 * 100], 0.f);
    EXPECT_FALSE(p->playing) << "a one-pass player stops at the end";

    p->playing = true;
    m.StopAll();
    EXPECT_FALSE(p->playing);
    m.RemovePlayer(p);
    Mix(m, 1);
    m.CollectGarbage();
    // Needs all three steps above: the removal request, a buffer in which the mixer sees it, and
    // the collection that drops its reference.
    EXPECT_EQ(p.use_count(), 1) << "the audio thread let go";
}

TEST(SdlAudio, DeviceOpensOnTheDummyDriverAndItsClockRuns) {
    // Has to be set before the device is constructed, since SDL picks the driver when audio is
    // opened.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    LogCapture log;
    SdlAudioDevice device;
    ASSERT_FALSE(device.IsSilent());
    EXPECT_EQ(device.DriverName(), "dummy");
    EXPECT_GT(device.BufferFrames(), 0);
    EXPECT_TRUE(log.Contains("frames per buffer (asked for 256)"));
    device.PlayOneShotAt(Ramp(4800, 0.1f), 1, device.StreamFrame() + 10);
    auto player = device.CreatePlayer(Ramp(480, 0.1f));
    player->Play();
    EXPECT_TRUE(player->IsPlaying());
    // The dummy driver pulls buffers on its own thread; wait for a few.
    for (int i = 0; i < 400 && device.StreamFrame() < 4 * device.BufferFrames(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(device.StreamFrame(), 4 * device.BufferFrames());
    // The clock moves by whole buffers.
    EXPECT_EQ(device.StreamFrame() % device.BufferFrames(), 0);
    device.StopAll();
    EXPECT_FALSE(player->IsPlaying());
}

TEST(SdlAudio, NoUsableOutputMeansSilenceAndOneWarning) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    LogCapture log;
    {
        SdlAudioDevice device;
        EXPECT_TRUE(device.IsSilent());
        // Thousands of requests without an output must add no further warnings to the one from
        // opening.
        for (int i = 0; i < 2000; ++i) device.PlayOneShot(Ramp(10, 0.1f), 1);
        auto player = device.CreatePlayer(Ramp(10, 0.1f));
        player->SetLoop(false);
        player->Play();
        EXPECT_TRUE(player->IsPlaying());
        device.StopAll();
        EXPECT_FALSE(player->IsPlaying());
        // With nothing pulling buffers, the stream clock stays at zero.
        EXPECT_EQ(device.StreamFrame(), 0);
    }
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains("the game runs silently"));
}

TEST(SdlAudio, AWithdrawnGroupKeepsWhatSoundsAndDropsWhatWaits) {
    AudioMixer m;
    Mix(m, 1);  // frames 0..255 mixed
    ClipPtr clip = Ramp(1000, 0.125f);
    // The last two arguments are the stream frame to start at and the group.
    m.Start(clip, 1, 256 + 10, 7);    // sounds in the next buffer
    m.Start(clip, 0.5f, 256 + 600, 7);  // waits for the third
    m.Start(clip, 0.25f, 256 + 600, 8);  // another group
    auto out = Mix(m, 1);
    EXPECT_FLOAT_EQ(out[2 * 10], 0.125f);
    // The first voice of group 7 is already sounding, while the second is due at frame 856 and the
    // stream stands at 512.
    m.Withdraw(7, 0);
    out = Mix(m, 2);
    EXPECT_FLOAT_EQ(out[0], 0.125f) << "the sounding voice rings on";
    // These buffers begin at frame 512, so frame 856 is index 600 - 256 = 344 here. The expected
    // sum is 0.125 + 0.03125; the withdrawn voice would have added another 0.0625.
    EXPECT_FLOAT_EQ(out[2 * (600 - 256)], 0.125f + 0.25f * 0.125f) << "only the other group's voice joins it";
    EXPECT_EQ(m.ActiveVoices(), 2);

    // A withdrawal from a later frame keeps the voices before it.
    AudioMixer n;
    n.Start(clip, 1, 100, 9);
    n.Start(clip, 1, 300, 9);
    // Frame 200 is the cut-off: the start at 100 stays and the one at 300 goes, though neither has
    // sounded yet.
    n.Withdraw(9, 200);
    auto late = Mix(n, 2);
    EXPECT_EQ(FirstNonZero(late), 100);
    EXPECT_FLOAT_EQ(late[2 * 400], 0.125f) << "one voice, not two";
}
