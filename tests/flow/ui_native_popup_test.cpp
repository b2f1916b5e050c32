/*
 * Checks the notices, loaders and dialogs that lie over every scene. UINativePopup builds each
 * element from a named template and puts it in its container, where a new element replaces an
 * older one of its kind and a dialog clears the others. The container switches its blocker on
 * while at least one shown element asks for raycasts. Fades and the loader's spin run on real
 * time, but a notice's lifetime runs on game time, so tests that stop the time scale can tell them
 * apart.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/components.h"
#include "engine/headless.h"
#include "engine/prefab.h"
#include "flow/ui_native_popup.h"

using namespace kf;

namespace {

struct Fixture {
    // Instance needs a running engine. The runner is a member, so it is fully built before this
    // body runs.
    Fixture() {
        popup = UINativePopup::Instance();
        container = popup->Container;
    }
    HeadlessRunner run;
    UINativePopup* popup = nullptr;
    UINativePopupContainer* container = nullptr;
};

}  // namespace

TEST(UINativePopup, ASecondNoticeReplacesTheFirstAndStaysTwoSeconds) {
    Fixture f;
    auto* first = f.popup->ShowNotifier("first", false);
    ASSERT_NE(first, nullptr);
    // A Ref tells two stages apart: marked as destroyed, which happens at once, and really gone,
    // which takes until the next step.
    Ref<GameObject> firstObject(first->gameObject());
    f.run.StepSeconds(1.0);

    auto* second = f.popup->ShowNotifier("second", false);
    EXPECT_TRUE(firstObject->IsDestroyed()) << "removed at once";
    EXPECT_EQ(f.container->Elements<UINativePopupNotifier>(), std::vector<UINativePopupNotifier*>{second});
    EXPECT_EQ(second->NotifierText->text, "second");
    EXPECT_EQ(second->gameObject()->LocalPosition(), (Vec3{0, 0, 0}));
    f.run.Step();
    EXPECT_FALSE(firstObject.Alive());

    Ref<GameObject> secondObject(second->gameObject());
    // The first notice was due to end 2 s after it was shown, which is about 1 s into the second
    // one's life. A leftover timer would have removed the second notice within this step.
    f.run.StepSeconds(1.9);  // past the first notice's own end: its timer died with it
    EXPECT_TRUE(secondObject.Alive());
    // Brings the second notice to about 2.05 s, just past its 2 s life.
    f.run.StepSeconds(0.15);
    EXPECT_FALSE(secondObject.Alive());
    EXPECT_TRUE(f.container->Elements().empty());
}

TEST(UINativePopup, ElementsFadeInOnTheRealClock) {
    Fixture f;
    f.run.engine().time().SetTimeScale(0);
    auto* notifier = f.popup->ShowNotifier("hello", false);
    Image* pill = notifier->gameObject()->FindChild("Pill")->GetComponent<Image>();
    // The pill is slightly see-through by design, so its fade must end at its own alpha and not at
    // 1.
    float pillAlpha = 0.9f;
    EXPECT_EQ(pill->Alpha(), 0.f);
    EXPECT_EQ(notifier->NotifierText->Alpha(), 0.f);
    // Half of the 0.2 s fade: the pill should be near 0.45 and the text near 0.5, with 0.02
    // allowed for frame steps.
    f.run.StepSeconds(0.1);
    EXPECT_NEAR(pill->Alpha(), pillAlpha / 2, 0.02f);
    EXPECT_NEAR(notifier->NotifierText->Alpha(), 0.5f, 0.02f);
    f.run.StepSeconds(0.15);
    EXPECT_FLOAT_EQ(pill->Alpha(), pillAlpha);
    EXPECT_FLOAT_EQ(notifier->NotifierText->Alpha(), 1.f);
    // With the time scale at 0 the 2 s lifetime does not advance, so even 3 s of real time leave
    // the notice in place.
    f.run.StepSeconds(3);
    EXPECT_FALSE(f.container->Elements().empty()) << "a notice's life runs on game time";
}

TEST(UINativePopup, LoaderSpinsUntilEnded) {
    Fixture f;
    f.run.engine().time().SetTimeScale(0);
    auto* loader = f.popup->ShowLoader("Loading", true);
    EXPECT_EQ(loader->LoaderText->text, "Loading");
    GameObject* ring = loader->LoadingImage->gameObject();
    // The turn begins when the loader starts, one frame (3 degrees) after it is shown.
    f.run.StepSeconds(0.25);
    // A quarter of a second is 90 degrees, less the 3 degrees of the first frame. The angle is
    // negative because the ring turns clockwise, and fmod drops whole turns.
    EXPECT_NEAR(std::fmod(ring->LocalRotationZ(), 360.f), -87.f, 0.5f);
    // One more second is a full turn, from -87 to -447, which fmod brings back to -87. An eased
    // spin would still pass this check but not the one above.
    f.run.StepSeconds(1.0);
    EXPECT_NEAR(std::fmod(ring->LocalRotationZ(), 360.f), -87.f, 0.5f) << "once a second, linearly";

    auto* again = f.popup->ShowLoader("Again", false);
    EXPECT_EQ(f.container->Elements<UINativePopupLoader>(), std::vector<UINativePopupLoader*>{again});
    f.popup->EndLoader();
    f.run.Step();
    EXPECT_TRUE(f.container->Elements().empty());
    // No tween may outlive its element, including those of the first loader, which was replaced
    // and not ended.
    EXPECT_EQ(f.run.engine().tweens().Count(), 0u) << "the spin and fades died with the loader";
}

TEST(UINativePopup, ADialogRemovesTheNoticeAndTheLoader) {
    Fixture f;
    f.popup->ShowNotifier("notice", false);
    f.popup->ShowLoader("loading", true);
    // A notice and a loader are of different kinds, so neither replaces the other.
    EXPECT_EQ(f.container->Elements().size(), 2u);
    auto* dialog = f.popup->ShowDialog("Sure?", "OK", "Cancel", true, nullptr, nullptr);
    // Checked before the step, so the container already leaves out elements that are only marked
    // as destroyed. The child count after the step shows that their objects are gone as well.
    EXPECT_EQ(f.container->Elements(), std::vector<UINativePopupItem*>{dialog});
    f.run.Step();
    EXPECT_EQ(f.container->gameObject()->ChildCount(), 1u);
}

TEST(UINativePopup, DialogLayoutsForOneAndTwoButtons) {
    struct Case {
        std::string cancelText;
        bool cancelShown;
        float okX, cancelX;
    };
    for (const Case& c : {Case{"", false, 0, 0}, Case{"Cancel", true, 130, -130}}) {
        SCOPED_TRACE("cancel text \"" + c.cancelText + "\"");
        Fixture f;
        auto* d = f.popup->ShowDialog("Content", "OK", c.cancelText, true, nullptr, nullptr);
        EXPECT_EQ(d->Content->text, "Content");
        EXPECT_EQ(d->OkText->text, "OK");
        EXPECT_EQ(d->CancelText->text, c.cancelText);
        EXPECT_TRUE(d->OkButton->gameObject()->ActiveSelf());
        EXPECT_EQ(d->CancelButton->gameObject()->ActiveSelf(), c.cancelShown);
        // OK stands in the middle when it is alone. With both buttons shown they sit 130 to either
        // side of the middle, OK on the right.
        EXPECT_EQ(d->OkButton->gameObject()->LocalPosition(), (Vec3{c.okX, 0, 0}));
        EXPECT_EQ(d->CancelButton->gameObject()->LocalPosition(), (Vec3{c.cancelX, 0, 0}));
        EXPECT_TRUE(d->Raycast());
    }
}

TEST(UINativePopup, DialogButtonsRunTheirCallbackThenCloseIt) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Fixture f;
        int oks = 0, cancels = 0;
        auto* d = f.popup->ShowDialog("Sure?", "Yes", "No", true, [&] { ++oks; }, [&] { ++cancels; });
        Ref<GameObject> dialog(d->gameObject());
        f.run.Step();
        // Goes through the real event system, so it also shows that the blocker lies below the
        // dialog's own buttons.
        f.run.Tap((ok ? d->OkButton : d->CancelButton)->gameObject());
        EXPECT_EQ(oks, ok ? 1 : 0);
        EXPECT_EQ(cancels, ok ? 0 : 1);
        EXPECT_FALSE(dialog.Alive());
        EXPECT_TRUE(f.container->Elements().empty());
    }
    Fixture f;  // no callbacks: the dialog still closes
    Ref<GameObject> dialog(f.popup->ShowDialog("Info", "OK", "", false, nullptr, nullptr)->gameObject());
    // Calls the handler directly with no callback set. Unlike Tap this runs no frame, so a step is
    // needed before the object is gone.
    dialog->GetComponent<UINativePopupDialog>()->OnOKClick();
    f.run.Step();
    EXPECT_FALSE(dialog.Alive());
}

TEST(UINativePopup, BlockerFollowsTheRaycastOfShownElements) {
    Fixture f;
    GameObject* target = f.run.world().Create("scene button");
    target->SetLocalPosition({0, 420, 0});  // clear of every element's own backdrop
    target->SetSizeDelta({200, 100});
    target->AddComponent<Image>();
    int clicks = 0;
    target->AddComponent<Button>()->AddListener([&] { ++clicks; });
    Image* blocker = f.container->blocker;
    // Taps the scene button and compares the count before and after, so it can be used again and
    // again without resetting clicks.
    auto tapReaches = [&] {
        int before = clicks;
        f.run.Tap(target);
        return clicks > before;
    };

    f.run.Step();
    EXPECT_FALSE(blocker->Enabled());
    EXPECT_TRUE(tapReaches());

    auto* notifier = f.popup->ShowNotifier("passes", false);
    // The mere presence of an element does not block; its raycast flag decides.
    EXPECT_FALSE(blocker->Enabled());
    EXPECT_TRUE(tapReaches());
    auto* loader = f.popup->ShowLoader("blocks", true);
    EXPECT_TRUE(blocker->Enabled());
    EXPECT_FALSE(tapReaches());
    // Changing the flag of an element already on screen must update the blocker inside the call,
    // as no frame runs before the check.
    loader->SetContent("now passes", false);
    EXPECT_FALSE(blocker->Enabled());
    notifier->SetContent("now blocks", true);
    // The loader lets touches pass by now, so the notice alone is enough to switch the blocker on.
    EXPECT_TRUE(blocker->Enabled());
    f.container->DestroyAllNotifies();
    // The loader is still shown but does not block, so nothing asks for the blocker any more.
    EXPECT_FALSE(blocker->Enabled()) << "removal counts at once";
    EXPECT_TRUE(tapReaches());

    f.popup->ShowLoader("blocks", true);
    f.run.Step();
    f.popup->EndLoader();
    // Read before the next step, while the ended loader may still be waiting for its removal; it
    // must no longer count.
    EXPECT_FALSE(blocker->Enabled());
    f.popup->ShowDialog("modal", "OK", "", true, nullptr, nullptr);
    EXPECT_FALSE(tapReaches());
    // Longer than the 2 s a notice lives, so a dialog that had picked up the same timer would be
    // gone.
    f.run.StepSeconds(2.5);  // a dialog has no timer
    EXPECT_TRUE(blocker->Enabled());
}

TEST(UINativePopup, ElementTemplatesComeFromTheRegistry) {
    Fixture f;
    Prefabs::Register("Test/PlainNotice", [](World& w, GameObject* parent) {
        GameObject* root = w.Create("plain", parent);
        // The template has to fill in NotifierText itself, because ShowNotifier writes the message
        // through that field.
        root->AddComponent<UINativePopupNotifier>()->NotifierText = root->AddComponent<Label>();
        return root;
    });
    Prefabs::Register("Test/NotANotice", [](World& w, GameObject* parent) { return w.Create("other", parent); });

    // The field holds a template name that is looked up at each show, so a change applies from the
    // next call on.
    f.popup->NativePopupNotifierModel = "Test/PlainNotice";
    auto* plain = f.popup->ShowNotifier("custom", false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->gameObject()->Name(), "plain");
    EXPECT_EQ(plain->NotifierText->text, "custom");

    f.popup->NativePopupNotifierModel = "Test/NotANotice";
    // The template builds an object, but without the notifier component there is nothing to
    // return. That object must not stay behind, which the child count at the end confirms.
    EXPECT_EQ(f.popup->ShowNotifier("x", false), nullptr);
    EXPECT_TRUE(f.run.log().Has(LogLevel::Error, "[UINativePopup] Template \"Test/NotANotice\" has no UINativePopupNotifier"));
    f.popup->NativePopupNotifierModel = "Test/Missing";
    EXPECT_EQ(f.popup->ShowNotifier("x", false), nullptr);
    EXPECT_TRUE(f.run.log().Has(LogLevel::Error, "[Prefabs] No template \"Test/Missing\""));
    f.run.Step();
    // The plain notice is gone too, long before its 2 s are over: asking for a new notice removes
    // the old one even when the new one cannot be made.
    EXPECT_TRUE(f.container->Elements().empty());
    EXPECT_EQ(f.container->gameObject()->ChildCount(), 0u);
    // The templates were registered through static calls and not through the runner, so the test
    // takes its own names out again.
    Prefabs::Unregister("Test/PlainNotice");
    Prefabs::Unregister("Test/NotANotice");
}
