/*
 * Drives the sound manager and its instrument bank through a headless run, and judges them by the
 * one-shots, player events and log lines that the run records. SetUp writes a small set of
 * generated clips and starts the run, so a path outside that set stands for a sound that does not
 * exist. The on/off switches are saved in a data folder that outlasts a run but not the test,
 * which lets a test start a second run and see what was remembered. The manager is fetched again
 * after such a restart.
 */
#include <gtest/gtest.h>

#include "engine/headless.h"
#include "sound/instrument_manager.h"
#include "sound/sound_manager.h"
#include "support/audio_fixture.h"

using namespace kf;

namespace {

struct SoundFixture : ::testing::Test {
    test::AssetFolder assets;
    // Named by process id, so test processes running side by side do not share saved switches. It
    // belongs to the fixture and not to the run, because Start must find the same data again.
    std::filesystem::path data = std::filesystem::temp_directory_path() / ("kf-sound-data-" + std::to_string(::getpid()));
    std::unique_ptr<HeadlessRunner> run;

    void SetUp() override {
        for (const char* p : {"Audio/Sounds/Diamond", "Audio/Sounds/sfx_glow", "Audio/BG/game-bg", "Audio/BG/bgm_slot",
                              "Audio/Music/piano/C-4", "Audio/Music/piano/#A-3", "Audio/Music/bass/E-1",
                              "Audio/Music/bass2/E-1", "Audio/Music/drum/kick"})
            assets.Clip(p);
        Start();
    }
    void Start() {
        // The old run is destroyed before the next is built, so the two never overlap on the data
        // folder.
        run.reset();
        HeadlessRunner::Options o;
        o.assetRoots = {assets.Root()};
        o.dataDir = data;
        run = std::make_unique<HeadlessRunner>(o);
    }
    void TearDown() override {
        // The run goes first, so the folder is not deleted under a live run.
        run.reset();
        std::filesystem::remove_all(data);
    }
    // Paths of the audible one-shots in the order recorded; one recorded at volume 0 counts as
    // silence. Nothing is cleared here, so a later call in the same run returns the earlier sounds
    // too.
    std::vector<std::string> OneShots() {
        std::vector<std::string> out;
        for (auto& e : run->audio().OneShots())
            if (e.volume > 0) out.push_back(e.clip);
        return out;
    }
};

// Keeps each call in order, so a test can check how many came as well as what they carried.
struct Listener : SoundManagerDelegate {
    std::vector<std::pair<SoundManagerEvent, std::optional<SoundManagerValue>>> calls;
    void OnSoundChanged(SoundManagerEvent e, std::optional<SoundManagerValue> v) override { calls.push_back({e, v}); }
};

}  // namespace

TEST_F(SoundFixture, BankLoadsEveryFolderAndSoundsTheRightInstrument) {
    SoundManager* sound = SoundManager::Instance();
    auto* bank = InstrumentManagerPQ2Piano::InstanceIfExists();
    ASSERT_NE(bank, nullptr) << "the sound manager makes the bank";
    // Two piano clips, C-4 and #A-3, against one for bass2: the counts follow from the clips
    // written in SetUp.
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "Load 2 PQ2Piano (Piano) notes"));
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "Load 1 PQ2Piano (Bass 2) notes"));
    EXPECT_NE(bank->gameObject()->FindChild("Bass2/E-1"), nullptr);

    // Both basses own an E-1, so only the folder in the recorded path tells which instrument
    // sounded.
    sound->PlayBoard("E-1", "bass2", 1);
    sound->PlayBoard("E-1", "bass", 0.5f);
    sound->PlayBoard("C-4", "guitar", 1);  // unknown instrument: nothing
    sound->PlayBoard("D-4", "piano", 1);   // unknown note: nothing
    sound->PlayBoard("empty", "piano", 1);
    EXPECT_EQ(OneShots(), (std::vector<std::string>{"Audio/Music/bass2/E-1", "Audio/Music/bass/E-1"}));
    EXPECT_FLOAT_EQ(run->audio().OneShots().back().volume, 0.5f);
}

TEST_F(SoundFixture, SwitchesPersistAndNeverSilenceNotes) {
    SoundManager* sound = SoundManager::Instance();
    EXPECT_EQ(sound->SoundState(), SoundManagerValue::Playing) << "first run";
    EXPECT_EQ(sound->BackgroundState(), SoundManagerValue::Playing);
    sound->PlayBGMusic_Home();
    sound->MuteSound();
    sound->PlaySoundName_Other_Diamond();
    sound->PlayBoard("C-4", "piano", 1);
    EXPECT_EQ(OneShots(), (std::vector<std::string>{"Audio/Music/piano/C-4"}));
    EXPECT_FALSE(sound->BackgroundPlayer()->Mute()) << "effects switch leaves the music alone";

    sound->UnmuteSound();
    sound->MuteBackground();
    EXPECT_TRUE(sound->BackgroundPlayer()->Mute());
    sound->PlaySoundName_Other_Diamond();
    sound->PlaySoundName_Other_FailTiles();  // the miss sound lives among the piano notes
    // The list is cumulative: C-4 is from the muted stretch above, and Diamond appears once
    // although it was asked for twice, since the first request came while effects were off.
    EXPECT_EQ(OneShots(), (std::vector<std::string>{"Audio/Music/piano/C-4", "Audio/Sounds/Diamond", "Audio/Music/piano/#A-3"}));

    Start();  // a new run of the game on the same data
    sound = SoundManager::Instance();
    // The two switches were left in opposite states, so mixing them up when loading would show.
    EXPECT_EQ(sound->SoundState(), SoundManagerValue::Playing);
    EXPECT_EQ(sound->BackgroundState(), SoundManagerValue::Mute);
    sound->PlayBGMusic_Home();
    EXPECT_TRUE(sound->BackgroundPlayer()->Mute()) << "music starts muted when the switch is off";
}

TEST_F(SoundFixture, BackgroundMusicOneTrackAtATime) {
    SoundManager* sound = SoundManager::Instance();
    sound->PlayBGMusic_Home();
    AudioSource* home = sound->BackgroundPlayer();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->loop);
    EXPECT_FLOAT_EQ(home->Volume(), 0.65f);
    sound->PlayBGMusic_LuckySpin();
    EXPECT_FALSE(home->IsPlaying()) << "the old track stops at once";
    EXPECT_EQ(sound->BackgroundPlayer()->clip->name, "Audio/BG/bgm_slot");
    // No clip was written for this path, so the manager ends with no background player instead of
    // keeping the slot track.
    sound->PlayBackgroundMusic("Audio/BG/none.mp3");
    EXPECT_EQ(sound->BackgroundPlayer(), nullptr);
    run->Step();

    sound->PlayBGMusic_Home();
    // Drops the events of starting the track, so a rewind found below can only come from the mute
    // and unmute.
    run->audio().Clear();
    sound->MuteBackground();
    sound->UnmuteBackground();
    bool rewound = false;
    for (auto& e : run->audio().Events()) rewound |= e.kind == AudioEvent::Kind::PlayerRewind;
    EXPECT_TRUE(rewound) << "unmuting restarts the track";
}

TEST_F(SoundFixture, ListenersAndEffectVolumes) {
    SoundManager* sound = SoundManager::Instance();
    Listener a, b;
    sound->AddDelegate(&a);
    sound->AddDelegate(&a);
    sound->AddDelegate(&b);
    sound->AddDelegate(nullptr);
    // Four additions, yet one call for this listener: a second registration and a null are both
    // ignored.
    EXPECT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(a.calls[0].first, SoundManagerEvent::FirstAdd);
    EXPECT_FALSE(a.calls[0].second.has_value());
    sound->SwitchSoundState();
    ASSERT_EQ(a.calls.size(), 2u);
    EXPECT_EQ(a.calls[1], std::make_pair(SoundManagerEvent::SoundStateChanged, std::optional(SoundManagerValue::Mute)));
    // One FirstAdd and one state change. The count must still be 2 after the removal below.
    EXPECT_EQ(b.calls.size(), 2u);
    sound->RemoveDelegate(&b);
    sound->SwitchBackgroundState();
    EXPECT_EQ(b.calls.size(), 2u);
    EXPECT_EQ(a.calls.back(), std::make_pair(SoundManagerEvent::BackgroundStateChanged, std::optional(SoundManagerValue::Mute)));

    sound->UnmuteSound();
    sound->PlaySoundName_Glow();
    // The effect's own level is multiplied by a common factor: 0.65 * 0.35 = 0.2275.
    EXPECT_FLOAT_EQ(run->audio().OneShots().back().volume, 0.65f * 0.35f);
}
