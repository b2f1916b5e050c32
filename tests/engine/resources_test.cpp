/*
 * Looks up text files by extensionless path across asset roots, then loads, plays and withdraws
 * sounds in a headless engine. Assets are written into temporary trees that disappear with their
 * scope. In the audio test a HeadlessRunner steps the frames, and its recording device supplies
 * the events that are compared with what was asked for.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <fstream>

#include "engine/audio.h"
#include "engine/headless.h"
#include "engine/resources.h"

using namespace kf;
namespace fs = std::filesystem;

namespace {

// The process id keeps parallel test runs apart, and the object's address keeps two trees alive in
// one test apart.
struct TempTree {
    fs::path root = fs::temp_directory_path() / fs::path("kf-res-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(reinterpret_cast<uintptr_t>(this)));
    TempTree() { fs::create_directories(root); }
    ~TempTree() { fs::remove_all(root); }
    void Write(const std::string& rel, const std::string& content) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << content;
    }
};

// A mono 48 kHz WAV of n frames, sample i = i / n.
void WriteWav(const fs::path& path, int n) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    // Float samples store the ramp without rounding it to integers first.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> s(n);
    for (int i = 0; i < n; ++i) s[i] = float(i) / n;
    sf_writef_float(f, s.data(), n);
    sf_close(f);
}

}  // namespace

TEST(Resources, PathsWithoutExtensionAcrossRoots) {
    TempTree a, b;
    // The first three bytes are the UTF-8 byte order mark, which must not reach the caller.
    a.Write("Sheets/canon.json", "\xEF\xBB\xBF{\"a\":1}");
    a.Write("Data/song.csv", "id,name\n");
    b.Write("Sheets/ode.json", "{}");
    b.Write("Sheets/canon.json", "shadowed");
    b.Write("Sheets/readme.md", "not a resource kind");
    Resources res({a.root, b.root});
    EXPECT_EQ(res.LoadText("Sheets/canon"), std::optional<std::string>("{\"a\":1}")) << "first root wins, BOM dropped";
    EXPECT_EQ(res.LoadText("Data/song"), std::optional<std::string>("id,name\n"));
    // "canon" exists in both roots but is listed once, without its extension, and the .md file is
    // left out.
    EXPECT_EQ(res.List("Sheets"), (std::vector<std::string>{"Sheets/canon", "Sheets/ode"}));
    EXPECT_FALSE(res.LoadText("Sheets/missing").has_value());
    // Climbing out of the root, absolute, empty and backslash paths must all find nothing.
    for (const char* bad : {"../etc/passwd", "/etc/passwd", "Sheets/../../x", "", "Sheets\\canon"})
        EXPECT_FALSE(res.Find(bad).has_value()) << bad;
}

TEST(Audio, ClipsDecodeIntoMemoryAndOneShotsAreRecorded) {
    TempTree t;
    fs::create_directories(t.root / "Audio/Sounds");
    WriteWav(t.root / "Audio/Sounds/Diamond.wav", 480);
    t.Write("Audio/Sounds/Broken.wav", "RIFF nonsense");
    HeadlessRunner::Options o;
    o.assetRoots = {t.root};
    HeadlessRunner run(o);
    ClipPtr clip = run.engine().LoadClip("Audio/Sounds/Diamond");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Frames(), 480u);
    EXPECT_EQ(clip->sampleRate, 48000);
    // Frame 240 of 480 holds 240 / 480 = 0.5.
    EXPECT_FLOAT_EQ(clip->Sample(240), 0.5f);
    // Compares pointers: the second load must return the same clip object, not an equal copy.
    EXPECT_EQ(run.engine().LoadClip("Audio/Sounds/Diamond"), clip) << "cached";
    EXPECT_EQ(run.engine().LoadClip("Audio/Sounds/Broken"), nullptr);
    EXPECT_TRUE(run.log().Contains("Cannot decode \"Audio/Sounds/Broken\""));
    EXPECT_EQ(run.engine().LoadClip("Audio/Sounds/None"), nullptr);

    // Three steps bring the frame counter to the 3 expected in the event below.
    run.Step(3);
    run.engine().audio().PlayOneShot(clip, 0.8f);
    auto player = run.engine().audio().CreatePlayer(clip);
    player->Play();
    auto& events = run.audio().Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, AudioEvent::Kind::OneShot);
    EXPECT_EQ(events[0].clip, "Audio/Sounds/Diamond");
    EXPECT_FLOAT_EQ(events[0].volume, 0.8f);
    EXPECT_EQ(events[0].frame, 3);
    EXPECT_DOUBLE_EQ(events[0].realTime, run.engine().time().unscaledTime());
    EXPECT_EQ(events[1].kind, AudioEvent::Kind::PlayerPlay);

    // A withdrawn one-shot that had not reached its frame leaves the record
    // and the count; one already at its frame stays.
    AudioDevice& audio = run.engine().audio();
    const int64_t now = audio.StreamFrame();
    const VoiceGroup group = AudioDevice::NewGroup();
    audio.PlayOneShotAt(clip, 1, now, group);
    // 4800 frames are 0.1 s at 48 kHz, further ahead than the single step below gets, so this
    // start is still waiting when its group is withdrawn.
    audio.PlayOneShotAt(clip, 1, now + 4800, group);
    audio.PlayOneShotAt(clip, 1, now + 4800, AudioDevice::NewGroup());
    run.Step();
    const size_t starts = run.audio().Starts();
    audio.Withdraw(group, 0);
    EXPECT_EQ(run.audio().Starts(), starts - 1);
    // Four one-shots were requested, the plain one and three scheduled, and one was withdrawn.
    ASSERT_EQ(run.audio().OneShots().size(), 3u);
    EXPECT_EQ(run.audio().OneShots()[1].streamFrame, now);
    EXPECT_NE(run.audio().OneShots()[2].group, group);
}
