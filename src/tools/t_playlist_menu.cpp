/*
 * Runs the song test screen: a scrolling list of the catalogue's songs and, when a sheet path was
 * given, a card for that file, with test, play and listen buttons on both. RegisterToolScenes has
 * to run first; OpenSongTestTool then sets the sheet path and loads the scene, BuildTPlaylistScene
 * builds it, and Start fills the list. A row holds a song ID and passes it to the menu, which
 * looks the song up again. Test lays a board over the menu, listen opens a popup, and play leaves
 * for the game scene, handing its choice over in Playfield's static fields.
 */
#include "tools/t_playlist_menu.h"

#include <algorithm>

#include "constants/constant.h"
#include "dressing/background_animator.h"
#include "engine/engine.h"
#include "engine/icons.h"
#include "engine/log.h"
#include "engine/prefab.h"
#include "engine/screenshot.h"
#include "engine/text.h"
#include "flow/callback_helper.h"
#include "flow/nfader.h"
#include "flow/scenes.h"
#include "flow/ui_native_popup.h"
#include "gameplay/game_managers.h"
#include "gameplay/ol_user_manager.h"
#include "gameplay/playfield.h"
#include "i18n/nlang.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"
#include "services/inhouse_sdk.h"
#include "song/music_rs_manager.h"
#include "sound/sound_manager.h"
#include "tools/t_sheet_watcher.h"
#include "tools/tool_look.h"
#include "ui/game_ui_popup_container.h"
#include "ui/popup_look.h"

namespace kf {

using namespace popup_look;

namespace {

constexpr float kHeaderHeight = 150;
// Includes the gap below the card: the card itself is 16 less, so 124 high, the same as a list
// row.
constexpr float kSheetCardHeight = 140;
constexpr float kItemHeight = 124;
constexpr float kItemSpacing = 12;

// With the anchors on the parent's corners, the size delta is a difference from the parent's size:
// zero fills it, and a later {-40, 0} makes the object 40 narrower.
void Stretch(GameObject* o) {
    o->SetAnchors({0, 0}, {1, 1});
    o->SetSizeDelta({0, 0});
    o->SetAnchoredPosition({0, 0});
}

// Without a popup instance the text is dropped, so callers can't count on the user having seen it.
void Notice(const std::string& text) {
    if (UINativePopup* notices = UINativePopup::Instance()) notices->ShowNotifier(text, false);
}

// Matches the exact song name, not the ID, so renaming a song in the table takes it out of the
// featured group.
bool IsFeatured(const std::string& name) {
    const auto& featured = Constant::FEATURED_SONGS;
    return std::find(featured.begin(), featured.end(), name) != featured.end();
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The three round buttons of a song, with their captions, right-aligned in
// a card `width` wide.
void ActionButtons(GameObject* card, float width, Color testFill, std::function<void()> test,
                   std::function<void()> play, std::function<void()> listen) {
    struct Action {
        const char* name;
        const char* icon;
        const char* key;
        Color fill, ink;
        std::function<void()> run;
    };
    Action actions[] = {
        {"TestButton", "search", "button_test", testFill, Color::White(), std::move(test)},
        {"PlayButton", "play", "button_play", kPrimary, Color::White(), std::move(play)},
        {"ListenButton", "headphones", "button_listen", kSecondary, kInk, std::move(listen)},
    };
    // Centre of the leftmost button; each next one is 68 further right. For a width of 600 the
    // centres are 124, 192 and 260, so the last caption ends at 294, inside the card's edge at
    // 300, and the first begins at 90, clear of titles that end at 82.
    float x = width / 2 - 40 - 2 * 68;
    for (Action& a : actions) {
        // The action is moved out of the array here, so an entry's `run` must not be used after
        // this call.
        RoundButton(card, a.name, {x, 12}, 58, a.icon, a.fill, a.ink, std::move(a.run));
        LocalisedText(Place(card, "Caption", {x, -36}, {68, 24}), a.key, 16, kInkSoft, Label::Font::Bold);
        x += 68;
    }
}

// A name and a detail line, left-aligned between `left` and `right`.
void TitleAndDetail(GameObject* card, float left, float right, Label** title, Label** detail) {
    // The box is given by its centre and width: left -216 and right 82 make a box 298 wide centred
    // on -67. Wrapping is off, so a long name stays on one line.
    GameObject* t = Place(card, "SongName", {(left + right) / 2, 16}, {right - left, 40});
    *title = Text(t, 28, kInk, Label::Font::Bold);
    (*title)->align = Label::Align::Left;
    (*title)->wrap = false;
    GameObject* d = Place(card, "Detail", {(left + right) / 2, -22}, {right - left, 28});
    *detail = Text(d, 18, kInkSoft);
    (*detail)->align = Label::Align::Left;
    (*detail)->wrap = false;
}

}  // namespace

// --- the menu ---

void TPlaylistMenu::Awake() {
    Engine& engine = Engine::Get();
    engine.input().SetMultiTouchEnabled(false);
    // The managers a run from here needs, as the board makes them.
    InitGameManagers();
    if (auto* ads = InhouseSDK::Instance()) ads->AdChecking = true;
    engine.time().SetTargetFrameRate(Constant::APPLICATION_FRAME_RATE);
}

void TPlaylistMenu::Start() {
    SHOWED = true;
    // A run of the sheet file has come back: the next run is the catalogue's.
    Playfield::SHEET_OVERRIDE.reset();
    // Filled before a board can open, so the list is ready behind it when the test ends.
    SetupData();
    if (OPEN_SHEET_FILE && !SHEET_FILE.empty()) {
        // Cleared before the board opens, so that coming back to this scene, for instance after a
        // run, shows the list instead of opening the file again.
        OPEN_SHEET_FILE = false;
        OnUserTestSheetFile();
    } else {
        CallbackHelper::CallBlock(this, 0, [] { Screenshots::Request("song_test_list"); });
    }
}

// Linear search by ID. Null when the list has no such song, and the three song handlers then do
// nothing.
SongTable::RowPtr TPlaylistMenu::RowOf(const std::string& songID) const {
    for (const auto& row : targetSongs)
        if (row->SongID == songID) return row;
    return nullptr;
}

// Rebuilds the list from the song table: featured songs first, in table order, then the others by
// name. Without a table the list is empty and the count reads 0. The label and the scroll view may
// both be null.
void TPlaylistMenu::SetupData() {
    targetSongs.clear();
    LCDataManager* data = LCDataManager::Instance();
    if (data && data->SongTable()) {
        std::vector<SongTable::RowPtr> others;
        for (const auto& row : data->SongTable()->RowList())
            (IsFeatured(row->SongName) ? targetSongs : others).push_back(row);
        // Stable, so songs whose names compare equal keep their table order.
        std::stable_sort(others.begin(), others.end(),
                         [](const auto& a, const auto& b) { return CultureLess(a->SongName, b->SongName); });
        targetSongs.insert(targetSongs.end(), others.begin(), others.end());
    }
    if (CountLabel) CountLabel->text = fmt::format("{} songs · featured first, then by name", targetSongs.size());
    if (!ScrollView) return;
    // The row count goes in before the scroll position, because a normalised position is a
    // fraction of the content's height, which depends on the number of rows.
    ScrollView->SetRowCount(static_cast<int>(targetSongs.size()));
    if (ScrollView->scroll) ScrollView->scroll->SetVerticalNormalizedPosition(CURRENT_SCROLL_INDEX);
    ScrollView->Refresh();
}

// Keeps the position for SetupData to restore. It is clamped because a list dragged past its end
// can report a value outside 0 to 1; 1.05 is kept as 1.
void TPlaylistMenu::RememberScrollPosition() {
    if (ScrollView && ScrollView->scroll)
        CURRENT_SCROLL_INDEX = std::clamp(ScrollView->scroll->VerticalNormalizedPosition(), 0.f, 1.f);
}

// Puts a test board over the menu and hides the menu panel until the test ends. `song` may be
// null, as for a sheet file that does not load yet. Returns null, with the menu still showing,
// when the template is missing or has no TPlayPanel.
TPlayPanel* TPlaylistMenu::ShowTestPanel(std::shared_ptr<const Song> song, const std::string& name) {
    GameObject* board = Prefabs::Instantiate(gameObject()->world(), PlayPanel, gameObject());
    TPlayPanel* panel = board ? board->GetComponent<TPlayPanel>() : nullptr;
    if (!panel) {
        if (board) gameObject()->world().Destroy(board);
        log::Error("[TPlaylistMenu] No test board template \"{}\"", PlayPanel);
        return nullptr;
    }
    // The board was just added under the same parent as the popups; moving their container last
    // keeps notices and popups drawn above it.
    if (Popups) Popups->gameObject()->SetAsLastSibling();
    if (MenuPanel) MenuPanel->SetActive(false);
    panel->SetTitle(name);
    // A Ref and not a plain pointer: the finish action may run after the menu has been destroyed,
    // and then does nothing.
    Ref<TPlaylistMenu> self(this);
    panel->SetupWithSong(std::move(song), [self] {
        if (TPlaylistMenu* menu = self.Get())
            if (menu->MenuPanel) menu->MenuPanel->SetActive(true);
    });
    CallbackHelper::CallBlock(panel, 3, [] { Screenshots::Request("song_test_board"); });
    return panel;
}

// Opens the listening popup and returns its controller, which Show fills in through the out
// parameter. Null when there is no popup container, no song, or the panel could not be shown.
PopupController* TPlaylistMenu::ShowPlayPanel(std::shared_ptr<const Song> song, const std::string& name) {
    if (!Popups || !song) return nullptr;
    PopupController* popup = nullptr;
    auto* panel = Popups->Show<ISongPlayerPanel>(PlayerPanel, &popup);
    if (!panel) return nullptr;
    panel->SetupWithSong(std::move(song), name);
    return popup;
}

void TPlaylistMenu::OnUserTestSong(const std::string& songID) {
    SongTable::RowPtr row = RowOf(songID);
    if (!row) return;
    log::Info("User play song: {}", row->SongName);
    MusicRSManager* sheets = MusicRSManager::Instance();
    std::shared_ptr<const Song> song = sheets ? sheets->ParsedSongByFileName(row->SongFile) : nullptr;
    // The game-side conversion is made here just to see whether it succeeds; its result is
    // dropped. A sheet that parses but does not convert is refused with the same notice, before
    // any board is made.
    if (!song || !GSong::ParseFromSong(song)) {
        Notice(fmt::format("The sheet of {} does not load", row->SongName));
        return;
    }
    ShowTestPanel(std::move(song), row->SongName);
}

// Shared last step of both play handlers. They must set Playfield's song ID or sheet override
// first, since the fade leads to the scene that uses them.
void TPlaylistMenu::PlayRun() {
    Playfield::GAMEMODE = GameMode::PlayMode;
    RememberScrollPosition();
    NFader::DoFade_PlayScene_PlayMode();
}

void TPlaylistMenu::OnUserPlaySong(const std::string& songID) {
    SongTable::RowPtr row = RowOf(songID);
    if (!row) return;
    log::Info("User play song: {}", row->SongName);
    // An override left in place would compete with the song ID set next. OnUserPlaySheetFile does
    // the reverse: it sets the override and clears the ID.
    Playfield::SHEET_OVERRIDE.reset();
    Playfield::SONGID = row->SongID;
    PlayRun();
}

// Needs just the parsed sheet, so unlike the test it does not require the game-side conversion to
// succeed.
void TPlaylistMenu::OnUserListenSong(const std::string& songID) {
    SongTable::RowPtr row = RowOf(songID);
    if (!row) return;
    log::Info("User play song: {}", row->SongName);
    MusicRSManager* sheets = MusicRSManager::Instance();
    std::shared_ptr<const Song> song = sheets ? sheets->ParsedSongByFileName(row->SongFile) : nullptr;
    if (!song) {
        Notice(fmt::format("The sheet of {} does not load", row->SongName));
        return;
    }
    ShowPlayPanel(std::move(song), row->SongName);
}

// --- the author's sheet file ---

std::shared_ptr<const Song> TPlaylistMenu::SheetFileSong(std::string* text) {
    SheetFileLoad load = LoadSheetFile(SHEET_FILE);
    if (text) *text = load.text;
    // A file that was read but does not parse is named in front of the error; for one that could
    // not be read, the error is shown as it is.
    if (!load.song) Notice(load.read ? FileName(SHEET_FILE) + " does not load: " + load.error : load.error);
    return load.song;
}

// Opens the board on the sheet file and keeps it in step with later saves. An unreadable file
// stops here with a notice; one that reads but does not parse goes on with a null song.
void TPlaylistMenu::OnUserTestSheetFile() {
    if (SHEET_FILE.empty()) return;
    const std::string name = FileName(SHEET_FILE);
    log::Info("User play song: {}", name);
    SheetFileLoad load = LoadSheetFile(SHEET_FILE);
    if (!load.read) {
        Notice(load.error);
        return;
    }
    // A sheet that does not load yet still gets its board: it fills in as
    // soon as the file loads.
    TPlayPanel* panel = ShowTestPanel(load.song, name);
    if (!panel) return;
    // The watcher sits on the board's own object, so it goes when the board does. It starts from
    // the text just loaded, the version the board was built from.
    auto* watcher = panel->gameObject()->AddComponent<TSheetWatcher>();
    watcher->Watch(SHEET_FILE, load.text);
    Ref<TPlayPanel> board(panel);
    const std::string watching = "Watching " + name + ": saving it reloads the board";
    // Both callbacks hold the board through a Ref, so a late result after the board has gone does
    // not touch it.
    watcher->OnLoaded = [board, watching](std::shared_ptr<const Song> song) {
        if (TPlayPanel* p = board.Get()) {
            p->ReloadWithSong(std::move(song));
            p->SetStatus(watching, false);
        }
    };
    watcher->OnFailed = [board, name](const std::string& error) {
        Notice(name + " does not load: " + error);
        if (TPlayPanel* p = board.Get()) p->SetStatus("Does not load: " + error, true);
    };
    // ShowTestPanel was given a copy, so load.song still tells whether the first load worked. A
    // failed one goes through OnFailed, giving the same notice and red status as a later bad save.
    if (load.song) {
        panel->SetStatus(watching, false);
    } else {
        watcher->OnFailed(load.error);
    }
}

void TPlaylistMenu::OnUserPlaySheetFile() {
    if (SHEET_FILE.empty()) return;
    log::Info("User play song: {}", FileName(SHEET_FILE));
    std::shared_ptr<const Song> song = SheetFileSong(nullptr);
    if (!song) return;
    // Set only once the sheet has loaded, so a failed load leaves the previous choice as it was.
    Playfield::SHEET_OVERRIDE = song;
    Playfield::SONGID.clear();
    PlayRun();
}

void TPlaylistMenu::OnUserListenSheetFile() {
    if (SHEET_FILE.empty()) return;
    log::Info("User play song: {}", FileName(SHEET_FILE));
    if (std::shared_ptr<const Song> song = SheetFileSong(nullptr)) ShowPlayPanel(std::move(song), FileName(SHEET_FILE));
}

void TPlaylistMenu::OnHomeClick() {
    RememberScrollPosition();
    NFader::DoFade_GameUIScene();
}

// --- an item ---

void TPlaylistItem::Reload(TPlaylistMenu& list, int index) {
    list_ = &list;
    const auto& songs = list.TargetSongs();
    if (index < 0 || index >= static_cast<int>(songs.size())) return;
    const SongTable::Row& row = *songs[size_t(index)];
    SongID = row.SongID;
    const bool featured = IsFeatured(row.SongName);
    if (SongName) SongName->text = row.SongName;
    if (Detail)
        Detail->text = row.Author.empty() ? fmt::format("ID {} · {}", row.SongID, row.SongFile)
                                          : fmt::format("ID {} · {} · {}", row.SongID, row.SongFile, row.Author);
    if (Badge) {
        Badge->font = featured ? Label::Font::Icons : Label::Font::Bold;
        // The number is the place in the whole list, featured songs included: with three featured,
        // the first plain song shows 4.
        Badge->text = featured ? IconText("star") : std::to_string(index + 1);
        Badge->color = featured ? Color::White() : kInkSoft;
    }
    if (BadgeBack) BadgeBack->color = featured ? kGold : kSecondary.WithAlpha(0.6f);
}

// The click handlers go through list_, so a click after the menu has gone does nothing.
void TPlaylistItem::OnTestClick() {
    if (TPlaylistMenu* list = list_.Get()) list->OnUserTestSong(SongID);
}

void TPlaylistItem::OnPlayClick() {
    if (TPlaylistMenu* list = list_.Get()) list->OnUserPlaySong(SongID);
}

void TPlaylistItem::OnListenClick() {
    if (TPlaylistMenu* list = list_.Get()) list->OnUserListenSong(SongID);
}

GameObject* TPlaylistItem::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = parent ? parent->CreateChild("TPlaylistItem") : world.Create("TPlaylistItem");
    auto* item = root->AddComponent<TPlaylistItem>();
    GameObject* card = root->CreateChild("Card");
    Stretch(card);
    // Leaves a margin of 20 on each side. In a list 640 wide the card is 600, the `width` its
    // contents are laid out for.
    card->SetSizeDelta({-40, 0});
    Shape(card, Image::Shape::RoundedRect, kCard.WithAlpha(0.96f), 22);
    constexpr float width = 600;
    GameObject* badge = Place(card, "Badge", {-width / 2 + 44, 0}, {52, 52});
    item->BadgeBack = Shape(badge, Image::Shape::Circle, kSecondary);
    GameObject* badgeText = Place(badge, "Text", {0, 0}, {52, 52});
    item->Badge = Text(badgeText, 22, kInkSoft, Label::Font::Bold);
    item->Badge->wrap = false;
    TitleAndDetail(card, -width / 2 + 84, 82, &item->SongName, &item->Detail);
    Ref<TPlaylistItem> self(item);
    ActionButtons(
        card, width, tool_look::kBoard,
        [self] {
            if (auto* i = self.Get()) i->OnTestClick();
        },
        [self] {
            if (auto* i = self.Get()) i->OnPlayClick();
        },
        [self] {
            if (auto* i = self.Get()) i->OnListenClick();
        });
    return root;
}

// --- the scene ---

void BuildTPlaylistScene(World& world) {
    GameObject* root = world.Create(std::string(kSceneSongTest) + " Root");
    Stretch(root);
    BackgroundAnimator::Create(world, root);
    auto* menu = root->AddComponent<TPlaylistMenu>();

    GameObject* panel = root->CreateChild("MenuPanel");
    Stretch(panel);
    menu->MenuPanel = panel;

    GameObject* header = panel->CreateChild("Header");
    header->SetAnchors({0, 1}, {1, 1});
    header->SetSizeDelta({0, kHeaderHeight});
    header->SetAnchoredPosition({0, -kHeaderHeight / 2});
    Ref<TPlaylistMenu> self(menu);
    Button* home = RoundButton(header, "HomeButton", {0, 0}, 68, "home", Color::White().WithAlpha(0.16f),
                               Color::White(), [self] {
                                   if (TPlaylistMenu* m = self.Get()) m->OnHomeClick();
                               });
    // Anchors the button to the header's left edge, halfway up. The position is measured from the
    // anchors, so it is set again after them.
    home->gameObject()->SetAnchors({0, 0.5f}, {0, 0.5f});
    home->gameObject()->SetAnchoredPosition({60, 0});
    GameObject* title = Place(header, "Title", {40, 20}, {440, 60});
    Label* titleText = Text(title, 44, Color::White(), Label::Font::Bold);
    titleText->text = "Song test";
    titleText->align = Label::Align::Left;
    GameObject* count = Place(header, "Count", {40, -26}, {440, 32});
    menu->CountLabel = Text(count, 20, Color::White().WithAlpha(0.72f));
    menu->CountLabel->align = Label::Align::Left;

    float listTop = kHeaderHeight;
    if (!TPlaylistMenu::SHEET_FILE.empty()) {
        // The author's file, above the catalogue.
        GameObject* slot = panel->CreateChild("SheetFile");
        slot->SetAnchors({0, 1}, {1, 1});
        slot->SetSizeDelta({-40, kSheetCardHeight - 16});
        // Puts the card's top at the header's bottom: the centre is at -150 - 70 + 8 = -212, and
        // half its height of 124 above that is -150. It ends at -274, 16 above the list, which
        // starts at -290.
        slot->SetAnchoredPosition({0, -kHeaderHeight - kSheetCardHeight / 2 + 8});
        Shape(slot, Image::Shape::RoundedRect, tool_look::kHeader.WithAlpha(0.94f), 22);
        GameObject* icon = Place(slot, "Icon", {-300 + 44, 0}, {52, 52});
        Shape(icon, Image::Shape::Circle, tool_look::kGameSide);
        Icon(Place(icon, "Glyph", {0, 0}, {52, 52}), "music", 24, tool_look::kNodeInk);
        Label *name = nullptr, *where = nullptr;
        TitleAndDetail(slot, -300 + 84, 82, &name, &where);
        name->text = FileName(TPlaylistMenu::SHEET_FILE);
        name->color = Color::White();
        where->text = "sheet file, reloaded on every save";
        where->color = tool_look::kHeaderSoft;
        ActionButtons(
            slot, 600, tool_look::kHeaderButton,
            [self] {
                if (TPlaylistMenu* m = self.Get()) m->OnUserTestSheetFile();
            },
            [self] {
                if (TPlaylistMenu* m = self.Get()) m->OnUserPlaySheetFile();
            },
            [self] {
                if (TPlaylistMenu* m = self.Get()) m->OnUserListenSheetFile();
            });
        // ActionButtons inks its captions for the light song cards; on this dark card they are
        // recoloured, found by name among the slot's direct children.
        for (size_t i = 0; i < slot->ChildCount(); ++i)
            if (slot->Child(i)->Name() == "Caption")
                if (auto* l = slot->Child(i)->GetComponent<Label>()) l->color = tool_look::kHeaderSoft;
        listTop += kSheetCardHeight;
    }

    // Rows are built by BuildTemplate and filled through Reload as they come into view, so the
    // catalogue's length does not decide how many items exist.
    RecyclingList* list = RecyclingList::Create(
        world, panel, "ScrollView", {640, 800}, kItemHeight, kItemSpacing, &TPlaylistItem::BuildTemplate,
        [self](GameObject* item, int row) {
            TPlaylistMenu* m = self.Get();
            auto* view = item->GetComponent<TPlaylistItem>();
            if (m && view) view->Reload(*m, row);
        });
    GameObject* scroll = list->gameObject();
    scroll->SetAnchors({0, 0}, {1, 1});
    // The list is listTop shorter than the panel and its centre is half of that lower, so its
    // bottom stays on the panel's bottom and its top is at listTop: 150 without a sheet file, 290
    // with one.
    scroll->SetSizeDelta({0, -listTop});
    scroll->SetAnchoredPosition({0, -listTop / 2});
    list->paddingTop = 8;
    list->paddingBottom = 32;
    menu->ScrollView = list;

    // Created last under the root so that popups are drawn over the menu.
    menu->Popups = PopupContainer::Create<PopupContainer>(root, "TPlaylistPopupContainer");
}

// Must run before OpenSongTestTool: the scene is loaded, and the board's template instantiated, by
// registered name.
void RegisterToolScenes(World& world) {
    RegisterPopupTemplates();
    Prefabs::Register(TPlayPanel::kTemplate, &TPlayPanel::BuildTemplate);
    world.RegisterScene(kSceneSongTest, &BuildTPlaylistScene);
}

// Both fields are set before the load, because the scene's builder reads the path to decide on the
// card and Start reads the flag to open the board. An empty path gives the plain list.
void OpenSongTestTool(World& world, const std::string& sheetFile) {
    TPlaylistMenu::SHEET_FILE = sheetFile;
    TPlaylistMenu::OPEN_SHEET_FILE = !sheetFile.empty();
    world.LoadSceneNow(kSceneSongTest);
}

}  // namespace kf
