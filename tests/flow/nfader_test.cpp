/*
 * Checks the full-screen fade between scenes against a headless engine whose time moves when a
 * test steps it. DoFade darkens a black image, loads the named scene at about 0.9 s while the
 * image is opaque, then clears it by 1.8 s. The runner has to come first, because Scenes registers
 * its scenes in that runner's world and loads A, which is why A already has one load in the log.
 * Deadlines are tested by stepping to just before and just after them.
 */
#include <gtest/gtest.h>

#include "engine/components.h"
#include "engine/headless.h"
#include "flow/nfader.h"
#include "flow/ui_native_popup.h"

using namespace kf;

namespace {

// Three scenes, each a root named after it holding a button that counts clicks.
struct Scenes {
    // The scene builders and click listeners capture this, so a Scenes must stay in place for as
    // long as its runner can load scenes or deliver taps.
    explicit Scenes(HeadlessRunner& runner) {
        for (const char* name : {"A", "B", "C"})
            runner.world().RegisterScene(name, [this, name](World& w) {
                GameObject* root = w.Create(std::string(name) + " Root");
                // The root covers the screen centre, where the tests tap, so a tap that gets past
                // the fader is counted.
                root->SetSizeDelta({300, 300});
                root->AddComponent<Image>();
                root->AddComponent<Button>()->AddListener([this] { ++clicks; });
            });
        runner.LoadScene("A");
    }
    int clicks = 0;
};

// Compares whole log lines, so it counts real loads of exactly this scene, including one that
// another load has since replaced.
int Loads(const HeadlessRunner& run, const std::string& scene) {
    int n = 0;
    for (auto& line : run.log().Texts(LogLevel::Info)) n += line == "[World] Load scene \"" + scene + "\"";
    return n;
}

Vec2 Centre(HeadlessRunner& run) {
    auto& p = run.engine().platform();
    return {p.ScreenWidth() / 2.f, p.ScreenHeight() / 2.f};
}

}  // namespace

TEST(NFader, LoadsAfterPointNineSecondsAndEndsAfterOnePointEightOnTheRealClock) {
    HeadlessRunner run;
    Scenes scenes(run);
    run.engine().time().SetTimeScale(0);  // a paused game still changes scene
    NFader::DoFade("B");
    NFader* fader = NFader::Instance();
    ASSERT_NE(fader, nullptr);
    Image* image = fader->Fader;
    EXPECT_TRUE(image->Enabled());
    EXPECT_EQ(image->color, (Color{0, 0, 0, 0}));

    run.StepSeconds(0.4);
    EXPECT_GT(image->Alpha(), 0.2f);
    EXPECT_LT(image->Alpha(), 1.f);
    EXPECT_EQ(run.engine().events().Raycast(Centre(run)), image->gameObject()) << "the fade blocks touches";
    run.Tap(Centre(run));
    EXPECT_EQ(scenes.clicks, 0);

    // Steps only the remainder up to 0.89 s on the unscaled clock, so the frames used by the lines
    // above do not shift the check.
    run.StepSeconds(0.89 - run.engine().time().unscaledTime());
    EXPECT_EQ(run.world().ActiveScene(), "A");
    // The image is fully opaque before the load, so the swap from A to B cannot be seen.
    EXPECT_FLOAT_EQ(image->Alpha(), 1.f);
    run.StepSeconds(0.02);
    EXPECT_EQ(run.world().ActiveScene(), "B");
    EXPECT_FALSE(image->raycastTarget) << "touches pass again once the scene has loaded";
    EXPECT_EQ(run.world().Root(run.world().RootCount() - 1)->Name(), "~NFader") << "drawn above the new scene";

    run.StepSeconds(1.79 - run.engine().time().unscaledTime());
    EXPECT_TRUE(image->Enabled());
    EXPECT_GT(image->Alpha(), 0.f);
    run.StepSeconds(0.02);
    EXPECT_FALSE(image->Enabled());
    EXPECT_NEAR(image->Alpha(), 0.f, 1e-6f);
    EXPECT_FALSE(fader->IsFading());
    EXPECT_EQ(Loads(run, "B"), 1);
    run.Tap(Centre(run));
    EXPECT_EQ(scenes.clicks, 1);
}

TEST(NFader, ASecondFadeRestartsFromTransparentAndOnlyItsSceneLoads) {
    HeadlessRunner run;
    Scenes scenes(run);
    NFader::DoFade("B");
    run.StepSeconds(0.5);
    Image* image = NFader::Instance()->Fader;
    EXPECT_GT(image->Alpha(), 0.5f);

    // The new call must cancel B's pending load and put the alpha back to 0 at once, since the
    // next line reads it without a step. C is then due at 0.5 + 0.9 = 1.4 s.
    NFader::DoFade("C");
    EXPECT_EQ(image->Alpha(), 0.f);
    run.StepSeconds(0.89);  // 1.39 s after the first call
    EXPECT_EQ(run.world().ActiveScene(), "A");
    run.StepSeconds(0.02);
    EXPECT_EQ(run.world().ActiveScene(), "C");
    run.StepSeconds(1.5);
    EXPECT_EQ(run.world().ActiveScene(), "C");
    EXPECT_FALSE(image->Enabled());
    // Read from the log because the active scene alone would not show a B that loaded and was then
    // replaced by C.
    EXPECT_EQ(Loads(run, "B"), 0);
    EXPECT_EQ(Loads(run, "C"), 1);
}

TEST(NFader, OneKeptInstanceAboveEveryScene) {
    {
        HeadlessRunner run;
        Scenes scenes(run);
        NFader* fader = NFader::Instance();
        UINativePopup* popup = UINativePopup::Instance();
        ASSERT_NE(fader, nullptr);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(NFader::Instance(), fader);
        EXPECT_EQ(fader->gameObject()->Name(), "~NFader");
        EXPECT_EQ(popup->gameObject()->Name(), "~UINativePopup");

        NFader::DoFade_CurrentScene();
        run.StepSeconds(1.0);
        // One load came from Scenes and one from the fade.
        EXPECT_EQ(Loads(run, "A"), 2) << "the current scene reloads";
        EXPECT_EQ(NFader::Instance(), fader) << "kept across the scene change";

        // Scene roots stay below the overlays, whatever they do with their order.
        World& w = run.world();
        w.Create("late scene root")->SetAsLastSibling();
        // The fader was made before the popup object and still comes last, so the order of the
        // overlays does not follow their creation.
        size_t n = w.RootCount();
        EXPECT_EQ(w.Root(n - 3)->Name(), "late scene root");
        EXPECT_EQ(w.Root(n - 2)->Name(), "~UINativePopup");
        EXPECT_EQ(w.Root(n - 1)->Name(), "~NFader");

        // Losing the kept instance counts as the application quitting, so from here Instance gives
        // null and DoFade must cope with having no fader.
        w.Destroy(fader->gameObject());
        run.Step();
        EXPECT_TRUE(NFader::ApplicationIsQuitting());
        EXPECT_EQ(NFader::Instance(), nullptr) << "never rebuilt during shutdown";
        NFader::DoFade("B");  // harmless
        run.StepSeconds(1.0);
        EXPECT_EQ(w.ActiveScene(), "A");
    }
    HeadlessRunner next;  // a new engine starts afresh
    EXPECT_FALSE(NFader::ApplicationIsQuitting());
    EXPECT_NE(NFader::Instance(), nullptr);
}
