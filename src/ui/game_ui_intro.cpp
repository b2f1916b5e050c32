/*
 * Builds the loading scene and starts the managers in a timed sequence. BuildScene makes the
 * objects and attaches GameUIIntro, whose Awake queues a chain of callbacks; each step calls Show
 * with a fixed percentage before it starts its manager, so the bar marks steps and does not
 * measure work. A step's place in the chain decides when its manager starts. The last callback
 * works out how much longer the scene stays before the fade to the menu. RegisterUIScenes ties
 * this scene and the menu to their names in the world.
 */
#include "ui/game_ui_intro.h"

#include <algorithm>

#include "constants/constant.h"
#include "dressing/background_animator.h"
#include "engine/engine.h"
#include "engine/icons.h"
#include "engine/log.h"
#include "engine/screenshot.h"
#include "flow/ipad_scaler.h"
#include "flow/nfader.h"
#include "flow/scenes.h"
#include "gameplay/ol_user_manager.h"
#include "i18n/n_multi_language.h"
#include "i18n/nlang.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"
#include "services/inhouse_sdk.h"
#include "services/rewarded_video_overlay.h"
#include "song/music_rs_manager.h"
#include "sound/sound_manager.h"
#include "ui/back_key.h"
#include "ui/game_ui.h"
#include "ui/game_ui_popup_container.h"
#include "ui/menu_look.h"

namespace kf {

using namespace menu_look;

namespace {
// A short gap between steps gives the screen a chance to draw the new percentage before the next
// manager takes its time.
constexpr float kStep = 0.02f;
constexpr Vec2 kBar{380, 12};
}  // namespace

void GameUIIntro::BuildScene(World& world) {
    GameObject* root = world.Create(std::string(kSceneIntro) + " Root");
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSizeDelta({0, 0});
    BackgroundAnimator::Create(world, root);
    BackgroundAnimator::SetupRandomParticleBackground();

    GameObject* centre = Place(root, "Centre", {0, 60}, {640, 700});
    centre->AddComponent<ScreenScaler>();
    // The mark: a glowing disc with a note, three falling tiles behind it.
    GameObject* mark = Place(centre, "Mark", {0, 150}, {440, 260});
    // Four columns of falling tiles behind the disc.
    const float heights[] = {150, 104, 176, 120}, drops[] = {34, -44, 12, -26};
    // Columns stand 110 apart, at -165, -55, 55 and 165, and are 86 wide, so 24 stays open between
    // them; `drops` shifts each one up or down.
    for (int i = 0; i < 4; ++i) {
        GameObject* tile = Place(mark, "Tile", {-165.f + 110.f * float(i), drops[i]}, {86, heights[i]});
        Gradient(tile, Image::Shape::RoundedRect, Color::White().WithAlpha(0.2f), Color::White().WithAlpha(0.02f), 14)
            ->raycastTarget = false;
    }
    GameObject* halo = Place(mark, "Halo", {0, 0}, {230, 230});
    Shape(halo, Image::Shape::Circle, kAccentTop.WithAlpha(0.16f))->raycastTarget = false;
    GameObject* disc = Place(mark, "Disc", {0, 0}, {176, 176});
    Gradient(disc, Image::Shape::Circle, kAccentTop, kAccentBottom)->raycastTarget = false;
    Icon(Place(disc, "Note", {0, 0}, {176, 176}), "music", 84, Color::White());

    Line(Place(centre, "Title", {0, -40}, {600, 120}), 96, kInk, Label::Font::Bold, Label::Align::Center)->text = "Keyfall";
    LocalisedLine(Place(centre, "Tagline", {0, -112}, {600, 44}), "intro_tagline", 28, kInkSoft, Label::Font::Text,
                  Label::Align::Center);

    GameObject* bottom = root->CreateChild("Loading");
    bottom->SetAnchors({0.5f, 0}, {0.5f, 0});
    bottom->SetAnchoredPosition({0, 150});
    bottom->SetSizeDelta({500, 100});
    // TextF and ProgressFill are set further down, after the component is added, which is why Show
    // checks both before using them.
    auto* intro = root->AddComponent<GameUIIntro>();
    GameObject* track = Place(bottom, "Track", {0, 22}, kBar);
    Shape(track, Image::Shape::RoundedRect, kGlassStrong, kBar.y / 2)->raycastTarget = false;
    GameObject* fill = track->CreateChild("Fill");
    fill->SetAnchors({0, 0.5f}, {0, 0.5f});
    // The pivot at the left end makes a change of width grow the bar to the right. It starts as
    // wide as it is high, a plain round dot.
    fill->SetPivot({0, 0.5f});
    fill->SetSizeDelta({kBar.y, kBar.y});
    intro->ProgressFill = Gradient(fill, Image::Shape::RoundedRect, Color::Rgba8(255, 140, 200), kAccentBottom, kBar.y / 2);
    GameObject* text = Place(bottom, "TextF", {0, -18}, {500, 40});
    LocalisedLine(text, "intro_loading", 24, kInkSoft, Label::Font::Text, Label::Align::Center, {"0%"});
    intro->TextF = text->GetComponent<NMultiLanguageUIText>();
}

void GameUIIntro::Show(int percent) {
    percent_ = percent;
    if (TextF) TextF->SetMultiLanguageValues({std::to_string(percent) + "%"});
    if (!ProgressFill) return;
    GameObject* fill = ProgressFill->gameObject();
    // Never narrower than the bar is high, or the round ends would not fit: 5% gives 380 * 0.05 =
    // 19, while 3% would give 11.4 and is raised to 12.
    float width = std::max(kBar.y, kBar.x * float(percent) / 100.f);
    // Stops the last width tween, should it still run, so that two don't pull at the bar. The key
    // 1 keeps the loading sequence itself, on the default key, out of this.
    Engine::Get().tweens().Kill({this, 1});
    Timeline(1).Append(tween::SizeDelta(fill, {width, kBar.y}, 0.25f).SetEase(Ease::OutCubic));
}

void GameUIIntro::Awake() {
    // The loading runs as one timeline from the moment the scene is made:
    // each step makes one manager behind its share of the percentage.
    Engine::Get().input().SetMultiTouchEnabled(false);
    GameUIBackKey::Instance();
    Sequence& s = Timeline();
    s.AppendCallback([this] {
        Show(5);
        startedAt_ = Engine::Get().time().time();
        if (auto* ads = InhouseSDK::Instance()) ads->AdChecking = true;
    });
    // The first mark stands for a full second before the heavy steps begin.
    s.AppendInterval(1).AppendInterval(kStep);
    // The ad layer, its two networks starting behind it.
    s.AppendCallback([this] {
         Show(10);
         if (auto* m = InhouseSDK::Instance()) m->Init();
     }).AppendInterval(kStep);
    s.AppendCallback([this] {
         Show(20);
         if (auto* m = MusicRSManager::Instance()) m->Init();
     }).AppendInterval(kStep);
    s.AppendCallback([this] {
         Show(30);
         if (auto* m = LCDataManager::Instance()) m->Init();
     }).AppendInterval(kStep);
    s.AppendCallback([this] {
         Show(40);
         if (auto* m = UserDataManager::Instance()) m->Init();
     }).AppendInterval(kStep);
    s.AppendCallback([this] {
         Show(50);
         if (auto* m = SoundManager::Instance()) m->PreloadMusicSounds();
     }).AppendInterval(kStep);
    s.AppendCallback([this] {
         Show(60);
         if (auto* m = OLUserManager::Instance()) m->Init();
     }).AppendInterval(kStep);
    s.AppendCallback([this] {
         Show(70);
         if (auto* m = NLANG::Instance()) m->Init();
     }).AppendInterval(kStep);
    s.AppendCallback([this] {
         Show(100);
         Screenshots::Request("intro");
     }).AppendInterval(0.1f);
    s.AppendCallback([this] {
        // The intervals alone add up to 1 + 8 * 0.02 + 0.1 = 1.26 s, and slow managers add to
        // that. Time still missing from INTRO_DELAY is waited out here, plus 0.1 s: with 0.5 s
        // missing the wait is 0.6 s. It needs a timeline of its own because its length is not
        // known when Awake builds the first.
        double elapsed = Engine::Get().time().time() - startedAt_;
        float wait = elapsed < Constant::INTRO_DELAY ? float(Constant::INTRO_DELAY - elapsed) + 0.1f : 0.1f;
        Timeline().AppendInterval(wait).AppendCallback([] { NFader::DoFade_GameUIScene(); });
    });
}

void RegisterUIScenes(World& world) {
    RegisterPopupTemplates();
    // The rewarded videos advertise four songs of the catalogue, the next
    // four each time.
    RewardedVideoOverlay::SetAdvertisedSongs([] {
        // Kept between calls and wrapped by the row count: with 10 songs the calls give 0 to 3,
        // then 4 to 7, then 8, 9, 0, 1. A list shorter than four gives each song once, and an
        // empty one skips the loop, so the remainder is never taken by zero.
        static size_t next = 0;
        std::vector<std::string> titles;
        auto* data = LCDataManager::Instance();
        if (!data || !data->SongTable()) return titles;
        const auto& rows = data->SongTable()->RowList();
        for (size_t i = 0; i < 4 && i < rows.size(); ++i) titles.push_back(rows[(next + i) % rows.size()]->SongName);
        next += 4;
        return titles;
    });
    world.RegisterScene(kSceneIntro, &GameUIIntro::BuildScene);
    world.RegisterScene(kSceneMenu, &GameUI::BuildScene);
}

}  // namespace kf
