// The battle board against three simulated opponents: the draw that decides
// whether the player can win, the opponents' scores at the player's pace,
// drop-outs, the start countdown, the last one standing, and the bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

#include "engine/random.h"
#include "gameplay/ol_avatar.h"
#include "gameplay/ol_bar.h"
#include "gameplay/ol_user_manager.h"
#include "i18n/n_multi_language.h"
#include "mode_fixture.h"

using namespace kf;
using namespace kf::board_test;

namespace {

// Each paragraph gives only its main line. Sheet fills in the second line it needs with "T", and
// 120 bpm is the default tempo.
const std::string kSong = Sheet({{1, "C-4[K],D-4[K],E-4[K],F-4[K],G-4[K],A-4[K],B-4[K],C-5[K]"},
                                 {1, "C-5[K],B-4[K],A-4[K],G-4[K],F-4[K],E-4[K],D-4[K],C-4[K]"}});

class BattleTest : public ModeTest<RecordingBattle> {
protected:
    void Open() { OpenMode(kSceneBattleMode, kSong, [](const PlayScene& s) { AddBattleParts(s); }); }
    // Opens battles with one seed after another until the draw is `win`.
    void OpenWithDraw(bool win) {
        // Every try opens a whole new board, so after a match `mode` is the board whose draw
        // fitted and the random stream is the one its seed started. FAIL leaves only this helper,
        // not the test that called it.
        for (uint64_t seed = 1; seed < 100; ++seed) {
            // The seed has to be set before Open: the draw is already made when Open returns, so a
            // later seed could not change it.
            Random::SetSeed(seed);
            Open();
            if (mode->WillMeWin == win) return;
        }
        FAIL() << "no seed draws " << win;
    }
    // Picks the opponents by the IsMe flag, not by seat. The entries are pointers to the board's
    // own users, so a state set through this list is seen by the board and its bar.
    OLUserList Opponents() const {
        OLUserList out;
        for (const OLUserPtr& u : Playfield_BattleMode::OLUsers)
            if (!u->IsMe) out.push_back(u);
        return out;
    }
    std::string GoText() const { return mode->GoText->gameObject()->GetComponent<Label>()->text; }
};

}  // namespace

TEST_F(BattleTest, WithoutAFullListTheBoardSeatsThePlayerFirstAmongThreeOpponents) {
    // The list is a static member, so it can be filled before a board exists. One user instead of
    // four is what makes the board replace the list when it opens.
    Playfield_BattleMode::OLUsers = {std::make_shared<OLUser>()};  // a wrong-sized list
    Open();
    EXPECT_TRUE(run->log().Contains("Wrong logic, or in test mode, generate random users"));
    const OLUserList& users = Playfield_BattleMode::OLUsers;
    // An assertion that stops the test, because the lines below index the seats directly.
    ASSERT_EQ(users.size(), 4u);
    EXPECT_TRUE(users[0]->IsMe);
    EXPECT_EQ(users[0], mode->Me);
    EXPECT_EQ(users[0]->OLName, "You");
    for (const OLUserPtr& u : users) {
        EXPECT_EQ(u->Score, 0);
        EXPECT_EQ(u->CurrentState, OLUserState::Waiting);
    }
    EXPECT_EQ(Playfield::GAMEMODE, GameMode::BattleMode);
    EXPECT_TRUE(Playfield::SONGID == "1" || Playfield::SONGID == "2") << "a song of the catalogue";
    EXPECT_TRUE(run->log().Contains(std::string("-------------------------- Will me win: ") +
                                    (mode->WillMeWin ? "True" : "False")));
    // The bar shows them in that order, the player first.
    ASSERT_EQ(mode->TheOLBar->Bars.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(mode->TheOLBar->Bars[k]->TargetUser, users[k]);
}

// The player can win only when the draw says so: every opponent then drops
// out between 7 and 30 s after the start; otherwise at least one stays.
TEST_F(BattleTest, OnlyTheDrawLetsThePlayerWin) {
    for (bool win : {true, false}) {
        SCOPED_TRACE(win);
        OpenWithDraw(win);
        const double opened = Now();
        AddAutoplayer();
        // -1 stands for "has not won"; the loop stores only the first frame in which the player's
        // state is Win.
        double wonAt = -1;
        // 40 s lies beyond the latest drop-out at 30 s. A winnable run ends earlier, when the
        // board is Over, while a run that can't be won uses the whole time and so shows that no
        // late win comes.
        while (Now() - opened < 40 && mode->CurrentState != GameState::Over) {
            run->Step();
            if (mode->Me->CurrentState == OLUserState::Win && wonAt < 0) wonAt = Now() - opened;
        }
        int dropped = 0, playing = 0;
        for (const OLUserPtr& u : Opponents()) {
            // The comparison adds 1 or 0, so the three opponents are tallied by state in one pass.
            dropped += u->CurrentState == OLUserState::Lose;
            playing += u->CurrentState == OLUserState::Playing;
        }
        if (win) {
            ASSERT_GT(wonAt, 0) << "the last opponent dropped out";
            EXPECT_GE(wonAt, Constant::ONLINE_BATTLE_ME_WIN_CIRCLE_MIN_TIME);
            // The 0.1 s leaves room for whole frames: a win is noticed only at the end of the step
            // in which it happened.
            EXPECT_LE(wonAt, Constant::ONLINE_BATTLE_ME_WIN_CIRCLE_MAX_TIME + 0.1);
            EXPECT_EQ(dropped, 3);
            EXPECT_EQ(mode->CurrentState, GameState::Over);
            EXPECT_EQ(mode->panels, std::vector<bool>{true}) << "the win panel at once";
            EXPECT_TRUE(run->log().Has(LogLevel::Info, "Did me Win"));
            // Frozen where it was: no bounce after a win.
            float y = mode->NodeContainer->LocalPosition().y;
            run->StepSeconds(1);
            EXPECT_EQ(mode->NodeContainer->LocalPosition().y, y);
        } else {
            EXPECT_LT(wonAt, 0);
            EXPECT_EQ(mode->CurrentState, GameState::Playing) << "still playing after every drop-out time";
            EXPECT_EQ(mode->Me->CurrentState, OLUserState::Playing);
            EXPECT_GE(playing, 1) << "someone never drops out";
            // At most two of the three may have gone. A third drop-out would leave the player as
            // the last one standing and end the run with a win.
            EXPECT_LE(dropped, 2);
            EXPECT_TRUE(mode->panels.empty());
        }
        EXPECT_EQ(mode->Me->Score, mode->UserScore) << "the player's entry mirrors the board's score";
        EXPECT_GT(mode->UserScore, 0);
    }
}

// Nobody taps here. The test reads the label once a second, then closes in on the 5 s limit from
// both sides: still Waiting at 4.98 s, Over by 5.05 s.
TEST_F(BattleTest, ThePlayerWhoDoesNotStartLosesAtOnceWhenTheCountdownEnds) {
    Open();
    ASSERT_TRUE(mode->GoText->gameObject()->ActiveSelf());
    const double opened = Now();
    const float y = mode->NodeContainer->LocalPosition().y;
    std::vector<std::string> shown;
    // Reads the label 0.02 s into each second, at 0.02, 1.02 and so on up to 4.02 s, so that no
    // reading falls on the moment the number changes. That gives 5, 4, 3, 2, 1.
    for (int second = 0; second < 5; ++second) {
        while (Now() - opened < second + 0.02) run->Step();
        shown.push_back(GoText());
    }
    while (Now() - opened < 4.98) run->Step();
    EXPECT_EQ(mode->CurrentState, GameState::Waiting);
    EXPECT_TRUE(mode->panels.empty());
    EXPECT_EQ(shown, (std::vector<std::string>{"Tap the start tile! 5", "Tap the start tile! 4", "Tap the start tile! 3",
                                               "Tap the start tile! 2", "Tap the start tile! 1"}));
    // Forgets the sounds so far, so a fail note found below must have been played as the countdown
    // ended.
    run->audio().Clear();
    while (Now() - opened < 5.05) run->Step();
    EXPECT_EQ(mode->CurrentState, GameState::Over);
    EXPECT_EQ(mode->Me->CurrentState, OLUserState::Lose);
    EXPECT_EQ(mode->panels, std::vector<bool>{false}) << "the lose panel at once, no delay";
    EXPECT_FALSE(mode->GoText->gameObject()->ActiveSelf());
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "Did me Lose"));
    bool failSound = false;
    // Looks for the note's name inside the clip's name, since the recorded name may carry a folder
    // in front of it.
    for (auto& e : run->audio().OneShots()) failSound |= e.clip.find("#A-3") != std::string::npos;
    EXPECT_TRUE(failSound);
    // No bounce, and the start tile no longer starts anything.
    run->StepSeconds(1);
    EXPECT_EQ(mode->NodeContainer->LocalPosition().y, y);
    // Calls the start directly instead of tapping, so the check doesn't depend on where the tile
    // is. The board must stay Over and no second panel may come.
    mode->StartGame();
    EXPECT_EQ(mode->CurrentState, GameState::Over);
    EXPECT_EQ(mode->panels.size(), 1u);
}

TEST_F(BattleTest, TheLastOneNeitherWonNorLostWins) {
    Open();
    // Without this the countdown and the opponents' own steps could change the states that the
    // table sets by hand.
    run->engine().tweens().Kill(TweenTag(mode));  // the routines stay out of it
    using S = OLUserState;
    struct Case {
        std::vector<S> before, after;
        bool playerWins;
    };
    // Seat 0 is the player. Two still playing: nothing changes. One opponent left: it wins,
    // without a panel. A winner already there: the check changes nothing. A Waiting user counts as
    // still in, so Waiting plus Playing makes two and nobody wins. The player's own win comes
    // last, as it puts the board into Over.
    const Case cases[] = {
        {{S::Playing, S::Lose, S::Playing, S::Lose}, {S::Playing, S::Lose, S::Playing, S::Lose}, false},
        {{S::Lose, S::Lose, S::Playing, S::Lose}, {S::Lose, S::Lose, S::Win, S::Lose}, false},
        {{S::Lose, S::Win, S::Lose, S::Lose}, {S::Lose, S::Win, S::Lose, S::Lose}, false},
        {{S::Waiting, S::Lose, S::Playing, S::Lose}, {S::Waiting, S::Lose, S::Playing, S::Lose}, false},
        {{S::Playing, S::Lose, S::Lose, S::Lose}, {S::Win, S::Lose, S::Lose, S::Lose}, true},
    };
    const OLUserList& users = Playfield_BattleMode::OLUsers;
    for (const Case& c : cases) {
        for (size_t k = 0; k < 4; ++k) users[k]->CurrentState = c.before[k];
        // The panels add up over the cases, so each case compares with the count just before its
        // check.
        size_t panels = mode->panels.size();
        mode->CheckUserStats();
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(users[k]->CurrentState, c.after[k]) << k;
        EXPECT_EQ(mode->panels.size(), panels + (c.playerWins ? 1 : 0));
    }
    EXPECT_EQ(mode->CurrentState, GameState::Over) << "the player's win freezes the board";
    EXPECT_EQ(mode->panels.back(), true);
}

// A miss with one opponent left standing makes that opponent the winner; the
// board bounces and the lose panel follows.
TEST_F(BattleTest, APlayersMissCrownsTheLastOpponentStanding) {
    Open();
    // Stops only the opponents' timeline, so none of them drops out or scores by itself; the
    // board's other routines keep running.
    run->engine().tweens().Kill(TweenTag(mode, Playfield_BattleMode::kOpponentTimeline));
    OLUserList opponents = Opponents();
    for (const OLUserPtr& u : opponents) u->CurrentState = OLUserState::Lose;
    // With the other two out, the player and this opponent are the only ones left, so the player's
    // miss decides the battle.
    opponents[1]->CurrentState = OLUserState::Playing;
    AddAutoplayer()->missAfter = 4;
    while (mode->CurrentState != GameState::Over && Now() < 20) run->Step();
    ASSERT_EQ(mode->CurrentState, GameState::Over);
    EXPECT_EQ(mode->Me->CurrentState, OLUserState::Lose);
    EXPECT_EQ(opponents[1]->CurrentState, OLUserState::Win);
    // Unlike the loss by countdown, which shows its panel at once, a miss lets the bounce run
    // first.
    EXPECT_TRUE(mode->panels.empty()) << "after the bounce";
    run->StepSeconds(1.5);
    EXPECT_EQ(mode->panels, std::vector<bool>{false});
    // The bar marks both: the winner with V, the others with X.
    run->Step();
    // Everyone but the winner is in the Lose state by now, so each slot must show exactly one of
    // the two marks.
    for (OLBarSlot* slot : mode->TheOLBar->Bars) {
        bool won = slot->TargetUser->CurrentState == OLUserState::Win;
        EXPECT_EQ(slot->V->ActiveSelf(), won) << slot->TargetUser->OLName;
        EXPECT_EQ(slot->X->ActiveSelf(), !won) << slot->TargetUser->OLName;
    }
}

// An opponent scores about its pace times the tiles the board passed since
// its last step, with a little noise; 1 to 3 while the board stands still.
TEST_F(BattleTest, AnOpponentsStepFollowsTheBoardsSpeed) {
    Open();
    run->engine().tweens().Kill(TweenTag(mode));
    // This user is not in the board's list. It has to be Playing, because one that has dropped out
    // gains nothing.
    auto user = std::make_shared<OLUser>();
    user->CurrentState = OLUserState::Playing;
    struct Case {
        float tps, pace, wait;
        int lo, hi;
    };
    // trunc(tps x wait x pace + [0, 1.5]).
    for (Case c : {Case{10, 1, 0.5f, 5, 6}, Case{8, 1.2f, 0.25f, 2, 3}, Case{6, 0.9f, 0.4f, 2, 3}, Case{0, 1, 0.5f, 1, 3}}) {
        // The set is sorted, so its first and last entries are the smallest and largest gain. For
        // 10 tiles/s, 0.5 s and pace 1 the sum runs from 5 to 6.5, cut to 5 or 6; for 8, 0.25 s
        // and 1.2 it runs from 2.4 to 3.9, cut to 2 or 3. With 200 steps both ends are practically
        // sure to turn up.
        std::set<int> gains;
        for (int i = 0; i < 200; ++i) {
            mode->TPS = c.tps;
            int before = user->Score;
            // No frame runs inside this loop, so the steps that each call schedules can't add to
            // the measured gain.
            mode->ScoreStep(user, c.pace, c.wait);
            gains.insert(user->Score - before);
        }
        EXPECT_EQ(*gains.begin(), c.lo) << c.tps;
        EXPECT_EQ(*gains.rbegin(), c.hi) << c.tps;
    }
    // Each step schedules the next; a dropped-out opponent scores no more.
    run->engine().tweens().Kill(TweenTag(mode));
    mode->ScoreStep(user, 1, 0.5f);
    int score = user->Score;
    // Set before any frame runs, so the step already scheduled finds the user out.
    user->CurrentState = OLUserState::Lose;
    run->StepSeconds(2);
    EXPECT_EQ(user->Score, score);
}

TEST_F(BattleTest, TheBarShowsScoresAndMarksAndRefusesAListOfAnotherSize) {
    Open();
    OLBar* bar = mode->TheOLBar;
    const OLUserList& users = Playfield_BattleMode::OLUsers;
    users[2]->Score = 42;
    users[3]->CurrentState = OLUserState::Lose;
    users[0]->CurrentState = OLUserState::Win;
    // The bar takes over scores and states while a frame runs, so the changes above show only
    // after this step.
    run->Step();
    EXPECT_EQ(bar->Bars[2]->Score->text, "42");
    EXPECT_EQ(bar->Bars[2]->Name->text, users[2]->OLName);
    EXPECT_TRUE(bar->Bars[3]->X->ActiveSelf());
    EXPECT_FALSE(bar->Bars[3]->V->ActiveSelf());
    EXPECT_TRUE(bar->Bars[0]->V->ActiveSelf());
    // A user who has not lost carries no X.
    EXPECT_FALSE(bar->Bars[1]->X->ActiveSelf());
    for (OLBarSlot* slot : bar->Bars) EXPECT_TRUE(slot->Avatar->ShowsDefault()) << "no avatar host is set";

    // Two users for four slots: the bar warns and leaves its slots alone instead of filling only
    // some of them.
    bar->SetupWithUsers({users[0], users[1]});
    EXPECT_TRUE(run->log().Has(LogLevel::Warning, "Wrong logic, Users and Bars not match"));
    EXPECT_EQ(bar->Bars[3]->TargetUser, users[3]) << "the slots keep what they had";
}

// --- the opponents' generator ---

TEST_F(BattleTest, GeneratedOpponentsNeverShareAName) {
    Open();
    OLUserManager* generator = OLUserManager::Instance();
    ASSERT_EQ(generator->OLUserRealData.size(), 32u);
    std::set<std::string> tableNames;
    for (const std::string& entry : generator->OLUserRealData) {
        OLUserPtr u = OLUser::ParseFromStringData(entry);
        tableNames.insert(u->OLName);
        EXPECT_EQ(u->OLAvatarURL, "") << "no avatar host: the default avatar";
    }
    EXPECT_EQ(tableNames.size(), 32u);

    // Two profiles only, so that a repeated name would be common.
    generator->OLUserRealData = {"Ana|", "Ben|"};
    // "UID - " and at least nine digits, the form of a name that does not come from the table.
    const std::regex generated("UID - [0-9]{9,}");
    std::set<int> playerSeats;
    int fromTable = 0, opponents = 0;
    for (int round = 0; round < 400; ++round) {
        OLUserList users = generator->RandomParticipants(4);
        ASSERT_EQ(users.size(), 4u);
        // Starts empty in every round: a name must be unique within one battle but may return in
        // the next.
        std::set<std::string> names;
        int mine = 0;
        for (size_t k = 0; k < users.size(); ++k) {
            if (users[k]->IsMe) {
                ++mine;
                playerSeats.insert(int(k));
                continue;
            }
            ++opponents;
            const std::string& name = users[k]->OLName;
            // insert reports false in `second` when the name is already in the set.
            EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
            if (name == "Ana" || name == "Ben")
                ++fromTable;
            else
                EXPECT_TRUE(std::regex_match(name, generated)) << name;
        }
        ASSERT_EQ(mine, 1);
    }
    EXPECT_EQ(playerSeats.size(), 4u) << "the player sits anywhere";
    // 20 % from the table, a little fewer with only two names to repeat.
    EXPECT_GT(fromTable, opponents * 0.12);
    // 400 rounds with three opponents make 1200 names, so the count must lie between 144 and 312,
    // around the 240 that 20 % would give.
    EXPECT_LT(fromTable, opponents * 0.26);
}

TEST(OLUserManagerTest, AvatarAddressesPointAtTheConfiguredHost) {
    // Set before the runner is created, so the host is in place when the opponents' table is first
    // read.
    ASSERT_EQ(setenv("KEYFALL_AVATAR_HOST", "https://avatars.test/ol/", 1), 0);
    {
        HeadlessRunner run;
        OLUserManager* generator = OLUserManager::Instance();
        ASSERT_EQ(generator->OLUserRealData.size(), 32u);
        std::set<std::string> addresses;
        for (const std::string& entry : generator->OLUserRealData) {
            OLUserPtr u = OLUser::ParseFromStringData(entry);
            // rfind with position 0 can match only at the very start, so this tests for a prefix.
            EXPECT_EQ(u->OLAvatarURL.rfind("https://avatars.test/ol/", 0), 0u) << u->OLAvatarURL;
            addresses.insert(u->OLAvatarURL);
        }
        EXPECT_EQ(addresses.size(), 32u);
        EXPECT_EQ(OLUserManager::RandomFUser()->OLAvatarURL, "") << "a generated id has no picture";
    }
    // The environment belongs to the whole process; tests that expect empty avatar addresses would
    // otherwise still see this host.
    unsetenv("KEYFALL_AVATAR_HOST");
    // The runner is already gone here, so RandomID has to work without one.
    for (int i = 0; i < 2000; ++i) {
        std::string id = OLUserManager::RandomID();
        ASSERT_GE(id.size(), 9u) << id;
        long long v = std::stoll(id);
        // A value this small with at least nine characters means the id is padded with zeros: 1000
        // has to come as "000001000". The upper limit 999989999 fills nine digits by itself.
        ASSERT_GE(v, 1000);
        ASSERT_LE(v, 999989999);
    }
}
