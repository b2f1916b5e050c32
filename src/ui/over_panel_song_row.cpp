/*
 * Shows one suggested song and starts a run of it. BuildTemplate makes the widgets and binds the
 * button, SetupWithSong then supplies the song, and a click passes its ID on through Playfield's
 * static fields before asking for the fade.
 */
#include "ui/over_panel_song_row.h"

#include "engine/icons.h"
#include "flow/nfader.h"
#include "gameplay/playfield.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "sound/sound_manager.h"
#include "ui/result_panel_look.h"

namespace kf {

using namespace result_look;

void OverPanelSongRow::SetupWithSong(SongTable::RowPtr row, int index) {
    // The pointer is moved from here, so the lines after it read TargetSong. A null row is
    // accepted and clears the title.
    TargetSong = std::move(row);
    TargetIndex = index;
    if (SongName) SongName->text = TargetSong ? TargetSong->SongName : std::string();
    if (Index) Index->text = std::to_string(index);
}

void OverPanelSongRow::OnPlayClick() {
    // A row that hasn't been given a song ignores the click.
    if (!TargetSong) return;
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Life();
    Playfield::SONGID = TargetSong->SongID;
    Playfield::GAMEMODE = GameMode::PlayMode;
    if (UserDataManager* users = UserDataManager::Instance()) users->CurrentUser.LastSongID = TargetSong->SongID;
    NFader::DoFade_PlayScene_PlayMode();
    if (FirebaseManager* analytics = FirebaseManager::Instance()) analytics->RecordEvent(FirebaseAnalyticsEvent::play_song);
}

GameObject* OverPanelSongRow::BuildTemplate(World& world, GameObject* parent) {
    GameObject* o = parent ? parent->CreateChild("OverPanelSongRow") : world.Create("OverPanelSongRow");
    // Ten units shorter than kHeight, so rows set kHeight apart keep a gap. At 84 the fill is 74
    // high, and its corner radius of 37 makes the ends full half circles.
    o->SetSizeDelta({540, kHeight - 10});
    auto* fill = o->AddComponent<Image>();
    fill->shape = Image::Shape::RoundedRect;
    fill->cornerRadius = (kHeight - 10) / 2;
    fill->color = kRowFill;
    fill->raycastTarget = false;
    auto* row = o->AddComponent<OverPanelSongRow>();

    GameObject* badge = o->CreateChild("Badge");
    badge->SetLocalPosition({-232, 0, 0});
    badge->SetSizeDelta({52, 52});
    auto* disc = badge->AddComponent<Image>();
    disc->shape = Image::Shape::Circle;
    disc->color = Color::Rgba8(255, 255, 255, 34);
    disc->raycastTarget = false;
    row->Index = Text(badge, 26, kSoftInk);

    GameObject* title = o->CreateChild("SongName");
    title->SetLocalPosition({-30, 0, 0});
    title->SetSizeDelta({330, 56});
    row->SongName = Text(title, 30, kInk);
    row->SongName->align = Label::Align::Left;

    // The button holds a Ref, which it tests when clicked, in case the row is gone by then.
    Ref<OverPanelSongRow> ref(row);
    row->PlayButton = BigButton(o, "PlayButton", {205, 2}, {120, 56}, "play", "button_play", kGo, kGoDeep, [ref] {
        if (auto* r = ref.Get()) r->OnPlayClick();
    });
    return o;
}

}  // namespace kf
