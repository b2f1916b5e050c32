// The level-up and revive dialogs as a player meets them: opened by their
// containers, answered by taps, paying or reviving; and a whole play-mode
// run that is revived and goes on.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/headless.h"
#include "flow/nfader.h"
#include "flow/scenes.h"
#include "gameplay/autoplayer.h"
#include "gameplay/play_popups.h"
#include "gameplay/play_scenes.h"
#include "gameplay/playfield_play_mode.h"
#include "progress/user_data_manager.h"
#include "sound/sound_manager.h"
#include "support/audio_fixture.h"
#include "ui/game_ui_intro.h"
#include "ui/over_panel.h"
#include "ui/play_dialogs.h"

using namespace kf;

namespace {

// Puts the level-up and revive dialogs on a headless engine, with a one-song catalogue and a
// 24-tile sheet written to the test's own asset folder. Two tests open a dialog straight from its
// popup container and compare texts, marks and payments with a table of cases. The last one loads
// the play scene and lets an autoplayer miss, answer the revive offer, and play on or stop. Song
// and mode reach the board through statics, so they are set before the scene loads and cleared in
// TearDown.
constexpr const char* kNotes[] = {"C-4", "D-4", "E-4", "F-4", "G-4", "A-4", "B-4", "C-5"};

// Three paragraphs of eight one-beat tiles at 120 bpm.
std::string ThreeParagraphs() {
    std::string line;
    for (const char* n : kNotes) line += (line.empty() ? "" : ",") + std::string(n) + "[K]";
    // Each paragraph repeats the same eight notes, so tile n stands in paragraph (n - 1) / 8 + 1:
    // the 12th tile is the fourth of paragraph 2. The "T" is a rest that fills the second line a
    // paragraph needs.
    std::string s = "{\"baseBpm\": 120, \"musics\": [";
    for (int i = 1; i <= 3; ++i)
        s += (i > 1 ? ", " : "") + std::string("{\"id\": ") + std::to_string(i) +
             ", \"baseBeats\": 1, \"scores\": [\"" + line + "\", \"T\"]}";
    return s + "]}";
}

struct Dialogs : ::testing::Test {
    test::AssetFolder assets;
    std::unique_ptr<HeadlessRunner> run;

    void SetUp() override {
        for (const char* n : kNotes) assets.Clip(std::string("Audio/Music/piano/") + n);
        for (const char* s : {"Audio/Sounds/Diamond", "Audio/Sounds/Money"}) assets.Clip(s);
        std::filesystem::create_directories(assets.Root() / "Data");
        std::filesystem::create_directories(assets.Root() / "Sheets");
        std::ofstream(assets.Root() / "Data/song.csv")
            << "SongID,SongName,SongFile,Author,LevelToUnlock,VideoToUnlock,MusicToUnlock,DiamondToUnlock,CardImage\n"
               "1,Fixture,fixture,Tests,1,0,0,0,\n";
        std::ofstream(assets.Root() / "Sheets/fixture.json") << ThreeParagraphs();
        HeadlessRunner::Options o;
        // The test's folder holds just the clips, the catalogue and the sheet; the source assets
        // are the second root for the rest.
        o.assetRoots = {assets.Root(), KF_SOURCE_ASSETS};
        run = std::make_unique<HeadlessRunner>(o);
        RegisterGameScenes(run->world());
        RegisterUIScenes(run->world());
        RegisterPlayScenes(run->world());
    }
    void TearDown() override {
        // The engine goes before the statics are cleared. They outlive it and would otherwise
        // carry this test's song and mode into the next one.
        run.reset();
        Playfield::SONGID.clear();
        Playfield::GAMEMODE = GameMode::Unknown;
    }
    UserDataManager& Users() { return *UserDataManager::Instance(); }
    // Clip names in the order they were played, counted from the last Clear().
    std::vector<std::string> OneShots() const {
        std::vector<std::string> out;
        for (auto& e : run->audio().OneShots()) out.push_back(e.clip);
        return out;
    }
};

}  // namespace

TEST_F(Dialogs, TheLevelUpDialogShowsDoubledRewardsAndTheContainerPaysThemWithBothSounds) {
    struct Case {
        int level;
        const char* diamonds;
        const char* music;
        int paidDiamonds, paidMusic;
    };
    // The texts already show the doubled amounts, and the same numbers are paid: level 10 goes
    // from 1 to 9 diamonds and from 5 to 119 music, level 2 to 5 and 75.
    for (const Case& c : {Case{10, "x 8 <color=orange>( x2 )</color>", "x 114 <color=orange>( x2 )</color>", 8, 114},
                          Case{2, "x 4 <color=orange>( x2 )</color>", "x 70 <color=orange>( x2 )</color>", 4, 70}}) {
        SCOPED_TRACE(c.level);
        GameObject* root = run->world().Create("Scene");
        root->SetAnchors({0, 0}, {1, 1});
        root->SetSizeDelta({0, 0});
        auto* container = PopupContainer::Create<GameOverPopupContainer>(root, "GameOverPopupContainer");
        SoundManager::Instance();
        Users().CurrentUser.Level = c.level;
        // Starting amounts other than zero tell a reward added to the record from one that
        // replaces it.
        Users().CurrentUser.Music = 5;
        Users().CurrentUser.Diamond = 1;

        PopupController* popup = container->ShowLevelUpBonusPanel();
        ASSERT_NE(popup, nullptr);
        auto* dialog = dynamic_cast<GameUILevelUpBonus*>(popup);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->UserLevel->text, std::to_string(c.level));
        EXPECT_EQ(dialog->RewardDiamond->text, c.diamonds);
        EXPECT_EQ(dialog->RewardMusic->text, c.music);
        run->StepSeconds(0.6);
        EXPECT_EQ(Users().CurrentUser.Music, 5) << "the dialog pays nothing while it is open";

        // Forgets what sounded while the dialog opened, so the exact list below holds only what
        // the closing tap sets off, in order.
        run->audio().Clear();
        run->Tap(popup->gameObject()->FindDescendant(play_popups::kCloseButton));
        run->StepSeconds(0.6);
        EXPECT_FALSE(container->HasAnyPopup());
        EXPECT_EQ(Users().CurrentUser.Music, 5 + c.paidMusic);
        EXPECT_EQ(Users().CurrentUser.Diamond, 1 + c.paidDiamonds);
        EXPECT_EQ(OneShots(), (std::vector<std::string>{"Audio/Sounds/Diamond", "Audio/Sounds/Money"}));
        // Both cases share one engine, so the old container is destroyed and a frame run before
        // the next case builds its own.
        run->world().Destroy(root);
        run->Step();
    }
}

TEST_F(Dialogs, TheReviveDialogShowsTheRowsLeftInRedAndOneMarkOfThePassPerParagraph) {
    struct Case {
        int passed, paragraphs;
        const char* picture;  // empty: none
    };
    GameObject* root = run->world().Create("Scene");
    auto* container = PopupContainer::Create<PlayfieldPopupContainer>(root, "PlayfieldPopupContainer");
    // The pass count chooses the picture and the paragraph count the number of marks,
    // independently: 5 passed with 1 paragraph gives a single mark with the same picture as 2
    // passed, and -1 gives two marks without a picture.
    for (const Case& c : {Case{0, 3, "StarSprite"}, Case{1, 2, "BrownSprite"}, Case{2, 3, "ParagraphSprite"},
                          Case{5, 1, "ParagraphSprite"}, Case{-1, 2, ""}}) {
        SCOPED_TRACE(c.passed);
        auto* dialog = container->Show<GameUIRevive>(play_popups::kRevivePanel);
        ASSERT_NE(dialog, nullptr);
        dialog->SetupCheckerFor(12, c.passed, c.paragraphs);
        run->Step();
        EXPECT_EQ(dialog->Message->text, "So close! Only <color=red>12</color> rows to the next mark.");
        ASSERT_EQ(dialog->StarContainer->ChildCount(), size_t(c.paragraphs));
        for (size_t i = 0; i < dialog->StarContainer->ChildCount(); ++i) {
            GameObject* mark = dialog->StarContainer->Child(i);
            EXPECT_EQ(mark->Name(), "star");
            EXPECT_FLOAT_EQ(mark->LocalScale().x, 0.4f);
            EXPECT_EQ(mark->GetComponent<PictureImage>()->PictureName(), c.picture);
        }
        dialog->Dismiss();
        run->Step();
    }
}

// A run on a level-2 record that misses in its second paragraph: the
// autoplayer answers the revive dialog with its buttons.
TEST_F(Dialogs, ARevivedRunGoesOnAndADeclinedOneEnds) {
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accept" : "decline");
        Users().CurrentUser.Level = 2;
        Playfield::SONGID = "1";
        Playfield::GAMEMODE = GameMode::PlayMode;
        ASSERT_TRUE(run->LoadScene(kScenePlayMode));
        Ref<Autoplayer> player = run->world().Create("Autoplayer")->AddComponent<Autoplayer>();
        // Eleven tiles are the eight of paragraph 1 and three of paragraph 2, which puts the miss
        // inside the second paragraph.
        player->missAfter = 11;
        player->acceptRevive = accept;
        run->Step();
        // A Ref turns null once its object is destroyed, which lets the loop below notice a board
        // that went away during a step.
        Ref<Playfield_PlayMode> board = dynamic_cast<Playfield_PlayMode*>(Playfield::Instance());
        ASSERT_TRUE(board);

        // Read until the run is over and its result panel is up.
        bool offered = false, waitedForTheTap = false;
        int paragraphAtMiss = -1, marks = 0, tiles = 0, revived = 0;
        RunPanel panel = RunPanel::None;
        // At most 7200 frames, a minute at 120 frames a second, so a run that never reaches its
        // result fails the checks below instead of looping for ever.
        for (int n = 0; n < 120 * 60 && board && board->LastPanel != RunPanel::Result; ++n) {
            run->Step();
            if (!board) break;
            // The dialog is read on the first frame it is seen, because the autoplayer answers it
            // and it will not stay open.
            if (auto* top = board->PlayfieldPopups->TopPopup(); top && !offered) {
                auto* dialog = dynamic_cast<GameUIRevive*>(top);
                ASSERT_NE(dialog, nullptr);
                offered = true;
                paragraphAtMiss = board->ParagraphStt;
                marks = int(dialog->StarContainer->ChildCount());
            }
            // Waiting for the tap is a passing state, so having seen it once is remembered.
            waitedForTheTap |= board->CurrentState == GameState::WaitingToReborn;
            // Copied on each frame while the board is known to exist; the checks after the loop
            // use the last copies and need no board.
            tiles = player->SoundTilesPlayed();
            revived = board->rebornCount;
            panel = board->LastPanel;
        }
        run->StepSeconds(1);
        ASSERT_TRUE(offered) << "a revive is offered";
        EXPECT_EQ(paragraphAtMiss, 2) << "the miss came in the second paragraph";
        EXPECT_EQ(marks, 2);
        EXPECT_EQ(panel, RunPanel::Result) << "the run ended on its result panel";
        EXPECT_NE(run->world().FindObjectOfType<OverPanel>(), nullptr);
        if (accept) {
            EXPECT_TRUE(waitedForTheTap) << "the board waited for the next tap";
            EXPECT_EQ(revived, 1);
            // 22 is 8 + 8 + 6, two short of the sheet's 24 tiles, so it is the second miss that
            // ends this run and not the end of the sheet.
            EXPECT_EQ(tiles, 22) << "eleven more tiles after the revive, then the run ends: one revive a run";
        } else {
            EXPECT_FALSE(waitedForTheTap);
            EXPECT_EQ(revived, 0);
            EXPECT_EQ(tiles, 11);
        }
    }
}
