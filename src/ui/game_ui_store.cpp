/*
 * Builds the store panel in code and switches between its two groups of offers. A click on a pill
 * goes from the tab row to the store, which hides one group, shows the other, keeps the index in
 * LastSessionIndex and then has the row relight from that value. The menu's Refresh takes the same
 * path, so the row and the list agree whoever asked. Create leaves both groups active, so a tab
 * call must follow before the panel shows a single group. The offer buttons pass straight on to
 * StoreOffers.
 */
#include "ui/game_ui_store.h"

#include <string>

#include "constants/constant.h"
#include "engine/log.h"
#include "services/firebase_manager.h"
#include "ui/game_ui.h"
#include "ui/game_ui_hall.h"
#include "ui/menu_look.h"
#include "ui/store_look.h"
#include "ui/store_offers.h"

namespace kf {

using namespace menu_look;

namespace {

constexpr float kTabsHeight = 72;
// TabTrack starts the track 14 below the panel's top and it is 72 high, so it ends at 86; the list
// starts at 72 + 26 = 98, which leaves a gap of 12.
constexpr float kListTop = kTabsHeight + 26;
constexpr float kListWidth = 604;
constexpr const char* kTabKeys[] = {"store_tab_items", "store_tab_services"};
constexpr const char* kTabIcons[] = {"shop", "gift"};

void Record(FirebaseAnalyticsEvent e) {
    if (FirebaseManager* analytics = FirebaseManager::Instance()) analytics->RecordEvent(e);
}

}  // namespace

// --- GameUIStoreTab ---

void GameUIStoreTab::Start() {
    currentIndex = GameUIStore::LastSessionIndex;
    Refresh();
}

// A repeated click is dropped here, so it neither scrolls the list back to the top nor records the
// tab event again. GameUIStore::Refresh goes past this check and does both, even for the tab
// already shown.
void GameUIStoreTab::OnTabClick(int index) {
    if (index == currentIndex) return;
    log::Info("On Tab Click: {}", index);
    currentIndex = index;
    if (GameUIStore* store = GameUIStore::Instance()) store->OnTabClick(index);
    Refresh();
}

// Lights by LastSessionIndex, not by currentIndex, so the store has to write the former before it
// calls this.
void GameUIStoreTab::Refresh() { LightTabs(Buttons, GameUIStore::LastSessionIndex, LightSprite, DarkSprite); }

bool GameUIStoreTab::IsLit(int index) const { return TabIsLit(Buttons, index, LightSprite); }

// --- GameUIStore ---

GameUIStore* GameUIStore::Create(GameObject* area) {
    GameObject* panel = Fill(area, "StorePanel");
    auto* store = panel->AddComponent<GameUIStore>();

    // The two tabs: two pills on a glass track, as the music list's.
    GameObject* track = TabTrack(panel, "GameUIStoreTab", kListWidth, kTabsHeight);
    auto* tabs = store->Tabs = track->AddComponent<GameUIStoreTab>();
    tabs->LightSprite = kLitTab;
    tabs->DarkSprite = kDarkTab;
    Ref<GameUIStoreTab> tabRef(tabs);
    tabs->Buttons = TabButtons(track, {kTabIcons[0], kTabIcons[1]}, {kTabKeys[0], kTabKeys[1]}, [tabRef](int i) {
        if (auto* t = tabRef.Get()) t->OnTabClick(i);
    });
    // The same share TabButtons works out: (604 - 12) / 2 = 296, with the pill 6 narrower at 290.
    // Measured from the pill's centre, the text then runs from -42 to 121 and the icon is centred
    // at -66. If the margins change there, they must change here as well.
    const float w = (kListWidth - 12) / 2;
    for (Button* b : tabs->Buttons) {
        // Two wide pills: the icon sits just before its word, not at the edge.
        const float right = (w - 6) / 2 - 24, left = -42;
        b->gameObject()->FindChild("Icon")->SetLocalPosition({left - 24, 0, 0});
        GameObject* text = b->gameObject()->FindChild("Text");
        text->SetLocalPosition({(left + right) / 2, 0, 0});
        text->SetSizeDelta({right - left, text->SizeDelta().y});
        text->GetComponent<Label>()->align = Label::Align::Left;
        b->gameObject()->AddComponent<PressFeedback>();
    }

    ScrollRect* scroll = store->TheScrollView = ScrollRect::Create(panel->world(), panel, "ScrollView", {kListWidth, 600});
    auto* fit = scroll->gameObject()->AddComponent<FitArea>();
    fit->top = kListTop;
    fit->width = kListWidth;
    fit->followScreen = true;
    GameObject* content = scroll->content;
    auto* layout = content->AddComponent<VerticalLayout>();
    layout->spacing = 16;
    layout->paddingTop = 4;
    layout->paddingBottom = 28;

    Ref<GameUIStore> ref(store);
    // Wraps a member function as a click callback. The Ref is asked at the time of the click, so
    // nothing is called once it yields null.
    auto call = [ref](void (GameUIStore::*what)()) {
        return [ref, what] {
            if (auto* self = ref.Get()) (self->*what)();
        };
    };
    // The group keeps the parent of the object OfferCard returns, so that parent is what ShowGroup
    // turns on and off.
    auto card = [content](const store_look::OfferLook& look, std::function<void()> onClick) {
        return store_look::OfferCard(content, look, kListWidth, std::move(onClick))->gameObject()->Parent();
    };

    store->Items.push_back(store_look::Hint(content, "ItemsHint", "music", "store_items_hint", kListWidth - 8));
    store->Items.push_back(card(store_look::PackOffer(1), call(&GameUIStore::BuyMusicPack1)));
    store->Items.push_back(card(store_look::PackOffer(2), call(&GameUIStore::BuyMusicPack2)));
    store->Items.push_back(card(store_look::PackOffer(3), call(&GameUIStore::BuyMusicPack3)));

    store->Services.push_back(store_look::Hint(content, "ServicesHint", "video", "store_services_hint", kListWidth - 8));
    store->Services.push_back(
        card(store_look::FreeDiamondOffer(Constant::DIAMOND_WATCH_VIDEO), call(&GameUIStore::GetFreeDiamondClick)));
    store->Services.push_back(card(store_look::FreeMusicOffer(), call(&GameUIStore::GetFreeMusicClick)));
    return store;
}

void GameUIStore::OnTabClick(int index) {
    if (index == 0)
        OnTabItemsClick();
    else
        OnTabServicesClick();
    LastSessionIndex = index;
    // The tab row follows whoever changed the tab.
    if (Tabs) {
        Tabs->currentIndex = index;
        Tabs->Refresh();
    }
}

void GameUIStore::OnTabItemsClick() {
    log::Info("Load items");
    ShowGroup(true);
    Record(FirebaseAnalyticsEvent::store_tab_items);
}

void GameUIStore::OnTabServicesClick() {
    log::Info("Load services");
    ShowGroup(false);
    Record(FirebaseAnalyticsEvent::store_tab_services);
}

void GameUIStore::ShowGroup(bool items) {
    for (GameObject* o : items ? Services : Items) o->SetActive(false);
    for (GameObject* o : items ? Items : Services) o->SetActive(true);
    if (TheScrollView) {
        // The height of the group shown first: the top is a share of it.
        if (auto* fit = TheScrollView->gameObject()->GetComponent<FitArea>()) fit->Apply();
        // Laid out at once, so the content has the height of the new group before the scroll
        // position is set. Movement left over from the other tab is stopped first, or it could
        // carry the list away from the top again.
        if (auto* layout = TheScrollView->content->GetComponent<VerticalLayout>()) layout->Apply();
        TheScrollView->StopMovement();
        TheScrollView->SetVerticalNormalizedPosition(1);
    }
    if (GameUI* menu = GameUI::Instance()) menu->RequestScreenshot(items ? "store_items" : "store_services");
}

void GameUIStore::GetFreeDiamondClick() {
    // The card built in Create takes its amount from the same constant, so the offer shown and the
    // amount passed here stay equal.
    StoreOffers::GetFreeDiamond(gameObject(), Constant::DIAMOND_WATCH_VIDEO, true,
                                FirebaseAnalyticsEvent::shop_diamond_free);
}

void GameUIStore::GetFreeMusicClick() { StoreOffers::GetFreeMusic(gameObject()); }
// The pack number has to match the PackOffer whose card calls this method in Create.
void GameUIStore::BuyMusicPack1() { StoreOffers::BuyMusicPack(1); }
void GameUIStore::BuyMusicPack2() { StoreOffers::BuyMusicPack(2); }
void GameUIStore::BuyMusicPack3() { StoreOffers::BuyMusicPack(3); }
void GameUIStore::ShowDiamondIfCan() { StoreOffers::ShowDiamondIfCan(); }

}  // namespace kf
