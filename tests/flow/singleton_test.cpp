/*
 * Checks the two kinds of single instance and the small helpers beside them. Singleton makes its
 * object on the first request, keeps it across scenes and refuses to make another once it has been
 * destroyed, until a new engine starts. SingletonMono only finds a component that a scene has
 * placed, and dies with that scene. Their state is reached through static calls, so a runner must
 * exist before Instance is used, and inner blocks end one engine before the next begins.
 */
#include <gtest/gtest.h>

#include "engine/headless.h"
#include "flow/callback_helper.h"
#include "flow/singleton.h"

using namespace kf;

namespace kf {
class InhouseSDK : public Singleton<InhouseSDK> {};
class BoardController : public SingletonMono<BoardController> {};

// Two managers that ask for themselves while being made: the first directly
// and through the second, whose Awake asks for the first.
class AskingTracker;
// Keeps what Instance returned inside Awake, so the test can look at the results after the nested
// creation has finished.
class AskingStore : public Singleton<AskingStore> {
public:
    void Awake() override;
    AskingStore* selfInAwake = nullptr;
    AskingTracker* tracker = nullptr;
};
class AskingTracker : public Singleton<AskingTracker> {
public:
    // Runs while AskingStore is still inside its own Awake, so the store must already be known as
    // the instance by then.
    void Awake() override { store = AskingStore::Instance(); }
    AskingStore* store = nullptr;
};
// Defined down here because it calls a member of AskingTracker, which is only declared when
// AskingStore is defined.
void AskingStore::Awake() {
    selfInAwake = Instance();
    tracker = AskingTracker::Instance();
}
}  // namespace kf

TEST(Singleton, OneInstanceNamedAfterItsTypeKeptAcrossScenes) {
    HeadlessRunner run;
    run.world().RegisterScene("Next", [](World& w) { w.Create("next"); });
    size_t before = run.world().ObjectCount();
    InhouseSDK* a = InhouseSDK::Instance();
    InhouseSDK* b = InhouseSDK::Instance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Two requests add one object, so the second call found the first instance.
    EXPECT_EQ(run.world().ObjectCount(), before + 1);
    EXPECT_EQ(a->gameObject()->Name(), "~InhouseSDK");
    run.world().LoadScene("Next");
    run.Step();
    EXPECT_EQ(InhouseSDK::Instance(), a);
}

TEST(Singleton, DestroyedInstanceIsNeverRemadeDuringShutdown) {
    {
        HeadlessRunner run;
        InhouseSDK* sdk = InhouseSDK::Instance();
        run.world().Destroy(sdk->gameObject());
        run.Step();
        EXPECT_TRUE(InhouseSDK::ApplicationIsQuitting());
        EXPECT_EQ(InhouseSDK::Instance(), nullptr);
        // Asking after the loss must not leave a new object behind either.
        EXPECT_EQ(run.world().Find("~InhouseSDK"), nullptr);
    }
    // The quitting flag outlasts the destroyed instance but not the engine, so it must be clear
    // again here.
    HeadlessRunner next;  // a new run of the application starts afresh
    EXPECT_FALSE(InhouseSDK::ApplicationIsQuitting());
    EXPECT_NE(InhouseSDK::Instance(), nullptr);
}

TEST(Singleton, ExistingComponentsAreTakenAndDuplicatesReported) {
    HeadlessRunner run;
    GameObject* first = run.world().Create("placed 1");
    auto* one = first->AddComponent<InhouseSDK>();
    run.world().Create("placed 2")->AddComponent<InhouseSDK>();
    // The component placed first wins and no new object is made; the second one is reported as an
    // error but left in the scene.
    EXPECT_EQ(InhouseSDK::Instance(), one);
    EXPECT_TRUE(run.log().Has(LogLevel::Error,
                              "[Singleton] Something went really wrong  - there should never be more than 1 "
                              "singleton! Reopenning the scene might fix it."));
    // Losing the duplicate, not the instance, does not mean shutdown.
    run.world().Destroy(run.world().Find("placed 2"));
    run.Step();
    // Only the loss of the instance itself may set the quitting state, so a duplicate has to know
    // that it is not the instance.
    EXPECT_EQ(InhouseSDK::Instance(), one);
}

TEST(Singleton, AManagerAskingForItselfWhileMadeGetsItself) {
    HeadlessRunner run;
    size_t before = run.world().ObjectCount();
    AskingStore* store = AskingStore::Instance();
    ASSERT_NE(store, nullptr);
    // If the instance were recorded only after Awake, this inner request would make a second
    // store, whose Awake would ask again without end.
    EXPECT_EQ(store->selfInAwake, store);
    ASSERT_NE(store->tracker, nullptr);
    EXPECT_EQ(store->tracker->store, store);
    EXPECT_EQ(AskingTracker::Instance(), store->tracker);
    // One store and one tracker, even though each was asked for more than once while they were
    // being made.
    EXPECT_EQ(run.world().ObjectCount(), before + 2);
    EXPECT_FALSE(run.log().Contains("[Singleton]"));
    EXPECT_TRUE(store->gameObject()->ActiveSelf());
}

TEST(SingletonMono, FoundInTheSceneButNeverMade) {
    HeadlessRunner run;
    run.world().RegisterScene("Play", [](World& w) { w.Create("Board")->AddComponent<BoardController>(); });
    run.world().RegisterScene("Menu", [](World& w) { w.Create("Menu"); });
    run.LoadScene("Menu");
    size_t before = run.world().ObjectCount();
    EXPECT_EQ(BoardController::Instance(), nullptr);
    EXPECT_FALSE(BoardController::IsInstanceValid());
    // A failed lookup must not create a board, unlike Singleton, which would have added an object
    // here.
    EXPECT_EQ(run.world().ObjectCount(), before);
    run.LoadScene("Play");
    BoardController* board = BoardController::Instance();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(BoardController::IsInstanceValid());
    run.LoadScene("Menu");
    // The board found earlier has been destroyed, so a remembered pointer must not be taken for a
    // valid instance.
    EXPECT_FALSE(BoardController::IsInstanceValid()) << "dies with its scene";
    EXPECT_EQ(BoardController::Instance(), nullptr);
}

TEST(CallbackHelper, ZeroDelayRunsAtTheNextUpdateAndKillPreventsIt) {
    HeadlessRunner run;
    // The object serves as the id under which its callbacks are filed, and KillActions finds them
    // by it.
    GameObject* owner = run.world().Create("owner");
    int runs = 0;
    CallbackHelper::CallBlock(owner, 0, [&] { ++runs; });
    EXPECT_EQ(runs, 0) << "never at once";
    run.Step();
    EXPECT_EQ(runs, 1);
    run.Step(10);
    EXPECT_EQ(runs, 1);

    CallbackHelper::CallBlock(owner, 0, [&] { ++runs; });
    // With false the pending call is dropped, so the count stays at 1 through the steps that
    // follow.
    CallbackHelper::KillActions(owner, false);
    run.Step(3);
    EXPECT_EQ(runs, 1);

    CallbackHelper::CallBlock(owner, 5, [&] { ++runs; });
    // With true the callback runs inside this call, without waiting for its 5 s.
    CallbackHelper::KillActions(owner, true);
    EXPECT_EQ(runs, 2) << "completing runs it now";

    // Untagged-by-object ids and null callbacks are fine.
    static const char tag = 0;
    // The address of the static variable is the id here, so no game object is needed. The null
    // callback shares that id with the real one and must not keep it from running.
    CallbackHelper::CallBlock(&tag, 0.01f, nullptr);
    CallbackHelper::CallBlock(&tag, 0.01f, [&] { ++runs; });
    run.StepSeconds(0.05);
    EXPECT_EQ(runs, 3);
}

TEST(SDKUtils, HasNetworkUnlessReportedUnreachable) {
    HeadlessRunner run;
    Platform& p = run.engine().platform();
    p.SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    // The answer follows the platform's current state, with no step between the change and the
    // question.
    EXPECT_TRUE(SDKUtils::HasNetwork());
    p.SetInternetReachability(NetworkReachability::NotReachable);
    EXPECT_FALSE(SDKUtils::HasNetwork());
}
