// The store: its two tabs, remembered for the run; the music packs on the
// store panel and in the music shop, the diamond shop when the player is
// short; the free offers paid for with rewarded videos.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flow/ui_native_popup.h"
#include "services/inhouse_sdk.h"
#include "services/rewarded_video_overlay.h"
#include "ui/game_ui_popup_container.h"
#include "ui/game_ui_shops.h"
#include "ui/game_ui_store.h"
#include "ui/game_ui_top_tab.h"
#include "ui/menu_fixture.h"
#include "ui/store_offers.h"

using namespace kf;
using test::MenuFixture;

namespace {

// Reads the record in Update, before the frame's timelines run, and in
// LateUpdate, after them: a change between the two came from a timeline.
class RecordProbe : public Component {
public:
    // Set when the record read in LateUpdate differs from the one read in the same frame's Update.
    bool changedByATimeline = false;
    // Set when the record changed between one frame's LateUpdate and the next frame's Update, that
    // is, outside the timelines.
    bool changedElsewhere = false;
    void Update() override {
        // The first Update has nothing to compare with. Without seen_, a record that is not zero
        // would count as a change as soon as the probe starts.
        if (seen_ && Read() != last_) changedElsewhere = true;
        last_ = Read();
        seen_ = true;
    }
    // Relies on Update having stored this frame's value first, and stores its own for the next
    // frame's Update.
    void LateUpdate() override {
        if (Read() != last_) changedByATimeline = true;
        last_ = Read();
    }

private:
    // Packs both balances into one number so that a single comparison covers them: 3 diamonds and
    // 20 notes read as 3000020. Two records stay distinct as long as the notes are below a
    // million.
    static long Read() {
        const IUser& user = UserDataManager::Instance()->CurrentUser;
        return long(user.Diamond) * 1000000 + user.Music;
    }
    long last_ = 0;
    bool seen_ = false;
};

// Plays the store through the menu, with real taps, popups and notices, and with the ad layer sped
// up by settings. The balances are read and written straight in the player's record, so a test
// sets them before a tap and compares them after it.
struct Store : MenuFixture {
    GameUIStore& OpenStore() {
        OpenMenu();
        TapTab(GameUI::kStore);
        return *Menu().StorePanel;
    }
    GameUIPopupContainer& Popups() { return *Menu().ThePopupContainer; }
    // Null when no popup is open; callers that go on to search in it open a shop first.
    GameObject* TopPopup() {
        PopupController* top = Popups().TopPopup();
        return top ? top->gameObject() : nullptr;
    }
    // False when no popup is open, as well as when the top one is of another kind.
    template <typename T>
    bool TopIs() {
        GameObject* top = TopPopup();
        return top && top->GetComponent<T>();
    }
    void TapStoreTab(int index) {
        run.Tap(Find("GameUIStoreTab")->FindDescendant("Tab" + std::to_string(index)));
        run.Step(2);
    }
    // An empty group is neither shown nor hidden, so a list the store failed to fill cannot pass.
    // A group that is partly active fails both checks too, which makes Hidden more than the
    // opposite of Shown. Each object's own flag is read, whatever its parents' state.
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
        // Asked first, so that looking for notices does not depend on the popup singleton being
        // there; without it there are none.
        if (!UINativePopup::IsInstanceValid()) return out;
        for (auto* n : UINativePopup::Instance()->Container->Elements<UINativePopupNotifier>())
            out.push_back(n->NotifierText->text);
        return out;
    }
    // Counts exact matches among the sounds recorded since the last Clear of the audio, so a test
    // clears it right before the tap it measures.
    int Heard(const std::string& clip) {
        int n = 0;
        for (auto& e : run.audio().OneShots()) n += e.clip == "Audio/Sounds/" + clip;
        return n;
    }

    // --- rewarded videos, from the real ad layer and its two networks ---
    void Set(const std::string& key, const std::string& value) { run.engine().settings().Override(key, value); }
    // Both networks up at once, a video loaded in 0.3 s, one second long.
    void QuickVideos() {
        // The keys are put together from the network's prefix and a suffix, and both networks get
        // the same times. The tests call this before OpenMenu, so the values are in place when the
        // menu comes up.
        for (std::string net : {"ADMOB_NET_", "VEXA_NET_"}) {
            Set(net + "INIT_SECONDS", "0.1");
            Set(net + "LOAD_SECONDS", "0.3");
            Set(net + "VIDEO_SECONDS", "1");
        }
    }
    // Neither network ever gets a video to show.
    void NoVideos() {
        QuickVideos();
        // The short times from QuickVideos stay, so a test need not wait long to be sure that no
        // video is coming.
        for (std::string net : {"ADMOB_NET_", "VEXA_NET_"}) Set(net + "FILL_RATE", "0");
    }
    // The condition is checked before the first step, so one that already holds costs no time.
    // Each round is a frame of 1/120 s: a limit of 0.1 s allows about 12 frames before it gives up
    // with false.
    bool Until(const std::function<bool()>& done, double seconds) {
        for (double t = 0; !done(); t += 1.0 / 120) {
            if (t >= seconds) return false;
            run.Step();
        }
        return true;
    }
    // The limit is generous next to the 0.1 s for starting and 0.3 s for loading set in
    // QuickVideos; running into it means that no video came.
    bool VideoReady() {
        return Until([] { return InhouseSDK::Instance()->IsThereAnyVideoAd(); }, 5);
    }
    // Null when no video is on screen, so it has to be checked or awaited before it is used.
    static RewardedVideoOverlay* Video() { return RewardedVideoOverlay::Current(); }
    void CloseVideo() {
        // Ends only this helper when it fails; the calling test goes on.
        ASSERT_NE(Video(), nullptr);
        run.Tap(Video()->CloseButton->gameObject());
    }

    // The five buttons that pay for a video, and where each is.
    enum class Where { Store, DiamondShop, MusicShop, Home };
    // One row of the table the video tests run through: where the button is, what it pays, and the
    // notice, sound and event that must come with the payment.
    struct Offer {
        Where where;
        const char* button;
        int diamonds, music;
        const char* notice;  // empty: none
        const char* sound;
        const char* event;
    };
    // The order matters in one place: the offline test takes the store's free music by its index,
    // 1. The store and the shops use the same button names, so a button is identified only
    // together with its place.
    static constexpr Offer kOffers[] = {
        {Where::Store, "GetFreeDiamond", 1, 0, "You received 1 diamonds!", "Diamond", "shop_diamond_free"},
        {Where::Store, "GetFreeMusic", 0, 100, "You received 100 music notes!", "Money", "shop_music_free"},
        {Where::DiamondShop, "GetFreeDiamond", 1, 0, "You received 1 diamonds!", "Diamond", "shop_diamond_free"},
        {Where::MusicShop, "GetFreeMusic", 0, 100, "You received 100 music notes!", "Money", "shop_music_free"},
        {Where::Home, "GameUIFreeDiamond", 1, 0, "", "Diamond", "get_video_award_diamond_home"},
    };
    // Labels the failing row in a trace. The names are looked up by the enum's value and must stay
    // in the order of Where.
    static std::string Name(const Offer& o) {
        const char* where[] = {"store", "diamond shop", "music shop", "home"};
        return std::string(where[int(o.where)]) + ": " + o.button;
    }
    // The offer's button, on its screen: the store's services tab, a shop
    // opened over the menu, or home.
    GameObject* ButtonOf(const Offer& o) {
        // Finding the button also moves the menu to the screen it is on, so this is called anew
        // for each offer, and before the mark is set.
        switch (o.where) {
            case Where::Store:
                TapTab(GameUI::kStore);
                TapStoreTab(1);
                return Menu().StorePanel->gameObject()->FindDescendant(o.button);
            case Where::DiamondShop:
            case Where::MusicShop:
                // A shop that does not open gives null here, before the top popup is used below.
                if (!(o.where == Where::DiamondShop ? Menu().ShowDiamondShop() : Menu().ShowMusicShop())) return nullptr;
                // Lets the shop finish opening, so that the tap lands where the button comes to
                // rest.
                run.StepSeconds(0.6);
                // Searched inside the popup: the store panel beneath has a button of the same
                // name.
                return TopPopup()->FindDescendant(o.button);
            case Where::Home: TapTab(GameUI::kHome); return Find(o.button);
        }
        return nullptr;
    }
    // Back to a bare menu: no popup, no notice, no video.
    void Clear() {
        // Popups go from the top down, with a frame after each dismissal before the container is
        // asked for the next one.
        while (PopupController* top = Popups().TopPopup()) {
            top->Dismiss();
            run.Step();
        }
        if (Video()) CloseVideo();
        // Outlasts the notices, so that the next offer's exact comparison starts from an empty
        // screen.
        run.StepSeconds(2.5);
    }
    // The record holds what it held before plus the offer's gain.
    bool Paid(const Offer& o, int diamonds, int music) {
        // Both balances are compared, so an offer that also touched the other currency would fail.
        return User().Diamond == diamonds + o.diamonds && User().Music == music + o.music;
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
            // Packs are numbered from 1 in the buttons and events, and from 0 in the table.
            const MusicPackOffer& offer = StoreOffers::kMusicPacks[size_t(c.pack - 1)];
            // Exactly the price, the smallest balance that can buy. The 7 notes show that the pack
            // is added to what was there: pack 1 takes 2 diamonds to 0 and 7 notes to 257.
            User().Diamond = offer.price;
            User().Music = 7;
            // The pack buttons have the same names in both places, so the search has to start from
            // the screen under test.
            GameObject* screen = Menu().StorePanel->gameObject();
            if (inShop) {
                ASSERT_NE(Menu().ShowMusicShop(), nullptr);
                run.StepSeconds(0.6);
                screen = TopPopup();
            }
            // Cleared once the shop is open, so that only sounds from the purchase are counted.
            run.audio().Clear();
            size_t mark = Mark();
            run.Tap(screen->FindDescendant("BuyMusicPack" + std::to_string(c.pack)));
            run.Step(2);
            EXPECT_EQ(User().Diamond, 0);
            EXPECT_EQ(User().Music, 7 + offer.music);
            // Compares the whole list: a second notice, or one left from the previous pack, fails
            // as well.
            EXPECT_EQ(Notices(), std::vector<std::string>{c.notice});
            EXPECT_EQ(Heard("Money"), 1);
            EXPECT_TRUE(Since(mark, "[Firebase Analys]: shop_music_pack_" + std::to_string(c.pack)));
            // A plain change of diamonds: the top bar neither drops nor bumps its icon.
            EXPECT_EQ(Find(GameUITopTab::kCloneName), nullptr);
            EXPECT_EQ(Menu().TopTab->UserDiamond->text, "0");
            if (inShop) {
                EXPECT_TRUE(TopIs<GameUIShopMusic>()) << "the shop stays open";
                // Closed by hand so that the next pack starts from the store panel alone.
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
            // One diamond short, the largest balance that must still be refused: 1, 4 and 9 for
            // the three packs.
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
            // Without a pack number, so a purchase event for any of the packs would be found.
            EXPECT_FALSE(Since(mark, "[Firebase Analys]: shop_music_pack"));
            // Over the music shop when it came from there.
            while (PopupController* top = Popups().TopPopup()) {
                // From the store panel there is one popup to dismiss; from the music shop there
                // are two, the diamond shop on top.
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
    // Opening the store already counts as a switch to the first tab: it loads the items and
    // records their event without a tap on the tab.
    EXPECT_TRUE(run.log().Contains("Load items"));
    EXPECT_TRUE(Recorded("store_tab_items"));

    size_t mark = Mark();
    TapStoreTab(0);
    EXPECT_FALSE(Since(mark, "On Tab Click"));
    // The space at the end matches the loading lines of both tabs.
    EXPECT_FALSE(Since(mark, "Load "));
    EXPECT_FALSE(Since(mark, "[Firebase Analys]: store_tab"));

    // The mark from before the lit tab's press still serves, as that press has just been shown to
    // log none of these lines.
    TapStoreTab(1);
    EXPECT_TRUE(Since(mark, "On Tab Click: 1"));
    EXPECT_TRUE(Since(mark, "Load services"));
    EXPECT_TRUE(Since(mark, "[Firebase Analys]: store_tab_services"));
    EXPECT_TRUE(Hidden(store.Items));
    EXPECT_TRUE(Shown(store.Services));
    EXPECT_TRUE(store.Tabs->IsLit(1));
    EXPECT_FALSE(store.Tabs->IsLit(0));
    EXPECT_EQ(GameUIStore::LastSessionIndex, 1);

    // Needs a new mark, since the lines of the real switch lie after the old one.
    mark = Mark();
    TapStoreTab(1);
    EXPECT_FALSE(Since(mark, "On Tab Click"));
    EXPECT_FALSE(Since(mark, "[Firebase Analys]: store_tab"));
}

TEST_F(Store, TheTabLeftIsShownAgainForTheRestOfTheRunButNotAfterARestart) {
    OpenStore();
    TapStoreTab(1);
    // Leaving for home and coming back keeps the same store panel's scene; the services are loaded
    // again on return, not merely left visible.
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
    // The assertion at its end makes sure the list really moved; otherwise an offset of 0 after
    // the switch would prove nothing.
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
    // The normalized position runs the other way from the offset: 1 is the top.
    EXPECT_EQ(scroll.VerticalNormalizedPosition(), 1);

    // This time the tab inside the store does not change, so the reset has to come from opening
    // the store itself.
    scrollDown();
    TapTab(GameUI::kHome);
    TapTab(GameUI::kStore);
    EXPECT_EQ(scroll.ScrollOffset(), 0);
}

TEST_F(Store, EveryFreeOfferPaysOnceItsVideoHasBeenWatchedToTheEndAndClosed) {
    QuickVideos();
    User().Diamond = 3;
    User().Music = 20;
    OpenMenu();
    for (const Offer& o : kOffers) {
        SCOPED_TRACE(Name(o));
        ASSERT_TRUE(VideoReady());
        // Taken anew for each offer because the gains add up over the loop: from 3 diamonds and 20
        // notes to 6 and 220 after all five.
        const int diamonds = User().Diamond, music = User().Music;
        GameObject* button = ButtonOf(o);
        ASSERT_NE(button, nullptr);
        run.audio().Clear();
        size_t mark = Mark();
        run.Tap(button);
        run.Step(2);
        ASSERT_NE(Video(), nullptr) << "the video plays";
        ASSERT_TRUE(Until([] { return Video()->Completed(); }, 3));
        // The video has reached its end but is still open; half a second is ample time for a
        // payment made too early to show.
        run.StepSeconds(0.5);
        EXPECT_TRUE(User().Diamond == diamonds && User().Music == music) << "nothing while the end card is up";
        EXPECT_FALSE(Since(mark, std::string("[Firebase Analys]: ") + o.event));

        // Added before the video is closed, so that it has the old balances to compare with when
        // the payment arrives.
        auto* probe = run.world().Create("Probe")->AddComponent<RecordProbe>();
        CloseVideo();
        // Stops on the first frame with any change, right or wrong; the amounts are checked after
        // it.
        ASSERT_TRUE(Until([&] { return User().Diamond != diamonds || User().Music != music; }, 0.1))
            << "paid as the video closes";
        EXPECT_TRUE(Paid(o, diamonds, music));
        EXPECT_TRUE(probe->changedByATimeline && !probe->changedElsewhere)
            << "paid by the timing facility's update after the video's answer, not inside it";
        // Each offer gets a probe of its own, as the flags are not reset.
        run.world().Destroy(probe->gameObject());
        EXPECT_EQ(Heard(o.sound), 1);
        EXPECT_EQ(Notices(), *o.notice ? std::vector<std::string>{o.notice} : std::vector<std::string>{});
        EXPECT_TRUE(Since(mark, std::string("[Firebase Analys]: ") + o.event));
        // A second payment arriving late would show within this time.
        run.StepSeconds(1);
        EXPECT_TRUE(Paid(o, diamonds, music)) << "once";
        Clear();
    }
}

TEST_F(Store, AVideoClosedBeforeItsEndPaysNothing) {
    QuickVideos();
    OpenMenu();
    for (const Offer& o : kOffers) {
        SCOPED_TRACE(Name(o));
        ASSERT_TRUE(VideoReady());
        GameObject* button = ButtonOf(o);
        ASSERT_NE(button, nullptr);
        run.audio().Clear();
        size_t mark = Mark();
        run.Tap(button);
        // Less than half of the one-second video, so closing it here is an early exit.
        run.StepSeconds(0.4);
        CloseVideo();
        ASSERT_TRUE(Until([] { return !Video(); }, 1));
        run.StepSeconds(1);
        // Nothing has been paid in earlier rounds either, so the balances must still be at zero
        // for each offer.
        EXPECT_EQ(User().Diamond, 0);
        EXPECT_EQ(User().Music, 0);
        EXPECT_TRUE(Notices().empty());
        EXPECT_EQ(run.audio().OneShots().size(), 0u);
        // The bare prefix matches any event, not just this offer's.
        EXPECT_FALSE(Since(mark, "[Firebase Analys]: "));
        Clear();
    }
}

TEST_F(Store, WithoutAVideoTheFreeDiamondsSayNoneIsReadyAndTheFreeMusicSaysNothing) {
    NoVideos();
    OpenMenu();
    // Well past the 0.4 s that starting and loading take, so the lack of a video comes from the
    // fill rate and not from looking too soon.
    run.StepSeconds(2);
    ASSERT_FALSE(InhouseSDK::Instance()->IsThereAnyVideoAd());
    for (const Offer& o : kOffers) {
        SCOPED_TRACE(Name(o));
        GameObject* button = ButtonOf(o);
        ASSERT_NE(button, nullptr);
        size_t mark = Mark();
        run.Tap(button);
        run.Step(2);
        EXPECT_EQ(Video(), nullptr);
        // Offers that pay diamonds answer with a notice; those that pay music leave the tap
        // unanswered.
        if (o.diamonds)
            EXPECT_EQ(Notices(), std::vector<std::string>{"No video is available right now. Please try again later."});
        else
            EXPECT_TRUE(Notices().empty()) << "no feedback at all";
        EXPECT_FALSE(Since(mark, "[Firebase Analys]: "));
        Clear();
    }
}

TEST_F(Store, OfflineTheFreeDiamondsSayNoVideoIsReadyWhileTheFreeMusicStillShowsTheOneLoaded) {
    QuickVideos();
    OpenMenu();
    ASSERT_TRUE(VideoReady());
    // Cut off only after a video has loaded, so the refusals below come from the connection and
    // not from a missing video.
    run.engine().platform().SetInternetReachability(NetworkReachability::NotReachable);
    for (const Offer& o : kOffers) {
        if (!o.diamonds) continue;
        SCOPED_TRACE(Name(o));
        run.Tap(ButtonOf(o));
        run.Step(2);
        EXPECT_EQ(Video(), nullptr);
        EXPECT_EQ(Notices(), std::vector<std::string>{"No video is available right now. Please try again later."});
        Clear();
    }
    // The free music asks only whether a video is ready.
    ASSERT_TRUE(InhouseSDK::Instance()->IsThereAnyVideoAd());
    // The store's free music, the second row of the table.
    run.Tap(ButtonOf(kOffers[1]));
    run.Step(2);
    EXPECT_NE(Video(), nullptr);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(Store, AVideoThatEndsAfterItsShopHasClosedStillPays) {
    QuickVideos();
    OpenMenu();
    for (const Offer& o : kOffers) {
        if (o.where != Where::DiamondShop && o.where != Where::MusicShop) continue;
        SCOPED_TRACE(Name(o));
        ASSERT_TRUE(VideoReady());
        const int diamonds = User().Diamond, music = User().Music;
        run.Tap(ButtonOf(o));
        run.Step(2);
        ASSERT_NE(Video(), nullptr);
        // The shop is dismissed under the running video, so the payment that follows cannot depend
        // on the shop's objects still being there.
        Popups().TopPopup()->Dismiss();
        run.Step(2);
        ASSERT_FALSE(Popups().HasAnyPopup()) << "the shop is gone";
        ASSERT_TRUE(Until([] { return Video()->Completed(); }, 3));
        CloseVideo();
        run.StepSeconds(0.2);
        EXPECT_TRUE(Paid(o, diamonds, music));
        // The notice has to appear as well, although the shop that offered the video is gone.
        EXPECT_EQ(Notices(), std::vector<std::string>{o.notice});
        Clear();
    }
}
