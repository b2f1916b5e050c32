#include <gtest/gtest.h>

#include "engine/components.h"
#include "engine/headless.h"
#include "engine/scroll_view.h"

using namespace kf;

namespace {

// A 600 x 550 list of 100-unit rows with 10-unit gaps in the middle of a
// 1080 x 1920 screen; each row is a button that counts its clicks.
struct ListFixture {
    explicit ListFixture(int rows = 50) {
        list = RecyclingList::Create(
            run.world(), nullptr, "List", {600, 550}, 100, 10,
            [](World& w, GameObject* parent) {
                GameObject* item = w.Create("Item", parent);
                item->AddComponent<Image>();
                item->AddComponent<Button>();
                item->CreateChild("Title")->AddComponent<Label>();
                return item;
            },
            [this](GameObject* item, int row) {
                binds.push_back(row);
                item->FindChild("Title")->GetComponent<Label>()->text = "Row " + std::to_string(row);
                auto* button = item->GetComponent<Button>();
                button->RemoveAllListeners();
                button->AddListener([this, row] { clicked.push_back(row); });
            });
        scroll = list->scroll;
        list->SetRowCount(rows);
        run.Step();
    }

    std::string TitleOf(int row) const {
        GameObject* item = list->ItemForRow(row);
        return item ? item->FindChild("Title")->GetComponent<Label>()->text : "";
    }
    Vec2 Centre() { return run.ScreenPointOf(scroll->viewport); }
    // Drags by `pixels` (screen, + up) in `steps` moves, one frame each.
    void Drag(float pixels, int steps, int holdFrames = 0) {
        Vec2 p = Centre();
        run.TouchDown(0, p);
        run.Step();
        for (int i = 1; i <= steps; ++i) {
            run.TouchMove(0, {p.x, p.y + pixels * float(i) / float(steps)});
            run.Step();
        }
        run.Step(holdFrames);
        run.TouchUp(0, {p.x, p.y + pixels});
        run.Step();
    }

    HeadlessRunner run;
    RecyclingList* list = nullptr;
    ScrollRect* scroll = nullptr;
    std::vector<int> binds;
    std::vector<int> clicked;
};

constexpr float kUnit = 640.f / 1080.f;  // layout units per pixel

}  // namespace

TEST(RecyclingList, AFixedSetOfViewsShowsTheRowsInSight) {
    ListFixture f;
    // 550 / 110 = 5 rows in sight, one more for a partly shown pair.
    EXPECT_EQ(f.list->GeneratedCount(), 6);
    EXPECT_EQ(f.scroll->content->ChildCount(), 6u);
    EXPECT_EQ(f.binds, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(f.TitleOf(4), "Row 4");
    EXPECT_EQ(f.list->ItemForRow(5), nullptr);
    EXPECT_FLOAT_EQ(f.scroll->ContentHeight(), 50 * 100 + 49 * 10);

    // 20 px moves: the drag begins at the first (past the 10 px threshold)
    // and follows the 14 after it; held still before release, so no fling.
    GameObject* firstView = f.list->ItemForRow(0);
    f.binds.clear();
    f.Drag(300, 15, 120);
    EXPECT_NEAR(f.scroll->ScrollOffset(), 280 * kUnit, 0.01f);
    f.run.Step(30);
    EXPECT_NEAR(f.scroll->ScrollOffset(), 280 * kUnit, 0.01f);
    EXPECT_EQ(f.list->FirstVisibleRow(), 1);
    EXPECT_EQ(f.binds, (std::vector<int>{5, 6})) << "only rows scrolling in are bound";
    for (int row = 1; row <= 6; ++row) EXPECT_EQ(f.TitleOf(row), "Row " + std::to_string(row));
    EXPECT_EQ(f.list->ItemForRow(0), nullptr);
    GameObject* reused = f.list->ItemForRow(5) == firstView ? f.list->ItemForRow(5) : f.list->ItemForRow(6);
    EXPECT_EQ(reused, firstView) << "the view of row 0 came back as a lower row";
    EXPECT_FLOAT_EQ(f.list->ItemForRow(6)->AnchoredPosition().y, -660);
    EXPECT_EQ(f.list->GeneratedCount(), 6);
    EXPECT_EQ(f.scroll->content->ChildCount(), 6u);

    // Fewer rows than fit: the extra views hide; the set never shrinks.
    f.list->SetRowCount(3);
    f.run.StepSeconds(1);
    EXPECT_EQ(f.scroll->ScrollOffset(), 0) << "pulled back inside the shorter content";
    EXPECT_EQ(f.list->GeneratedCount(), 6);
    int active = 0;
    for (int i = 0; i < f.list->GeneratedCount(); ++i) active += f.list->ItemAt(i)->ActiveSelf();
    EXPECT_EQ(active, 3);
    EXPECT_EQ(f.TitleOf(2), "Row 2");
}

TEST(RecyclingList, APressThatStaysWithinTheDragThresholdIsAClick) {
    ListFixture f;
    f.run.engine().events().SetDragThreshold(32);
    Vec2 row1 = f.run.ScreenPointOf(f.list->ItemForRow(1));
    f.run.TouchDown(0, row1);
    f.run.Step();
    f.run.TouchMove(0, {row1.x, row1.y + 20});
    f.run.Step();
    f.run.TouchUp(0, {row1.x, row1.y + 20});
    f.run.Step();
    EXPECT_EQ(f.clicked, std::vector<int>{1});
    EXPECT_EQ(f.scroll->ScrollOffset(), 0);

    f.run.TouchDown(0, row1);
    f.run.Step();
    f.run.TouchMove(0, {row1.x, row1.y + 20});
    f.run.Step();
    f.run.TouchMove(0, {row1.x, row1.y + 40});  // past the threshold: the drag begins here
    f.run.Step();
    f.run.TouchMove(0, {row1.x, row1.y + 60});
    f.run.Step();
    f.run.TouchUp(0, {row1.x, row1.y + 60});
    f.run.Step();
    EXPECT_EQ(f.clicked, std::vector<int>{1}) << "a drag is no click";
    EXPECT_GE(f.scroll->ScrollOffset(), 20 * kUnit - 0.01f) << "follows the finger from where the drag began";
}

TEST(RecyclingList, NormalisedPositionRunsFromOneAtTheTopToZeroAtTheBottom) {
    ListFixture f;
    float max = 5490 - 550;
    std::vector<float> seen;
    f.scroll->AddValueChangedListener([&](float v) { seen.push_back(v); });
    EXPECT_FLOAT_EQ(f.scroll->VerticalNormalizedPosition(), 1);

    f.scroll->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(f.scroll->ScrollOffset(), max);
    EXPECT_EQ(f.TitleOf(49), "Row 49") << "rebound at once, not a frame later";
    EXPECT_EQ(f.list->FirstVisibleRow(), 45);

    f.scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(f.scroll->ScrollOffset(), max / 2);
    f.list->ScrollToRow(10);
    EXPECT_FLOAT_EQ(f.scroll->ScrollOffset(), 1100);
    EXPECT_FLOAT_EQ(f.scroll->VerticalNormalizedPosition(), 1 - 1100 / max);
    EXPECT_EQ(f.list->FirstVisibleRow(), 10);
    f.list->ScrollToRow(48);
    EXPECT_FLOAT_EQ(f.scroll->VerticalNormalizedPosition(), 0) << "as far as the bounds allow";
    EXPECT_EQ(seen, (std::vector<float>{0, 0.5f, 1 - 1100 / max, 0}));

    f.list->SetRowCount(4);  // fits the viewport
    f.run.StepSeconds(1);
    EXPECT_FLOAT_EQ(f.scroll->VerticalNormalizedPosition(), 1);
}

TEST(RecyclingList, FlingDeceleratesStopsOnAPressAndEdgesPullBack) {
    ListFixture f;
    f.Drag(300, 10);  // released while moving: 30 px a frame
    float released = f.scroll->ScrollOffset();
    EXPECT_GT(f.scroll->Velocity(), 500);
    f.run.StepSeconds(0.2);
    float flung = f.scroll->ScrollOffset();
    EXPECT_GT(flung, released + 100);
    f.run.StepSeconds(5);
    EXPECT_EQ(f.scroll->Velocity(), 0);
    float rest = f.scroll->ScrollOffset();
    EXPECT_GT(rest, flung);
    EXPECT_LE(rest, f.scroll->MaxOffset());
    f.run.Step(10);
    EXPECT_EQ(f.scroll->ScrollOffset(), rest);

    // A press on a moving list stops it where it is.
    f.Drag(300, 10);
    ASSERT_GT(f.scroll->Velocity(), 0);
    f.run.TouchDown(0, f.Centre());
    f.run.Step();
    float held = f.scroll->ScrollOffset();
    f.run.Step(20);
    EXPECT_EQ(f.scroll->ScrollOffset(), held);
    f.run.TouchUp(0, f.Centre());
    f.run.Step();

    // Dragged down past the top it follows less than the finger, and springs back.
    f.list->ScrollToRow(0);
    f.Drag(-400, 20, 30);
    float stretched = f.scroll->ScrollOffset();
    EXPECT_LT(stretched, 0);
    EXPECT_GT(stretched, -380 * kUnit);
    EXPECT_GT(f.scroll->VerticalNormalizedPosition(), 1);
    f.run.StepSeconds(1);
    EXPECT_EQ(f.scroll->ScrollOffset(), 0);
    EXPECT_EQ(f.list->FirstVisibleRow(), 0);

    f.scroll->elastic = false;
    f.Drag(-400, 20);
    EXPECT_EQ(f.scroll->ScrollOffset(), 0) << "a clamped list never leaves its bounds";
}

TEST(RecyclingList, TheWheelGlidesTheListWithinItsBoundsOnlyUnderThePointer) {
    ListFixture f;
    // Two notches down: the list glides rather than jumps, and rows rebind.
    f.run.Wheel(f.Centre(), -2);
    f.run.Step(2);
    float gliding = f.scroll->ScrollOffset();
    EXPECT_GT(gliding, 0);
    EXPECT_LT(gliding, 2 * f.scroll->wheelStep);
    f.run.StepSeconds(0.5);
    EXPECT_FLOAT_EQ(f.scroll->ScrollOffset(), 2 * f.scroll->wheelStep);
    EXPECT_EQ(f.list->FirstVisibleRow(), int(2 * f.scroll->wheelStep / 110));

    // Up past the top stops at the top; down past the bottom at the bottom.
    f.run.Wheel(f.Centre(), 50);
    f.run.StepSeconds(0.5);
    EXPECT_EQ(f.scroll->ScrollOffset(), 0);
    f.run.Wheel(f.Centre(), -500);
    f.run.StepSeconds(1);
    EXPECT_FLOAT_EQ(f.scroll->ScrollOffset(), f.scroll->MaxOffset());

    // Elsewhere on the screen the wheel leaves the list alone.
    f.run.Wheel({20, 20}, 3);
    f.run.StepSeconds(0.5);
    EXPECT_FLOAT_EQ(f.scroll->ScrollOffset(), f.scroll->MaxOffset());
}
