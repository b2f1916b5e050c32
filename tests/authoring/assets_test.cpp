#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "authoring/assets/builder.h"
#include "authoring/assets/catalogue.h"
#include "sound/drum_kit.h"
#include "sound/note_names.h"

using namespace kf;
using namespace kf::assets;
namespace fs = std::filesystem;

namespace {

constexpr size_t kTwoMs = kSampleRate / 500;

// The rate a folder's samples are rendered at.
int RateOf(std::string_view folder) { return folder == kBassFolder || folder == kBass2Folder ? kBassSampleRate : kSampleRate; }
size_t TwoMs(std::string_view folder) { return size_t(RateOf(folder) / 500); }

float Peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
    float p = 0;
    for (size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::abs(x[i]));
    return p;
}

// First frame at or above `db` below the peak (mono).
size_t Attack(const std::vector<float>& x, float db) {
    float level = Peak(x) * std::pow(10.f, db / 20.f);
    size_t i = 0;
    while (i < x.size() && std::abs(x[i]) < level) ++i;
    return i;
}

// Fundamental frequency by YIN (cumulative mean normalised difference), which
// does not fall to the octave above or below as a plain autocorrelation peak
// does. Looks at 4096 frames from `start`, for 30 Hz .. 4 kHz.
double Pitch(const std::vector<float>& x, size_t start, int rate) {
    constexpr size_t kWindow = 4096;
    const int kMinLag = rate / 4000, kMaxLag = rate / 30;
    if (start + kWindow + kMaxLag + 1 > x.size()) return 0;
    std::vector<double> d(kMaxLag + 2, 0.0);
    double running = 0;
    for (int lag = 1; lag <= kMaxLag + 1; ++lag) {
        double sum = 0;
        for (size_t i = 0; i < kWindow; ++i) {
            double e = double(x[start + i]) - double(x[start + i + size_t(lag)]);
            sum += e * e;
        }
        running += sum;
        d[size_t(lag)] = running > 0 ? sum * lag / running : 1;
    }
    int best = -1;
    for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
        if (d[size_t(lag)] < 0.2) {
            while (lag < kMaxLag && d[size_t(lag) + 1] < d[size_t(lag)]) ++lag;
            best = lag;
            break;
        }
    }
    if (best < 0) return 0;
    double a = d[size_t(best) - 1], b = d[size_t(best)], c = d[size_t(best) + 1];
    double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
    return rate / (best + shift);
}

// Where an attack is looked for, below the sample's peak. A bass pluck is
// broadband and passes -20 dB at once, while the finger noise before it
// reaches -25 dB: left in, the note would sound 10-25 ms late. A low piano
// string and a shaker swell over their first milliseconds by nature, so
// for them the attack is where they pass -30 dB.
float AttackDb(std::string_view folder) { return folder == kBassFolder || folder == kBass2Folder ? -20 : -30; }

double KeyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("kf-assets-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

const std::vector<std::string_view> kEffects = {
    "Favorites", "Pass1_short",  "FailPage",      "Life",      "Diamond",        "PassOneCrown", "PassPageOne",
    "Pass1",     "Money",        "card_click",    "sfx_glow",  "sfx_slot_push",  "sfx_needmore",
};

}  // namespace

TEST(NoteNames, NamesAndKeysRoundTrip) {
    const struct {
        const char* name;
        int key;
    } cases[] = {
        {"A-0", 21}, {"C-4", 60}, {"A-4", 69}, {"#A-3", 58}, {"#C-4", 61}, {"B-3", 59},
        {"C-8", 108}, {"E-1", 28}, {"G-3", 55}, {"C-0", 12}, {"G-9", 127},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NoteKey(c.name), c.key) << c.name;
        EXPECT_EQ(NoteName(c.key), c.name) << c.key;
    }
    for (int key = kLowestNamedKey; key <= kHighestNamedKey; ++key) EXPECT_EQ(NoteKey(NoteName(key)), key);
    EXPECT_EQ(NoteName(kLowestNamedKey - 1), "");
    EXPECT_EQ(NoteName(kHighestNamedKey + 1), "");
}

TEST(NoteNames, RefusesWhatIsNotANoteName) {
    for (const char* bad : {"", "C4", "c-4", "Bb-3", "A#-3", "#E-4", "#B-2", "##C-4", "C-10", "C--1", "#A-", "-4",
                            "H-3", "C-4 ", " C-4", "#G-9", "A-9", "C-4[K]", "empty"})
        EXPECT_FALSE(NoteKey(bad).has_value()) << '"' << bad << '"';
}

TEST(DrumKit, NamesAndKeysAreUniquePercussionKeys) {
    std::set<std::string_view> names;
    std::set<int> keys;
    for (const DrumSound& d : kDrumKit) {
        EXPECT_TRUE(names.insert(d.name).second) << d.name;
        EXPECT_TRUE(keys.insert(d.key).second) << d.name;
        EXPECT_GE(d.key, 35) << d.name;  // the General MIDI percussion map
        EXPECT_LE(d.key, 81) << d.name;
        EXPECT_EQ(DrumKey(d.name), d.key);
        EXPECT_FALSE(NoteKey(d.name).has_value()) << d.name << " would read as a note";
    }
    EXPECT_EQ(DrumKey("kick"), 36);
    EXPECT_FALSE(DrumKey("Kick").has_value());
    EXPECT_FALSE(DrumKey("C-4").has_value());
}

// Rendering loads the whole soundfont (seconds under the sanitizers), so the
// rendered checks share one render of a few notes per instrument and a few
// drums; every shipped file is checked further down, from the build.
TEST(AssetRender, NotesSoundAtTheirPitchFromTheFirstFrameAndEndQuietly) {
    std::set<std::pair<std::string_view, std::string_view>> wanted = {
        {kPianoFolder, "A-2"}, {kPianoFolder, "#A-3"}, {kPianoFolder, "C-4"}, {kPianoFolder, "A-4"},
        {kPianoFolder, "C-7"}, {kBassFolder, "E-1"},   {kBassFolder, "A-2"},  {kBassFolder, "G-3"},
        {kBass2Folder, "E-1"}, {kBass2Folder, "D-2"},  {kDrumFolder, "kick"}, {kDrumFolder, "shaker"},
        {kDrumFolder, "crash"}, {kDrumFolder, "hat-closed"},
    };
    std::vector<SoundSpec> specs;
    for (SoundSpec& s : SoundCatalogue())
        if (wanted.count({s.folder, s.name})) specs.push_back(std::move(s));
    ASSERT_EQ(specs.size(), wanted.size());
    LogCapture log;
    std::vector<Sound> sounds = RenderSounds(specs, KF_SOUNDFONT, 4);
    FinishSounds(sounds);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);

    std::map<std::string, float> loudest;
    for (const Sound& s : sounds) {
        std::string what = s.spec->folder + "/" + s.spec->name;
        ASSERT_EQ(s.channels, 1) << what;
        ASSERT_GT(s.Frames(), kTwoMs) << what;
        if (auto key = NoteKey(s.spec->name)) {
            // Past the attack's noise, where the string rings.
            double f = Pitch(s.samples, s.FramesOf(0.1), s.sampleRate);
            EXPECT_NEAR(f / KeyFrequency(*key), 1.0, 0.03) << what << ": " << f << " Hz";
        }
        EXPECT_EQ(s.sampleRate, RateOf(s.spec->folder)) << what;
        EXPECT_LT(Attack(s.samples, AttackDb(s.spec->folder)), TwoMs(s.spec->folder)) << what;

        float peak = Peak(s.samples);
        loudest[s.spec->folder] = std::max(loudest[s.spec->folder], peak);
        EXPECT_LE(peak, FolderPeak(s.spec->folder) + 1e-6f) << what;
        EXPECT_LE(s.Frames(), s.FramesOf(s.spec->seconds)) << what;
        // Ends faded to silence...
        EXPECT_LT(Peak(s.samples, s.samples.size() - 48), 1e-3f) << what;
        // ...with no silence kept before the fade (the synthesizer's own
        // decay runs on far below -80 dBFS).
        size_t fade = s.FramesOf(s.spec->fadeOut);
        size_t end = s.samples.size() - std::min(s.samples.size(), fade);
        EXPECT_GE(Peak(s.samples, end - std::min(end, size_t(480)), end), 1e-4f) << what;
    }
    // One gain per folder: the loudest sound of each reaches the folder's level.
    for (const auto& [folder, peak] : loudest) EXPECT_NEAR(peak, FolderPeak(folder), 1e-3f) << folder;
    auto find = [&](std::string_view folder, std::string_view name) -> const Sound& {
        for (const Sound& s : sounds)
            if (s.spec->folder == folder && s.spec->name == name) return s;
        throw std::logic_error("not rendered");
    };
    // A high string dies away before its render ends and is trimmed there;
    // a low one is still ringing and fades out at the end. Cymbals ring for
    // their own length, far longer than a closed hat.
    const Sound& c7 = find(kPianoFolder, "C-7");
    EXPECT_LT(c7.Frames(), c7.FramesOf(c7.spec->seconds) - c7.FramesOf(0.5));
    const Sound& a2 = find(kPianoFolder, "A-2");
    EXPECT_GT(a2.Frames(), a2.FramesOf(a2.spec->seconds - 0.01));
    EXPECT_GT(Peak(a2.samples, a2.FramesOf(4.5), a2.FramesOf(4.6)), 3e-3f) << "still heard at 4.5 s";
    EXPECT_GT(find(kDrumFolder, "crash").Frames(), 4 * find(kDrumFolder, "hat-closed").Frames());

    // The shipped encoding keeps every frame where it was.
    TempDir dir;
    for (FileFormat format : {FileFormat::Ogg, FileFormat::Flac}) {
        for (std::string_view name : {"#A-3", "C-4"}) {
            const Sound& s = find(kPianoFolder, name);
            ASSERT_TRUE(WriteSound(s, dir.path, format, 0.5));
            Resources resources({dir.path});
            std::string path = std::string(kPianoFolder) + "/" + std::string(name);
            auto file = resources.Find(path, ResourceKind::Audio);
            ASSERT_TRUE(file.has_value()) << path;
            EXPECT_EQ(file->extension(), Extension(format));
            ClipPtr clip = DecodeAudio(path, *resources.LoadBytes(path, ResourceKind::Audio));
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->sampleRate, kSampleRate);
            EXPECT_EQ(clip->channels, 1);
            EXPECT_EQ(clip->Frames(), s.Frames()) << path;
            const std::vector<float> x = clip->Floats();
            EXPECT_LT(Attack(x, AttackDb(kPianoFolder)), kTwoMs) << path;
            EXPECT_LT(Peak(x), 1.0f) << path;
            fs::remove(*file);
        }
    }
}

TEST(AssetRender, ALoopIsExactlyItsLengthAndItsTailSoundsAtItsStart) {
    // A note struck just before the loop's end rings on past it: that ring
    // must be heard at the start of the next pass, not lost.
    SoundSpec spec;
    spec.folder = std::string(kMusicFolder);
    spec.name = "test-loop";
    spec.seconds = 1.0;
    spec.loopTail = 1.5;
    spec.lead = Lead::Keep;
    spec.score = {{0.75, 0, 0, 60, 100, 1.0}};
    std::vector<SoundSpec> specs{spec};
    std::vector<Sound> sounds = RenderSounds(specs, KF_SOUNDFONT, 1);
    FinishSounds(sounds);
    const std::vector<float>& x = sounds[0].samples;
    ASSERT_EQ(x.size(), size_t(kSampleRate));
    EXPECT_GT(Peak(x, 0, kSampleRate / 2), 0.05f);
    EXPECT_NEAR(Peak(x), FolderPeak(kMusicFolder), 1e-3f);
}

TEST(BuiltAssets, EverySoundOfTheCatalogueIsInTheBuild) {
    Resources built({KF_BUILD_ASSETS});
    std::map<std::string, std::set<std::string>> expected;
    for (const SoundSpec& s : SoundCatalogue()) expected[s.folder].insert(s.folder + "/" + s.name);
    auto named = [](std::string_view folder, auto&& names) {
        std::set<std::string> paths;
        for (const auto& n : names) paths.insert(std::string(folder) + "/" + std::string(n));
        return paths;
    };
    std::vector<std::string> piano, bass, drums;
    for (int key = 21; key <= 108; ++key) piano.push_back(NoteName(key));
    for (int key = 28; key <= 55; ++key) bass.push_back(NoteName(key));
    for (const DrumSound& d : kDrumKit) drums.emplace_back(d.name);
    EXPECT_EQ(expected[std::string(kPianoFolder)], named(kPianoFolder, piano));
    EXPECT_EQ(expected[std::string(kBassFolder)], named(kBassFolder, bass));
    EXPECT_EQ(expected[std::string(kBass2Folder)], named(kBass2Folder, bass));
    EXPECT_EQ(expected[std::string(kDrumFolder)], named(kDrumFolder, drums));
    EXPECT_EQ(expected[std::string(kEffectsFolder)], named(kEffectsFolder, kEffects));
    EXPECT_EQ(expected[std::string(kMusicFolder)], named(kMusicFolder, std::vector<std::string>{"bgm_slot", "game-bg"}));
    EXPECT_EQ(expected.size(), 6u);
    for (const auto& [folder, names] : expected) {
        std::vector<std::string> listed = built.List(folder, ResourceKind::Audio);
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), names) << folder;
    }
    for (const char* path : {"Audio/Music/piano/A-0", "Audio/Music/piano/#A-3", "Audio/Music/drum/kick", "Audio/BG/game-bg"}) {
        auto file = built.Find(path, ResourceKind::Audio);
        ASSERT_TRUE(file.has_value()) << path;
        EXPECT_EQ(file->extension(), ".ogg") << path;
    }
}

namespace {

// What the build step wrote, decoded as the game decodes it.
std::vector<ClipPtr> BuiltClips(std::string_view folder) {
    Resources built({KF_BUILD_ASSETS});
    std::vector<ClipPtr> clips;
    for (const std::string& path : built.List(folder, ResourceKind::Audio)) {
        auto bytes = built.LoadBytes(path, ResourceKind::Audio);
        if (bytes) clips.push_back(DecodeAudio(path, *bytes));
    }
    return clips;
}

}  // namespace

TEST(BuiltAssets, EveryShippedSampleStartsAtOnceWithoutClipping) {
    for (std::string_view folder : {kPianoFolder, kBassFolder, kBass2Folder, kDrumFolder}) {
        std::vector<ClipPtr> clips = BuiltClips(folder);
        EXPECT_FALSE(clips.empty()) << folder;
        for (const ClipPtr& clip : clips) {
            ASSERT_NE(clip, nullptr) << folder;
            EXPECT_EQ(clip->channels, 1) << clip->name;
            EXPECT_EQ(clip->sampleRate, RateOf(folder)) << clip->name;
            const std::vector<float> x = clip->Floats();
            const float peak = Peak(x);
            EXPECT_LT(Attack(x, AttackDb(folder)), TwoMs(folder)) << clip->name;
            EXPECT_LT(peak, 1.0f) << clip->name;
            EXPECT_GT(peak, 0.02f) << clip->name;
            // Faded out; lossy coding leaves a trace of noise at most.
            EXPECT_LT(Peak(x, x.size() - 48), 3e-3f) << clip->name;
        }
    }
}

// Songs hold notes for up to 4.5 s; a sample that ended sooner would leave
// the held note silent. Piano strings above C-5 may die away sooner by
// nature (the render test above sees one trimmed where it fell silent).
TEST(BuiltAssets, NotesRingAsLongAsTheSongsHoldThem) {
    constexpr int kC5 = 72;
    for (std::string_view folder : {kPianoFolder, kBassFolder, kBass2Folder}) {
        for (const ClipPtr& clip : BuiltClips(folder)) {
            ASSERT_NE(clip, nullptr);
            const int key = NoteKey(clip->name.substr(clip->name.rfind('/') + 1)).value_or(0);
            if (folder == kPianoFolder && key > kC5) continue;
            EXPECT_GE(clip->Seconds(), 4.6) << clip->name;
            if (folder == kPianoFolder) continue;
            // A held bass string is still plainly heard at 4.5 s.
            std::vector<float> x = clip->Floats();
            size_t at = size_t(4.5 * clip->sampleRate);
            EXPECT_GT(Peak(x, at - size_t(clip->sampleRate / 10), at), 0.01f) << clip->name;  // -40 dBFS
        }
    }
}

TEST(BuiltAssets, EffectsAreShortAndSoundAtOnce) {
    std::vector<ClipPtr> clips = BuiltClips(kEffectsFolder);
    EXPECT_EQ(clips.size(), kEffects.size());
    for (const ClipPtr& clip : clips) {
        ASSERT_NE(clip, nullptr);
        EXPECT_GE(clip->Seconds(), 0.1) << clip->name;
        EXPECT_LE(clip->Seconds(), 3.5) << clip->name;
        const std::vector<float> x = clip->Floats();
        EXPECT_GT(Peak(x), 0.1f) << clip->name;
        EXPECT_LT(Peak(x), 1.0f) << clip->name;
        // An effect answers a click.
        EXPECT_LT(Attack(x, -30), size_t(kSampleRate / 100)) << clip->name;
    }
}

TEST(BuiltAssets, MusicLoopsAreTheirLengthAndNeverFallSilent) {
    Resources built({KF_BUILD_ASSETS});
    using Bounds = std::tuple<std::string, double, double>;
    for (const auto& [name, least, most] : {Bounds{"Audio/BG/game-bg", 30.0, 60.0}, Bounds{"Audio/BG/bgm_slot", 15.0, 40.0}}) {
        auto bytes = built.LoadBytes(name, ResourceKind::Audio);
        ASSERT_TRUE(bytes.has_value()) << name;
        ClipPtr clip = DecodeAudio(name, *bytes);
        ASSERT_NE(clip, nullptr);
        EXPECT_GE(clip->Seconds(), least) << name;
        EXPECT_LE(clip->Seconds(), most) << name;
        const SoundSpec* spec = nullptr;
        std::vector<SoundSpec> all = SoundCatalogue();
        for (const SoundSpec& s : all)
            if (s.folder + "/" + s.name == name) spec = &s;
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(clip->Frames(), size_t(std::lround(spec->seconds * kSampleRate))) << name;
        size_t second = size_t(clip->sampleRate) * size_t(clip->channels);
        const std::vector<float> floats = clip->Floats();
        for (size_t at = 0; at + second <= clip->samples.size(); at += second)
            EXPECT_GT(Peak(floats, at, at + second), 0.01f) << name << " at " << at / second << " s";
    }
}
