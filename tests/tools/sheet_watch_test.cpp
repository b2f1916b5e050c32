// An author's sheet file on the test board, as keyfall --tool --sheet FILE
// opens it: saving the file shows the new version from about where the
// board stood, and a version that does not load leaves the board going and
// says why.
#include "flow/ui_native_popup.h"
#include "tools/t_sheet_watcher.h"
#include "tools/tool_fixture.h"

using namespace kf;
using namespace kf::tool_test;

namespace {

std::string Repeat(const std::string& score, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + score;
    return out;
}

class SheetFile : public ToolTest {
protected:
    std::filesystem::path file;
    void SetUp() override {
        ToolTest::SetUp();
        file = assets.Root() / "draft.json";
    }
    void Write(const std::string& text) { std::ofstream(file, std::ios::trunc) << text; }
    // The core nodes of the main line's boxes still to cross the play line.
    static std::vector<std::string> MainLine(const TPlayPanel* board) {
        std::vector<std::string> out;
        for (const TSongNode_Score* n : board->CurrentScoreLine[0])
            if (!n->Played) out.push_back(n->Score->CoreNode);
        return out;
    }
    std::vector<std::string> Notices() const {
        std::vector<std::string> out;
        if (UINativePopup* popup = UINativePopup::Instance())
            for (auto* n : popup->Container->Elements<UINativePopupNotifier>()) out.push_back(n->NotifierText->text);
        return out;
    }
};

TEST_F(SheetFile, TheBoardFollowsItsFileAndShowsWhyANewVersionDoesNotLoad) {
    Write(Sheet({{1, Repeat("C-4[K]", 16)}}));
    OpenTool(file.string());
    Ref<TPlayPanel> board = run->world().FindObjectOfType<TPlayPanel>();
    ASSERT_TRUE(board) << "the file opens on the board at once";
    EXPECT_EQ(board->TitleLabel->text, "draft.json");
    EXPECT_EQ(board->CurrentScoreLine[0].size(), 16u);
    run->StepSeconds(2);  // four periods of half a second

    // A new version: the board shows it from where it stood.
    const float before = board->CurrentPeriod();
    Write(Sheet({{1, Repeat("E-4[K]", 20)}}));
    ASSERT_TRUE(StepUntil([&] { return !MainLine(board.Get()).empty() && MainLine(board.Get())[0] == "E-4"; }, 1));
    // (The board's frame step runs before the check that reloads it.)
    const double reloaded = run->engine().time().time() + 1e-6;
    const float after = board->CurrentPeriod();
    EXPECT_GE(after, before);
    EXPECT_LT(after - before, 1) << "about where it was";
    EXPECT_EQ(MainLine(board.Get()).size(), size_t(20 - int(std::ceil(after)))) << "what has passed is not shown again";
    EXPECT_TRUE(Notices().empty());
    run->StepSeconds(1);
    for (const std::string& note : HeardNotes(reloaded)) EXPECT_EQ(note, "E-4") << "nothing of the old version sounds";
    EXPECT_FALSE(HeardNotes(reloaded).empty()) << "the new one does";

    // A version that does not load: a notice says why, the board goes on.
    Write("{\"baseBpm\": 120, \"musics\": [");
    ASSERT_TRUE(StepUntil([&] { return !Notices().empty(); }, 1));
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_NE(Notices()[0].find("draft.json does not load"), std::string::npos) << Notices()[0];
    EXPECT_NE(Notices()[0].find("not valid JSON"), std::string::npos) << Notices()[0];
    ASSERT_TRUE(board);
    EXPECT_NE(board->StatusLabel->text.find("not valid JSON"), std::string::npos);
    const float stood = board->CurrentPeriod();
    run->StepSeconds(0.5);
    EXPECT_GT(board->CurrentPeriod(), stood) << "still scrolling the last version that loaded";
    EXPECT_EQ(MainLine(board.Get())[0], "E-4");

    // Mended: back to following it.
    Write(Sheet({{1, Repeat("G-4[K]", 20)}}));
    ASSERT_TRUE(StepUntil([&] { return MainLine(board.Get())[0] == "G-4"; }, 1));
    EXPECT_EQ(board->StatusLabel->text.find("Does not load"), std::string::npos);
}

TEST_F(SheetFile, AFileThatDoesNotLoadYetGetsAnEmptyBoardThatFillsInOnceItLoads) {
    Write("{\"baseBpm\": 120}");
    OpenTool(file.string());
    Ref<TPlayPanel> board = run->world().FindObjectOfType<TPlayPanel>();
    ASSERT_TRUE(board);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_NE(Notices()[0].find("draft.json does not load"), std::string::npos) << Notices()[0];
    EXPECT_TRUE(MainLine(board.Get()).empty());
    run->StepSeconds(1);
    EXPECT_FLOAT_EQ(board->CurrentPeriod(), 0) << "nothing to scroll";

    Write(Sheet({{1, Repeat("C-4[K]", 4)}}));
    ASSERT_TRUE(StepUntil([&] { return !MainLine(board.Get()).empty(); }, 1));
    EXPECT_EQ(MainLine(board.Get()), std::vector<std::string>(4, "C-4")) << "from its start";
    run->StepSeconds(0.5);
    EXPECT_FALSE(HeardNotes().empty());
}

}  // namespace
