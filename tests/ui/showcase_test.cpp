// Renders the shell's overlays with the real renderer: a notice and a
// two-button dialog in Vietnamese above the loading scene, and the listening
// panel over the menu. With KF_SHOWCASE_DIR set the pictures are kept there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/headless.h"
#include "engine/sdl/offscreen.h"
#include "flow/scenes.h"
#include "flow/ui_native_popup.h"
#include "sound/sound_manager.h"
#include "gameplay/play_scenes.h"
#include "gameplay/playfield.h"
#include "progress/user_data_manager.h"
#include "ui/game_ui.h"
#include "ui/game_ui_home.h"
#include "ui/game_ui_intro.h"
#include "ui/song_player_panel.h"

using namespace kf;

TEST(Showcase, NoticeAndDialogDrawAboveTheScene) {
    HeadlessRunner::Options o;
    o.width = 540;
    o.height = 960;
    HeadlessRunner run(o);
    RegisterGameScenes(run.world());
    RegisterUIScenes(run.world());
    run.LoadScene(kSceneIntro);
    run.engine().tweens().KillAll();  // hold the loading scene still, no fade to the menu
    UINativePopup* popup = UINativePopup::Instance();
    ASSERT_NE(popup, nullptr);
    OffscreenCanvas canvas(540, 960, &run.engine().resources());
    ASSERT_TRUE(canvas.Ok());
    const char* dir = std::getenv("KF_SHOWCASE_DIR");

    popup->ShowNotifier("Tiếng Việt: đã lưu tiến độ", false);
    run.StepSeconds(0.3);
    canvas.Render(run.world());
    if (dir) canvas.SavePng(std::filesystem::path(dir) / "notice.png");
    Rgba8 pill = canvas.At(270, 960 - int(0.3f * 960));  // the notice sits in the lower third
    EXPECT_LT(int(pill.r) + pill.g + pill.b, 3 * 90) << "the dark pill is drawn there";

    UINativePopupDialog* dialog = popup->ShowDialog("Bạn có muốn chơi lại bài này không?", "Chơi lại", "Thoát", true, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    run.StepSeconds(0.3);
    canvas.Render(run.world());
    if (dir) canvas.SavePng(std::filesystem::path(dir) / "dialog.png");

    // The two buttons sit at x = +130 and -130 layout units from the dialog's
    // centre: 640 units span 540 pixels.
    Camera& cam = run.engine().camera();
    Vec2 ok = cam.WorldToScreen(dialog->OkButton->gameObject()->Position().xy());
    Vec2 cancel = cam.WorldToScreen(dialog->CancelButton->gameObject()->Position().xy());
    EXPECT_NEAR(ok.x - cancel.x, 260 * 540.f / 640.f, 0.5f);
    // What is drawn at the OK button's centre is not the scene's background.
    Rgba8 button = canvas.At(int(ok.x), 960 - int(ok.y));
    Rgba8 far = canvas.At(5, 5);
    EXPECT_FALSE(button == far);
}

TEST(MenuScene, PlaysTheHomeMusicWhileLoaded) {
    HeadlessRunner run;
    RegisterGameScenes(run.world());
    RegisterUIScenes(run.world());
    run.LoadScene(kSceneMenu);
    run.Step();
    SoundManager* sound = SoundManager::InstanceIfExists();
    ASSERT_NE(sound, nullptr);
    AudioSource* music = sound->BackgroundPlayer();
    if (!sound->LoadedSoundData.count("Audio/BG/game-bg.mp3")) GTEST_SKIP() << "the build renders the music first";
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(music->clip->name, "Audio/BG/game-bg");
    run.world().LoadScene(kScenePlayMode);
    run.Step();
    EXPECT_EQ(sound->BackgroundPlayer(), nullptr) << "leaving the menu stops the music";
}

// The home's listen button opens the listening panel: a card over the
// dimmed menu, its circle filling as the song plays, the home music silent
// until the panel is closed. With KF_SHOWCASE_DIR set the picture is kept there.
TEST(Showcase, TheListeningPanelOpensFromTheMenuOverTheDimmedScreen) {
    HeadlessRunner::Options o;
    o.width = 540;
    o.height = 960;
    HeadlessRunner run(o);
    RegisterGameScenes(run.world());
    RegisterUIScenes(run.world());
    GameUI::LastSessionIndex = 0;
    UserDataManager::Instance()->CurrentUser.LastSongID = "227";
    run.LoadScene(kSceneMenu);
    run.Step();
    OffscreenCanvas canvas(540, 960, &run.engine().resources());
    ASSERT_TRUE(canvas.Ok());
    canvas.Render(run.world());
    Rgba8 cornerBefore = canvas.At(10, 10);

    GameObject* listen = run.world().FindObjectOfType<GameUIHome>()->ListenButton->gameObject();
    run.Tap(listen);
    run.StepSeconds(20);
    auto* panel = run.world().FindObjectOfType<SongPlayerPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->SongNameLabel->text, "Canon");
    EXPECT_FALSE(panel->Paused);
    EXPECT_GT(panel->CoreCircle->fillAmount, 0.f);
    SoundManager* sound = SoundManager::Instance();
    EXPECT_TRUE(!sound->BackgroundPlayer() || !sound->BackgroundPlayer()->IsPlaying()) << "no music over the song";

    canvas.Render(run.world());
    if (const char* dir = std::getenv("KF_SHOWCASE_DIR")) canvas.SavePng(std::filesystem::path(dir) / "listening_panel.png");
    Rgba8 cornerAfter = canvas.At(10, 10);
    EXPECT_LT(int(cornerAfter.r) + cornerAfter.g + cornerAfter.b, int(cornerBefore.r) + cornerBefore.g + cornerBefore.b)
        << "the screen behind is dimmed";
    Vec2 card = run.ScreenPointOf(panel->Content());
    Rgba8 paper = canvas.At(int(card.x) + 150, 960 - int(card.y) - 200);  // the card's upper part
    EXPECT_GT(int(paper.r) + paper.g + paper.b, 3 * 240) << "the card is white";
    // The circle's fill starts at the top and sweeps round: lit at the top,
    // not yet at the far side while the song is young.
    GameObject* core = panel->CoreCircle->gameObject();
    Vec2 centre = run.ScreenPointOf(core);
    float radius = core->Size().x / 2 * 540.f / 640.f - 6;
    EXPECT_LT(panel->CoreCircle->fillAmount, 0.5f);
    Rgba8 lit = canvas.At(int(centre.x + 4), 960 - int(centre.y + radius));
    Rgba8 unlit = canvas.At(int(centre.x), 960 - int(centre.y - radius));
    EXPECT_GT(int(lit.b) - int(lit.r), 60) << "blue where the song has been";
    EXPECT_LT(std::abs(int(unlit.b) - int(unlit.r)), 40) << "pale ahead";

    run.Tap(panel->QuitButton->gameObject());
    run.StepSeconds(1);
    EXPECT_EQ(run.world().FindObjectOfType<SongPlayerPanel>(), nullptr);
    if (sound->LoadedSoundData.count("Audio/BG/game-bg.mp3")) {
        ASSERT_NE(sound->BackgroundPlayer(), nullptr);
        EXPECT_TRUE(sound->BackgroundPlayer()->IsPlaying()) << "the home music again";
    }
}

TEST(MenuScene, TheHomePlayButtonStartsARunOfThePlayersLastSong) {
    HeadlessRunner run;
    RegisterGameScenes(run.world());
    RegisterUIScenes(run.world());
    RegisterPlayScenes(run.world());
    GameUI::LastSessionIndex = 0;
    UserDataManager::Instance()->CurrentUser.LastSongID = "200";
    run.LoadScene(kSceneMenu);
    run.Step();
    auto* home = run.world().FindObjectOfType<GameUIHome>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->BotLastPlayTitle->text, "Ode to Joy");
    run.Tap(home->BotLastPlayButton->gameObject());
    run.StepSeconds(1.2);
    EXPECT_EQ(run.world().ActiveScene(), kScenePlayMode);
    EXPECT_EQ(Playfield::SONGID, "200");
    EXPECT_EQ(Playfield::GAMEMODE, GameMode::PlayMode);
    EXPECT_TRUE(run.log().Contains("[Firebase Analys]: play_song"));
    ASSERT_NE(Playfield::Instance(), nullptr);
    EXPECT_EQ(Playfield::Instance()->CurrentState, GameState::Waiting);
    Playfield::SONGID.clear();
    Playfield::GAMEMODE = GameMode::Unknown;
}
