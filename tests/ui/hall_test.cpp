// The hall: what the player's level opens, the bests refreshed every
// second, the drifting player counts, the challenges' songs and the battle's
// door.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/random.h"
#include "gameplay/playfield_challenge_mode.h"
#include "i18n/n_multi_language.h"
#include "progress/lc_data_manager.h"
#include "ui/game_ui_hall.h"
#include "ui/game_ui_ol_room.h"
#include "ui/game_ui_popup_container.h"
#include "ui/game_ui_shops.h"
#include "ui/menu_fixture.h"

using namespace kf;
using test::MenuFixture;

namespace {

// Each test sets the player's level or diamonds through User(), then opens the hall or acts on it.
// The reference from OpenHall belongs to the menu scene then loaded, so a test that reloads the
// scene must read Menu().HallPanel again.
struct Hall : MenuFixture {
    GameUIHall& OpenHall() {
        OpenMenu();
        TapTab(GameUI::kHall);
        return *Menu().HallPanel;
    }
    // The wheel over the hall, as far down as it goes.
    void ScrollDown() {
        // A negative amount scrolls down; the half second after it lets the list come to rest
        // before a tap is aimed.
        run.Wheel(run.ScreenPointOf(Menu().HallPanel->gameObject()), -20);
        run.StepSeconds(0.5);
    }
    // Reads the label as displayed, after formatting, so the expected strings include the colour
    // tags.
    static std::string TextOf(NMultiLanguageUIText* t) { return t->gameObject()->GetComponent<Label>()->text; }
    // Asks for activity in the whole hierarchy, so a button under a hidden parent counts as not
    // shown. A true result therefore also needs the hall to be the open tab.
    static bool Shown(Button* b) { return b->gameObject()->ActiveInHierarchy(); }
    static bool Shown(NMultiLanguageUIText* warning) { return warning->gameObject()->ActiveInHierarchy(); }
};

}  // namespace

TEST_F(Hall, ALevel3PlayerHasTheBeginnerChallengeAndBattleOpenTheOthersLockedWith4And6) {
    // Set before the hall opens, so that the first display already reflects level 3. That is one
    // short of the skilled challenge's 4 and three short of the master's 6.
    User().Level = 3;
    GameUIHall& hall = OpenHall();
    EXPECT_TRUE(Shown(hall.BeginnerAction));
    EXPECT_FALSE(Shown(hall.BeginnerWarning));
    EXPECT_EQ(GameUIHall::MedalPicture(hall.BeginnerMedal), GameUIHall::BeginnerAvailSprite);
    EXPECT_TRUE(Shown(hall.OLButton));
    EXPECT_FALSE(Shown(hall.OLWanring));
    EXPECT_EQ(GameUIHall::MedalPicture(hall.BattleMedal), GameUIHall::BattleAvailSprite);

    EXPECT_FALSE(Shown(hall.SkillerAction));
    EXPECT_TRUE(Shown(hall.SkillerWarning));
    EXPECT_EQ(TextOf(hall.SkillerWarning), "Unlocks at level 4");
    EXPECT_EQ(GameUIHall::MedalPicture(hall.SkilledMedal), GameUIHall::SkilledNullSprite);
    EXPECT_FALSE(Shown(hall.MasterAction));
    EXPECT_EQ(TextOf(hall.MasterWarning), "Unlocks at level 6");
    EXPECT_EQ(GameUIHall::MedalPicture(hall.MasteredMedal), GameUIHall::MasteredNullSprite);

    EXPECT_EQ(TextOf(hall.OLTips),
              "Entry fee: <color=red>2</color> diamonds. The winner takes <color=green>8</color> diamonds!");
}

TEST_F(Hall, BestsShowTheWorldsAndThePlayersAndFollowANewBestWithinASecond) {
    GameUIHall& hall = OpenHall();
    EXPECT_EQ(TextOf(hall.BeginnerWorldText), "World best: <color=red>19.345</color> tiles/s");
    EXPECT_EQ(TextOf(hall.SkilledWorldText), "World best: <color=red>21.934</color> tiles/s");
    EXPECT_EQ(TextOf(hall.MasterWorldText), "World best: <color=red>22.362</color> tiles/s");
    for (auto* own : {hall.BeginnerYourText, hall.SkilledYourText, hall.MasterYourText})
        EXPECT_EQ(TextOf(own), "Your best: <color=green>0.000</color> tiles/s");
    // Every song of a new player's hall is locked at level 1.
    for (Button* b : {hall.BeginnerAction, hall.SkillerAction, hall.MasterAction, hall.OLButton}) EXPECT_FALSE(Shown(b));

    // 20.0 beats both the player's 0.000 and the world's 19.345, so one result must move both
    // beginner lines while the player's skilled best stays at zero.
    UserDataManager::Instance()->UserPlayBeginnerChallenge(20.0);
    // Slightly over one second, so that a refresh falls inside the wait.
    run.StepSeconds(1.05);
    EXPECT_EQ(TextOf(hall.BeginnerWorldText), "World best: <color=red>20.000</color> tiles/s");
    EXPECT_EQ(TextOf(hall.BeginnerYourText), "Your best: <color=green>20.000</color> tiles/s");
    EXPECT_EQ(TextOf(hall.SkilledYourText), "Your best: <color=green>0.000</color> tiles/s");
}

TEST_F(Hall, ThePlayerCountsStartInTheirRangesDriftEverySecondAndNeverGoNegative) {
    GameUIHall& hall = OpenHall();
    // A second has not passed: one drift step from the starting draw.
    EXPECT_GE(hall._BeginnerUser, 2000 - 80);
    // The bounds are the starting range widened by one step either way: a draw from 2000 up to
    // 2500 with a step of at most 80 gives 1920 to 2579. The skilled count uses 40 and the master
    // count 10 in the same way.
    EXPECT_LT(hall._BeginnerUser, 2500 + 80);
    EXPECT_GE(hall._SkilledUser, 1000 - 40);
    EXPECT_LT(hall._SkilledUser, 1800 + 40);
    EXPECT_GE(hall._MasterUser, 200 - 10);
    EXPECT_LT(hall._MasterUser, 600 + 10);
    EXPECT_EQ(hall.MasterUser->text, std::to_string(hall._MasterUser));

    int before = hall._BeginnerUser, changes = 0;
    // Compares each second's count with the one before it, not with the first, so a drift up and
    // back still counts as two changes. Three of five leaves room for two steps of zero.
    for (int s = 0; s < 5; ++s) {
        run.StepSeconds(1);
        changes += hall._BeginnerUser != before;
        before = hall._BeginnerUser;
        EXPECT_EQ(hall.BeginnerUser->text, std::to_string(hall._BeginnerUser));
    }
    EXPECT_GE(changes, 3) << "a new count every second (a step of 0 is possible)";

    // 3 is less than the largest step of 10, so a downward step would soon cross zero if the count
    // were not held. Calling the drift directly gives 2000 steps without waiting 2000 seconds.
    hall._MasterUser = 3;
    for (int i = 0; i < 2000; ++i) {
        hall.DriftUserNum();
        ASSERT_GE(hall._MasterUser, 0);
    }
}

TEST_F(Hall, AChallengePlaysItsOwnSongUntilABestOf1ThenOneDrawnFromItsList) {
    User().Level = 6;
    GameUIHall& hall = OpenHall();
    ASSERT_TRUE(Shown(hall.MasterAction));
    // The master button is tapped through the screen here, so it is scrolled into view first; the
    // later Click() calls go straight to the button.
    ScrollDown();
    run.Tap(hall.MasterAction->gameObject());
    EXPECT_TRUE(Recorded("play_mastered_challenge"));
    // The mode and the song id are static fields of Playfield, which is how the choice outlives
    // the change of scene.
    EXPECT_EQ(Playfield::GAMEMODE, GameMode::MasterMode);
    EXPECT_EQ(LCDataManager::Instance()->SongTable()->FindByID(Playfield::SONGID)->SongName, "Master Challenge");
    WaitForScene(kSceneChallengeMode);

    // From a best of 1.0 on: a song of the master list, drawn.
    User().BestMasterChallenge = 1.0;
    const auto& pool = LCDataManager::Instance()->MasteredSongs;
    Random::SetSeed(7);
    std::set<std::string> drawn;
    for (int i = 0; i < 30; ++i) {
        // Emptied each round so that the id found after the click must come from that click and
        // not from the round before.
        Playfield::SONGID.clear();
        // Every click starts a move to the challenge scene, so each round begins from a freshly
        // loaded menu and fetches the panel anew.
        run.world().LoadSceneNow(kSceneMenu);
        run.Step(2);
        Menu().HallPanel->MasterAction->Click();
        std::string name = LCDataManager::Instance()->SongTable()->FindByID(Playfield::SONGID)->SongName;
        EXPECT_NE(std::find(pool.begin(), pool.end(), name), pool.end()) << name;
        drawn.insert(name);
        // Stops the fade that the click began; otherwise it could run on into the menu loaded for
        // the next round.
        NFader::Instance()->Fader->SetEnabled(false);
        run.engine().tweens().Kill(NFader::Instance());
    }
    // More than one name in 30 draws shows that the song is drawn and not fixed. The seed makes
    // the run repeatable.
    EXPECT_GT(drawn.size(), 1u);

    // The other two alike.
    run.world().LoadSceneNow(kSceneMenu);
    run.Step(2);
    // Level 6 has these two unlocked as well. Both are clicked in the same menu, so the mode is
    // checked after each click, before the next one overwrites it.
    Menu().HallPanel->BeginnerAction->Click();
    EXPECT_EQ(Playfield::GAMEMODE, GameMode::BeginnerMode);
    EXPECT_TRUE(Recorded("play_beginner_challenge"));
    Menu().HallPanel->SkillerAction->Click();
    EXPECT_EQ(Playfield::GAMEMODE, GameMode::SkilledMode);
    EXPECT_TRUE(Recorded("play_skilled_challenge"));
}

TEST_F(Hall, TheBattleButtonOpensTheDiamondShopShortOfTheFeeElseTheRoom) {
    User().Level = 2;
    // One diamond is just short of the fee of 2; the second half of the test uses exactly 2, which
    // must be enough.
    User().Diamond = 1;
    GameUIHall& hall = OpenHall();
    GameUIPopupContainer& popups = *Menu().ThePopupContainer;
    hall.OLButton->Click();
    run.Step(2);
    ASSERT_NE(popups.TopPopup(), nullptr);
    EXPECT_NE(popups.TopPopup()->gameObject()->GetComponent<GameUIShopDiamond>(), nullptr);
    // The shop has to go first, or TopPopup() could still return it when the room is looked for.
    popups.TopPopup()->Dismiss();
    run.Step(2);

    User().Diamond = 2;
    hall.OLButton->Click();
    run.Step(2);
    ASSERT_NE(popups.TopPopup(), nullptr);
    auto* room = popups.TopPopup()->gameObject()->GetComponent<GameUIOLRoom>();
    ASSERT_NE(room, nullptr) << "the room is a popup of the menu";
    EXPECT_TRUE(popups.background->Enabled());
    run.StepSeconds(0.5);
    EXPECT_TRUE(room->Searching());
    EXPECT_EQ(User().Diamond, 2) << "the room takes the fee once it fills";
}
