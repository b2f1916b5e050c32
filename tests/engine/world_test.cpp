/*
 * Checks the order of component callbacks, the rules of activity and destruction, lookups, and the
 * geometry of objects and camera. Awake, OnEnable and OnDisable run inside the call that changes
 * activity, while Start and Update wait for a Step. Destroy and a world's LoadScene merely mark
 * work that the end of the frame carries out, so most tests compare the state before and after one
 * Step. A Probe writes its callbacks into a journal owned by the test, and clearing it between
 * phases isolates the calls of the next one.
 */
#include <gtest/gtest.h>

#include "engine/components.h"
#include "engine/headless.h"

using namespace kf;

namespace {

// Records its lifecycle calls into a shared journal.
struct Probe : Component {
    explicit Probe(std::vector<std::string>* j, std::string n = "p") : journal(j), name(std::move(n)) {}
    void Awake() override { journal->push_back(name + ".Awake"); }
    void OnEnable() override { journal->push_back(name + ".OnEnable"); }
    void Start() override { journal->push_back(name + ".Start"); }
    void Update() override { journal->push_back(name + ".Update"); }
    void OnDisable() override { journal->push_back(name + ".OnDisable"); }
    void OnDestroy() override { journal->push_back(name + ".OnDestroy"); }
    void OnApplicationPause(bool p) override { journal->push_back(name + (p ? ".Pause" : ".Resume")); }
    // Borrowed, and still written to by OnDisable and OnDestroy while the world is torn down.
    std::vector<std::string>* journal;
    std::string name;
};

}  // namespace

TEST(World, LifecycleRunsAwakeStartUpdateAndDeferredDestroy) {
    std::vector<std::string> j;  // outlives the runner: teardown still reports
    HeadlessRunner run;
    GameObject* o = run.world().Create("obj");
    o->AddComponent<Probe>(&j);
    // Both calls happen inside AddComponent, before a frame has run.
    EXPECT_EQ(j, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
    run.Step();
    EXPECT_EQ(j.back(), "p.Update");
    // Entries 0 and 1 came from AddComponent, so index 2 proves that Start opens the frame's calls
    // and precedes the first Update.
    EXPECT_EQ(j[2], "p.Start");

    // Ref follows the object without keeping it alive, so it can still be asked after the Step has
    // left o dangling.
    Ref<GameObject> ref(o);
    run.world().Destroy(o);
    EXPECT_TRUE(ref.Alive()) << "destruction waits for the end of the frame";
    // The mark is set at once although the object still exists, so code in the same frame can tell
    // that it is going.
    EXPECT_TRUE(o->IsDestroyed());
    j.clear();
    run.Step();
    EXPECT_FALSE(ref.Alive());
    EXPECT_EQ(j, (std::vector<std::string>{"p.OnDisable", "p.OnDestroy"})) << "no Update once destroy is pending";
}

TEST(World, InactiveObjectsWakeWhenActivated) {
    std::vector<std::string> j;  // outlives the runner: teardown still reports
    HeadlessRunner run;
    GameObject* parent = run.world().Create("parent");
    parent->SetActive(false);
    GameObject* child = parent->CreateChild("child");
    // Under an inactive parent the component is added without a single callback; Awake is put off
    // until the first activation.
    child->AddComponent<Probe>(&j, "c");
    run.Step();
    EXPECT_TRUE(j.empty());
    parent->SetActive(true);
    EXPECT_EQ(j, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
    run.Step();
    EXPECT_EQ(j.back(), "c.Update");
    parent->SetActive(false);
    // OnDisable reaches the child's component inside SetActive, with no Step between.
    EXPECT_EQ(j.back(), "c.OnDisable");
    // An object that never woke gets no OnDestroy.
    static std::vector<std::string> k;
    GameObject* sleeper = run.world().Create("sleeper");
    sleeper->SetActive(false);
    sleeper->AddComponent<Probe>(&k);
    run.world().Destroy(sleeper);
    run.Step();
    EXPECT_TRUE(k.empty());
}

// Activity in the hierarchy follows moves between active and inactive
// parents, and a whole subtree reads its new state before any callback.
TEST(World, ActivityFollowsTheParentsAnObjectIsMovedBetween) {
    // Looks at the child from the parent's OnEnable, the moment when a half-updated subtree would
    // show.
    struct Looker : Component {
        GameObject* child = nullptr;
        bool childActiveOnEnable = false;
        void OnEnable() override { childActiveOnEnable = child && child->ActiveInHierarchy(); }
    };
    std::vector<std::string> j;
    HeadlessRunner run;
    World& w = run.world();
    GameObject* off = w.Create("off");
    off->SetActive(false);
    GameObject* on = w.Create("on");
    GameObject* mover = off->CreateChild("mover");
    GameObject* leaf = mover->CreateChild("leaf");
    auto* probe = leaf->AddComponent<Probe>(&j, "leaf");
    EXPECT_FALSE(leaf->ActiveInHierarchy());
    EXPECT_FALSE(probe->IsActiveAndEnabled());

    // The move alone wakes the subtree; SetActive is not called.
    mover->SetParent(on);
    EXPECT_TRUE(leaf->ActiveInHierarchy());
    run.Step();
    EXPECT_EQ(j.back(), "leaf.Update");
    // Switched off first, so the move happens while inactive. Switching it on again sets its own
    // flag, but the parent still decides.
    mover->SetActive(false);
    mover->SetParent(off);
    mover->SetActive(true);  // still under an inactive parent
    EXPECT_FALSE(leaf->ActiveInHierarchy());
    // Drops the OnDisable noted above, so that the next check sees just what the Step adds.
    j.clear();
    run.Step();
    EXPECT_TRUE(j.empty());

    // Added while inactive, so its OnEnable has yet to run and there is time to set child first.
    auto* looker = mover->AddComponent<Looker>();
    looker->child = leaf;
    off->SetActive(true);
    EXPECT_TRUE(looker->childActiveOnEnable);
    EXPECT_TRUE(probe->IsActiveAndEnabled());
    w.Create("late", leaf);
    EXPECT_TRUE(leaf->Child(0)->ActiveInHierarchy());
}

TEST(World, ObjectsMadeDuringUpdateStartNextFrame) {
    std::vector<std::string> j;  // outlives the runner: teardown still reports
    HeadlessRunner run;
    struct Spawner : Component {
        std::vector<std::string>* j;
        bool done = false;
        void Update() override {
            if (done) return;
            done = true;
            // Awake and OnEnable run right here, in the middle of the Update pass, but the pass
            // does not go on to the new component.
            gameObject()->world().Create("spawned")->AddComponent<Probe>(j, "s");
        }
    };
    // The journal pointer has to be set before the first Step, as Update hands it on to the new
    // Probe.
    run.world().Create("spawner")->AddComponent<Spawner>()->j = &j;
    run.Step();
    EXPECT_EQ(j, (std::vector<std::string>{"s.Awake", "s.OnEnable"}));
    run.Step();
    EXPECT_EQ(j, (std::vector<std::string>{"s.Awake", "s.OnEnable", "s.Start", "s.Update"}));
}

TEST(World, SceneLoadKeepsOnlyPersistentObjects) {
    std::vector<std::string> j;  // outlives the runner: teardown still reports
    HeadlessRunner run;
    run.world().RegisterScene("A", [&](World& w) { w.Create("a")->AddComponent<Probe>(&j, "a"); });
    run.world().RegisterScene("B", [&](World& w) { w.Create("b"); });
    // The runner's LoadScene has the scene active on return, unlike the world's own further down.
    ASSERT_TRUE(run.LoadScene("A"));
    GameObject* keeper = run.world().Create("keeper");
    GameObject* keptChild = keeper->CreateChild("kept child");
    run.world().DontDestroyOnLoad(keptChild);  // keeps its root
    // True means the request was accepted, not that the scene has changed.
    EXPECT_TRUE(run.world().LoadScene("B"));
    EXPECT_EQ(run.world().ActiveScene(), "A") << "the load happens at the end of the frame";
    run.Step();
    EXPECT_EQ(run.world().ActiveScene(), "B");
    EXPECT_EQ(run.world().Find("a"), nullptr);
    EXPECT_NE(run.world().Find("b"), nullptr);
    // Compares addresses: the very same object survives, not a copy of it.
    EXPECT_EQ(run.world().Find("keeper"), keeper);
    EXPECT_EQ(j.back(), "a.OnDestroy");
    // An unknown name is refused at once instead of at the end of the frame.
    EXPECT_FALSE(run.world().LoadScene("Nope"));
    EXPECT_TRUE(run.log().Has(LogLevel::Error, "[World] Scene \"Nope\" is not registered"));
}

TEST(World, PauseReachesEveryAwakeBehaviour) {
    std::vector<std::string> j;  // outlives the runner: teardown still reports
    HeadlessRunner run;
    run.world().Create("x")->AddComponent<Probe>(&j, "x");
    // The Probe sits on a child, so the notice must go below the root objects.
    run.world().Create("y")->CreateChild("z")->AddComponent<Probe>(&j, "z");
    j.clear();
    run.engine().SetPaused(true);
    run.engine().SetPaused(true);  // repeated: once
    run.engine().SetPaused(false);
    EXPECT_EQ(j, (std::vector<std::string>{"x.Pause", "z.Pause", "x.Resume", "z.Resume"}));
}

TEST(World, FindAndComponentLookups) {
    HeadlessRunner run;
    World& w = run.world();
    GameObject* root = w.Create("Root");
    GameObject* panel = root->CreateChild("Panel");
    GameObject* title = panel->CreateChild("Title");
    auto* label = title->AddComponent<Label>();
    label->text = "hi";
    // FindChild follows a path one level at a time, so "Title" alone finds nothing among the
    // root's direct children. FindDescendant searches by name at greater depth.
    EXPECT_EQ(root->FindChild("Panel/Title"), title);
    EXPECT_EQ(root->FindChild("Title"), nullptr);
    EXPECT_EQ(root->FindDescendant("Title"), title);
    EXPECT_EQ(w.Find("Title"), title);
    EXPECT_EQ(root->GetComponentInChildren<Label>(), label);
    EXPECT_EQ(w.FindObjectOfType<Label>(), label);
    // The title's own flag stays on; it drops out of the searches because its parent is inactive.
    panel->SetActive(false);
    EXPECT_EQ(w.Find("Title"), nullptr) << "Find sees active objects only";
    EXPECT_EQ(w.FindObjectOfType<Label>(), nullptr);
    EXPECT_EQ(w.FindObjectOfType<Label>(true), label);
    EXPECT_EQ(title->Path(), "Root/Panel/Title");
    EXPECT_NE(run.Tree().find("Panel [inactive]"), std::string::npos);
}

TEST(World, DestroyingInsideOnDestroyIsSafe) {
    HeadlessRunner run;
    World& w = run.world();
    struct Chain : Component {
        Ref<GameObject> other;
        void OnDestroy() override {
            // Runs while the end-of-frame destruction is under way, so it adds to the work being
            // carried out.
            if (auto* o = other.Get()) gameObject()->world().Destroy(o);
        }
    };
    GameObject* a = w.Create("a");
    GameObject* b = w.Create("b");
    a->AddComponent<Chain>()->other = b;
    Ref<GameObject> rb(b);
    w.Destroy(a);
    // One Step removes both objects: b, marked during the pass, does not wait for another frame.
    run.Step();
    EXPECT_FALSE(rb.Alive());
    EXPECT_EQ(w.ObjectCount(), 0u);
}

TEST(Transform, AnchorsPivotAndWorldPositions) {
    HeadlessRunner run;  // 1080x1920: canvas 640 x 1137.78
    World& w = run.world();
    GameObject* panel = w.Create("panel");
    panel->SetSizeDelta({400, 200});
    panel->SetLocalPosition({100, 50});
    GameObject* child = panel->CreateChild("child");
    child->SetAnchors({0, 1}, {0, 1});  // top-left of the panel
    child->SetPivot({0, 1});
    child->SetSizeDelta({50, 20});
    child->SetAnchoredPosition({10, -10});
    // The panel's top-left corner lies at (-200, 100) from its centre, and the anchored offset is
    // added to that.
    EXPECT_FLOAT_EQ(child->LocalPosition().x, -200 + 10);
    EXPECT_FLOAT_EQ(child->LocalPosition().y, 100 - 10);
    // Adds the panel's position (100, 50) to the local (-190, 90).
    EXPECT_FLOAT_EQ(child->Position().x, -90);
    EXPECT_FLOAT_EQ(child->Position().y, 140);

    GameObject* stretch = panel->CreateChild("stretch");
    stretch->SetAnchors({0, 0}, {1, 1});
    // With stretched anchors the delta is added to the parent's size: 400 - 20 = 380 and 200 - 20
    // = 180.
    stretch->SetSizeDelta({-20, -20});
    EXPECT_EQ(stretch->Size(), (Vec2{380, 180}));

    panel->SetLocalScale(2);
    panel->SetLocalRotationZ(90);
    Vec3 p = child->Position();
    // A quarter turn takes the local (-190, 90) to (-90, -190). Doubled and moved by (100, 50),
    // that is (-80, -330).
    EXPECT_NEAR(p.x, 100 - 2 * 90, 1e-3);
    EXPECT_NEAR(p.y, 50 + 2 * -190, 1e-3);

    // Reparenting with the world position kept.
    child->SetParent(nullptr, true);
    EXPECT_NEAR(child->Position().x, p.x, 1e-3);
    EXPECT_NEAR(child->Position().y, p.y, 1e-3);
    // The panel's scale of 2 passes to the child, which would otherwise shrink on leaving it.
    EXPECT_NEAR(child->LocalScale().x, 2, 1e-5);
}

TEST(Camera, ScreenPointsAndRectangles) {
    HeadlessRunner run;  // 1080x1920 pixels, 640 units across
    Camera& cam = run.engine().camera();
    EXPECT_EQ(cam.ScreenToWorld({540, 960}), (Vec2{0, 0}));
    // A pixel is 640/1080 units, so 540 to the right is 320. Screen y grows upwards: y = 0 is the
    // bottom edge, 960 pixels below the centre.
    Vec2 w = cam.ScreenToWorld({1080, 0});
    EXPECT_FLOAT_EQ(w.x, 320);
    EXPECT_NEAR(w.y, -568.8889f, 1e-3);

    GameObject* tile = run.world().Create("tile");
    tile->SetSizeDelta({160, 240});
    tile->SetLocalPosition({-240, 0});
    Vec2 local;
    // A point 70 right of and 100 above the tile's centre, inside its half size of 80 by 120.
    Vec2 screen = cam.WorldToScreen({-240 + 70, 100});
    ASSERT_TRUE(cam.ScreenPointToLocalPointInRectangle(tile, screen, &local));
    EXPECT_NEAR(local.x, 70, 1e-3);
    EXPECT_NEAR(local.y, 100, 1e-3);
    EXPECT_TRUE(cam.RectangleContainsScreenPoint(tile, screen));
    // x = -140 is 100 right of the centre, past the edge at 80.
    EXPECT_FALSE(cam.RectangleContainsScreenPoint(tile, cam.WorldToScreen({-140, 0})));
    // A zero scale cannot be inverted, so the conversion must report failure.
    tile->SetLocalScale(0);
    EXPECT_FALSE(cam.ScreenPointToLocalPointInRectangle(tile, screen, &local));
}
