// The loading scene, the menu shell and its bars: the timed start-up, the
// tabs, the top bar's counters and animations, home, and the back key.
#include <gtest/gtest.h>

#include "engine/prefab.h"
#include "flow/popup_container.h"
#include "flow/popup_manager.h"
#include "flow/ui_native_popup.h"
#include "gameplay/play_popups.h"
#include "i18n/n_multi_language.h"
#include "sound/sound_manager.h"
#include "ui/menu_fixture.h"
#include "ui/card_art.h"
#include "ui/game_ui_bottom_tab.h"
#include "ui/game_ui_free_diamond.h"
#include "ui/game_ui_home.h"
#include "ui/game_ui_lucky_spin.h"
#include "ui/game_ui_popup_container.h"
#include "ui/game_ui_shops.h"
#include "ui/game_ui_top_tab.h"
#include "ui/popup_look.h"

using namespace kf;
using test::MenuFixture;

namespace {

GameObject* Panel(GameUI& menu, int tab) { return menu.PanelOf(tab); }

}  // namespace

// A launch is timed from the first stepped frame to the first frame on which the fader is fading.
// The percent is read back after each frame, so the test sees the loading scene as it is drawn.
TEST_F(MenuFixture, TheLoadingSceneCountsUpAndWaits136SecondsBeforeTheFadeHoweverFastItLoads) {
    run.LoadScene(kSceneIntro);
    auto* intro = run.world().FindObjectOfType<GameUIIntro>();
    ASSERT_NE(intro, nullptr);
    std::vector<int> shown;
    // Stays negative until a fade is seen. If none comes within 3 seconds the loop still ends, and
    // the comparison with 1.36 fails instead of the test hanging.
    double fadeAt = -1;
    const double start = run.engine().time().time();
    while (run.engine().time().time() - start < 3 && fadeAt < 0) {
        run.Step();
        // A percent goes in only when it differs from the last one, so a value held over many
        // frames counts once. The shortest hold, 0.02 s, is a little over two frames of 1/120 s,
        // so no step slips by between two reads.
        if (shown.empty() || shown.back() != intro->Percent()) shown.push_back(intro->Percent());
        // The fader is asked only once it exists. The time is taken after the step, so it can be
        // late by up to a frame, which the tolerance of one and a half frames allows for.
        if (NFader::IsInstanceValid() && NFader::Instance()->IsFading()) fadeAt = run.engine().time().time() - start;
    }
    // The comparison is exact: a skipped, repeated or extra step fails it, and so would an 80 or a
    // 90, since the count goes from 70 straight to 100.
    EXPECT_EQ(shown, (std::vector<int>{5, 10, 20, 30, 40, 50, 60, 70, 100}));
    // 1 + 0.02 + 7 x 0.02 + 0.1, past the 1.2 s floor, then 0.1 more; one
    // frame of 1/120 s either way.
    EXPECT_NEAR(fadeAt, 1.36, 1.5 / 120);
    EXPECT_EQ(intro->TextF->gameObject()->GetComponent<Label>()->text, "Loading... 100%");
    // Every manager was made on the way, and the music sounds preloaded.
    EXPECT_NE(UserDataManager::InstanceIfExists(), nullptr);
    EXPECT_NE(SoundManager::InstanceIfExists(), nullptr);
    EXPECT_TRUE(run.log().Contains("Preload"));
    // The fade has only begun when the loop ends; this second lets it finish and bring in the
    // menu.
    run.StepSeconds(1);
    EXPECT_EQ(run.world().ActiveScene(), kSceneMenu);
}

// The fixture sets the last tab to 0, so the menu opens on home. Each later check of the log
// starts from a new mark, because the log keeps its earlier lines and would otherwise match an
// older tap.
TEST_F(MenuFixture, TheMenuSavesTheRecordAndOpensTheTabLastShownWhichATapOnItDoesNotReopen) {
    OpenMenu();
    EXPECT_TRUE(run.log().Contains("[UserDataManager] Save user data: ")) << "saved each time the menu starts";
    EXPECT_EQ(run.engine().time().targetFrameRate(), 120);
    EXPECT_FALSE(run.engine().input().MultiTouchEnabled());
    GameUI& menu = Menu();
    EXPECT_TRUE(Panel(menu, GameUI::kHome)->ActiveSelf());
    EXPECT_TRUE(menu.BottomTab->IsLit(GameUI::kHome));

    struct Case {
        int tab;
        const char* log;
    };
    // Home comes last because it is already open at the start, and a tap on the open tab does
    // nothing. In the order 1, 2, 0 each tap is a real change.
    for (const Case& c : {Case{1, "Go Tab Music"}, {2, "Go Tab Hall"}, {0, "Go Tab Home"}}) {
        SCOPED_TRACE(c.log);
        size_t mark = Mark();
        TapTab(c.tab);
        EXPECT_TRUE(Since(mark, c.log));
        EXPECT_TRUE(Since(mark, "Bottom Tab Click: " + std::to_string(c.tab)));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Panel(menu, i)->ActiveSelf(), i == c.tab);
        // The lights are checked on all five tabs, so the tab just left must have gone dark as
        // well as the new one lit.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(menu.BottomTab->IsLit(i), i == c.tab);
        EXPECT_EQ(GameUI::LastSessionIndex, c.tab);
    }
    EXPECT_TRUE(run.log().Contains("LUCKY_SPIN: ")) << "entering home runs the lucky-spin offer";

    // The tab already shown: no panel change, no log, no popup flow.
    size_t mark = Mark();
    // The loop ended on home, so this tap lands on the tab already shown.
    TapTab(0);
    EXPECT_FALSE(Since(mark, "Go Tab"));
    EXPECT_FALSE(Since(mark, "Bottom Tab Click"));
    EXPECT_FALSE(Since(mark, "LUCKY_SPIN"));

    mark = Mark();
    TapTab(GameUI::kStore);
    EXPECT_TRUE(Since(mark, "Go Tab Store"));
    EXPECT_TRUE(Panel(menu, GameUI::kStore)->ActiveSelf());
    EXPECT_FALSE(Panel(menu, GameUI::kHome)->ActiveSelf());
    EXPECT_EQ(GameUI::LastSessionIndex, GameUI::kStore);

    mark = Mark();
    TapTab(GameUI::kSettings);
    EXPECT_TRUE(Since(mark, "Go Tab Setting"));
    EXPECT_TRUE(Panel(menu, GameUI::kSettings)->ActiveSelf());
    EXPECT_FALSE(Panel(menu, GameUI::kHome)->ActiveSelf());
    EXPECT_EQ(GameUI::LastSessionIndex, GameUI::kSettings);

    // Any other index opens home.
    TapTab(1);
    // No tap is used here, the handler is called directly with 7. The music tab was opened first,
    // so that home showing is a change, and the remembered index stays 7 as given, not home's 0.
    menu.OnTabClick(7);
    EXPECT_TRUE(Panel(menu, GameUI::kHome)->ActiveSelf());
    EXPECT_EQ(GameUI::LastSessionIndex, 7);
}

// The record is filled before the menu opens, so the first texts come from it. After that the
// changes go through the manager's methods, and the bar must follow without the menu being opened
// again.
TEST_F(MenuFixture, TheTopBarShowsLevelExperienceAndCountersAndItsDiamondBumpsOrDrops) {
    User().Level = 1;
    User().Exp = 2;
    User().Diamond = 3;
    User().Music = 120;
    OpenMenu();
    GameUITopTab& top = *Menu().TopTab;
    EXPECT_EQ(top.UserLevel->text, "Lv 1");
    EXPECT_EQ(top.UserDiamond->text, "3");
    EXPECT_EQ(top.UserMusic->text, "120");
    auto coreWidth = [&] { return top.ExpBarCoreImage->gameObject()->Size().x; };
    EXPECT_FLOAT_EQ(coreWidth(), top.MaxExpBarLength / 2) << "2 of the 4 experience level 1 needs";
    // The full length is 2 units less than the container's width.
    EXPECT_FLOAT_EQ(top.MaxExpBarLength, top.ExpBarContainer->gameObject()->Size().x - 2);
    UserDataManager& users = *UserDataManager::Instance();
    // 2 + 2 reaches the 4 that level 1 needs, so the level goes to 2 and the bar falls back to its
    // shortest length.
    users.UserChangeExp(2);  // the level-up resets the experience
    EXPECT_EQ(top.UserLevel->text, "Lv 2");
    EXPECT_FLOAT_EQ(coreWidth(), top.MinExpBarLength);
    top.SetupExpBar(7);
    EXPECT_FLOAT_EQ(coreWidth(), top.MaxExpBarLength);

    // Counts the ghosts in flight: siblings of the diamond icon that bear the clone name. An
    // object already destroyed but still listed among the children is left out.
    auto clones = [&] {
        std::vector<GameObject*> out;
        for (size_t i = 0; i < top.DiamondIcon->Parent()->ChildCount(); ++i) {
            GameObject* c = top.DiamondIcon->Parent()->Child(i);
            if (c->Name() == GameUITopTab::kCloneName && !c->IsDestroyed()) out.push_back(c);
        }
        return out;
    };
    // +5: the number and a bump, a white ghost growing to 1.5 in half a second.
    users.UserChangeDiamond(5);
    // 3 + 5 = 8. The number and the ghost are both there as soon as the call returns, before a
    // frame has run.
    EXPECT_EQ(top.UserDiamond->text, "8");
    ASSERT_EQ(clones().size(), 1u);
    GameObject* ghost = clones()[0];
    EXPECT_EQ(ghost->GetComponent<Label>()->color, Color::White().WithAlpha(0.5f));
    // The ghost starts exactly over the icon it copies.
    EXPECT_EQ(ghost->LocalPosition(), top.DiamondIcon->LocalPosition());
    // Half way through the half second the ghost must have visibly grown; the next 0.35 s bring
    // the total to 0.6 s, past the end of the animation.
    run.StepSeconds(0.25);
    EXPECT_GT(ghost->LocalScale().x, 1.1f);
    run.StepSeconds(0.35);
    EXPECT_TRUE(clones().empty()) << "gone once its animation ends";

    // Spending: the ghost drops 150 units over a second.
    users.UserUseDiamond(2);
    EXPECT_EQ(top.UserDiamond->text, "6");
    ASSERT_EQ(clones().size(), 1u);
    // Fetched anew: the first ghost is gone, and its pointer must not be used again.
    ghost = clones()[0];
    // Taken before any frame runs, as the point the drop is measured from.
    Vec2 from = ghost->AnchoredPosition();
    // At 0.9 s of the one second, more than 100 of the 150 units must be behind it, straight down
    // with x unchanged. The further 0.2 s take it past its end.
    run.StepSeconds(0.9);
    EXPECT_LT(ghost->AnchoredPosition().y, from.y - 100);
    EXPECT_FLOAT_EQ(ghost->AnchoredPosition().x, from.x);
    run.StepSeconds(0.2);
    EXPECT_TRUE(clones().empty());

    // A negative change on its own only updates the number.
    users.UserChangeDiamond(-4);
    // 6 - 4 = 2, and no ghost: the drop belongs to UserUseDiamond, not to a negative amount.
    EXPECT_EQ(top.UserDiamond->text, "2");
    EXPECT_TRUE(clones().empty());
    users.UserChangeMusic(30);
    EXPECT_EQ(top.UserMusic->text, "150");
}

// Minutes are not carried into hours, so 6000 seconds read 100:00 and the text grows by a digit.
// 75 seconds are one minute and 15 left over, 01:15.
TEST(TopTab, TimeStringFromSecondShowsMinutesAndSecondsInTwoDigitsAtLeast) {
    struct Case {
        int seconds;
        const char* text;
    };
    for (const Case& c : {Case{59, "00:59"}, {0, "00:00"}, {60, "01:00"}, {75, "01:15"}, {6000, "100:00"}})
        EXPECT_EQ(GameUITopTab::TimeStringFromSecond(c.seconds), c.text) << c.seconds;
}

TEST_F(MenuFixture, TheCountersOpenTheirShopsWhichClose) {
    OpenMenu();
    GameUIPopupContainer& popups = *Menu().ThePopupContainer;
    run.Tap(Find("DiamondCounter"));
    run.StepSeconds(0.6);
    EXPECT_TRUE(Recorded("top_tab_click_diamond"));
    ASSERT_TRUE(popups.HasAnyPopup());
    EXPECT_NE(popups.TopPopup()->gameObject()->GetComponent<GameUIShopDiamond>(), nullptr);
    EXPECT_TRUE(popups.background->Enabled()) << "the menu behind is dimmed";
    // Looked up inside the top popup, so the button tapped belongs to the shop that was just
    // opened.
    GameObject* close = popups.TopPopup()->gameObject()->FindDescendant(play_popups::kCloseButton);
    ASSERT_NE(close, nullptr);
    run.Tap(close);
    run.StepSeconds(0.6);
    EXPECT_FALSE(popups.HasAnyPopup());

    // The first shop is closed by now, so whatever the container reports from here on is the music
    // shop.
    run.Tap(Find("MusicCounter"));
    run.StepSeconds(0.6);
    EXPECT_TRUE(Recorded("top_tab_click_music"));
    ASSERT_TRUE(popups.HasAnyPopup());
    EXPECT_NE(popups.TopPopup()->gameObject()->GetComponent<GameUIShopMusic>(), nullptr);
    run.Tap(popups.TopPopup()->gameObject()->FindDescendant(play_popups::kCloseButton));
    run.StepSeconds(0.6);
    EXPECT_FALSE(popups.HasAnyPopup());
}

TEST_F(MenuFixture, HomeShowsTheLastSongAndItsBestAndItsDoorToTheLuckySpin) {
    User().LastSongID = "218";
    // The record's second value, 5, is its level: the first three levels are stars and the rest
    // crowns, so 5 - 3 = 2 crowns are lit and the third is dark.
    User().SongRecords.push_back({"218", 5, 900});
    OpenMenu();
    GameUIHome& home = *Menu().HomePanel;
    EXPECT_EQ(home.BotLastPlayTitle->text, "Für Elise");
    EXPECT_EQ(home.BotLastPlayAuthor->text, "Ludwig van Beethoven");
    GameObject* stars = home.ScrollContent->FindChild("Stars");
    std::vector<std::string> shown;
    for (size_t i = 0; i < stars->ChildCount(); ++i) shown.push_back(card_art::StarShown(stars->Child(i)));
    EXPECT_EQ(shown, (std::vector<std::string>{"crown_light", "crown_light", "crown_dark"}));
    EXPECT_EQ(card_art::Shown(home.Cover), "card_best_of_me");
    ASSERT_EQ(home.SetupElements.size(), 1u) << "the store's free diamond";
    EXPECT_NE(home.SetupElements[0]->GetComponent<GameUIFreeDiamond>(), nullptr);

    // Its door opens the wheel (the wheel's own tests say what it does).
    run.Tap(home.LuckySpinButton->gameObject());
    run.Step(2);
    PopupController* wheel = Menu().ThePopupContainer->TopPopup();
    ASSERT_NE(wheel, nullptr);
    EXPECT_NE(wheel->gameObject()->GetComponent<GameUILuckySpin>(), nullptr);
    EXPECT_TRUE(Recorded("open_lucky_spin"));
    wheel->Dismiss();
    run.Step();
    EXPECT_TRUE(run.log().Contains("[Firebase Manager] Setting up Firebase Database"));
    EXPECT_TRUE(run.log().Contains("[Firebase Manager] Push topics are unavailable")) << "then push topics, here without a backend";
}

// Each press undoes one layer: the popup, then the tab, then at home the question about leaving.
// The test starts on the hall with a shop open, so that all the layers are there to be peeled off
// in turn.
TEST_F(MenuFixture, TheBackKeyClosesThePopupThenGoesHomeThenAsksToQuit) {
    OpenMenu();
    TapTab(2);
    run.Tap(Find("DiamondCounter"));
    run.StepSeconds(0.6);
    ASSERT_TRUE(Menu().ThePopupContainer->HasAnyPopup());

    run.PressBack();
    run.StepSeconds(0.6);
    EXPECT_FALSE(Menu().ThePopupContainer->HasAnyPopup()) << "first the popup";
    // The press was used up by the popup; the hall behind it stays open.
    EXPECT_EQ(GameUI::LastSessionIndex, GameUI::kHall);

    run.PressBack();
    run.Step(2);
    EXPECT_EQ(GameUI::LastSessionIndex, GameUI::kHome) << "then back a screen";

    run.PressBack();
    run.Step(2);
    // The question lives in the notices' own container, not in the menu's popup container that
    // held the shop.
    UINativePopupContainer* notices = UINativePopup::Instance()->Container;
    ASSERT_EQ(notices->Elements<UINativePopupDialog>().size(), 1u) << "then the question";
    EXPECT_EQ(notices->Elements<UINativePopupDialog>()[0]->Content->text, "Leave Keyfall?");
    run.PressBack();
    run.Step(2);
    EXPECT_TRUE(notices->Elements<UINativePopupDialog>().empty()) << "the back key answers it: stay";
    EXPECT_FALSE(run.engine().QuitRequested());

    // The last press only dismissed the question, so it has to be asked again before its OK button
    // can be tapped.
    run.PressBack();
    run.Step(2);
    run.Tap(notices->Elements<UINativePopupDialog>()[0]->OkButton->gameObject());
    EXPECT_TRUE(run.engine().QuitRequested());
}

TEST_F(MenuFixture, EveryLocalisedTextOfTheLoadingSceneAndTheMenuHasBothLanguages) {
    auto check = [&](const char* where) {
        std::vector<NMultiLanguageTextBase*> texts;
        for (size_t i = 0; i < run.world().RootCount(); ++i) run.world().Root(i)->GetComponentsInChildren(texts, true);
        // Without this a scene with no texts would pass, as the loop below would have nothing to
        // check. A failure here leaves the lambda only, and the test goes on to the next scene.
        ASSERT_FALSE(texts.empty());
        NLANG& lang = *NLANG::Instance();
        for (NMultiLanguageTextBase* t : texts) {
            SCOPED_TRACE(std::string(where) + ": " + t->gameObject()->Path());
            EXPECT_TRUE(lang.HasKey(t->Key)) << t->Key;
            EXPECT_FALSE(lang.GetString(t->Key, NLanguage::EN).empty());
            EXPECT_FALSE(lang.GetString(t->Key, NLanguage::VN).empty());
        }
    };
    // One frame only: the loading scene goes on to the menu by itself after a little over a
    // second, and its texts are to be read before that.
    run.LoadScene(kSceneIntro);
    run.Step();
    check("intro");
    OpenMenu();
    check("menu");
    NLANG::Instance()->SwitchLanguageTo(NLanguage::VN);
    // The menu was built before the switch, so its existing labels must change their text in
    // place.
    EXPECT_EQ(Find("Caption", Menu().BottomTab->gameObject())->GetComponent<Label>()->text, "Trang chủ");
}

TEST_F(MenuFixture, AResizedScreenRefitsTheBarsAndPanelsAsATabletOrATallPhoneWouldHaveThem) {
    OpenMenu();
    TapTab(GameUI::kMusic);
    GameUI& menu = Menu();
    auto check = [&](int w, int h) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        run.engine().platform().SetScreen(w, h, 300);
        run.Step(3);
        // The bars shrink only on screens less than one and a half times as high as wide.
        // 1536x2048 gives 2/3 x 1.333 = 0.889; 1080x2400 gives 1.481 and 1080x1920 gives 1.185,
        // both held at 1.
        const float k = std::clamp(2.f / 3.f * float(h) / float(w), 0.f, 1.f);
        GameObject* topContent = menu.TopTab->gameObject()->FindChild("Content");
        EXPECT_FLOAT_EQ(topContent->LocalScale().x, k);
        EXPECT_FLOAT_EQ(menu.BottomTab->gameObject()->FindChild("Content")->LocalScale().x, k);
        // The panels fill the screen between the two bars.
        float canvas = run.world().CanvasSize().y;
        Rect area = menu.PanelArea->LocalRect();
        // Positions count from the middle of the canvas with y upwards, so the top edge is half
        // the canvas less the top bar, and the bottom edge the negative half plus the bottom bar.
        float top = menu.PanelArea->LocalPosition().y + area.yMax(), bottom = menu.PanelArea->LocalPosition().y + area.y;
        EXPECT_NEAR(top, canvas / 2 - menu.TopTab->gameObject()->Size().y, 0.01);
        EXPECT_NEAR(bottom, -canvas / 2 + menu.BottomTab->gameObject()->Size().y, 0.01);
        // The list runs to the bottom of its area, scaled with the bars.
        GameObject* list = menu.MusicPanel->ScrollView->gameObject();
        EXPECT_FLOAT_EQ(list->LocalScale().x, k);
        // The size is the one before scaling, so it is multiplied by k to get the height on the
        // canvas. At 0.889 the list has to be 1.125 times as tall to cover the same area.
        EXPECT_NEAR(list->Size().y * k, menu.PanelArea->Size().y - 98, 0.5);
        EXPECT_GE(menu.MusicPanel->ScrollView->GeneratedCount(), 3);
    };
    check(1536, 2048);  // a tablet
    check(1080, 2400);  // a tall phone
    // Comes last because the safe area below is worked out for this screen, where the content is
    // at full scale.
    check(1080, 1920);

    // A notch above and a home indicator below: the bars grow over them.
    const float unit = 640.f / 1080.f;
    // The area starts 60 pixels above the bottom edge and ends 90 below the top. At 640 / 1080 =
    // 0.593 units to the pixel, the bottom bar grows by about 35.6 units and the top bar by 53.3.
    run.engine().platform().SetSafeArea(Rect{0, 60, 1080, 1920 - 60 - 90});
    run.Step(3);
    EXPECT_NEAR(menu.TopTab->gameObject()->Size().y, GameUITopTab::kHeight + 90 * unit, 0.01);
    EXPECT_NEAR(menu.BottomTab->gameObject()->Size().y, GameUIBottomTab::kHeight + 60 * unit, 0.01);
    GameObject* content = menu.TopTab->gameObject()->FindChild("Content");
    // The content's centre plus half the bar's plain height is its top edge, which must lie as far
    // below the canvas top as the notch reaches.
    EXPECT_NEAR(content->Position().y + GameUITopTab::kHeight / 2, run.world().CanvasSize().y / 2 - 90 * unit, 0.01)
        << "what the bar shows sits below the notch";
}
