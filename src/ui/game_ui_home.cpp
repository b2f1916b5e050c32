/*
 * Lays out the home tab in code and keeps it showing the song the player chose last. Create builds
 * the panel and wires its buttons; Start then fills in the song, makes room for the free-diamond
 * element if its template is registered, and subscribes to user-data changes, so a
 * UserPlaySongWithLevel event runs ShowLastSong again. The song is not kept here: the display and
 * the play and listen buttons read CurrentUser.LastSongID when they need it. LateUpdate fits the
 * content to the panel.
 */
#include "ui/game_ui_home.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefab.h"
#include "flow/ipad_scaler.h"
#include "flow/nfader.h"
#include "gameplay/playfield.h"
#include "i18n/n_multi_language.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "sound/sound_manager.h"
#include "ui/card_art.h"
#include "ui/game_ui.h"
#include "ui/game_ui_music_item.h"
#include "ui/menu_look.h"

namespace kf {

using namespace menu_look;

namespace {

// The record is 14 smaller than its sleeve and shares its centre line, so it shows at the side and
// not above or below.
constexpr float kCover = 300;
constexpr float kRecord = 286;
// A full row. Shared by two tiles it gives each 600 / 2 - 8 = 292, with a gap of 16 between them.
constexpr Vec2 kTile{600, 104};

// Null when a manager or the table is missing, so callers must check the row before they read it.
SongTable::RowPtr LastSong() {
    LCDataManager* data = LCDataManager::Instance();
    UserDataManager* users = UserDataManager::Instance();
    if (!data || !data->SongTable() || !users) return nullptr;
    return data->SongTable()->FindByID(users->CurrentUser.LastSongID);
}

// A record peeking out of its sleeve: black vinyl with grooves and a
// label in the accent, turning slowly.
void BuildRecord(GameObject* record) {
    Shape(record, Image::Shape::Circle, Color::Rgba8(12, 9, 22))->raycastTarget = false;
    // Each groove is a whole faint disc, not a ring. They lie over one another, so the white adds
    // up towards the middle: one layer at the edge, five inside 0.52 of the diameter.
    for (float d : {0.92f, 0.82f, 0.72f, 0.62f, 0.52f}) {
        GameObject* groove = Place(record, "Groove", {0, 0}, {kRecord * d, kRecord * d});
        Shape(groove, Image::Shape::Circle, Color::White().WithAlpha(0.045f))->raycastTarget = false;
    }
    GameObject* label = Place(record, "Label", {0, 0}, {kRecord * 0.34f, kRecord * 0.34f});
    Gradient(label, Image::Shape::Circle, kAccentTop, kAccentBottom)->raycastTarget = false;
    // Off the centre, so it circles as the record turns; the grooves and the hole look the same at
    // every angle.
    GameObject* mark = Place(label, "Mark", {0, kRecord * 0.1f}, {14, 14});
    Shape(mark, Image::Shape::Circle, Color::White().WithAlpha(0.8f))->raycastTarget = false;
    GameObject* hole = Place(record, "Hole", {0, 0}, {14, 14});
    Shape(hole, Image::Shape::Circle, Color::Rgba8(12, 9, 22))->raycastTarget = false;
}

}  // namespace

// ScrollContent, LuckySpinButton and BotLastPlayAuthor are used later without a check, so the
// component has to be made here and not by a bare AddComponent.
GameUIHome* GameUIHome::Create(GameObject* area) {
    GameObject* panel = Fill(area, "HomePanel");
    auto* home = panel->AddComponent<GameUIHome>();
    GameObject* content = home->ScrollContent = Place(panel, "ScrollContent", {0, 0}, {600, kContentHeight});
    const float top = kContentHeight / 2;

    LocalisedLine(Place(content, "LastPlayedCaption", {0, top - 24}, {600, 36}), "home_last_played", 24, kInkSoft,
                  Label::Font::Bold, Label::Align::Center);

    // The sleeve and its record.
    GameObject* sleeve = Place(content, "Sleeve", {0, top - 220}, {560, kCover});
    // Made before the cover, so it lies beneath it. Its right edge is at 64 + 143 = 207 and the
    // cover's at -64 + 150 = 86, which leaves 121 units peeking out.
    GameObject* record = Place(sleeve, "Record", {64, 0}, {kRecord, kRecord});
    BuildRecord(record);
    // One turn in 9 s, at an even speed so that no pause shows where one turn runs into the next.
    Engine::Get().tweens().Play(tween::RotateZBy(record, -360, 9).SetEase(Ease::Linear)).SetLoops(-1).SetLink(record);
    GameObject* shadow = Place(sleeve, "Shadow", {-58, -8}, {kCover + 12, kCover + 12});
    Shape(shadow, Image::Shape::RoundedRect, Color::Black().WithAlpha(0.35f), 56)->raycastTarget = false;
    home->Cover = Place(sleeve, "Cover", {-64, 0}, {kCover, kCover});

    home->BotLastPlayTitle =
        Line(Place(content, "BotLastPlayTitle", {0, top - 418}, {560, 58}), 44, kInk, Label::Font::Bold, Label::Align::Center);
    home->BotLastPlayAuthor =
        Line(Place(content, "BotLastPlayAuthor", {0, top - 464}, {520, 34}), 26, kInkSoft, Label::Font::Text, Label::Align::Center);
    // ShowLastSong finds this object by its name and fills its children in order, so the name and
    // the left-to-right order must stay.
    GameObject* stars = Place(content, "Stars", {0, top - 506}, {200, 44});
    for (int i = 0; i < 3; ++i) {
        GameObject* star = card_art::MakeStarView(stars, 1.3f);
        star->SetLocalPosition({-48.f + 48.f * float(i), 0, 0});
    }

    // A click that comes after the component is gone finds the Ref empty and does nothing, where a
    // captured raw pointer would dangle.
    Ref<GameUIHome> ref(home);
    auto call = [ref](void (GameUIHome::*what)()) {
        return [ref, what] {
            if (auto* self = ref.Get()) (self->*what)();
        };
    };
    home->BotLastPlayButton = AccentPill(content, "BotLastPlayButton", {-44, top - 590}, {372, 104}, "play",
                                         "home_play", call(&GameUIHome::OnPlayClick));
    home->ListenButton =
        RoundIconButton(content, "ListenButton", {206, top - 590}, 96, "headphones", false, call(&GameUIHome::OnListenClick));

    // The lucky spin's door beside the free diamonds' place.
    GameObject* row = Place(content, "Row", {0, top - 730}, kTile);
    GameObject* spin = Place(row, "LuckySpinButton", {0, 0}, kTile);
    Surface(spin, 28);
    home->LuckySpinButton = spin->AddComponent<Button>();
    home->LuckySpinButton->AddListener(call(&GameUIHome::OnLuckySpinClick));
    spin->AddComponent<PressFeedback>();
    GameObject* gift = Place(spin, "Gift", {0, 0}, {72, 72});
    // Kept to the door's left edge, and the chevron to its right, whatever its width.
    gift->SetAnchors({0, 0.5f}, {0, 0.5f});
    gift->SetAnchoredPosition({56, 0});
    Gradient(gift, Image::Shape::Circle, kGold, kGoldDeep)->raycastTarget = false;
    Icon(Place(gift, "Icon", {0, 0}, {72, 72}), "gift", 34, Color::White());
    GameObject* text = spin->CreateChild("Text");
    text->SetAnchors({0, 0.5f}, {1, 0.5f});
    // With stretched anchors the size is a difference from the door's width: 600 - 170 = 430,
    // keeping 110 free for the gift and 60 for the chevron. The shift of (110 - 60) / 2 = 25
    // centres the box between those margins.
    text->SetSizeDelta({-(110 + 60), kTile.y - 16});
    text->SetAnchoredPosition({(110 - 60) / 2.f, 0});
    auto line = [text](const char* name, float y, float height) {
        GameObject* o = text->CreateChild(name);
        o->SetAnchors({0, 0.5f}, {1, 0.5f});
        o->SetSizeDelta({0, height});
        o->SetAnchoredPosition({0, y});
        return o;
    };
    LocalisedLine(line("Title", 18, 40), "home_lucky_spin", 30, kInk, Label::Font::Bold);
    LocalisedLine(line("Tip", -20, 30), "lucky_spin_tip", 21, kInkSoft);
    GameObject* chevron = Place(spin, "Chevron", {0, 0}, {40, 40});
    chevron->SetAnchors({1, 0.5f}, {1, 0.5f});
    chevron->SetAnchoredPosition({-36, 0});
    Icon(chevron, "chevron-right", 24, kInkSoft);
    home->FreeDiamondPlace = Place(row, "FreeDiamondPlace", {kTile.x / 4 + 4, 0}, {kTile.x / 2 - 8, kTile.y});
    return home;
}

void GameUIHome::Start() {
    ShowLastSong();
    // The free-diamond element, when the store has brought its template.
    if (Prefabs::Has(GameUIFreeDiamondModel)) {
        // A null element leaves the door at its full width.
        if (GameObject* element = Prefabs::Instantiate(gameObject()->world(), GameUIFreeDiamondModel, FreeDiamondPlace)) {
            SetupElements.push_back(element);
            GameObject* spin = LuckySpinButton->gameObject();
            spin->SetSizeDelta({kTile.x / 2 - 8, kTile.y});
            spin->SetLocalPosition({-kTile.x / 4 - 4, 0, 0});
            // Half a row: the words take the chevron's room, the tip its short form.
            spin->FindChild("Chevron")->SetActive(false);
            GameObject* text = spin->FindChild("Text");
            // The gift keeps its 110, but the right margin falls to 14: 292 - 124 = 168 for the
            // words.
            text->SetSizeDelta({-(110 + 14), kTile.y - 16});
            text->SetAnchoredPosition({(110 - 14) / 2.f, 0});
            text->FindChild("Tip")->GetComponent<NMultiLanguageUIText>()->SetMultiLanguageKey("home_lucky_spin_tip_short");
        }
    } else {
        log::Info("[GameUIHome] No free-diamond element yet (\"{}\")", GameUIFreeDiamondModel);
    }
    if (UserDataManager* users = UserDataManager::Instance()) {
        registered_ = true;
        users->AddDelegate(this);
    }
}

// Undoes Start's AddDelegate, so that the manager holds no pointer to a destroyed component. The
// manager is looked up afresh, as it may be gone first.
void GameUIHome::OnDestroy() {
    if (!registered_) return;
    if (UserDataManager* users = UserDataManager::InstanceIfExists()) users->RemoveDelegate(this);
}

void GameUIHome::LateUpdate() {
    GameObject* area = gameObject();
    // An area 600 high gives 600 / 800 = 0.75, times the screen's factor. The second limit stops a
    // factor above 1 from enlarging the content.
    float k = std::min(area->Size().y / kContentHeight, 1.f) * ScreenFactor();
    k = std::min(k, 1.f);
    if (ScrollContent->LocalScale().x != k) ScrollContent->SetLocalScale(k);
}

void GameUIHome::OnUserDataChanged(UserDataEvent uEvent, const UserDataValue&) {
    if (uEvent == UserDataEvent::UserPlaySongWithLevel) ShowLastSong();
}

void GameUIHome::ShowLastSong() {
    auto row = LastSong();
    // The song shown before stays on screen when the new one can't be found.
    if (!row) {
        log::Warning("Something wrong, data invalid");
        return;
    }
    if (BotLastPlayTitle) BotLastPlayTitle->text = row->SongName;
    BotLastPlayAuthor->text = row->Author;
    card_art::Draw(Cover, row->CardImage);
    // Stays 0 for a song with no record. The loop does not stop at a match, so of several records
    // with the same id the last one counts.
    int level = 0;
    if (UserDataManager* users = UserDataManager::Instance())
        for (const auto& r : users->CurrentUser.SongRecords)
            if (r.Id == row->SongID) level = r.Lv;
    auto pictures = GameUIMusicItem::StarPicturesOfLevel(level);
    GameObject* stars = ScrollContent->FindChild("Stars");
    for (size_t i = 0; i < 3 && i < stars->ChildCount(); ++i) card_art::ShowStarPicture(stars->Child(i), pictures[i]);
}

void GameUIHome::OnPlayClick() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Life();
    UserDataManager* users = UserDataManager::Instance();
    if (!users) return;
    // The fade call carries neither song nor mode: the playfield has them in static fields, which
    // are therefore set before the fade starts.
    Playfield::SONGID = users->CurrentUser.LastSongID;
    Playfield::GAMEMODE = GameMode::PlayMode;
    NFader::DoFade_PlayScene_PlayMode();
    if (FirebaseManager* analytics = FirebaseManager::Instance()) analytics->RecordEvent(FirebaseAnalyticsEvent::play_song);
}

void GameUIHome::OnListenClick() {
    GameUI* menu = GameUI::Instance();
    UserDataManager* users = UserDataManager::Instance();
    if (menu && users) menu->UserListenSong(users->CurrentUser.LastSongID);
}

void GameUIHome::OnLuckySpinClick() {
    if (GameUI* menu = GameUI::Instance()) menu->ShowLuckySpinNow();
}

}  // namespace kf
