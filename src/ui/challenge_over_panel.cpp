/*
 * Shows the result of a challenge run and leads on to the next run, a replay or the menu.
 * BuildTemplate makes the object tree and fills the panel's pointers, Setup writes the song,
 * level, speed and bests into it, and Start plays the sound and the opening animation. The buttons
 * share leaving_, so once one of them has started a fade the others do nothing. The choice for the
 * next run travels through Playfield's static GAMEMODE and SONGID, which are written before the
 * fade is requested.
 */
#include "ui/challenge_over_panel.h"

#include "dressing/celebration.h"
#include "engine/icons.h"
#include "engine/log.h"
#include "engine/screenshot.h"
#include "engine/tween.h"
#include "flow/nfader.h"
#include "flow/ui_native_popup.h"
#include "gameplay/effects/effect_picture.h"
#include "gameplay/playfield.h"
#include "gameplay/playfield_challenge_mode.h"
#include "i18n/n_multi_language.h"
#include "i18n/nlang.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "sound/sound_manager.h"

namespace kf {

using namespace result_look;

namespace {

// Logged when a mode other than the three challenge modes gets here.
constexpr const char* kWrongLogic = "Wrong logic, return";
constexpr Color kNewBestRed = Color::Rgba8(255, 72, 72);
// Shared by the golden effect and the dial, so the effect stays centred on the dial.
constexpr float kDialY = 170;

// The run's speed, the player's best and the world record all pass through here, so they can be
// compared digit by digit: 1.5 shows as 1.500.
std::string ThreeDecimals(double value) {
    std::string out;
    FormatWithPattern(out, "", value, "0.000");
    return out;
}

// Equal colours switch the gradient off and give a flat disc.
Image* Disc(GameObject* o, Color top, Color bottom) {
    auto* image = o->AddComponent<Image>();
    image->shape = Image::Shape::Circle;
    image->color = top;
    image->gradient = !(top == bottom);
    image->gradientBottom = bottom;
    image->raycastTarget = false;
    return image;
}

// Gives 0 when there is no user data manager or the mode is not a challenge; Setup would print
// that as 0.000.
double WorldRecordOf(GameMode mode) {
    UserDataManager* users = UserDataManager::Instance();
    if (!users) return 0;
    switch (mode) {
        case GameMode::BeginnerMode: return users->LocalBeginnerWorldRecord();
        case GameMode::SkilledMode: return users->LocalSkilledWorldRecord();
        case GameMode::MasterMode: return users->LocalMasterWorldRecord();
        default: return 0;
    }
}

// Changes only A to Z. Bytes of accented or non-Latin letters pass through untouched, so titles
// differing in the case of such letters count as different.
std::string ToLowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The null result doubles as the test for "not a challenge mode", which Setup relies on twice.
const char* LevelKey(GameMode mode) {
    switch (mode) {
        case GameMode::BeginnerMode: return "hall_beginner_challenge";
        case GameMode::SkilledMode: return "hall_skilled_challenge";
        case GameMode::MasterMode: return "hall_master_challenge";
        default: return nullptr;
    }
}

}  // namespace

void ChallengeOverPanel::Start() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_FailPage();
    if (auto* backdrop = gameObject()->GetComponent<Image>()) {
        // The template's own opacity is the target of the fade: it is read before being set to 0,
        // so the dimming is tuned in the template, not here.
        float alpha = backdrop->Alpha();
        backdrop->SetAlpha(0);
        Timeline().Append(tween::Fade(backdrop, alpha, OPEN_ANIM_TIME * 0.75f).SetEase(Ease::OutQuad));
    }
    if (content_) {
        // Starts slightly small; OutBack overshoots full size a little before settling. The
        // screenshot is requested 0.6 seconds after that, when the panel is at rest.
        content_->SetLocalScale(0.92f);
        Timeline()
            .Append(tween::Scale(content_, 1, OPEN_ANIM_TIME).SetEase(Ease::OutBack))
            .AppendInterval(0.6f)
            .AppendCallback([] { Screenshots::Request("challenge_result_panel"); });
    }
}

void ChallengeOverPanel::Setup(GameMode mode, const std::string& songID, double tps, bool newBest) {
    // Stored before the early return below, so the buttons know their mode even if the song has no
    // catalogue row.
    TargetGameMode = mode;
    LCDataManager* data = LCDataManager::Instance();
    SongTable::RowPtr row = data && data->SongTable() ? data->SongTable()->FindByID(songID) : nullptr;
    if (!row) {
        log::Warning("[ChallengeOverPanel] No catalogue row for the song \"{}\"", songID);
        // The labels keep what the template gave them, the world best stays hidden, and no best is
        // announced.
        return;
    }
    if (GameModeValue) GameModeValue->text = row->SongName;
    if (const char* key = LevelKey(mode)) {
        NLANG* lang = NLANG::Instance();
        if (LevelName) {
            LevelName->SetMultiLanguageKey(key);
            // The level's own song is named after it: one title is enough.
            bool same = lang && ToLowerAscii(lang->GetString(key)) == ToLowerAscii(row->SongName);
            LevelName->gameObject()->SetActive(!same);
        }
        if (WorldBest) {
            WorldBest->SetMultiLanguageValues({ThreeDecimals(WorldRecordOf(mode))});
            // The template hides this line, so it appears only for the three challenge modes.
            WorldBest->gameObject()->SetActive(true);
        }
    }
    if (TPSValue) TPSValue->text = ThreeDecimals(tps);
    // The translated text and the Label that draws it sit on the same object; the colour has to be
    // set on the Label.
    Label* best = NewBest ? NewBest->gameObject()->GetComponent<Label>() : nullptr;
    if (newBest) {
        if (NewBest) NewBest->SetMultiLanguageKeyAndValues("challenge_your_new_best", {""});
        if (best) best->color = kNewBestRed;
        if (GoldenBuzzEffect) GoldenBuzzEffect->SetActive(true);
        if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Pass1_short();
    } else {
        if (LevelKey(mode)) {
            if (NewBest)
                NewBest->SetMultiLanguageKeyAndValues("challenge_your_best",
                                                      {ThreeDecimals(Playfield_ChallengeMode::BestOfChallenge(mode))});
        } else {
            log::Warning(kWrongLogic);
        }
        // Undoes the red of an earlier new best if the panel is set up again.
        if (best) best->color = Color::White();
    }
    // The panel's open animation runs from its start; nothing follows it.
}

// Serves as the check on the mode too. On false the event is left unset, so callers must return
// without using it.
bool ChallengeOverPanel::EventOf(GameMode mode, FirebaseAnalyticsEvent& event) const {
    switch (mode) {
        case GameMode::BeginnerMode: event = FirebaseAnalyticsEvent::play_beginner_challenge; return true;
        case GameMode::SkilledMode: event = FirebaseAnalyticsEvent::play_skilled_challenge; return true;
        case GameMode::MasterMode: event = FirebaseAnalyticsEvent::play_mastered_challenge; return true;
        default: log::Warning(kWrongLogic); return false;
    }
}

void ChallengeOverPanel::Leave(FirebaseAnalyticsEvent event) {
    leaving_ = true;
    // Written before the fade is requested, so the mode is in place whenever the play scene loads.
    Playfield::GAMEMODE = TargetGameMode;
    NFader::DoFade_PlayScene_ChallengeMode();
    if (FirebaseManager* analytics = FirebaseManager::Instance()) analytics->RecordEvent(event);
}

void ChallengeOverPanel::OnNextClick() {
    if (leaving_) return;
    FirebaseAnalyticsEvent event;
    // Checked before the sound and the song search, so a wrong mode does nothing but log.
    if (!EventOf(TargetGameMode, event)) return;
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Life();
    // The level's own song below a best of 1.0, one of its pool from then on.
    SongTable::RowPtr next = Playfield_ChallengeMode::NextChallengeSong(TargetGameMode);
    // leaving_ is still false here, so after the notice the player can press any button again.
    if (!next) {
        if (NLANG* lang = NLANG::Instance())
            if (UINativePopup* notices = UINativePopup::Instance())
                notices->ShowNotifier(lang->GetString("message_song_not_found"), false);
        return;
    }
    Playfield::SONGID = next->SongID;
    Leave(event);
}

// Leaves Playfield::SONGID alone: the replay uses the song already set there, not the id that was
// given to Setup.
void ChallengeOverPanel::OnReplayClick() {
    if (leaving_) return;
    FirebaseAnalyticsEvent event;
    if (!EventOf(TargetGameMode, event)) return;
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Life();
    Leave(event);
}

void ChallengeOverPanel::OnHomeClick() {
    if (leaving_) return;
    // Set here because this way out does not pass through Leave. There is no check on the mode, so
    // the way home works even when the other two buttons refuse.
    leaving_ = true;
    NFader::DoFade_GameUIScene();
}

GameObject* ChallengeOverPanel::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = PanelRoot(world, parent, "ChallengeOverPanel");
    auto* panel = root->AddComponent<ChallengeOverPanel>();
    // The contents get an object of their own, which lets Start scale them while the backdrop on
    // the root only fades.
    GameObject* content = panel->content_ = root->CreateChild("Content");
    content->SetSizeDelta({640, 1100});
    // Made before the dial and the texts, so they are drawn over it.
    panel->GoldenBuzzEffect = GoldenBuzzEffect::Create(content, {0, kDialY})->gameObject();

    GameObject* level = Place(content, "LevelName", {0, 470}, {560, 40});
    Text(level, 28, kSoftInk, Label::Font::Text);
    panel->LevelName = level->AddComponent<NMultiLanguageUIText>();
    panel->GameModeValue = Text(Place(content, "GameModeValue", {0, 418}, {580, 72}), 48, kInk);

    // The speed on a dial: a gold ring round a dark face.
    GameObject* dial = Place(content, "Dial", {0, kDialY}, {340, 340});
    Disc(dial, Color::Rgba8(255, 214, 90), Color::Rgba8(236, 128, 24));
    // The face is 36 smaller than the disc behind it, which leaves a gold ring 18 wide.
    Disc(Place(dial, "Face", {0, 0}, {304, 304}), Color::Rgba8(40, 46, 96), Color::Rgba8(18, 20, 44));
    GameObject* bolt = Place(dial, "Bolt", {0, 92}, {80, 60});
    Text(bolt, 44, kGold, Label::Font::Icons)->text = IconText("bolt");
    panel->TPSValue = Text(Place(dial, "TPSValue", {0, 4}, {270, 100}), 84, kInk);
    GameObject* unit = Place(dial, "Unit", {0, -72}, {240, 40});
    Text(unit, 28, kSoftInk, Label::Font::Text);
    unit->AddComponent<NMultiLanguageUIText>()->Key = "result_tps_unit";

    GameObject* best = Place(content, "NewBest", {0, -60}, {560, 64});
    Text(best, 44, Color::White());
    panel->NewBest = best->AddComponent<NMultiLanguageUIText>();
    // A starting key; Setup replaces it when the run was a new best.
    panel->NewBest->Key = "challenge_your_best";
    GameObject* worldBest = Place(content, "WorldBest", {0, -120}, {560, 40});
    Text(worldBest, 28, kSoftInk, Label::Font::Text);
    panel->WorldBest = worldBest->AddComponent<NMultiLanguageUIText>();
    panel->WorldBest->Key = "hall_world_best";
    // Stays hidden until Setup has a record to show.
    worldBest->SetActive(false);

    HomeReplayNextButtons(content, panel);
    return root;
}

}  // namespace kf
