/*
 * Turns a stored song ID into something to play or hear. Start settles on an ID that both click
 * handlers look up again in the catalogue, so a song without a row makes them do nothing. Playing
 * passes the ID on through Playfield's static fields, while listening hands the parsed song to the
 * popup container. Create builds the widgets and fills in the Title and PopupContainer that the
 * other methods use.
 */
#include "ui/menu_song_card.h"

#include "engine/log.h"
#include "flow/nfader.h"
#include "gameplay/playfield.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"
#include "song/music_rs_manager.h"
#include "sound/sound_manager.h"
#include "ui/game_ui_popup_container.h"
#include "ui/popup_look.h"

namespace kf {

using namespace popup_look;

namespace {
SongTable::RowPtr RowOf(const std::string& id) {
    LCDataManager* data = LCDataManager::Instance();
    return data && data->SongTable() ? data->SongTable()->FindByID(id) : nullptr;
}
}  // namespace

void MenuSongCard::Start() {
    SongID = Constant::DEFAULT_SONG_ID;
    if (UserDataManager* users = UserDataManager::Instance())
        if (RowOf(users->CurrentUser.LastSongID)) SongID = users->CurrentUser.LastSongID;
    auto row = RowOf(SongID);
    if (Title) Title->text = row ? row->SongName : std::string();
}

void MenuSongCard::OnPlayClick() {
    if (!RowOf(SongID)) return;
    Playfield::SONGID = SongID;
    Playfield::GAMEMODE = GameMode::PlayMode;
    NFader::DoFade_PlayScene_PlayMode();
}

void MenuSongCard::OnListenClick() {
    auto row = RowOf(SongID);
    MusicRSManager* sheets = MusicRSManager::Instance();
    std::shared_ptr<const Song> song = row && sheets ? sheets->ParsedSongByFileName(row->SongFile) : nullptr;
    // Checked before the home music is stopped, so a song that can't be opened leaves it playing.
    if (!song || !PopupContainer) return;
    log::Info("User play song: {}", row->SongName);
    if (SoundManager* sound = SoundManager::Instance()) sound->StopBackgroundMusic();
    if (PopupController* panel = PopupContainer->ShowPlayPanel(song, row->SongName))
        panel->OnDismissAction.push_back([] {
            if (SoundManager* sound = SoundManager::Instance()) sound->PlayBGMusic_Home();
        });
}

MenuSongCard* MenuSongCard::Create(GameObject* parent, GameUIPopupContainer* container) {
    GameObject* card = Place(parent, "MenuSongCard", {0, -300}, {520, 250});
    Shape(card, Image::Shape::RoundedRect, kCard.WithAlpha(0.94f), kCardRadius);
    auto* self = card->AddComponent<MenuSongCard>();
    self->PopupContainer = container;
    self->Title = Text(Place(card, "Title", {0, 62}, {460, 64}), 40, kInk, Label::Font::Bold);
    // The buttons capture a Ref and test it when clicked, so a click that comes after the card has
    // gone does nothing.
    Ref<MenuSongCard> ref(self);
    PillButton(card, "PlayButton", {-116, -42}, {220, 84}, "play", "button_play", kPrimary, Color::White(), [ref] {
        if (auto* s = ref.Get()) s->OnPlayClick();
    });
    PillButton(card, "ListenButton", {116, -42}, {220, 84}, "headphones", "button_listen", kSecondary, kInk, [ref] {
        if (auto* s = ref.Get()) s->OnListenClick();
    });
    return self;
}

}  // namespace kf
