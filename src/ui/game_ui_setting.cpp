/*
 * Builds the settings tab as a scrolling list of rows and answers its taps. Create lays out the
 * rows and stores the objects that change later; Start then scales the spacing, hides the rows
 * that should not show and registers for sound events. A tap on a switch only asks the sound
 * manager to change, and the picture follows when the manager reports back through OnSoundChanged.
 * A tap on the rating row marks the time, and OnApplicationPause uses that mark on return to
 * decide whether a rating is recorded.
 */
#include "ui/game_ui_setting.h"

#include <functional>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scroll_view.h"
#include "flow/ipad_scaler.h"
#include "flow/nfader.h"
#include "i18n/n_multi_language.h"
#include "services/firebase_manager.h"
#include "services/inhouse_constant.h"
#include "services/inhouse_sdk.h"
#include "ui/game_ui.h"
#include "ui/game_ui_hall.h"
#include "ui/menu_look.h"

namespace kf {

using namespace menu_look;

namespace {

// Positions inside a row are measured from half of kRow.x, so a change of width moves the disc,
// the chevron and the switch along with the row's ends. The 40 unit knob in a 50 unit high track
// leaves 5 units above and below.
constexpr Vec2 kRow{600, 96};
constexpr float kRowRadius = 24;
constexpr float kDisc = 58;
constexpr Vec2 kTrack{92, 50};
constexpr float kKnob = 40;

// The two ends of the vertical gradient on a row's icon disc.
struct Tint {
    Color top, bottom;
};
const Tint kSoundTint{Color::Rgba8(255, 120, 190), Color::Rgba8(214, 60, 140)};
const Tint kMusicTint{Color::Rgba8(170, 130, 255), Color::Rgba8(110, 70, 230)};
const Tint kLanguageTint{Color::Rgba8(96, 220, 255), Color::Rgba8(40, 140, 230)};
const Tint kRateTint{Color::Rgba8(255, 214, 90), Color::Rgba8(246, 150, 40)};
const Tint kMoreTint{Color::Rgba8(110, 230, 170), Color::Rgba8(30, 170, 120)};
const Tint kFanTint{Color::Rgba8(110, 160, 255), Color::Rgba8(60, 96, 220)};
const Tint kBoardTint{Color::Rgba8(255, 170, 110), Color::Rgba8(230, 100, 60)};
const Tint kContactTint{Color::Rgba8(140, 200, 255), Color::Rgba8(80, 130, 240)};
const Tint kDeveloperTint{Color::Rgba8(150, 150, 176), Color::Rgba8(92, 92, 122)};

// Without an analytics manager the event is dropped, so click handlers can call this
// unconditionally.
void Record(FirebaseAnalyticsEvent event) {
    if (FirebaseManager* analytics = FirebaseManager::Instance()) analytics->RecordEvent(event);
}

void Open(const std::string& url) { Engine::Get().platform().OpenURL(url); }

// An object of the layout: as wide as a row, `height` tall.
GameObject* Block(GameObject* content, const char* name, float height) {
    // Anchored to the top centre of the content; the content's vertical layout decides how far
    // down the block goes.
    GameObject* o = content->CreateChild(name);
    o->SetAnchors({0.5f, 1}, {0.5f, 1});
    o->SetSizeDelta({kRow.x, height});
    return o;
}

// A small heading over a group of rows.
GameObject* Caption(GameObject* content, const char* name, const char* key) {
    GameObject* o = Block(content, name, 40);
    LocalisedLine(Place(o, "Text", {0, -4}, {kRow.x - 28, 32}), key, 22, kInkFaint, Label::Font::Bold);
    return o;
}

// A row: the whole surface is the button; a coloured disc with the icon,
// the title, and what the right end shows is added by the caller.
GameObject* Row(GameObject* content, const char* name, const char* icon, const Tint& tint, const char* key,
                std::function<void()> onClick) {
    GameObject* row = Block(content, name, kRow.y);
    Surface(row, kRowRadius);
    row->AddComponent<Button>()->AddListener(std::move(onClick));
    row->AddComponent<PressFeedback>()->pressedScale = 0.97f;
    // The disc's centre is at -300 + 22 + 29 = -249, which puts its left edge 22 units inside the
    // row.
    GameObject* disc = Place(row, "IconDisc", {-kRow.x / 2 + 22 + kDisc / 2, 0}, {kDisc, kDisc});
    // The disc does not take touches, so a tap on it still reaches the row's button.
    Gradient(disc, Image::Shape::Circle, tint.top, tint.bottom)->raycastTarget = false;
    Icon(Place(disc, "Icon", {0, 0}, {kDisc, kDisc}), icon, 26, Color::White());
    // The title stretches with the row and keeps 100 units free on the left (22 + 58 + 20) and 190
    // on the right. Its width is therefore 600 - 290 = 310, and the shift of (100 - 190) / 2 = -45
    // makes it run from -200 to 110 around the row's centre.
    const float left = 22 + kDisc + 20, right = 190;
    GameObject* title = row->CreateChild("Title");
    title->SetAnchors({0, 0.5f}, {1, 0.5f});
    title->SetSizeDelta({-(left + right), 44});
    title->SetAnchoredPosition({(left - right) / 2, 0});
    LocalisedLine(title, key, 29, kInk, Label::Font::Bold);
    return row;
}

void Chevron(GameObject* row) {
    Icon(Place(row, "Chevron", {kRow.x / 2 - 34, 0}, {40, 40}), "chevron-right", 22, kInkSoft);
}

// A soft text before the row's chevron (or in its place).
void Aside(GameObject* row, const char* key, bool chevron) {
    // The chevron's box begins 54 units from the right end (centre at 34, half width 20), so 62
    // leaves a gap of 8 before it. With no chevron the text moves out to 28.
    const float right = chevron ? 62 : 28;
    GameObject* o = row->CreateChild("Aside");
    o->SetAnchors({1, 0.5f}, {1, 0.5f});
    // With the pivot on the right edge, the position below is where the text ends, whatever its
    // width.
    o->SetPivot({1, 0.5f});
    o->SetSizeDelta({170, 40});
    o->SetAnchoredPosition({-right, 0});
    LocalisedLine(o, key, 24, kInkSoft, Label::Font::Text, Label::Align::Right);
    if (chevron) Chevron(row);
}

// The parts of one switch that change with its state. MakeSwitch returns them so that Create can
// store them in the panel's fields.
struct Switch {
    GameObject* on;
    GameObject* off;
    NMultiLanguageUIText* state;
};

// An on/off switch at the row's right end: a lit track with its knob to the
// right, or a dim one with the knob to the left, and the word beside it.
Switch MakeSwitch(GameObject* row, const std::string& prefix) {
    // The track's centre is at 300 - 24 - 46 = 230, so it ends 24 units before the row does. The
    // knob travels (92 - 40) / 2 - 5 = 21 either way from the centre, which leaves 5 units between
    // it and the track's end.
    const Vec2 at{kRow.x / 2 - 24 - kTrack.x / 2, 0};
    const float travel = (kTrack.x - kKnob) / 2 - 5;
    Switch s{};
    s.on = Place(row, (prefix + "OnRegion").c_str(), at, kTrack);
    Gradient(s.on, Image::Shape::RoundedRect, kAccentTop, kAccentBottom, kTrack.y / 2)->raycastTarget = false;
    Shape(Place(s.on, "Knob", {travel, 0}, {kKnob, kKnob}), Image::Shape::Circle, Color::White())->raycastTarget = false;
    s.off = Place(row, (prefix + "OffRegion").c_str(), at, kTrack);
    Shape(s.off, Image::Shape::RoundedRect, kGlassStrong, kTrack.y / 2)->raycastTarget = false;
    Shape(Place(s.off, "Knob", {-travel, 0}, {kKnob, kKnob}), Image::Shape::Circle, kInkFaint)->raycastTarget = false;
    GameObject* word = Place(row, (prefix + "State").c_str(), {at.x - kTrack.x / 2 - 50, 0}, {80, 40});
    Line(word, 24, kInk, Label::Font::Bold, Label::Align::Right);
    s.state = word->AddComponent<NMultiLanguageUIText>();
    // Only a starting key: neither region is hidden here, and the first ShowSwitch call sets both
    // the visible track and the word.
    s.state->Key = "general_on";
    return s;
}

// Exactly one of the two tracks is left active, and the word and its colour follow the same flag,
// so the three cannot disagree.
void ShowSwitch(GameObject* on, GameObject* off, NMultiLanguageUIText* state, bool playing) {
    on->SetActive(playing);
    off->SetActive(!playing);
    state->SetMultiLanguageKey(playing ? "general_on" : "general_off");
    // The label is looked up on the word's own object without a null check, so the translated text
    // component must stay on the object that holds the Label.
    state->gameObject()->GetComponent<Label>()->color = playing ? kInk : kInkFaint;
}

// The maker's mark and the version, at the bottom of the list.
Label* Footer(GameObject* content) {
    // Returns the version's label, not the footer: Start finds the translated text on the same
    // object and fills in the version number.
    GameObject* footer = Block(content, "Footer", 110);
    GameObject* mark = Place(footer, "Mark", {0, 26}, {200, 44});
    Icon(Place(mark, "Icon", {-62, 0}, {40, 40}), "music", 24, kMusic);
    Line(Place(mark, "Name", {18, 0}, {130, 40}), 28, kInkSoft, Label::Font::Bold)->text = "Keyfall";
    return LocalisedLine(Place(footer, "Version", {0, -18}, {kRow.x, 34}), "settings_version", 22, kInkFaint,
                         Label::Font::Text, Label::Align::Center);
}

}  // namespace

GameUISetting* GameUISetting::Create(GameObject* area) {
    GameObject* panel = Fill(area, "SettingPanel");
    auto* setting = panel->AddComponent<GameUISetting>();
    ScrollRect* scroll = ScrollRect::Create(panel->world(), panel, "ScrollView", {kRow.x, 600});
    scroll->gameObject()->AddComponent<FitArea>()->followScreen = true;
    // Both fields name the same object, the scroll view's content; Start reads the layout from it.
    GameObject* content = setting->ScrollContent = setting->LayoutContent = scroll->content;
    auto* layout = content->AddComponent<VerticalLayout>();
    layout->spacing = 12;
    layout->paddingTop = 20;
    layout->paddingBottom = 24;

    GameObject* header = Block(content, "Header", 84);
    LocalisedLine(Place(header, "Title", {0, 0}, {kRow.x, 52}), "settings_title", 42, kInk, Label::Font::Bold,
                  Label::Align::Center);

    Ref<GameUISetting> ref(setting);
    // Makes a button callback from a method of the panel. It holds a Ref instead of a plain
    // pointer, so a tap that arrives after the panel is gone does nothing.
    auto call = [ref](void (GameUISetting::*what)()) {
        return [ref, what] {
            if (auto* self = ref.Get()) (self->*what)();
        };
    };

    // The layout places the blocks in the order they are created here, so moving a call moves its
    // row in the list.
    Caption(content, "GeneralCaption", "settings_section_general");
    GameObject* sound = Row(content, "SoundButton", "volume-up", kSoundTint, "settings_sound", call(&GameUISetting::OnSoundClick));
    Switch s = MakeSwitch(sound, "Sound");
    // OnSoundChanged uses these fields without checking them, so both switches must be stored
    // before the panel registers with the sound manager.
    setting->SoundOnRegion = s.on, setting->SoundOffRegion = s.off, setting->SoundState = s.state;
    GameObject* music = Row(content, "BackgroundButton", "music", kMusicTint, "settings_background_music",
                            call(&GameUISetting::OnBackgroundClick));
    Switch b = MakeSwitch(music, "Background");
    setting->BackgroundOnRegion = b.on, setting->BackgroundOffRegion = b.off, setting->BackgroundState = b.state;
    GameObject* language = Row(content, "LanguageButton", "globe", kLanguageTint, "settings_language",
                               call(&GameUISetting::OnLanguageClick));
    Aside(language, "settings_language_current", true);

    Caption(content, "SupportCaption", "settings_section_support");
    Chevron(Row(content, "RateButton", "star", kRateTint, "settings_rate", call(&GameUISetting::OnRateClick)));
    Chevron(Row(content, "MoreGamesButton", "compass", kMoreTint, "settings_more_games",
                call(&GameUISetting::OnMoregameClick)));
    setting->ElementFanpage =
        Row(content, "FanpageButton", "thumbs-up", kFanTint, "settings_fanpage", call(&GameUISetting::OnFanpageClick));
    Chevron(setting->ElementFanpage);
    // No chevron here, because the row leads nowhere: its tap is only recorded.
    Aside(Row(content, "LeaderboardsButton", "trophy", kBoardTint, "settings_leaderboards",
              call(&GameUISetting::OnLeaderboardClick)),
          "settings_coming_soon", false);
    Chevron(Row(content, "ContactButton", "paper-plane", kContactTint, "settings_about_us",
                call(&GameUISetting::OnContactClick)));

    // The developer rows are built whatever the setting says; Start shows or hides the caption and
    // the row together.
    setting->DeveloperCaption = Caption(content, "DeveloperCaption", "settings_section_developer");
    setting->ElementDeveloper = Row(content, "SongTestButton", "keyboard", kDeveloperTint, "settings_song_test",
                                    call(&GameUISetting::OnSongTestClick));
    Chevron(setting->ElementDeveloper);

    setting->Version = Footer(content);
    return setting;
}

// Read afresh on each call, and off when the setting is absent.
bool GameUISetting::DeveloperOptions() { return Engine::Get().settings().Bool(kDeveloperOptions, false); }

void GameUISetting::Start() {
    // The layout's values are multiplied in place, so a second run would shrink or grow them
    // again. Paddings are cut to whole units: at a scale of 0.8, 20 becomes 16 and 24 becomes 19.
    float k = IpadScaler::TargetScaleBaseOn4S();
    if (auto* layout = LayoutContent->GetComponent<VerticalLayout>()) {
        layout->spacing *= k;
        layout->paddingTop = int(float(layout->paddingTop) * k);
        layout->paddingBottom = int(float(layout->paddingBottom) * k);
    }
    ElementFanpage->SetActive(false);
    bool developer = DeveloperOptions();
    ElementDeveloper->SetActive(developer);
    DeveloperCaption->SetActive(developer);
    if (auto* version = Version->gameObject()->GetComponent<NMultiLanguageUIText>())
        version->SetMultiLanguageValues({InhouseConstant::CURRENT_VERSION});
    // Applied once the spacing, the visible rows and the version text are settled, so that the
    // positions are worked out from their final state.
    if (auto* layout = LayoutContent->GetComponent<VerticalLayout>()) layout->Apply();
    if (SoundManager* sound = SoundManager::Instance()) {
        // Remembers that there is something to undo, so OnDestroy leaves the manager alone if
        // Start never ran or found none.
        registered_ = true;
        sound->AddDelegate(this);
    }
}

void GameUISetting::OnDestroy() {
    if (!registered_) return;
    if (SoundManager* sound = SoundManager::InstanceIfExists()) sound->RemoveDelegate(this);
}

// FirstAdd, the event for a new delegate, redraws both switches; a change event redraws only its
// own. Other events change nothing.
void GameUISetting::OnSoundChanged(SoundManagerEvent e, std::optional<SoundManagerValue>) {
    // The states come from the manager, whatever the event carries.
    SoundManager* sound = SoundManager::InstanceIfExists();
    if (!sound) return;
    if (e == SoundManagerEvent::SoundStateChanged || e == SoundManagerEvent::FirstAdd)
        ShowSwitch(SoundOnRegion, SoundOffRegion, SoundState, sound->SoundState() == SoundManagerValue::Playing);
    if (e == SoundManagerEvent::BackgroundStateChanged || e == SoundManagerEvent::FirstAdd)
        ShowSwitch(BackgroundOnRegion, BackgroundOffRegion, BackgroundState,
                   sound->BackgroundState() == SoundManagerValue::Playing);
}

// The switch is not redrawn here. The new state comes back through OnSoundChanged, which keeps the
// picture equal to what the manager holds.
void GameUISetting::OnSoundClick() {
    if (SoundManager* sound = SoundManager::Instance()) sound->SwitchSoundState();
    Record(FirebaseAnalyticsEvent::setting_click_sound);
}

void GameUISetting::OnBackgroundClick() {
    if (SoundManager* sound = SoundManager::Instance()) sound->SwitchBackgroundState();
    Record(FirebaseAnalyticsEvent::setting_click_background_music);
}

// This event counts the tap alone; the separate rated event can follow from OnApplicationPause.
void GameUISetting::OnRateClick() {
    GoToRate();
    Record(FirebaseAnalyticsEvent::setting_click_rate);
}

// The click is recorded even when there is no menu to show the panel.
void GameUISetting::OnLanguageClick() {
    if (GameUI* menu = GameUI::Instance()) menu->ShowLanguagePanel();
    Record(FirebaseAnalyticsEvent::setting_click_language);
}

void GameUISetting::OnMoregameClick() {
    Open(InhouseConstant::WEB_SITE());
    Record(FirebaseAnalyticsEvent::setting_click_more_game);
}

void GameUISetting::OnContactClick() {
    Open(InhouseConstant::ABOUT_US());
    Record(FirebaseAnalyticsEvent::setting_click_about_us);
}

void GameUISetting::OnFanpageClick() {
    // The ad and configuration layer knows how a page of the social network
    // is opened.
    if (InhouseSDK* sdk = InhouseSDK::Instance()) sdk->IOpenFanpageID(InhouseConstant::FAN_PAGE_ID());
    Record(FirebaseAnalyticsEvent::setting_click_fanpage);
}

void GameUISetting::OnLeaderboardClick() { Record(FirebaseAnalyticsEvent::setting_click_leaderboards); }

void GameUISetting::OnSongTestClick() {
    // Checked again at the tap, since the setting may have changed after Start decided the row's
    // visibility.
    if (!DeveloperOptions()) return;
    log::Info("[Settings] Open the song test tool");
    NFader::DoFade_TPlaylistScene();
}

void GameUISetting::GoToRate() {
    // The flag and both times are set before the page opens, so they are ready if the pause
    // arrives at once. LeavingTime serves the log line; the time away is measured from
    // leavingClock_.
    IsRating = true;
    LeavingTime = PopupManager::Now();
    leavingClock_ = Engine::Get().time().unscaledTime();
    log::Info("Leave at: {}", PopupManager::FormatTime(LeavingTime));
    Open(InhouseConstant::RatingURL());
}

// Called both on leaving and on returning. The leaving call ends at the paused check with IsRating
// still set, and the return does the measuring. Pauses with no rating under way are ignored.
void GameUISetting::OnApplicationPause(bool paused) {
    if (!IsRating) return;
    log::Info("Rating function");
    if (paused) return;
    // Time away by the engine's real clock, which the frame that resumes has
    // already advanced by the whole absence: the device's date may be set
    // while the player is away, the real clock only moves forward.
    double away = Engine::Get().time().unscaledTime() - leavingClock_;
    log::Info("Return in: {:.1f}", away);
    // Cleared whatever the result, so one tap gives at most one rated event. With the limit at 14,
    // a return after 20 seconds is recorded; one after 9 is not, and a later absence does not
    // count unless the row is tapped again.
    IsRating = false;
    if (away >= TIME_TO_GAIN) Record(FirebaseAnalyticsEvent::rated);
}

}  // namespace kf
