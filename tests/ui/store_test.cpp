// The store: its two tabs, remembered for the run; the music packs on the
// store panel and in the music shop, the diamond shop when the player is
// short; the free offers paid for with rewarded videos.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/ui_native_popup.h"
#include "gameplay/play_popups.h"
#include "ui/game_ui_popup_container.h"
#include "ui/game_ui_shops.h"
#include "ui/game_ui_store.h"
#include "ui/game_ui_top_tab.h"
#include "ui/menu_fixture.h"
#include "ui/store_offers.h"

using namespace kf;
using test::MenuFixture;

namespace {

struct Store : MenuFixture {
    Store() { GameUIStore::LastSessionIndex = 0; }

    GameUIStore& OpenStore() {
        OpenMenu();
        TapTab(GameUI::kStore);
        return *Menu().StorePanel;
    }
    GameUIPopupContainer& Popups() { return *Menu().ThePopupContainer; }
    GameObject* TopPopup() {
        PopupController* top = Popups().TopPopup();
        return top ? top->gameObject() : nullptr;
    }
    template <typename T>
    bool TopIs() {
        GameObject* top = TopPopup();
        return top && top->GetComponent<T>();
    }
    void TapStoreTab(int index) {
        run.Tap(Find("GameUIStoreTab")->FindDescendant("Tab" + std::to_string(index)));
        run.Step(2);
    }
    static bool Shown(const std::vector<GameObject*>& group) {
        for (GameObject* o : group)
            if (!o->ActiveSelf()) return false;
        return !group.empty();
    }
    static bool Hidden(const std::vector<GameObject*>& group) {
        for (GameObject* o : group)
            if (o->ActiveSelf()) return false;
        return !group.empty();
    }
    // The notices on screen now, oldest first.
    static std::vector<std::string> Notices() {
        std::vector<std::string> out;
        if (!UINativePopup::IsInstanceValid()) return out;
        for (auto* n : UINativePopup::Instance()->Container->Elements<UINativePopupNotifier>())
            out.push_back(n->NotifierText->text);
        return out;
    }
    int Heard(const std::string& clip) {
        int n = 0;
        for (auto& e : run.audio().OneShots()) n += e.clip == "Audio/Sounds/" + clip;
        return n;
    }
};

}  // namespace

TEST_F(Store, AMusicPackTakesExactlyItsPriceOnTheStorePanelAndInTheMusicShop) {
    struct Case {
        int pack;
        const char* notice;
    };
    const Case cases[] = {{1, "You traded 2 diamonds for 250 music notes!"},
                          {2, "You traded 5 diamonds for 640 music notes!"},
                          {3, "You traded 10 diamonds for 1400 music notes!"}};
    OpenStore();
    for (bool inShop : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(inShop ? "music shop, pack " : "store, pack ") + std::to_string(c.pack));
            const MusicPackOffer& offer = StoreOffers::kMusicPacks[size_t(c.pack - 1)];
            User().Diamond = offer.price;
            User().Music = 7;
            GameObject* screen = Menu().StorePanel->gameObject();
            if (inShop) {
                ASSERT_NE(Menu().ShowMusicShop(), nullptr);
                run.StepSeconds(0.6);
                screen = TopPopup();
            }
            run.audio().Clear();
            size_t mark = Mark();
            run.Tap(screen->FindDescendant("BuyMusicPack" + std::to_string(c.pack)));
            run.Step(2);
            EXPECT_EQ(User().Diamond, 0);
            EXPECT_EQ(User().Music, 7 + offer.music);
            EXPECT_EQ(Notices(), std::vector<std::string>{c.notice});
            EXPECT_EQ(Heard("Money"), 1);
            EXPECT_TRUE(Since(mark, "[Firebase Analys]: shop_music_pack_" + std::to_string(c.pack)));
            // A plain change of diamonds: the top bar neither drops nor bumps its icon.
            EXPECT_EQ(Find(GameUITopTab::kCloneName), nullptr);
            EXPECT_EQ(Menu().TopTab->UserDiamond->text, "0");
            if (inShop) {
                EXPECT_TRUE(TopIs<GameUIShopMusic>()) << "the shop stays open";
                Popups().TopPopup()->Dismiss();
            }
            run.StepSeconds(2.5);  // the notice goes
        }
    }
}

TEST_F(Store, ShortOfAPacksPriceTheDiamondShopOpensAndNothingElseChanges) {
    OpenStore();
    for (bool inShop : {false, true}) {
        for (int pack = 1; pack <= 3; ++pack) {
            SCOPED_TRACE(std::string(inShop ? "music shop, pack " : "store, pack ") + std::to_string(pack));
            User().Diamond = StoreOffers::kMusicPacks[size_t(pack - 1)].price - 1;
            User().Music = 7;
            GameObject* screen = Menu().StorePanel->gameObject();
            if (inShop) {
                ASSERT_NE(Menu().ShowMusicShop(), nullptr);
                run.StepSeconds(0.6);
                screen = TopPopup();
            }
            run.audio().Clear();
            size_t mark = Mark();
            run.Tap(screen->FindDescendant("BuyMusicPack" + std::to_string(pack)));
            run.Step(2);
            EXPECT_TRUE(TopIs<GameUIShopDiamond>());
            EXPECT_EQ(User().Diamond, StoreOffers::kMusicPacks[size_t(pack - 1)].price - 1);
            EXPECT_EQ(User().Music, 7);
            EXPECT_TRUE(Notices().empty());
            EXPECT_EQ(Heard("Money"), 0);
            EXPECT_FALSE(Since(mark, "[Firebase Analys]: shop_music_pack"));
            // Over the music shop when it came from there.
            while (PopupController* top = Popups().TopPopup()) {
                top->Dismiss();
                run.Step();
            }
            run.StepSeconds(0.6);
        }
    }
}

TEST_F(Store, TheStoreOpensOnItsItemsAndTheLitTabDoesNothingWhenPressed) {
    GameUIStore& store = OpenStore();
    EXPECT_TRUE(Shown(store.Items));
    EXPECT_TRUE(Hidden(store.Services));
    EXPECT_TRUE(store.Tabs->IsLit(0));
    EXPECT_FALSE(store.Tabs->IsLit(1));
    EXPECT_TRUE(run.log().Contains("Load items"));
    EXPECT_TRUE(Recorded("store_tab_items"));

    size_t mark = Mark();
    TapStoreTab(0);
    EXPECT_FALSE(Since(mark, "On Tab Click"));
    EXPECT_FALSE(Since(mark, "Load "));
    EXPECT_FALSE(Since(mark, "[Firebase Analys]: store_tab"));

    TapStoreTab(1);
    EXPECT_TRUE(Since(mark, "On Tab Click: 1"));
    EXPECT_TRUE(Since(mark, "Load services"));
    EXPECT_TRUE(Since(mark, "[Firebase Analys]: store_tab_services"));
    EXPECT_TRUE(Hidden(store.Items));
    EXPECT_TRUE(Shown(store.Services));
    EXPECT_TRUE(store.Tabs->IsLit(1));
    EXPECT_FALSE(store.Tabs->IsLit(0));
    EXPECT_EQ(GameUIStore::LastSessionIndex, 1);

    mark = Mark();
    TapStoreTab(1);
    EXPECT_FALSE(Since(mark, "On Tab Click"));
    EXPECT_FALSE(Since(mark, "[Firebase Analys]: store_tab"));
}

TEST_F(Store, TheTabLeftIsShownAgainForTheRestOfTheRunButNotAfterARestart) {
    OpenStore();
    TapStoreTab(1);
    TapTab(GameUI::kHome);
    size_t mark = Mark();
    TapTab(GameUI::kStore);
    GameUIStore* store = Menu().StorePanel;
    EXPECT_TRUE(Since(mark, "Load services"));
    EXPECT_TRUE(Shown(store->Services));
    EXPECT_TRUE(Hidden(store->Items));
    EXPECT_TRUE(store->Tabs->IsLit(1));

    // A new menu scene, as after a run: the menu reopens the store on its tab 1.
    run.LoadScene(kSceneMenu);
    run.Step(2);
    store = Menu().StorePanel;
    EXPECT_TRUE(Shown(store->Services));
    EXPECT_TRUE(store->Tabs->IsLit(1));
    EXPECT_FALSE(store->Tabs->IsLit(0));

    // A new process starts from 0; nothing saved brings tab 1 back.
    GameUIStore::LastSessionIndex = 0;
    GameUI::LastSessionIndex = GameUI::kStore;
    run.LoadScene(kSceneMenu);
    run.Step(2);
    store = Menu().StorePanel;
    EXPECT_TRUE(Shown(store->Items));
    EXPECT_TRUE(Hidden(store->Services));
    EXPECT_TRUE(store->Tabs->IsLit(0));
}

TEST_F(Store, EverySwitchOfTabAndEveryOpeningScrollsBackToTheTop) {
    // A square screen: the items run past the bottom of the panel.
    run.engine().platform().SetScreen(800, 800, 300);
    GameUIStore& store = OpenStore();
    ScrollRect& scroll = *store.TheScrollView;
    ASSERT_GT(scroll.MaxOffset(), 40) << "the items must scroll for this test";
    auto scrollDown = [&] {
        run.Wheel(run.ScreenPointOf(scroll.gameObject()), -10);
        run.StepSeconds(0.6);
        ASSERT_GT(scroll.ScrollOffset(), 40);
    };

    scrollDown();
    TapStoreTab(1);
    EXPECT_EQ(scroll.ScrollOffset(), 0);
    TapStoreTab(0);
    EXPECT_EQ(scroll.ScrollOffset(), 0) << "the items again from their top";
    EXPECT_EQ(scroll.VerticalNormalizedPosition(), 1);

    scrollDown();
    TapTab(GameUI::kHome);
    TapTab(GameUI::kStore);
    EXPECT_EQ(scroll.ScrollOffset(), 0);
}
