/*
 * Checks that the game's scenes are registered and that the intro moves on to the menu by itself,
 * through a fade that nothing here starts.
 */
#include <gtest/gtest.h>

#include "engine/headless.h"
#include "flow/nfader.h"
#include "flow/scenes.h"

using namespace kf;

TEST(GameScenes, IntroFadesToTheMenu) {
    HeadlessRunner run;
    RegisterGameScenes(run.world());
    for (const char* name : {"GameUIIntro", "GameUIScene", "PlayScene_PlayMode", "PlayScene_ChallengeMode",
                             "PlayScene_BattleMode", "TPlaylistScene"})
        EXPECT_TRUE(run.world().HasScene(name)) << name;

    run.LoadScene(kSceneIntro);
    // 0.85 s falls before the load at 0.9 s, 0.95 s after it, and 1.95 s is past the end of the
    // fade at 1.8 s.
    run.StepSeconds(0.85);
    EXPECT_EQ(run.world().ActiveScene(), "GameUIIntro");
    EXPECT_TRUE(NFader::Instance()->IsFading());
    run.StepSeconds(0.1);
    EXPECT_EQ(run.world().ActiveScene(), "GameUIScene");
    run.StepSeconds(1.0);
    EXPECT_FALSE(NFader::Instance()->IsFading());
    EXPECT_EQ(run.world().ActiveScene(), "GameUIScene");
}
