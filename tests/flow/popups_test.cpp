// Popups stacking in a container, their animations and dismissal, the
// persisted popup times and the digest behind web image file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components.h"
#include "engine/headless.h"
#include "engine/prefab.h"
#include "engine/prefs.h"
#include "flow/callback_helper.h"
#include "flow/popup_container.h"
#include "flow/popup_manager.h"

using namespace kf;

namespace {

// A shop as small as a shop can be: a card ("Content") with a close button
// that closes the popup as every close button does.
class TestShop : public PopupController {
public:
    Button* CloseButton = nullptr;
    // The animation begins in Start, so it is not running yet when Show returns; a test that wants
    // its first frame has to step once.
    void Start() override { DoOpenAnim(PopupAnimationStyle::BUMP, nullptr); }
};

// Builds the popup under the parent, or as a scene root when there is none. The anchors from 0 to
// 1 with a zero size delta stretch it over the whole parent, while the card keeps a fixed size.
GameObject* BuildShop(World& world, GameObject* parent, const char* name) {
    GameObject* root = parent ? parent->CreateChild(name) : world.Create(name);
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSizeDelta({0, 0});
    auto* shop = root->AddComponent<TestShop>();
    // The card must carry this name, since it is the child the popup animations look for and
    // scale.
    GameObject* card = root->CreateChild(PopupController::kContentName);
    card->SetSizeDelta({500, 600});
    card->AddComponent<Image>();
    GameObject* close = card->CreateChild("CloseButton");
    close->SetLocalPosition({200, 250, 0});
    close->SetSizeDelta({80, 80});
    close->AddComponent<Image>();
    shop->CloseButton = close->AddComponent<Button>();
    // The listener holds a Ref and tests it on each click, so it does nothing if the shop no
    // longer exists.
    Ref<TestShop> ref(shop);
    shop->CloseButton->AddListener([ref] {
        if (auto* s = ref.Get()) s->CloseAndDismiss();
    });
    return root;
}

// Gives each test a fresh engine with two shop templates and an empty container. The world owns
// the container, so the raw pointer is good only while run lives.
struct Popups : ::testing::Test {
    HeadlessRunner run;
    PopupContainer* container = nullptr;

    void SetUp() override {
        Prefabs::Register("Test/ShopMusicPanel", [](World& w, GameObject* p) { return BuildShop(w, p, "ShopMusicPanel"); });
        Prefabs::Register("Test/ShopDiamondPanel",
                          [](World& w, GameObject* p) { return BuildShop(w, p, "ShopDiamondPanel"); });
        GameObject* root = run.world().Create("Scene");
        root->SetAnchors({0, 0}, {1, 1});
        root->SetSizeDelta({0, 0});
        container = PopupContainer::Create<PopupContainer>(root, "PopupContainer");
        run.Step();
    }
    // Shows a shop and waits until it is at rest. The open animation takes about 0.45 s, so 0.6 s
    // leaves a margin and the buttons are at their final size and place when a test taps them.
    // Gives null when the template cannot be shown.
    TestShop* Open(const char* which) {
        auto* shop = container->Show<TestShop>(which);
        run.StepSeconds(0.6);  // past the open animation
        return shop;
    }
};

}  // namespace

TEST_F(Popups, AShopOpenedOverAnotherHidesItUntilItIsClosed) {
    EXPECT_FALSE(container->background->Enabled()) << "no popup, no dimming";
    TestShop* music = Open("Test/ShopMusicPanel");
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(container->background->Enabled());
    // Taken while the music shop is open and at full scale; the same point is tapped again later,
    // when that shop is hidden and when it is back.
    Vec2 musicClose = run.ScreenPointOf(music->CloseButton->gameObject());

    TestShop* diamond = Open("Test/ShopDiamondPanel");
    ASSERT_NE(diamond, nullptr);
    EXPECT_FALSE(music->gameObject()->ActiveSelf()) << "the shop below is hidden";
    EXPECT_EQ(container->TopPopup(), diamond);
    EXPECT_EQ(container->Popups(), (std::vector<PopupController*>{music, diamond}));

    // The music shop cannot be closed while the diamond shop covers it: its
    // button is not there to tap. (Both buttons sit on the same spot.)
    run.Tap(musicClose);
    EXPECT_FALSE(music->IsClosing());
    // The tap only starts the closing. The shop leaves the stack after its animation, which is why
    // the list is checked 0.6 s later.
    EXPECT_TRUE(diamond->IsClosing()) << "the tap reached the shop on top";
    run.StepSeconds(0.6);
    EXPECT_TRUE(music->gameObject()->ActiveSelf()) << "closing the diamond shop shows the music shop again";
    EXPECT_EQ(container->Popups(), (std::vector<PopupController*>{music}));
    EXPECT_TRUE(container->background->Enabled());

    run.Tap(musicClose);
    run.StepSeconds(0.6);
    EXPECT_FALSE(container->HasAnyPopup());
    EXPECT_FALSE(container->background->Enabled()) << "the dimming follows the children";
}

// Dismissing the top popup normally shows the one below again. This covers the exception: a popup
// that is itself on the way out must not flash up once more.
TEST_F(Popups, APopupClosingWhenThePopupAboveIsDismissedStaysHidden) {
    TestShop* music = Open("Test/ShopMusicPanel");
    TestShop* diamond = Open("Test/ShopDiamondPanel");
    // The music shop is hidden at this point, yet the call still marks it as closing, and that
    // mark is what keeps it hidden below.
    music->DoCloseAnim(PopupAnimationStyle::BUMP, nullptr);
    diamond->Dismiss();
    run.Step();
    EXPECT_FALSE(music->gameObject()->ActiveSelf());
    EXPECT_TRUE(music->IsClosing());
}

TEST_F(Popups, BumpGrowsTheContentFromFourTenthsWithAnOvershootAndShrinksItBack) {
    // Uses Show and not the Open helper, because Open would step past the animation this test has
    // to watch.
    TestShop* shop = container->Show<TestShop>("Test/ShopMusicPanel");
    GameObject* content = shop->Content();
    run.Step();  // Start: the open animation begins
    EXPECT_NEAR(content->LocalScale().x, PopupController::kClosedScale, 0.02f);
    float peak = 0;
    bool opened = false;
    // Sixty frames outlast the 0.45 s animation, so peak catches the overshoot on the way and the
    // scale read after the loop is the settled one.
    for (int i = 0; i < 60; ++i) {
        run.Step();
        peak = std::max(peak, content->LocalScale().x);
    }
    EXPECT_GT(peak, 1.02f) << "out-back overshoots";
    EXPECT_FLOAT_EQ(content->LocalScale().x, 1.f);

    // Plays the opening again on a popup that is already open, this time with a callback. The two
    // steps end at 0.44 s and 0.46 s, on either side of its end.
    shop->DoOpenAnim(PopupAnimationStyle::BUMP, [&] { opened = true; });
    run.StepSeconds(0.44);
    EXPECT_FALSE(opened);
    run.StepSeconds(0.02);
    EXPECT_TRUE(opened) << "the callback runs when the content is full size";

    bool closed = false;
    shop->DoCloseAnim(PopupAnimationStyle::BUMP, [&] { closed = true; });
    // Checked before any step: the closing mark and the disabled buttons must take effect inside
    // the call, or a second tap in the same frame could still get through.
    EXPECT_TRUE(shop->IsClosing());
    EXPECT_FALSE(shop->CloseButton->interactable) << "nothing can be tapped while it closes";
    run.StepSeconds(0.46);
    EXPECT_TRUE(closed);
    // DoCloseAnim only shrinks the card and runs the callback. It does not remove the popup, so
    // shop can still be used below.
    EXPECT_FLOAT_EQ(content->LocalScale().x, PopupController::kClosedScale);

    // Any other style does nothing, the callback neither.
    bool other = false;
    shop->DoOpenAnim(PopupAnimationStyle::UNKNOWN, [&] { other = true; });
    run.StepSeconds(0.5);
    EXPECT_FALSE(other);
}

TEST_F(Popups, WithoutContentNothingAnimatesAndTheCloseButtonNeverDismisses) {
    TestShop* shop = container->Show<TestShop>("Test/ShopMusicPanel");
    // The card goes before the shop's Start has run, so the warning checked below comes from the
    // open animation that Start asks for.
    run.world().Destroy(shop->Content());
    run.Step();
    EXPECT_TRUE(run.log().Has(LogLevel::Warning, "Content not found, popup action failed"));
    bool called = false;
    shop->DoCloseAnim(PopupAnimationStyle::BUMP, [&] { called = true; });
    run.StepSeconds(1);
    // The callback is dropped, not run early, so anything chained to the end of the animation does
    // not happen either.
    EXPECT_FALSE(called);
    EXPECT_FALSE(shop->IsClosing()) << "the warning comes before anything else";
    EXPECT_TRUE(container->HasAnyPopup());
}

TEST_F(Popups, DismissRunsEveryHandlerInOrderThenDestroysAndStopsTheAnimations) {
    TestShop* shop = container->Show<TestShop>("Test/ShopMusicPanel");
    run.Step();  // the open animation runs
    std::vector<int> calls;
    shop->OnDismissAction.push_back([&] { calls.push_back(1); });
    shop->OnDismissAction.push_back([&] {
        calls.push_back(2);
        EXPECT_FALSE(shop->gameObject()->IsDestroyed()) << "handlers run before the popup goes";
    });
    // Watches the object without keeping it alive, so the last check can tell when it is really
    // gone.
    Ref<GameObject> object(shop->gameObject());
    ASSERT_TRUE(run.engine().tweens().IsTweening(shop));
    shop->Dismiss();
    // A second Dismiss must do nothing; if it ran the handlers again, calls would read 1, 2, 1, 2.
    shop->Dismiss();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    // The tweens are gone before the next frame, so none can touch a popup that is about to be
    // destroyed. The object itself lasts until the step below.
    EXPECT_FALSE(run.engine().tweens().IsTweening(shop)) << "its animations stop with it";
    run.Step();
    EXPECT_FALSE(object.Alive());
}

TEST_F(Popups, AMissingTemplateOpensNothingAndLeavesThePopupBelowShown) {
    TestShop* music = Open("Test/ShopMusicPanel");
    EXPECT_EQ(container->ShowPopup("Test/NoSuchPanel"), nullptr);
    EXPECT_TRUE(music->gameObject()->ActiveSelf());
    // The template exists, but its root carries a TestShop and no Button. The shop built for this
    // call must not stay in the stack or keep the music shop hidden.
    EXPECT_EQ(container->Show<Button>("Test/ShopDiamondPanel"), nullptr) << "not the popup the opener expects";
    run.Step();
    EXPECT_EQ(container->Popups(), (std::vector<PopupController*>{music}));
    EXPECT_TRUE(music->gameObject()->ActiveSelf());

    // With a plain object among the children, the lookup warns and gives null; it does not fall
    // back to the music shop.
    container->gameObject()->CreateChild("NotAPopup");
    EXPECT_EQ(container->CheckAndReturnJustAfterPopup(), nullptr);
    EXPECT_TRUE(run.log().Has(LogLevel::Warning, "Wrong logic, check it now"));
}

TEST(PopupManager, TimesSurviveAsIsoTextAndUnreadableOnesCountAsLongAgo) {
    HeadlessRunner::Options o;
    // The process id keeps test runs going on at the same time out of each other's folder, and the
    // removal below clears what an earlier process with the same id may have left.
    auto dir = std::filesystem::temp_directory_path() / ("kf-popup-times-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    o.dataDir = dir;
    // Parsing needs no engine, so the expected instant is fixed before the first runner exists.
    // 23:30:05 at +07:00 is 16:30:05 UTC.
    const PopupManager::Time shown = PopupManager::ParseTime("2026-03-01T23:30:05+07:00").value();
    {
        // Lives in its own block so that it is shut down before a second runner opens the same
        // data folder, as in a relaunch.
        HeadlessRunner run(o);
        PopupManager* popups = PopupManager::Instance();
        EXPECT_EQ(popups->LUCKY_SPIN_LastTime(), PopupManager::LongAgo()) << "never shown";
        popups->SetLUCKY_SPIN_LastTime(shown);
        std::string text = run.engine().prefs().GetString("LUCKY_SPIN_LastTime");
        EXPECT_EQ(PopupManager::ParseTime(text), shown) << text;
        EXPECT_EQ(popups->RATING_POPUP_LastTime(), PopupManager::LongAgo());
    }
    {
        HeadlessRunner run(o);
        EXPECT_EQ(PopupManager::Instance()->LUCKY_SPIN_LastTime(), shown) << "kept across a relaunch";
        // What a culture-bound writer would have left, and other rubbish.
        for (const char* bad : {"3/1/2026 11:30:05 PM", "2026-02-30T10:00:00Z", "2026-03-01T24:00:00Z",
                                "2026-03-01T10:00:00", "2026-03-01 10:00:00Z", ""}) {
            // Written behind the manager's back, so the getter has to read the preferences each
            // time and may not cache. The list holds a day that February lacks, an hour of 24, a
            // time without an offset and a space in place of the T; each must read as long ago, so
            // a damaged entry never stops a popup from being due.
            run.engine().prefs().SetString("LUCKY_SPIN_LastTime", bad);
            EXPECT_EQ(PopupManager::Instance()->LUCKY_SPIN_LastTime(), PopupManager::LongAgo()) << bad;
        }
    }
    std::filesystem::remove_all(dir);

    using namespace std::chrono;
    EXPECT_EQ(PopupManager::ParseTime("2026-03-01T16:30:05Z"), shown) << "the offset decides the instant";
    // 12:00:05 plus 4 h 30 min is 16:30:05 UTC, the same instant again, this time with a negative
    // offset that is not a whole hour.
    EXPECT_EQ(PopupManager::ParseTime("2026-03-01T12:00:05-04:30"), shown);
    PopupManager::Time now = PopupManager::Now();
    // The text has to keep all the precision that Now returns, or the time read back would differ
    // from the one written.
    EXPECT_EQ(PopupManager::ParseTime(PopupManager::FormatTime(now)), now);
    EXPECT_EQ(PopupManager::ParseTime(PopupManager::FormatTime(PopupManager::LongAgo())), PopupManager::LongAgo());
}

TEST(SDKUtils, Md5IsTheLowercaseHexDigestOfTheText) {
    HeadlessRunner run;
    EXPECT_EQ(SDKUtils::Md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The digest is taken over the bytes of the string, so this file must stay in UTF-8 for the
    // expected value to hold.
    EXPECT_EQ(SDKUtils::Md5("Tiếng Việt"), "ad35b2da797ec3aa7781782676b0fc8a");
    EXPECT_EQ(SDKUtils::Md5(""), std::nullopt);
    EXPECT_TRUE(run.log().Has(LogLevel::Warning, "[SDKUtils][Md5] Invalid link, return null"));
}
