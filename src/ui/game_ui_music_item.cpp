/*
 * Builds a song card, fills it from a song row and the player's record, and carries out its three
 * buttons. The music list fills cards through Reload, other screens through SetupWithSongID, and
 * both end in SetupWithSong, which sets every visible part because a recycled card still shows its
 * last song. TargetSong is what the buttons act on, and without one they do nothing. A like
 * changes only the record; the card redraws itself when the record's event reaches
 * OnUserDataChanged.
 */
#include "ui/game_ui_music_item.h"

#include <algorithm>

#include "engine/icons.h"
#include "engine/log.h"
#include "engine/prefab.h"
#include "engine/world.h"
#include "flow/nfader.h"
#include "gameplay/play_popups.h"
#include "gameplay/playfield.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "song/music_rs_manager.h"
#include "sound/sound_manager.h"
#include "ui/card_art.h"
#include "ui/game_ui.h"
#include "ui/game_ui_music.h"
#include "ui/menu_look.h"

namespace kf {

using namespace menu_look;

namespace {

constexpr float kPicture = 116;
constexpr float kInset = 16;
constexpr float kPlay = 80;
constexpr float kSmall = 46;

// An object at a fixed place from one point of its parent (0..1 on each axis).
GameObject* Pinned(GameObject* parent, const char* name, Vec2 anchor, Vec2 at, Vec2 size) {
    // Both anchors are the same point, so the object keeps its size and its distance from that
    // point whatever the parent's width.
    GameObject* o = parent->CreateChild(name);
    o->SetAnchors(anchor, anchor);
    o->SetAnchoredPosition(at);
    o->SetSizeDelta(size);
    return o;
}

// Null when the data manager or its table is not there, so callers check the row before using it.
SongTable::RowPtr RowByID(const std::string& id) {
    LCDataManager* data = LCDataManager::Instance();
    return data && data->SongTable() ? data->SongTable()->FindByID(id) : nullptr;
}

}  // namespace

GameUIMusicItem* GameUIMusicItem::Create(GameObject* parent, Vec2 size) {
    GameObject* root = parent->CreateChild("GameUIMusicItem");
    root->SetSizeDelta(size);
    auto* item = root->AddComponent<GameUIMusicItem>();
    item->LikeButtonColor = kLiked;
    item->DislikeButtonColor = Color::White();

    GameObject* back = Fill(root, "RightBackground");
    item->RightBackground = card_art::BackCardDefault(back);
    item->RightBackground->raycastTarget = false;

    item->LeftBackground = Pinned(root, "LeftBackground", {0, 0.5f}, {kInset + kPicture / 2, 0}, {kPicture, kPicture});

    // The text column runs from the picture to the play button.
    const float left = kInset + kPicture + 18, right = kInset + kPlay + 18;
    // Anchored to both edges, so the width follows the card. With left = 16 + 116 + 18 = 150 and
    // right = 16 + 80 + 18 = 114, a card 600 wide gets a column of 600 - 264 = 336, its centre
    // moved (150 - 114) / 2 = 18 to the right, which spans 150 to 486.
    auto column = [&](const char* name, float y, float height) {
        GameObject* o = root->CreateChild(name);
        o->SetAnchors({0, 0.5f}, {1, 0.5f});
        o->SetSizeDelta({-(left + right), height});
        o->SetAnchoredPosition({(left - right) / 2, y});
        return o;
    };
    item->SongName = Line(column("SongName", 34, 40), 30, kInk, Label::Font::Bold);
    item->SongAuthor = Line(column("SongAuthor", 0, 30), 22, kInkSoft);

    GameObject* row = column("StarRow", -38, 46);
    for (int i = 0; i < 3; ++i) {
        GameObject* star = card_art::MakeStarView(row);
        star->SetAnchors({0, 0.5f}, {0, 0.5f});
        // The star centres fall at 17, 53 and 89 from the left end of the row.
        star->SetAnchoredPosition({17 + 36.f * float(i), 0});
        item->Stars[size_t(i)] = star;
    }
    Ref<GameUIMusicItem> ref(item);
    // Turns a member function into a button callback that first asks the handle whether the card
    // still exists, so a late tap cannot reach a destroyed card.
    auto call = [ref](void (GameUIMusicItem::*what)()) {
        return [ref, what] {
            if (auto* self = ref.Get()) (self->*what)();
        };
    };
    // Like and listen share the row with the stars, at its right end.
    GameObject* listenAt = Pinned(row, "ListenSlot", {1, 0.5f}, {-kSmall / 2, 0}, {kSmall, kSmall});
    item->ListenButton = RoundIconButton(listenAt, "ListenButton", {0, 0}, kSmall, "headphones", false,
                                         call(&GameUIMusicItem::OnListenClick));
    // The centre lies 46 * 1.5 + 12 = 81 from the right end. Listen fills the last 46 units, and
    // like reaches from 104 to 58, which leaves a gap of 12 between them.
    GameObject* likeAt = Pinned(row, "LikeSlot", {1, 0.5f}, {-kSmall * 1.5f - 12, 0}, {kSmall, kSmall});
    item->LikeDislikeButton = RoundIconButton(likeAt, "LikeDislikeButton", {0, 0}, kSmall, "heart-o", false,
                                              call(&GameUIMusicItem::OnFavorClick));

    GameObject* playAt = Pinned(root, "PlaySlot", {1, 0.5f}, {-(kInset + kPlay / 2), 0}, {kPlay, kPlay});
    item->PlayButton = RoundIconButton(playAt, "PlayButton", {0, 0}, kPlay, "play", true,
                                       call(&GameUIMusicItem::OnPlayClick));
    // The play triangle sits a little right of the centre, as it looks centred.
    if (GameObject* glyph = item->PlayButton->gameObject()->FindChild("Icon")) glyph->SetLocalPosition({3, 0, 0});
    // Three dark stars until a song is set.
    item->SetupStarWithPlayedLevel(0);
    return item;
}

GameObject* GameUIMusicItem::BuildTemplate(World& world, GameObject* parent) {
    GameObject* holder = parent;
    // Create needs a parent, so a temporary holder stands in when none is given.
    if (!holder) holder = world.Create("GameUIMusicItem Holder");
    GameObject* o = Create(holder)->gameObject();
    if (!parent) {
        // The card is detached before the holder is destroyed; as a child it would be destroyed
        // with it.
        o->SetParent(nullptr, false);
        world.Destroy(holder);
    }
    return o;
}

void GameUIMusicItem::Start() {
    if (UserDataManager* users = UserDataManager::Instance()) {
        // Remembered so that OnDestroy removes the delegate only if it was added.
        registered_ = true;
        users->AddDelegate(this);
    }
}

void GameUIMusicItem::OnDestroy() {
    if (!registered_) return;
    if (UserDataManager* users = UserDataManager::InstanceIfExists()) users->RemoveDelegate(this);
}

void GameUIMusicItem::OnUserDataChanged(UserDataEvent uEvent, const UserDataValue& value) {
    if (!TargetSong) return;
    // Only these events change something the card shows. Their value has to be a song ID, and it
    // has to be this card's, since every card on screen hears the same event.
    if (uEvent != UserDataEvent::UserUnlockSong && uEvent != UserDataEvent::UserWatchVideoToUnlockSong &&
        uEvent != UserDataEvent::UserLikeOrUnlikeSong)
        return;
    const std::string* id = std::get_if<std::string>(&value);
    if (!id || *id != TargetSong->SongID) return;
    log::Info("Update Song Item - User Data Changed");
    // The row is looked up again by ID, while the position in the list stays as it was.
    SetupWithSongID(TargetSong->SongID, TargetIndex);
}

void GameUIMusicItem::Reload(int index) {
    GameUIMusic* music = GameUIMusic::Instance();
    if (!music) return;
    const auto& songs = music->TargetSongs();
    // A row outside the list leaves the card with its earlier song.
    if (index < 0 || index >= int(songs.size())) return;
    // The list counts rows from 0 and the card from 1, so row 0 becomes position 1.
    SetupWithSong(songs[size_t(index)], index + 1);
}

void GameUIMusicItem::SetupWithSongID(const std::string& songID, int index) {
    auto row = RowByID(songID);
    if (!row) {
        log::Warning("Something wrong, data invalid");
        return;
    }
    SetupWithSong(row, index);
}

void GameUIMusicItem::SetupWithSong(const SongTable::RowPtr& row, int index) {
    if (!row) return;
    TargetSong = row;
    TargetIndex = index;
    // Points into the user's own records, so it is used only within this call and not kept. If
    // several records share the ID, the last one counts.
    const IUser::SongRecord* record = nullptr;
    bool liked = false;
    if (UserDataManager* users = UserDataManager::Instance()) {
        const IUser& user = users->CurrentUser;
        for (const auto& r : user.SongRecords)
            if (r.Id == row->SongID) record = &r;
        liked = std::find(user.FavouriteSongIDs.begin(), user.FavouriteSongIDs.end(), row->SongID) !=
                user.FavouriteSongIDs.end();
    }
    SongName->text = row->SongName;
    SongAuthor->text = row->Author;
    // A recycled card may have had its picture hidden by the song before, so visibility is set
    // both ways for each song.
    card_art::Draw(LeftBackground, row->CardImage);
    LeftBackground->SetActive(card_art::HasPicture(row->CardImage));
    // A song without a record counts as level 0 and shows three dark stars, not an empty row.
    SetupStarWithPlayedLevel(record ? record->Lv : 0);
    // Every song plays, whatever the player's level and unlocks.
    PlayButton->gameObject()->SetActive(true);
    GameObject* like = LikeDislikeButton->gameObject();
    if (Label* heart = like->FindChild("Icon")->GetComponent<Label>()) {
        heart->text = IconText(liked ? "heart" : "heart-o");
        heart->color = liked ? LikeButtonColor : DislikeButtonColor;
    }
}

// Level 2 gives light, light, dark stars. Level 5 gives 5 - 3 = 2 lit crowns and a dark one. Above
// 6 the minimum holds the count at 3, so level 9 looks like level 6. A negative level leaves all
// three names empty.
std::array<std::string, 3> GameUIMusicItem::StarPicturesOfLevel(int level) {
    std::array<std::string, 3> out;
    for (int i = 0; i < 3; ++i) {
        if (level < 0) continue;
        if (level <= 3)
            out[size_t(i)] = i < level ? StarDiamondLightImage : StarDiamondDarkImage;
        else
            out[size_t(i)] = i < std::min(level - 3, 3) ? StarCubLightImage : StarCubDarkImage;
    }
    return out;
}

void GameUIMusicItem::SetupStarWithPlayedLevel(int level) {
    // Kept as names so that StarPicture can answer without asking the drawn objects.
    starShown_ = StarPicturesOfLevel(level);
    for (size_t i = 0; i < 3; ++i) {
        Stars[i]->SetActive(!starShown_[i].empty());
        if (!starShown_[i].empty()) card_art::ShowStarPicture(Stars[i], starShown_[i]);
    }
}

// The index has to be 0 to 2; it is not checked here.
std::string GameUIMusicItem::StarPicture(int i) const { return starShown_[size_t(i)]; }

const std::string& GameUIMusicItem::CardPicture() const { return card_art::Shown(LeftBackground); }

// Read from the heart as drawn, not from the record: both the filled glyph and the liked colour
// have to be there.
bool GameUIMusicItem::ShowsLiked() const {
    const Label* heart = LikeDislikeButton->gameObject()->FindChild("Icon")->GetComponent<Label>();
    return heart->text == IconText("heart") && heart->color == LikeButtonColor;
}

void GameUIMusicItem::OnPlayClick() {
    if (!TargetSong) return;
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Life();
    // The play scene gets its song and mode through these statics, so they are set before the fade
    // towards it begins.
    Playfield::SONGID = TargetSong->SongID;
    Playfield::GAMEMODE = GameMode::PlayMode;
    if (UserDataManager* users = UserDataManager::Instance()) users->CurrentUser.LastSongID = TargetSong->SongID;
    NFader::DoFade_PlayScene_PlayMode();
    if (FirebaseManager* analytics = FirebaseManager::Instance()) analytics->RecordEvent(FirebaseAnalyticsEvent::play_song);
}

void GameUIMusicItem::OnListenClick() {
    if (!TargetSong) return;
    if (GameUI* menu = GameUI::Instance()) {
        // With a menu present the work ends here; the container below is only searched for without
        // one.
        menu->UserListenSong(TargetSong->SongID);
        return;
    }
    // Outside the menu: the end-of-run panels' container plays it.
    auto* over = gameObject()->world().FindObjectOfType<GameOverPopupContainer>();
    MusicRSManager* sheets = MusicRSManager::Instance();
    auto song = sheets ? sheets->ParsedSongByFileName(TargetSong->SongFile) : nullptr;
    // Needs both a container in the scene and a sheet that could be parsed; with either missing
    // the tap has no effect.
    if (over && song) over->ShowPlayPanel(song, TargetSong->SongName);
}

void GameUIMusicItem::OnFavorClick() {
    if (!TargetSong) return;
    UserDataManager* users = UserDataManager::Instance();
    if (!users) return;
    // A reference to the live list, used only for the lookup that comes before the like or dislike
    // changes it.
    const auto& favourites = users->CurrentUser.FavouriteSongIDs;
    if (std::find(favourites.begin(), favourites.end(), TargetSong->SongID) != favourites.end())
        users->UserDislikeSong(TargetSong->SongID);
    else
        users->UserLikeSong(TargetSong->SongID);
}

}  // namespace kf
