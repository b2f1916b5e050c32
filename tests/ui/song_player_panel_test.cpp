// The listening panel as a player uses it: it plays the song once it has
// opened, its circle follows the song, and pause, resume, replay and quit
// act on both the sound and the circle.
#include <gtest/gtest.h>

#include "engine/headless.h"
#include "song/music_rs_manager.h"
#include "sound/song_player.h"
#include "sound/sound_manager.h"
#include "support/audio_fixture.h"
#include "ui/game_ui_intro.h"
#include "ui/game_ui_popup_container.h"
#include "ui/song_player_panel.h"

using namespace kf;

namespace {

constexpr double kFrame = 1.0 / 120;
// A timeline started from a moving timeline first moves a frame later: the
// open animation's end (or the replay's wait) starts the song, the song its
// paragraph, the paragraph its lines.
constexpr double kChain = 5 * kFrame + 1e-6;

struct Listening : ::testing::Test {
    test::AssetFolder assets;
    std::unique_ptr<HeadlessRunner> run;
    GameUIPopupContainer* container = nullptr;

    void SetUp() override {
        for (const char* n : {"C-4", "E-4", "G-4", "C-5"}) assets.Clip(std::string("Audio/Music/piano/") + n);
        HeadlessRunner::Options o;
        o.assetRoots = {assets.Root(), KF_SOURCE_ASSETS};
        run = std::make_unique<HeadlessRunner>(o);
        RegisterPopupTemplates();
        MusicRSManager::Instance()->Init();
        SoundManager::Instance();
        GameObject* root = run->world().Create("Menu");
        root->SetAnchors({0, 0}, {1, 1});
        root->SetSizeDelta({0, 0});
        container = PopupContainer::Create<GameUIPopupContainer>(root, "GameUIPopupContainer");
        run->Step();
        run->audio().Clear();
    }
    // Notes two seconds apart: C-4 at 0, E-4 at 2, G-4 at 4, C-5 at 6; 8 s.
    static std::shared_ptr<const Song> FourNotes(const std::string& main = "C-4[I],E-4[I],G-4[I],C-5[I]") {
        return SongParser::ParseSong(TextAsset(
            "test", "{\"baseBpm\": 120, \"musics\": [{\"id\": 1, \"baseBeats\": 1, \"scores\": [\"" + main +
                        "\", \"R,R\"]}]}"));
    }
    // Opens the panel and steps until its first note sounds.
    SongPlayerPanel* OpenAndPlay(std::shared_ptr<const Song> song) {
        PopupController* popup = container->ShowPlayPanel(std::move(song), "Four notes");
        auto* panel = dynamic_cast<SongPlayerPanel*>(popup);
        EXPECT_NE(panel, nullptr);
        EXPECT_TRUE(panel->Paused) << "set up: paused, the circle empty";
        EXPECT_FLOAT_EQ(panel->CoreCircle->fillAmount, 0);
        for (int n = 0; n < 120 && run->audio().OneShots().empty(); ++n) run->Step();
        return panel;
    }
    double Now() const { return run->engine().time().time(); }
    // Audible note names with their times, from `since`.
    std::vector<std::pair<std::string, double>> HeardSince(double since) const {
        std::vector<std::pair<std::string, double>> out;
        for (auto& e : run->audio().OneShots())
            if (e.volume > 0 && e.gameTime >= since - 1e-9)
                out.push_back({e.clip.substr(e.clip.rfind('/') + 1), e.gameTime - since});
        return out;
    }
    void Tap(Button* b) { run->Tap(b->gameObject()); }
};

}  // namespace

TEST_F(Listening, ThePanelPlaysOnceOpenAndItsCircleFillsWithTheSong) {
    SongPlayerPanel* panel = OpenAndPlay(FourNotes());
    ASSERT_FALSE(run->audio().OneShots().empty());
    double start = run->audio().OneShots().front().gameTime;
    EXPECT_NEAR(start, PopupController::kAnimationTime, kChain) << "after the open animation";
    EXPECT_EQ(panel->SongNameLabel->text, "Four notes");
    EXPECT_FLOAT_EQ(panel->EndTime, 8);
    run->StepSeconds(2);
    EXPECT_NEAR(panel->CoreCircle->fillAmount, 2.0 / 8, 2 * kFrame / 8);
    run->StepSeconds(7);
    EXPECT_FLOAT_EQ(panel->CoreCircle->fillAmount, 1) << "at the end it stays full";
    EXPECT_EQ(HeardSince(start).size(), 4u);
}

TEST_F(Listening, PauseAtThreeSecondsAndResumeGoOnWithBothSoundAndCircle) {
    SongPlayerPanel* panel = OpenAndPlay(FourNotes());
    double start = run->audio().OneShots().front().gameTime;
    while (Now() - start < 3 - 1e-9) run->Step();
    Tap(panel->PauseButton);  // lands within the tap's first frame
    EXPECT_TRUE(panel->Paused);
    EXPECT_FALSE(panel->PauseButton->gameObject()->ActiveSelf());
    float heldTime = panel->CurrentTime;
    float heldFill = panel->CoreCircle->fillAmount;
    EXPECT_NEAR(heldTime, 3, kChain);
    run->StepSeconds(2);
    EXPECT_FLOAT_EQ(panel->CurrentTime, heldTime);
    EXPECT_FLOAT_EQ(panel->CoreCircle->fillAmount, heldFill);
    EXPECT_EQ(HeardSince(start).size(), 2u) << "nothing sounds while paused";

    double resumed = Now();
    Tap(panel->ResumeButton);
    run->StepSeconds(1.5);
    auto heard = HeardSince(resumed);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, "G-4");
    // G-4 was due 1 s after the pause; the circle goes on from where it stood.
    EXPECT_NEAR(heard[0].second, 1, 4 * kFrame);
    EXPECT_NEAR(panel->CurrentTime, heldTime + (Now() - resumed), 4 * kFrame);
}

TEST_F(Listening, ReplayIsSilentForASecondThenStartsFromTheBeginning) {
    SongPlayerPanel* panel = OpenAndPlay(FourNotes());
    run->StepSeconds(2.5);
    double replayed = Now();
    Tap(panel->ReplayButton);
    EXPECT_FLOAT_EQ(panel->CoreCircle->fillAmount, 0);
    run->StepSeconds(0.99);
    EXPECT_TRUE(HeardSince(replayed).empty()) << "a second of silence";
    EXPECT_FLOAT_EQ(panel->CoreCircle->fillAmount, 0);
    run->StepSeconds(0.5);
    auto heard = HeardSince(replayed);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, "C-4") << "from the start";
    EXPECT_NEAR(heard[0].second, SongPlayerPanel::DELAY_BEFORE_SONG, kChain);
    EXPECT_FALSE(panel->Paused);
}

TEST_F(Listening, QuittingSilencesTheSongsPendingSubNotesAndClosesThePanel) {
    // One complex score: four notes half a second apart.
    SongPlayerPanel* panel = OpenAndPlay(FourNotes("C-4@E-4@G-4@C-5[I]"));
    double start = run->audio().OneShots().front().gameTime;
    run->StepSeconds(0.7);
    Ref<SongPlayerPanel> ref(panel);
    Tap(panel->QuitButton);
    run->StepSeconds(2);
    std::vector<std::string> notes;
    for (auto& [n, t] : HeardSince(start)) notes.push_back(n);
    EXPECT_EQ(notes, (std::vector<std::string>{"C-4", "E-4"}));
    EXPECT_FALSE(ref.Alive());
    EXPECT_FALSE(container->HasAnyPopup());
}

TEST_F(Listening, WithoutASongThePanelSaysSoAndPlaysNothing) {
    auto* panel = dynamic_cast<SongPlayerPanel*>(container->ShowPlayPanel(nullptr, ""));
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->EndTime, 0);
    run->StepSeconds(1);
    EXPECT_TRUE(run->log().Has(LogLevel::Warning, "Target song is null"));
    for (Button* b : {panel->ReplayButton, panel->ResumeButton}) Tap(b);
    EXPECT_TRUE(panel->Paused);
    EXPECT_TRUE(run->audio().OneShots().empty());
}
