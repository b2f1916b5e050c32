#include <gtest/gtest.h>

#include <algorithm>

#include "engine/components.h"
#include "engine/headless.h"

using namespace kf;

namespace {

struct Dragger : Component, IDragHandler {
    std::vector<std::string>* j;
    void OnBeginDrag(const PointerEvent&) override { j->push_back("begin"); }
    void OnDrag(const PointerEvent& e) override { j->push_back("drag"); }
    void OnEndDrag(const PointerEvent&) override { j->push_back("end"); }
};

GameObject* MakeButton(World& w, const char* name, Vec3 pos, std::vector<std::string>* j, GameObject* parent = nullptr) {
    GameObject* o = w.Create(name, parent);
    o->SetLocalPosition(pos);
    o->SetSizeDelta({200, 100});
    o->AddComponent<Image>();
    o->AddComponent<Button>()->AddListener([j, name] { j->push_back(std::string("click ") + name); });
    return o;
}

}  // namespace

TEST(Input, TouchPhasesFrameByFrame) {
    HeadlessRunner run;
    Input& in = run.engine().input();
    run.TouchDown(3, {100, 200});
    run.Step();
    ASSERT_EQ(in.TouchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.GetTouch(0).fingerId, 3);
    run.Step();
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Stationary);
    run.TouchMove(3, {110, 230});
    run.Step();
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.GetTouch(0).deltaPosition, (Vec2{10, 30}));
    run.TouchUp(3, {110, 230});
    run.Step();
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
    run.Step();
    EXPECT_EQ(in.TouchCount(), 0);

    // A tap shorter than a frame is still seen: Began, then Ended.
    run.TouchDown(0, {5, 5});
    run.TouchUp(0, {5, 5});
    run.Step();
    ASSERT_EQ(in.TouchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
    run.Step();
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);

    // With multi-touch off a second finger is ignored.
    run.Step();
    in.SetMultiTouchEnabled(false);
    run.TouchDown(1, {1, 1});
    run.TouchDown(2, {2, 2});
    run.Step();
    ASSERT_EQ(in.TouchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).fingerId, 1);
}

TEST(Input, MouseButtonEdges) {
    HeadlessRunner run;
    Input& in = run.engine().input();
    run.MouseDown({10, 20});
    run.Step();
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    EXPECT_TRUE(in.GetMouseButton(0));
    EXPECT_EQ(in.MousePosition(), (Vec2{10, 20}));
    run.Step();
    EXPECT_FALSE(in.GetMouseButtonDown(0));
    EXPECT_TRUE(in.GetMouseButton(0));
    run.MouseUp({10, 20});
    run.MouseDown({30, 40});  // a second click within the same frame waits
    run.Step();
    EXPECT_TRUE(in.GetMouseButtonUp(0));
    EXPECT_FALSE(in.GetMouseButtonDown(0));
    run.Step();
    EXPECT_TRUE(in.GetMouseButtonDown(0));
}

TEST(EventSystem, ClicksReachTheTopmostTarget) {
    std::vector<std::string> j;
    HeadlessRunner run;
    World& w = run.world();
    GameObject* under = MakeButton(w, "under", {0, 0}, &j);
    MakeButton(w, "over", {50, 0}, &j);  // later root: drawn on top
    run.Tap(under);  // centre of "under" is covered by "over"
    EXPECT_EQ(j, (std::vector<std::string>{"click over"}));
    j.clear();
    run.Tap(run.engine().camera().WorldToScreen({-90, 0}));  // only "under" there
    EXPECT_EQ(j, (std::vector<std::string>{"click under"}));

    // A label on top without raycastTarget does not block.
    j.clear();
    GameObject* text = w.Create("text");
    text->SetSizeDelta({600, 600});
    text->AddComponent<Label>();
    run.Tap(run.engine().camera().WorldToScreen({-90, 0}));
    EXPECT_EQ(j, (std::vector<std::string>{"click under"}));

    // Switched off as a whole: nothing.
    j.clear();
    run.engine().events().SetEnabled(false);
    run.Tap(under);
    EXPECT_TRUE(j.empty());
}

TEST(EventSystem, ReleasingElsewhereOrAfterADragIsNoClick) {
    std::vector<std::string> j;
    HeadlessRunner run;
    World& w = run.world();
    EventSystem& es = run.engine().events();
    es.SetDragThreshold(32);
    GameObject* list = MakeButton(w, "list", {0, 0}, &j);
    list->AddComponent<Dragger>()->j = &j;
    Vec2 c = run.ScreenPointOf(list);

    run.TouchDown(0, c);
    run.Step();
    run.TouchMove(0, c + Vec2{0, 20});  // under the threshold: still a click
    run.Step();
    run.TouchUp(0, c + Vec2{0, 20});
    run.Step();
    EXPECT_EQ(j, (std::vector<std::string>{"click list"}));

    j.clear();
    run.TouchDown(0, c);
    run.Step();
    run.TouchMove(0, c + Vec2{0, 40});
    run.Step();
    run.TouchMove(0, c + Vec2{0, 60});
    run.Step();
    run.TouchUp(0, c + Vec2{0, 60});
    run.Step();
    EXPECT_EQ(j, (std::vector<std::string>{"begin", "drag", "drag", "end"}));

    j.clear();
    run.MouseDown(c);
    run.Step();
    run.MouseUp({1, 1});  // released off the button
    run.Step();
    EXPECT_EQ(std::count(j.begin(), j.end(), "click list"), 0);
}

TEST(EventSystem, MasksClipTheirChildren) {
    std::vector<std::string> j;
    HeadlessRunner run;
    World& w = run.world();
    GameObject* viewport = w.Create("viewport");
    viewport->SetSizeDelta({200, 200});
    viewport->AddComponent<Image>()->mask = true;
    viewport->GetComponent<Image>()->raycastTarget = false;
    MakeButton(w, "inside", {0, 0}, &j, viewport);
    MakeButton(w, "outside", {0, 300}, &j, viewport);
    run.Tap(run.engine().camera().WorldToScreen({0, 0}));
    run.Tap(run.engine().camera().WorldToScreen({0, 300}));
    EXPECT_EQ(j, (std::vector<std::string>{"click inside"}));
}

// Hits follow the drawing order, whatever order things were made in, and
// every ancestor's placement on the way down.
TEST(EventSystem, TheTopmostTargetFollowsTheDrawingOrder) {
    std::vector<std::string> j;
    HeadlessRunner run;
    World& w = run.world();
    Camera& cam = run.engine().camera();
    GameObject* panel = w.Create("panel");
    GameObject* back = MakeButton(w, "back", {0, 0}, &j, panel);
    MakeButton(w, "front", {0, 0}, &j, panel);
    run.Tap(cam.WorldToScreen({0, 0}));
    back->SetAsLastSibling();  // made first, now drawn last
    run.Tap(cam.WorldToScreen({0, 0}));

    // Made before its parent, then moved under it: drawn above the parent.
    GameObject* badge = MakeButton(w, "badge", {0, 0}, &j);
    GameObject* card = MakeButton(w, "card", {0, -300}, &j);
    badge->SetParent(card, false);
    badge->SetLocalPosition({0, 0});
    run.Tap(cam.WorldToScreen({0, -300}));

    // Through a turned, enlarged parent: the 200 x 100 button doubled and
    // turned a quarter is 200 wide and 400 tall.
    GameObject* turned = w.Create("turned");
    turned->SetLocalPosition({0, 300});
    turned->SetLocalRotationZ(90);
    turned->SetLocalScale(2);
    MakeButton(w, "turned", {0, 0}, &j, turned);
    run.Tap(cam.WorldToScreen({0, 300 + 180}));
    run.Tap(cam.WorldToScreen({180, 300}));  // beyond its turned width: nothing
    turned->SetLocalScale(0);  // scaled to nothing: never hit
    run.Tap(cam.WorldToScreen({0, 300}));
    EXPECT_EQ(j, (std::vector<std::string>{"click front", "click back", "click badge", "click turned"}));
}

// Targets gone, one by one or in numbers that compact the world's lists,
// stop taking hits at the end of their frame; targets made afterwards take
// them.
TEST(EventSystem, DestroyedTargetsStopTakingHits) {
    std::vector<std::string> j;
    HeadlessRunner run;
    World& w = run.world();
    GameObject* under = MakeButton(w, "under", {0, 0}, &j);
    std::vector<GameObject*> covers;
    for (int i = 0; i < 100; ++i) covers.push_back(MakeButton(w, "cover", {0, 0}, &j));
    run.Tap(under);
    for (GameObject* o : covers) w.Destroy(o);
    run.Step();
    run.Tap(under);

    GameObject* late = MakeButton(w, "late", {0, 0}, &j);
    run.Tap(under);
    w.Destroy(late->GetComponent<Image>());  // the button stays, without a graphic to hit
    run.Step();
    run.Tap(under);
    EXPECT_EQ(j, (std::vector<std::string>{"click cover", "click under", "click late", "click under"}));
}
