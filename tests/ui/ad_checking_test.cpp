// Who switches the ad layer's video watching: the loading scene makes the
// layer, the menu keeps it watching, a board stops it for the run and its
// result panel starts it again.
#include <gtest/gtest.h>

#include "gameplay/result_panels.h"
#include "services/ad_admob_manager.h"
#include "services/inhouse_sdk.h"
#include "ui/menu_fixture.h"
#include "ui/over_panel.h"

using namespace kf;
using kf::test::MenuFixture;

TEST_F(MenuFixture, TheBoardStopsTheVideoWatchAndTheMenuAndResultPanelStartItAgain) {
    run.LoadScene(kSceneIntro);
    run.StepSeconds(0.2);
    InhouseSDK* ads = InhouseSDK::InstanceIfExists();
    ASSERT_NE(ads, nullptr) << "the loading scene makes the ad layer";
    EXPECT_TRUE(ads->AdChecking);
    EXPECT_NE(AdAdmobManager::InstanceIfExists(), nullptr);

    Playfield::SONGID = "227";
    Playfield::GAMEMODE = GameMode::PlayMode;
    ASSERT_TRUE(run.LoadScene(kScenePlayMode));
    run.Step();
    EXPECT_FALSE(ads->AdChecking);
    Playfield* board = Playfield::Instance();
    ASSERT_NE(board, nullptr);
    ASSERT_NE(ShowResultPanelOf<OverPanel>(*board, result_panels::kOverPanel), nullptr);
    EXPECT_TRUE(ads->AdChecking);

    ads->AdChecking = false;
    OpenMenu();
    EXPECT_TRUE(ads->AdChecking);
    EXPECT_EQ(InhouseSDK::Instance(), ads) << "one layer for the whole run";
}
