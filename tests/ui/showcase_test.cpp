// Renders the shell's overlays over the loading scene with the real
// renderer: a notice and a two-button dialog in Vietnamese, above everything.
// With KF_SHOWCASE_DIR set the picture is kept there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/headless.h"
#include "engine/sdl/offscreen.h"
#include "flow/scenes.h"
#include "flow/ui_native_popup.h"
#include "sound/sound_manager.h"
#include "ui/game_ui_intro.h"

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
