/*
 * Plays one song through the shared SongListening player and draws its progress as a filling
 * circle. SetupWithSong stores the song, Start plays the opening animation and Play begins the
 * sound when that ends. The circle does not ask the player for its position: Update adds up frame
 * time by itself, so Paused has to change together with each call to the player. Replay waits on a
 * timeline of its own, which quitting cancels.
 */
#include "ui/song_player_panel.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/screenshot.h"
#include "sound/listen.h"
#include "ui/popup_look.h"

namespace kf {

using namespace popup_look;

namespace {
constexpr const char* kNoSong = "Target song is null";
constexpr float kCircle = 280;
constexpr float kRing = 26;
}  // namespace

void SongPlayerPanel::SetupWithSong(std::shared_ptr<const Song> song, const std::string& songName) {
    TargetSong = std::move(song);
    CurrentTime = 0;
    // The length in seconds is beats times the time of one beat: 200 beats of 0.5 give 100.
    // Without a song it is 0.
    EndTime = TargetSong ? TargetSong->Length * TargetSong->BeatBaseTime : 0;
    if (SongNameLabel) SongNameLabel->text = songName;
    // Stays paused until Play, so Update does not move the circle during the opening animation.
    Paused = true;
    SetFill(0);
    RefreshButtons();
}

void SongPlayerPanel::Start() {
    DoOpenAnim(PopupAnimationStyle::BUMP, [this] {
        Play();
        Screenshots::Request("listening_panel");
    });
}

void SongPlayerPanel::Play() {
    if (!TargetSong) {
        log::Warning(kNoSong);
        return;
    }
    // The player is shared, so whatever it was playing is stopped before this song starts.
    SongListening::Stop();
    SongListening::Play(TargetSong, SONG_PLAYER_SPEED_SCALE, false);
    Paused = false;
    CurrentTime = 0;
    EndTime = TargetSong->Length * TargetSong->BeatBaseTime;
    SetFill(0);
    RefreshButtons();
}

void SongPlayerPanel::Update() {
    if (Paused) return;
    // Scaled by the same factor that Play hands to the player, so that circle and sound keep the
    // same pace.
    CurrentTime += Engine::Get().time().deltaTime() * SONG_PLAYER_SPEED_SCALE;
    // At the end the circle simply stays full.
    SetFill(EndTime > 0 ? CurrentTime / EndTime : 1);
}

void SongPlayerPanel::OnPauseClick() {
    if (!TargetSong) {
        log::Warning(kNoSong);
        return;
    }
    SongListening::Pause();
    Paused = true;
    RefreshButtons();
}

void SongPlayerPanel::OnResumeClick() {
    if (!TargetSong) {
        log::Warning(kNoSong);
        return;
    }
    SongListening::Resume();
    Paused = false;
    RefreshButtons();
}

void SongPlayerPanel::OnReplayClick() {
    if (!TargetSong) {
        log::Warning(kNoSong);
        return;
    }
    SongListening::Stop();
    // CurrentTime keeps its old value until Play resets it; being paused stops Update from drawing
    // it over the emptied circle during the wait.
    Paused = true;
    SetFill(0);
    RefreshButtons();
    // Another tap during the wait drops the earlier timeline, so the second starts anew and Play
    // runs once.
    Engine::Get().tweens().Kill({this, kWorkKey});
    Timeline(kWorkKey).AppendInterval(DELAY_BEFORE_SONG).AppendCallback([this] { Play(); });
}

void SongPlayerPanel::OnQuitClick() {
    SongListening::Stop();
    // Without this, a replay still waiting could start the song again while the closing animation
    // runs.
    Engine::Get().tweens().Kill({this, kWorkKey});
    CloseAndDismiss();
}

// Also covers a panel that goes without its quit button, for instance together with its scene.
void SongPlayerPanel::OnDestroy() {
    // Its own timelines stop with it; the song's are everyone's.
    if (TargetSong) SongListening::Stop();
}

void SongPlayerPanel::SetFill(float fill) {
    // CurrentTime runs on past EndTime, so the share is cut at 1 here.
    if (CoreCircle) CoreCircle->fillAmount = std::clamp(fill, 0.f, 1.f);
}

void SongPlayerPanel::RefreshButtons() {
    if (PauseButton) PauseButton->gameObject()->SetActive(!Paused);
    if (ResumeButton) ResumeButton->gameObject()->SetActive(Paused);
}

GameObject* SongPlayerPanel::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = PopupRoot(world, parent, "PlayerPanel");
    auto* panel = root->AddComponent<SongPlayerPanel>();
    GameObject* card = Card(root, {520, 660});

    Icon(Place(card, "Headphones", {0, 268}, {60, 50}), "headphones", 30, kInkSoft);
    GameObject* name = Place(card, "SongNameLabel", {0, 218}, {460, 60});
    panel->SongNameLabel = Text(name, 40, kInk, Label::Font::Bold);

    // The circle: a pale track, the fill sweeping round it, a hole with a
    // note in the middle.
    GameObject* track = Place(card, "Track", {0, 20}, {kCircle, kCircle});
    Shape(track, Image::Shape::Circle, Color::Rgba8(232, 236, 244));
    GameObject* core = Place(track, "CoreCircle", {0, 0}, {kCircle, kCircle});
    panel->CoreCircle = Shape(core, Image::Shape::Circle, kPrimary);
    panel->CoreCircle->type = Image::Type::Filled;
    panel->CoreCircle->fillMethod = Image::Fill::Radial360;
    panel->CoreCircle->fillAmount = 0;
    panel->CoreCircle->gradient = true;
    panel->CoreCircle->gradientBottom = Color::Rgba8(104, 214, 255);
    // The hole is 280 - 2 * 26 = 228 across and in the card's colour, which leaves a ring 26 wide
    // to see.
    GameObject* hole = Place(track, "Hole", {0, 0}, {kCircle - 2 * kRing, kCircle - 2 * kRing});
    Shape(hole, Image::Shape::Circle, kCard);
    Icon(Place(hole, "Note", {0, 0}, {160, 160}), "music", 84, kPrimary);
    for (auto* o : {track, core, hole}) o->GetComponent<Image>()->raycastTarget = false;

    Ref<SongPlayerPanel> ref(panel);
    // Turns a member function into a click handler that finds the panel when clicked and does
    // nothing if it is gone.
    auto call = [ref](void (SongPlayerPanel::*what)()) {
        return [ref, what] {
            if (auto* p = ref.Get()) (p->*what)();
        };
    };
    const float row = -230;
    panel->ReplayButton = RoundButton(card, "ReplayButton", {-130, row}, 92, "repeat", kSecondary, kInk,
                                      call(&SongPlayerPanel::OnReplayClick));
    // Pause and resume share this spot; RefreshButtons shows one of them at a time.
    panel->PauseButton = RoundButton(card, "PauseButton", {0, row}, 112, "pause", kPrimary, Color::White(),
                                     call(&SongPlayerPanel::OnPauseClick));
    panel->ResumeButton = RoundButton(card, "ResumeButton", {0, row}, 112, "play", kPrimary, Color::White(),
                                      call(&SongPlayerPanel::OnResumeClick));
    panel->QuitButton = RoundButton(card, play_popups::kCloseButton, {130, row}, 92, "close", kSecondary, kInk,
                                    call(&SongPlayerPanel::OnQuitClick));
    // Paused starts out true, so the template shows the resume button.
    panel->RefreshButtons();
    return root;
}

}  // namespace kf
