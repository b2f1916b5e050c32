// The test board as an author watches it: the lines of a sheet as columns of
// boxes beside the game-side nodes, which sound as their bottom edge crosses
// the board's bottom edge, exactly as tiles would.
#include <cmath>

#include "tools/tool_fixture.h"

using namespace kf;
using namespace kf::tool_test;

namespace {

constexpr double kFrame = 1.0 / 120;

class TestBoard : public ToolTest {
protected:
    TPlayPanel* board = nullptr;
    double t0 = 0;

    void OpenBoard(const std::string& sheet, float speedScale = 1) {
        WriteSheet("fixture", sheet);
        Start();
        TPlaylistMenu* menu = OpenTool();
        ASSERT_NE(menu, nullptr);
        menu->OnUserTestSong("1");
        board = run->world().FindObjectOfType<TPlayPanel>();
        ASSERT_NE(board, nullptr);
        board->SetupSpeedScale(speedScale);
        t0 = run->engine().time().time();
    }
    float Bottom() const { return -0.5f * board->gameObject()->Size().y; }
    // Sheet boxes of a column by their core node.
    TSongNode_Score* Box(int column, const std::string& core) const {
        for (TSongNode_Score* n : board->CurrentScoreLine[size_t(column)])
            if (n->Score && n->Score->CoreNode == core) return n;
        return nullptr;
    }
    double HeardAt(const std::string& note) const {
        for (auto& [n, t] : Heard())
            if (n == note) return t;
        return -1;
    }
};

TEST_F(TestBoard, GameSideNodesSoundAsTheirBottomEdgeCrossesTheBoardsBottomEdgeAndTheirSubNotesFollowAsATilesDo) {
    // 1, 2 and 1 beats; the sub line's A-4 starts a beat into D-4's two.
    const std::string sheet = Sheet({{1, "C-4[K],D-4[J],E-4[K]", "T,T,A-4[K],T"}});
    for (float speed : {1.f, 2.f}) {
        SCOPED_TRACE(speed);
        OpenBoard(sheet, speed);
        ASSERT_EQ(board->CurrentGScoreLine.size(), 3u);
        std::vector<Ref<TSongNode_GScore>> nodes(board->CurrentGScoreLine.begin(), board->CurrentGScoreLine.end());
        const float bottom = Bottom();
        EXPECT_FLOAT_EQ(board->BoardY(nodes[0]->gameObject()), bottom) << "the first node stands on the bottom edge";
        EXPECT_TRUE(Heard().empty()) << "nothing sounds before the board moves";

        // When each node's bottom edge first lies below the board's.
        std::vector<double> crossed(nodes.size(), -1);
        // (The song's end, at 2 s, closes the board.)
        while (run->engine().time().time() < t0 + 1.8 / speed) {
            run->Step();
            for (size_t i = 0; i < nodes.size(); ++i)
                if (crossed[i] < 0 && nodes[i] && board->BoardY(nodes[i]->gameObject()) < bottom)
                    crossed[i] = run->engine().time().time();
        }
        EXPECT_NEAR(crossed[0], t0 + kFrame, 1e-6) << "the first node goes at the first frame";
        EXPECT_NEAR(crossed[1], t0 + 0.5 / speed, kFrame + 1e-6);
        EXPECT_NEAR(crossed[2], t0 + 1.5 / speed, kFrame + 1e-6);
        EXPECT_DOUBLE_EQ(HeardAt("C-4"), crossed[0]);
        EXPECT_DOUBLE_EQ(HeardAt("D-4"), crossed[1]);
        EXPECT_DOUBLE_EQ(HeardAt("E-4"), crossed[2]);
        // A beat (half a second) after its node, at the board's speed.
        EXPECT_NEAR(HeardAt("A-4"), crossed[1] + 0.5 / speed, 2 * kFrame);
        EXPECT_EQ(HeardNotes(), (std::vector<std::string>{"C-4", "D-4", "A-4", "E-4"}));
    }
}

TEST_F(TestBoard, AMainLineShorterThanASubLineShowsTheExtraBoxesButTheGameSideLinePlaysNothingForThem) {
    // The sub line runs two beats past its main line, into the next paragraph.
    OpenBoard(Sheet({{1, "C-4[K],D-4[K]", "E-4[K],F-4[K],G-4[K],A-4[K]"}, {1, "C-5[K],B-4[K],C-5[K]", "T,T,T"}}));
    Ref<TSongNode_Score> g = Box(1, "G-4"), a = Box(1, "A-4");
    ASSERT_TRUE(g && a) << "the extra boxes are shown";
    EXPECT_FLOAT_EQ(g->gameObject()->LocalPosition().y, 2 * TPlayPanel::PERIOD_LENGTH);
    EXPECT_FLOAT_EQ(a->gameObject()->LocalPosition().y, 3 * TPlayPanel::PERIOD_LENGTH);
    EXPECT_FLOAT_EQ(g->gameObject()->LocalPosition().x, 60 - 290) << "in the first sub line's column";
    for (TSongNode_GScore* n : board->CurrentGScoreLine)
        for (const GSubScore& sub : n->Score->SubScores)
            EXPECT_TRUE(sub.Score->CoreNode != "G-4" && sub.Score->CoreNode != "A-4") << "no node carries them";

    // Both cross the bottom edge (and turn red) without a sound.
    bool gPlayed = false;
    ASSERT_TRUE(StepUntil(
        [&] {
            gPlayed = gPlayed || (g && g->Played);
            return a && a->Played;
        },
        3));
    EXPECT_TRUE(gPlayed);
    EXPECT_EQ(a->Picture->color, (Color{1, 0, 0, 1}));
    run->StepSeconds(1);
    EXPECT_EQ(HeardNotes(), (std::vector<std::string>{"C-4", "E-4", "D-4", "F-4", "C-5", "B-4", "C-5"}));
}

TEST_F(TestBoard, AParagraphOfManyTapsEndsAfterItsLastOne) {
    std::string eighty;
    for (int i = 0; i < 80; ++i) eighty += (i ? "," : "") + std::string("C-4[K]");
    OpenBoard(Sheet({{1, eighty, "R"}, {1, "C-6[K]", "T"}}));
    // The second paragraph's box and mark after the eightieth tap, the song's mark after its own.
    ASSERT_FALSE(board->SchedulingScoreLine[0].empty());
    EXPECT_FLOAT_EQ(board->SchedulingScoreLine[0].back().period, 80);
    std::vector<float> marks;
    for (TSongNode* mark : board->SongBreakers) marks.push_back(mark->gameObject()->LocalPosition().y);
    EXPECT_EQ(marks, (std::vector<float>{0, 80 * TPlayPanel::PERIOD_LENGTH, 81 * TPlayPanel::PERIOD_LENGTH}));
}

TEST_F(TestBoard, AParagraphWithOtherBaseBeatsChangesTheScrollSpeedWhenItsMarkCrosses) {
    // Two periods of one beat, then two of two beats.
    OpenBoard(Sheet({{1, "C-4[K],D-4[K]"}, {2, "E-4[J],F-4[J]", "S"}}));
    const float fast = TPlayPanel::PERIOD_LENGTH / 0.5f, slow = fast / 2;
    EXPECT_FLOAT_EQ(board->ScrollDownVelocity, fast);
    ASSERT_TRUE(StepUntil([&] { return board->CurrentPeriod() >= 1.9f; }, 2));
    EXPECT_FLOAT_EQ(board->ScrollDownVelocity, fast) << "not before its mark";
    ASSERT_TRUE(StepUntil([&] { return board->ScrollDownVelocity != fast; }, 1));
    EXPECT_FLOAT_EQ(board->ScrollDownVelocity, slow);
    EXPECT_NEAR(board->CurrentPeriod(), 2, 1.5f / TPlayPanel::PERIOD_LENGTH) << "its mark, at period 2, crossed just now";
    EXPECT_NEAR(run->engine().time().time() - t0, 1, kFrame + 1e-6);
    // One period now lasts a second: F-4 a second after E-4.
    ASSERT_TRUE(StepUntil([&] { return HeardAt("F-4") >= 0; }, 2));
    EXPECT_NEAR(HeardAt("E-4") - t0, 1, kFrame + 1e-6);
    EXPECT_NEAR(HeardAt("F-4") - HeardAt("E-4"), 1, kFrame + 1e-6);
}

TEST_F(TestBoard, TheSongMarkEndsTheTestAndTheListComesBack) {
    OpenBoard(Sheet({{1, "C-4[K],D-4[K]"}}));
    TPlaylistMenu* menu = TPlaylistMenu::Instance();
    EXPECT_FALSE(menu->MenuPanel->ActiveSelf()) << "the list hides under the board";
    EXPECT_EQ(board->TitleLabel->text, "Fixture");
    Ref<TPlayPanel> ref(board);
    ASSERT_TRUE(StepUntil([&] { return !ref; }, 2));
    EXPECT_NEAR(run->engine().time().time() - t0, 1, 2 * kFrame) << "two beats";
    EXPECT_TRUE(menu->MenuPanel->ActiveSelf());
}

}  // namespace
