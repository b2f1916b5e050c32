/*
 * Builds the music tab and swaps the song list under its three sub-tabs. A tap goes from the tab
 * bar to GameUIMusic::OnTabClick, whose handler sets LastSessionIndex, fills targetSongs and calls
 * UpdateScrollView; the recycled cards then read targetSongs by row. LastSessionIndex is the
 * shared key that picks the lit button, the scroll slot and the empty-favourites hint, so it has
 * to be set before the list is touched. The index and the scroll positions are static and outlive
 * the panel.
 */
#include "ui/game_ui_music.h"

#include <algorithm>

#include "engine/log.h"
#include "flow/ipad_scaler.h"
#include "i18n/n_multi_language.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "ui/game_ui.h"
#include "ui/game_ui_music_item.h"
#include "ui/menu_look.h"

namespace kf {

using namespace menu_look;

namespace {

constexpr float kTabsHeight = 72;
// The list begins 72 + 26 = 98 units down, clear of the sub-tab track.
constexpr float kListTop = kTabsHeight + 26;
constexpr float kListWidth = 604;
// The order is the sub-tab index used throughout: 0 level, 1 selection, 2 favourites. The icons
// below, Slot and kShots follow the same order.
constexpr const char* kTabKeys[] = {"music_tab_level", "music_tab_selection", "music_tab_favourites"};
constexpr const char* kTabIcons[] = {"unlock", "star", "heart"};

void Record(FirebaseAnalyticsEvent e) {
    if (FirebaseManager* analytics = FirebaseManager::Instance()) analytics->RecordEvent(e);
}

}  // namespace

// --- GameUIMusicTab ---

void GameUIMusicTab::Start() {
    currentIndex = GameUIMusic::LastSessionIndex;
    Refresh();
}

void GameUIMusicTab::OnTabClick(int index) {
    // currentIndex starts at -1, which matches no button, and Start then takes over the remembered
    // sub-tab.
    if (index == currentIndex) return;
    log::Info("On Tab Click: {}", index);
    currentIndex = index;
    if (GameUIMusic* music = GameUIMusic::Instance()) music->OnTabClick(index);
    Refresh();
}

// The lit button comes from the static index, not from currentIndex, so a caller changes
// LastSessionIndex first and refreshes after.
void GameUIMusicTab::Refresh() { LightTabs(Buttons, GameUIMusic::LastSessionIndex, LightSprite, DarkSprite); }

bool GameUIMusicTab::IsLit(int index) const { return TabIsLit(Buttons, index, LightSprite); }

// --- GameUIMusic ---

GameUIMusic* GameUIMusic::Create(GameObject* area) {
    GameObject* panel = Fill(area, "MusicPanel");
    auto* music = panel->AddComponent<GameUIMusic>();

    // The sub-tabs: three pills on a glass track.
    GameObject* track = TabTrack(panel, "GameUIMusicTab", kListWidth, kTabsHeight);
    auto* tabs = music->Tabs = track->AddComponent<GameUIMusicTab>();
    tabs->LightSprite = kLitTab;
    tabs->DarkSprite = kDarkTab;
    // The handle is asked again at each tap, so a tap that arrives after the component has gone
    // does nothing.
    Ref<GameUIMusicTab> tabRef(tabs);
    tabs->Buttons = TabButtons(track, {kTabIcons[0], kTabIcons[1], kTabIcons[2]}, {kTabKeys[0], kTabKeys[1], kTabKeys[2]},
                               [tabRef](int i) {
                                   if (auto* t = tabRef.Get()) t->OnTabClick(i);
                               });

    // The first callback makes a card, the second fills it for a row. Reload looks the song up in
    // targetSongs, so the rows have to be in place before the list is told to refresh.
    RecyclingList* list = RecyclingList::Create(
        panel->world(), panel, "ScrollView", {kListWidth, 600}, GameUIMusicItem::kHeight, 14,
        [](World&, GameObject* parent) { return GameUIMusicItem::Create(parent)->gameObject(); },
        [](GameObject* item, int row) {
            if (auto* card = item->GetComponent<GameUIMusicItem>()) card->Reload(row);
        });
    list->paddingTop = 4;
    list->paddingBottom = 28;
    // FitArea sizes the list from the screen, so the height of 600 given above is only a starting
    // value.
    auto* fit = list->gameObject()->AddComponent<FitArea>();
    fit->top = kListTop;
    fit->width = kListWidth;
    fit->followScreen = true;
    music->ScrollView = list;
    music->ScrollRect = list->scroll;
    Ref<GameUIMusic> ref(music);
    list->scroll->AddValueChangedListener([ref](float) {
        if (auto* m = ref.Get()) m->ScrollViewValueChanged();
    });

    GameObject* empty = music->EmptyFavourites = panel->CreateChild("EmptyFavourites");
    empty->SetSizeDelta({520, 260});
    empty->SetLocalPosition({0, 20, 0});
    Icon(Place(empty, "Heart", {0, 70}, {120, 110}), "heart-o", 84, kInkFaint);
    LocalisedLine(Place(empty, "Title", {0, -18}, {520, 48}), "music_favourites_empty", 32, kInk, Label::Font::Bold,
                  Label::Align::Center);
    Label* hint = LocalisedText(Place(empty, "Hint", {0, -74}, {480, 70}), "music_favourites_hint", 24, kInkSoft);
    hint->align = Label::Align::Top;
    empty->SetActive(false);
    return music;
}

void GameUIMusic::Start() {
    if (UserDataManager* users = UserDataManager::Instance()) {
        registered_ = true;
        users->AddDelegate(this);
    }
}

void GameUIMusic::OnDestroy() {
    // Only a delegate that was really added is removed; at teardown the manager may be gone
    // already, and then there is nothing to remove it from.
    if (!registered_) return;
    if (UserDataManager* users = UserDataManager::InstanceIfExists()) users->RemoveDelegate(this);
}

void GameUIMusic::OnTabClick(int index) {
    if (index == 2)
        OnTabFavorClick();
    else if (index == 1)
        OnTabSelectionClick();
    else
        OnTabLevelClick();
    LastSessionIndex = index;
    // The sub-tab bar follows whoever changed the list.
    if (Tabs) {
        Tabs->currentIndex = index;
        Tabs->Refresh();
    }
}

// Called directly, this changes the list but not the lit button; OnTabClick brings the sub-tab bar
// along.
void GameUIMusic::OnTabLevelClick() {
    log::Info("Load level musics");
    LastSessionIndex = 0;
    targetSongs = GMath::AllFreeSongs();
    UpdateScrollView();
    Record(FirebaseAnalyticsEvent::top_tab_click_level);
}

void GameUIMusic::OnTabSelectionClick() {
    log::Info("Load selection musics");
    LastSessionIndex = 1;
    targetSongs = GMath::AllPaidSongs();
    UpdateScrollView();
    Record(FirebaseAnalyticsEvent::top_tab_click_music);
}

void GameUIMusic::OnTabFavorClick() {
    log::Info("Load favor musics");
    LastSessionIndex = 2;
    targetSongs.clear();
    UserDataManager* users = UserDataManager::Instance();
    LCDataManager* data = LCDataManager::Instance();
    // The loop walks the song table, so favourites appear in table order, not in the order they
    // were liked, and an ID without a row is left out. The result is a snapshot: a later like
    // shows in the list at the next call.
    if (users && data && data->SongTable()) {
        const auto& favourites = users->CurrentUser.FavouriteSongIDs;
        for (const auto& row : data->SongTable()->RowList())
            if (std::find(favourites.begin(), favourites.end(), row->SongID) != favourites.end())
                targetSongs.push_back(row);
    }
    UpdateScrollView();
    Record(FirebaseAnalyticsEvent::music_tab_favor);
}

// Null for an index that is no sub-tab; readers then fall back to 1 and writers store nothing.
float* GameUIMusic::Slot(int index) {
    switch (index) {
        case 0: return &ScrollRectLevelLastSessions;
        case 1: return &ScrollRectSelectionLastSessions;
        case 2: return &ScrollRectFavorLastSessions;
        default: return nullptr;
    }
}

float GameUIMusic::StoredPosition(int index) {
    float* slot = Slot(index);
    return slot ? *slot : 1.f;
}

void GameUIMusic::ScrollViewValueChanged() {
    if (!ScrollRect) return;
    // Clamping keeps a list dragged past its end from being remembered there: 1.05 is stored as 1.
    if (float* slot = Slot(LastSessionIndex)) *slot = Clamp01(ScrollRect->VerticalNormalizedPosition());
}

void GameUIMusic::UpdateScrollView() {
    if (!ScrollView) return;
    // The position to come back to, read before the new rows move the list.
    float position = StoredPosition(LastSessionIndex);
    // The list's height first: the position is a share of what it scrolls.
    if (auto* fit = ScrollView->gameObject()->GetComponent<FitArea>()) fit->Apply();
    // Changing the rows can move the list and fire ScrollViewValueChanged, which overwrites the
    // stored slot; the local copy of the position survives that and is put back next.
    ScrollView->SetRowCount(int(targetSongs.size()));
    ScrollRect->SetVerticalNormalizedPosition(position);
    ScrollView->Refresh();
    if (EmptyFavourites) EmptyFavourites->SetActive(LastSessionIndex == 2 && targetSongs.empty());
    static constexpr const char* kShots[] = {"music_level", "music_selection", "music_favourites"};
    // The range check also keeps the index inside kShots.
    if (GameUI* menu = GameUI::Instance(); menu && LastSessionIndex >= 0 && LastSessionIndex <= 2)
        menu->RequestScreenshot(kShots[LastSessionIndex]);
}

}  // namespace kf
