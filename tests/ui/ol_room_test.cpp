// The battle's waiting room over the menu: a search, four seats, the entry
// fee taken when the room fills, a countdown in red, then the battle with
// the room's participants; cancelling is possible only while searching.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "engine/headless.h"
#include "flow/scenes.h"
#include "gameplay/ol_avatar.h"
#include "gameplay/play_scenes.h"
#include "gameplay/playfield_battle_mode.h"
#include "i18n/n_multi_language.h"
#include "progress/user_data_manager.h"
#include "ui/game_ui_intro.h"
#include "ui/game_ui_ol_room.h"

using namespace kf;

namespace {

// Each test starts on the menu with 5 diamonds and a room that has had one frame; the tests then
// drive it by simulated time alone.
class RoomTest : public ::testing::Test {
protected:
    HeadlessRunner run;
    // Borrowed, not owned: once the room closes this must not be read, so the cancelling test
    // watches it through a Ref.
    GameUIOLRoom* room = nullptr;

    void SetUp() override {
        RegisterGameScenes(run.world());
        RegisterUIScenes(run.world());
        RegisterPlayScenes(run.world());
        run.LoadScene(kSceneMenu);
        UserDataManager::Instance()->CurrentUser.Diamond = 5;
        room = GameUIOLRoom::Open(run.world());
        run.Step();
    }
    // The participants list is static and outlives the runner, so a battle's users would otherwise
    // leak into the next test.
    void TearDown() override { Playfield_BattleMode::OLUsers.clear(); }

    int Diamonds() const { return UserDataManager::Instance()->CurrentUser.Diamond; }
    std::string WaitingText() const { return room->WaitingText->gameObject()->GetComponent<Label>()->text; }
    // A slot counts as shown only if its name is active too, parents included; one hidden slot
    // makes the whole answer false.
    bool SlotsShown() const {
        for (GameUIOLRoomSlot* slot : room->Slots)
            if (!slot->gameObject()->ActiveInHierarchy() || !slot->Name->gameObject()->ActiveInHierarchy()) return false;
        return true;
    }
};

}  // namespace

TEST_F(RoomTest, TheRoomFillsTakesTheFeeAndCountsDownInRedToTheBattle) {
    run.StepSeconds(GameUIOLRoom::kOpenTime + 0.1);
    ASSERT_TRUE(room->Searching());
    EXPECT_TRUE(room->CancelButton->gameObject()->ActiveSelf());
    EXPECT_FALSE(room->WaitingText->gameObject()->ActiveSelf());
    EXPECT_FALSE(room->Slots[0]->gameObject()->ActiveSelf());
    EXPECT_EQ(Diamonds(), 5);

    // The search lasts 1.5 to 2 s after the opening.
    double t = 0;
    // The 3 s limit turns a room that does not fill into a failed assertion instead of an endless
    // loop.
    while (room->Searching() && t < 3) {
        run.Step();
        t += run.engine().time().deltaTime();
    }
    ASSERT_FALSE(room->Searching());
    // 0.1 s of the search had already passed before t started, and 0.01 s is slack for frame
    // steps, so t must reach 1.39.
    EXPECT_GE(t, 1.5 - 0.1 - 0.01);
    EXPECT_TRUE(SlotsShown());
    EXPECT_EQ(Diamonds(), 3) << "the fee is taken as the room fills";
    EXPECT_FALSE(room->CancelButton->gameObject()->ActiveSelf()) << "no way back once paid";
    ASSERT_EQ(room->_CurrentUsers.size(), 4u);
    int players = 0;
    for (size_t k = 0; k < 4; ++k) {
        players += room->_CurrentUsers[k]->IsMe;
        EXPECT_EQ(room->Slots[k]->Name->text, room->_CurrentUsers[k]->OLName);
        EXPECT_TRUE(room->Slots[k]->Avatar->ShowsDefault());
    }
    EXPECT_EQ(players, 1);

    std::vector<std::string> shown{WaitingText()};
    // Copied while the room is still there to read; the entries are looked up later in the
    // battle's list by pointer.
    const OLUserList seated = room->_CurrentUsers;
    // The first text, 5, was read at the moment of filling; the next readings fall at 1.05, 2.05
    // and so on to 5.05 s, giving 4 down to 0.
    run.StepSeconds(0.05);  // read each value just after it changes
    for (int second = 1; second <= 5; ++second) {
        run.StepSeconds(1);
        // The text is reached through the room, so it is read only while the menu is active;
        // leaving early makes the list too short and fails the comparison.
        if (run.world().ActiveScene() == kSceneMenu) shown.push_back(WaitingText());
    }
    std::vector<std::string> expected;
    for (int n = 5; n >= 0; --n) expected.push_back(fmt::format("The battle starts in <color=red>{}</color>", n));
    EXPECT_EQ(shown, expected);

    // At 0 the fader takes the participants to the battle.
    run.StepSeconds(1);
    EXPECT_EQ(run.world().ActiveScene(), kSceneBattleMode);
    EXPECT_EQ(Diamonds(), 3) << "the battle takes nothing more";
    auto* battle = dynamic_cast<Playfield_BattleMode*>(Playfield::Instance());
    ASSERT_NE(battle, nullptr);
    const OLUserList& users = Playfield_BattleMode::OLUsers;
    ASSERT_EQ(users.size(), 4u);
    EXPECT_TRUE(users[0]->IsMe) << "the player first";
    EXPECT_EQ(users[0], battle->Me);
    // Only membership is checked, because the battle puts the player first whatever seat the room
    // gave.
    for (const OLUserPtr& u : seated) EXPECT_NE(std::find(users.begin(), users.end(), u), users.end());
    EXPECT_FALSE(run.log().Contains("generate random users")) << "the room's list was used";
}

TEST_F(RoomTest, CancellingWhileSearchingTakesNothing) {
    // Half a second into a search of at least 1.5 s, so the room cannot have filled yet.
    run.StepSeconds(GameUIOLRoom::kOpenTime + 0.5);
    ASSERT_TRUE(room->Searching());
    Ref<GameUIOLRoom> ref(room);
    room->CancelButton->Click();
    run.StepSeconds(GameUIOLRoom::kCloseTime + 0.1);
    EXPECT_EQ(ref.Get(), nullptr) << "the room closed";
    // Longer than the rest of a search and the whole countdown (2 + 5 s), so a timer left running
    // by the closed room would show up here.
    run.StepSeconds(8);
    EXPECT_EQ(Diamonds(), 5);
    EXPECT_EQ(run.world().ActiveScene(), kSceneMenu);
    EXPECT_TRUE(Playfield_BattleMode::OLUsers.empty());
}
