/*
 * Runs the result screen as a timed sequence and then hands over to its buttons. BuildTemplate
 * creates the widgets, Start plays the opening motion, and DoFlow records the run, fills in the
 * texts and suggestions at once, then queues the marks one after another with FinishFlow at the
 * end. The experience is added last, so code that runs earlier has to work out the coming level
 * for itself. The three buttons share leaving_, so that one scene change is started at most.
 */
#include "ui/over_panel.h"

#include <algorithm>

#include "dressing/celebration.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefab.h"
#include "engine/screenshot.h"
#include "engine/scroll_view.h"
#include "engine/tween.h"
#include "flow/nfader.h"
#include "flow/ui_native_popup.h"
#include "gameplay/playfield.h"
#include "i18n/n_multi_language.h"
#include "i18n/nlang.h"
#include "progress/gmath.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "sound/sound_manager.h"

namespace kf {

using namespace result_look;

namespace {

// Shared by the row of marks and the celebration, so that the rays stay centred on the marks.
constexpr float kStarsY = 262;
constexpr float kSuggestionWidth = 560;
constexpr float kSuggestionGap = 10;

SongTable::RowPtr RowOf(const std::string& songID) {
    LCDataManager* data = LCDataManager::Instance();
    return data && data->SongTable() ? data->SongTable()->FindByID(songID) : nullptr;
}

SoundManager* Sound() { return SoundManager::Instance(); }

void Record(FirebaseAnalyticsEvent event) {
    if (FirebaseManager* analytics = FirebaseManager::Instance()) analytics->RecordEvent(event);
}

void Notice(const char* key) {
    NLANG* lang = NLANG::Instance();
    UINativePopup* notices = UINativePopup::Instance();
    if (lang && notices) notices->ShowNotifier(lang->GetString(key), false);
}

}  // namespace

// Levels 1 to 3 map straight to a count; from 4 on, 3 is taken off and the rest capped. Level 5
// gives 2 and level 9 gives min(6, 3) = 3, while a negative level gives 0.
int OverPanel::LitMarks(int level) {
    if (level <= 0) return 0;
    if (level <= 3) return level;
    return std::min(level - 3, 3);
}

void OverPanel::Start() {
    if (!PopupContainer) PopupContainer = gameObject()->world().FindObjectOfType<GameOverPopupContainer>();
    if (SoundManager* sound = Sound()) sound->PlaySoundName_Other_FailPage();
    // The panel comes up over the frozen board: backdrop and content fade
    // in while the content settles from a little below.
    if (content_) {
        content_->SetLocalScale(0.92f);
        Timeline().Append(tween::Scale(content_, 1, OPEN_ANIM_TIME).SetEase(Ease::OutBack));
    }
    if (auto* backdrop = gameObject()->GetComponent<Image>()) {
        // The template's own alpha is read before it is cleared, because it is the value the fade
        // returns to over 0.4 * 0.75 = 0.3 s.
        float alpha = backdrop->Alpha();
        backdrop->SetAlpha(0);
        Timeline().Append(tween::Fade(backdrop, alpha, OPEN_ANIM_TIME * 0.75f).SetEase(Ease::OutQuad));
    }
}

// Gives null for a mark outside Stars as well as for one without the child, so callers test the
// result and need no range check.
GameObject* OverPanel::CoreOf(int mark) const {
    return mark >= 0 && mark < int(Stars.size()) ? Stars[size_t(mark)]->gameObject()->FindChild("Core") : nullptr;
}

GameObject* OverPanel::BumperOf(int mark) const {
    return mark >= 0 && mark < int(Stars.size()) ? Stars[size_t(mark)]->gameObject()->FindChild("Bumper") : nullptr;
}

// Puts the marks back to unlit, with the lit child shrunk to nothing. DoFlow grows as many cores
// as LitMarks allows, and the others stay at zero scale and so look dark. The limit of 4 has to
// agree with LitMarks, where counting starts again at that level.
void OverPanel::SetupStars(int level) {
    const bool crowns = level >= 4;
    for (size_t i = 0; i < Stars.size(); ++i) {
        Stars[i]->SetPicture(crowns ? CubDarkSprite : StarDarkSprite);
        Stars[i]->SetNativeSize();
        if (GameObject* core = CoreOf(int(i))) {
            auto* lit = core->GetComponent<MarkImage>();
            lit->SetPicture(crowns ? CubLightSprite : StarLightSprite);
            lit->SetNativeSize();
            core->SetLocalScale(0);
        }
    }
}

// Chooses songs of the same kind as the one just played: paid songs when its LevelToUnlock is 0 or
// less, otherwise the free songs of the player's level. The rows are stored in suggested_ before
// the widgets are looked at, so SuggestedSongs() answers even for a panel with no list.
void OverPanel::AddSuggestions(const SongTable::Row& row, int exp) {
    UserDataManager* users = UserDataManager::Instance();
    if (row.LevelToUnlock <= 0) {
        suggested_ = GMath::AllUnlockedNextFourPaidSongs(row.SongID);
    } else {
        int level = users ? users->CurrentUser.Level : 1;
        // FinishFlow adds the experience later, so CurrentUser.Level is still the old one here. A
        // player at level 4 whom this run lifts gets the songs of level 5.
        if (users && users->WillUserWillLevelUpWithExp(exp)) ++level;
        suggested_ = GMath::AllFreeSongOfLevel(level);
    }
    if (!ScrollViewContainer) return;
    const float step = GameUIMusicItem::kHeight + kSuggestionGap;
    for (size_t i = 0; i < suggested_.size(); ++i) {
        GameObject* item = Prefabs::Instantiate(gameObject()->world(), MusicItemModel, ScrollViewContainer);
        auto* card = item ? item->GetComponent<SuggestedSongItem>() : nullptr;
        if (!card) continue;
        item->SetAnchors({0.5f, 1}, {0.5f, 1});
        item->SetSizeDelta({kSuggestionWidth, GameUIMusicItem::kHeight});
        // Anchored to the top centre, so y runs downwards as negative values: the first card's
        // middle lies half a card below the edge and each later one a step further.
        item->SetAnchoredPosition({0, -(float(i) * step + GameUIMusicItem::kHeight / 2)});
        card->SetupWithSong(suggested_[i], int(i) + 1);
    }
    if (SuggestedScroll) {
        // The last card has no gap under it: three cards take three heights and two gaps, which
        // come to 20 units.
        SuggestedScroll->SetContentHeight(suggested_.empty() ? 0 : float(suggested_.size()) * step - kSuggestionGap);
        SuggestedScroll->SetVerticalNormalizedPosition(1);
    }
}

void OverPanel::DoFlow(const std::string& songID, int level, int score, int exp) {
    // Has to be matched by a ReleaseInput on each way out: the early return below does it itself,
    // the normal path leaves it to FinishFlow.
    HoldInput();
    SongTable::RowPtr row = RowOf(songID);
    if (!row) {
        // Nothing to show or record; the buttons still lead away.
        log::Warning("[OverPanel] No catalogue row for the song \"{}\"", songID);
        ReleaseInput();
        flowDone_ = true;
        return;
    }
    UserDataManager* users = UserDataManager::Instance();
    if (users) {
        bool bestLevel = false, bestScore = false;
        // Comes before the records are read below, so a best score changed by this run is the one
        // shown.
        users->UserPlaySong(songID, level, score, bestLevel, bestScore);
    }
    if (SongName) SongName->text = row->SongName;
    if (SongAuthor) SongAuthor->text = row->Author;
    SetupStars(level);
    if (Score) Score->text = std::to_string(score);
    if (users && BestScore)
        for (const IUser::SongRecord& record : users->CurrentUser.SongRecords)
            if (record.Id == songID) BestScore->SetMultiLanguageValues({std::to_string(record.Sc)});
    AddSuggestions(*row, exp);

    // Waits out the opening motion. With two marks the times add up to 0.4 + 2 * (0.2 + 0.2) + 0.5
    // = 1.7 s before FinishFlow; with none it follows after 0.4 s.
    Sequence& flow = Timeline().AppendInterval(OPEN_ANIM_TIME);
    const int marks = std::min<int>(LitMarks(level), int(Stars.size()));
    const bool crowns = level >= 4;
    for (int i = 0; i < marks; ++i) {
        const bool last = i + 1 == marks;
        flow.AppendInterval(STAR_ANIM_REST).AppendCallback([this, i, crowns, last] {
            if (SoundManager* sound = Sound()) crowns ? sound->PlaySoundName_Other_PassOneCrown()
                                                      : sound->PlaySoundName_Other_PassPageOne();
            if (GameObject* bumper = BumperOf(i)) bumper->SetActive(true);
            if (last) Timeline().AppendInterval(STAR_ANIM_TIME / 2).AppendCallback([] {
                Screenshots::Request("result_panel_lighting");
            });
        });
        if (GameObject* core = CoreOf(i)) flow.Append(tween::Scale(core, 1, STAR_ANIM_TIME).SetEase(Ease::OutQuad));
    }
    // The picture of the panel once the bursts have settled, before a
    // level-up dialog covers it.
    if (marks > 0)
        flow.AppendInterval(STAR_ANIM_END * 0.9f)
            .AppendCallback([] { Screenshots::Request("result_panel"); })
            .AppendInterval(STAR_ANIM_END * 0.1f);
    else
        flow.AppendCallback([] { Screenshots::Request("result_panel"); });
    flow.AppendCallback([this, exp] { FinishFlow(exp); });
}

void OverPanel::FinishFlow(int exp) {
    // Done before the early return, so that input comes back whether or not the level rises.
    ReleaseInput();
    flowDone_ = true;
    UserDataManager* users = UserDataManager::Instance();
    if (!users || !users->UserChangeExp(exp)) return;
    if (PopupContainer) PopupContainer->ShowLevelUpBonusPanel();
    if (SoundManager* sound = Sound()) sound->PlaySoundName_Other_Pass1_short();
    if (GoldenBuzzEffect) GoldenBuzzEffect->SetActive(true);
}

// Walks the list of the same kind as the song just played: in a list A, B, C the song B leads to
// C, and C leads round to A. A current song without a row is treated like a free one.
void OverPanel::OnNextClick() {
    if (leaving_) return;
    if (SoundManager* sound = Sound()) sound->PlaySoundName_Other_Life();
    SongTable::RowPtr current = RowOf(Playfield::SONGID);
    GMath::Rows list;
    if (current && current->LevelToUnlock <= 0) {
        list = GMath::AllUnlockedPaidSongs();
    } else {
        UserDataManager* users = UserDataManager::Instance();
        list = GMath::AllFreeSongOfLevel(users ? users->CurrentUser.Level : 1);
    }
    if (list.empty()) {
        log::Warning("[OverPanel] No song to play next");
        Notice("message_no_next_song");
        return;
    }
    auto at = std::find_if(list.begin(), list.end(),
                           [](const SongTable::RowPtr& r) { return r->SongID == Playfield::SONGID; });
    // After the last one, or from a song not in the list: the first one.
    SongTable::RowPtr next = at == list.end() || at + 1 == list.end() ? list.front() : *(at + 1);
    // Set after a song has been found, so an empty list shows its notice and leaves the buttons
    // usable.
    leaving_ = true;
    Playfield::SONGID = next->SongID;
    Playfield::GAMEMODE = GameMode::PlayMode;
    NFader::DoFade_PlayScene_PlayMode();
    Record(FirebaseAnalyticsEvent::play_song);
}

void OverPanel::OnReplayClick() {
    if (leaving_) return;
    leaving_ = true;
    if (SoundManager* sound = Sound()) sound->PlaySoundName_Other_Life();
    Playfield::GAMEMODE = GameMode::PlayMode;
    NFader::DoFade_PlayScene_PlayMode();
    Record(FirebaseAnalyticsEvent::play_song);
}

void OverPanel::OnHomeClick() {
    if (leaving_) return;
    leaving_ = true;
    NFader::DoFade_GameUIScene();
}

void OverPanel::ShowPlayPanel(std::shared_ptr<const Song> song, const std::string& songName) {
    if (PopupContainer) PopupContainer->ShowPlayPanel(std::move(song), songName);
}

GameObject* OverPanel::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = PanelRoot(world, parent, "OverPanel");
    auto* panel = root->AddComponent<OverPanel>();
    GameObject* content = panel->content_ = root->CreateChild("Content");
    content->SetSizeDelta({640, 1100});

    // Behind everything else: the celebration, its rays behind the marks.
    panel->GoldenBuzzEffect = GoldenBuzzEffect::Create(content, {0, kStarsY})->gameObject();

    panel->SongName = Text(Place(content, "SongName", {0, 448}, {580, 72}), 48, kInk);
    panel->SongAuthor = Text(Place(content, "SongAuthor", {0, 398}, {560, 36}), 26, kSoftInk, Label::Font::Text);

    // The marks: the middle one larger and higher.
    GameObject* row = Place(content, "Stars", {0, kStarsY}, {520, 200});
    struct Slot {
        float x, y, scale;
    };
    // Left, middle, right is also the order in Stars, and DoFlow lights by index, so the left mark
    // comes first.
    for (const Slot& s : {Slot{-158, -16, 0.86f}, Slot{0, 18, 1.12f}, Slot{158, -16, 0.86f}}) {
        MarkImage* mark = MarkImage::Create(row, "Star");
        mark->SetPicture(panel->StarDarkSprite);
        mark->SetNativeSize();
        mark->gameObject()->SetLocalPosition({s.x, s.y, 0});
        mark->gameObject()->SetLocalScale(s.scale);
        // CoreOf and BumperOf find these children by name, so the names here and there must agree.
        // SetupStars also relies on the core having a MarkImage.
        MarkImage* core = MarkImage::Create(mark->gameObject(), "Core");
        core->SetPicture(panel->StarLightSprite);
        core->SetNativeSize();
        core->gameObject()->SetLocalScale(0);
        BurstEffect::Create(mark->gameObject(), "Bumper", 120, Color::Rgba8(255, 210, 80));
        panel->Stars.push_back(mark);
    }

    GameObject* caption = Place(content, "ScoreCaption", {0, 128}, {400, 40});
    Text(caption, 28, kSoftInk, Label::Font::Text);
    caption->AddComponent<NMultiLanguageUIText>()->Key = "result_score";
    panel->Score = Text(Place(content, "Score", {0, 62}, {520, 110}), 104, kInk);
    GameObject* best = Place(content, "BestScore", {0, -12}, {480, 44});
    Text(best, 32, kGold);
    panel->BestScore = best->AddComponent<NMultiLanguageUIText>();
    panel->BestScore->Key = "result_best_score";

    GameObject* suggested = Place(content, "SuggestedCaption", {0, -84}, {540, 40});
    Text(suggested, 26, kSoftInk, Label::Font::Text);
    suggested->AddComponent<NMultiLanguageUIText>()->Key = "result_suggested";
    // Between the caption and the buttons; two cards show, the rest scroll.
    panel->SuggestedScroll = ScrollRect::Create(content->world(), content, "SuggestedScroll", {kSuggestionWidth, 314});
    panel->SuggestedScroll->gameObject()->SetLocalPosition({0, -264, 0});
    panel->ScrollViewContainer = panel->SuggestedScroll->content;

    HomeReplayNextButtons(content, panel);
    return root;
}

}  // namespace kf
