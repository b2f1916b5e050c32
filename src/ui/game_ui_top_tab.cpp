/*
 * Builds the menu's top bar and keeps its figures in step with the user data. Create lays out the
 * objects, Start measures the experience bar and registers for user events, and OnUserDataChanged
 * then routes each event to a redraw or to an icon animation. The redraws read the current user
 * afresh instead of trusting the event's value, which serves just to tell a gain from a loss. The
 * animations run on short-lived copies of the diamond icon, so the real icon stays put and several
 * can overlap.
 */
#include "ui/game_ui_top_tab.h"

#include <algorithm>
#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/icons.h"
#include "engine/tween.h"
#include "flow/ipad_scaler.h"
#include "flow/notch_top_title.h"
#include "progress/gmath.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "ui/game_ui.h"
#include "ui/menu_look.h"

namespace kf {

using namespace menu_look;

namespace {

constexpr Vec2 kPill{172, 62};
constexpr Vec2 kBar{156, 16};

// A counter: a glass pill with a coloured icon, the number and a plus.
Button* Counter(GameObject* parent, const char* name, float x, const char* icon, Color colour, Label** number,
                GameObject** iconObject, std::function<void()> onClick) {
    // Laid out from the pill's centre, 172 by 62: the disc is 50 wide around -55 (-80 to -30), the
    // number's box 58 wide around 6 (-23 to 35) and the plus 28 wide around 59 (45 to 73). A long
    // number shrinks in its box instead of running under the plus. Both out pointers are written
    // without a check, so a caller with no use for the icon still passes a place for it.
    GameObject* pill = Place(parent, name, {x, 0}, kPill);
    Shape(pill, Image::Shape::RoundedRect, kGlass, kPill.y / 2);
    auto* button = pill->AddComponent<Button>();
    button->AddListener(std::move(onClick));
    pill->AddComponent<PressFeedback>();
    GameObject* disc = Place(pill, "IconDisc", {-kPill.x / 2 + kPill.y / 2, 0}, {kPill.y - 12, kPill.y - 12});
    // The decoration takes no raycasts, so a press on it reaches the pill's button.
    Shape(disc, Image::Shape::Circle, colour.WithAlpha(0.2f))->raycastTarget = false;
    GameObject* glyph = Place(disc, "Icon", {0, 0}, {kPill.y - 12, kPill.y - 12});
    Icon(glyph, icon, 26, colour);
    *iconObject = glyph;
    GameObject* text = Place(pill, "Value", {6, 0}, {kPill.x - 2 * kPill.y + 10, kPill.y - 14});
    *number = Line(text, 28, kInk, Label::Font::Bold, Label::Align::Center);
    GameObject* plus = Place(pill, "Plus", {kPill.x / 2 - kPill.y / 2 + 4, 0}, {28, 28});
    Gradient(plus, Image::Shape::Circle, kAccentTop, kAccentBottom)->raycastTarget = false;
    Icon(Place(plus, "Icon", {0, 0}, {28, 28}), "plus", 15, Color::White());
    return button;
}

}  // namespace

GameUITopTab* GameUITopTab::Create(GameObject* parent) {
    GameObject* bar = parent->CreateChild("GameUITopTab");
    bar->SetAnchors({0, 1}, {1, 1});
    bar->SetPivot({0.5f, 1});
    bar->SetSizeDelta({0, kHeight});
    bar->SetAnchoredPosition({0, 0});
    // The colours go in swapped on purpose of the order of arguments: kBarBottom, the darker one,
    // is the upper colour, so the bar darkens towards the screen's edge.
    Gradient(bar, Image::Shape::Rect, kBarBottom, kBarTop);
    bar->AddComponent<NotchTopTitle>();
    GameObject* line = bar->CreateChild("Line");
    line->SetAnchors({0, 0}, {1, 0});
    line->SetPivot({0.5f, 0});
    line->SetSizeDelta({0, 2});
    Shape(line, Image::Shape::Rect, kSurfaceLine)->raycastTarget = false;

    auto* top = bar->AddComponent<GameUITopTab>();
    // What the bar shows sits in its lower part, below any notch, scaled
    // down on wide screens.
    GameObject* content = bar->CreateChild("Content");
    // Anchored to the bar's bottom edge with its centre 118 / 2 = 59 above it, so the content
    // keeps its place there when the bar grows taller for a notch.
    content->SetAnchors({0.5f, 0}, {0.5f, 0});
    content->SetSizeDelta({640, kHeight});
    content->SetAnchoredPosition({0, kHeight / 2});
    content->AddComponent<ScreenScaler>();

    GameObject* badge = Place(content, "LevelBadge", {-258, 0}, {74, 74});
    Gradient(badge, Image::Shape::Circle, kAccentTop, kAccentBottom)->raycastTarget = false;
    Icon(Place(badge, "Icon", {0, 0}, {74, 74}), "music", 32, Color::White());
    top->UserLevel = Line(Place(content, "UserLevel", {-126, 17}, {170, 40}), 30, kInk, Label::Font::Bold);
    GameObject* track = Place(content, "ExpBarContainer", {-131, -19}, kBar);
    top->ExpBarContainer = Shape(track, Image::Shape::RoundedRect, kGlassStrong, kBar.y / 2);
    top->ExpBarContainer->raycastTarget = false;
    GameObject* core = track->CreateChild("ExpBarCoreImage");
    // Anchored and pivoted on the left, so a wider core grows to the right. It starts 1 inside the
    // track and as wide as it is high (14), which makes it a full circle at its shortest.
    core->SetAnchors({0, 0.5f}, {0, 0.5f});
    core->SetPivot({0, 0.5f});
    core->SetAnchoredPosition({1, 0});
    core->SetSizeDelta({kBar.y - 2, kBar.y - 2});
    top->ExpBarCoreImage = Gradient(core, Image::Shape::RoundedRect, Color::Rgba8(255, 140, 200), kAccentBottom,
                                    (kBar.y - 2) / 2);
    top->ExpBarCoreImage->raycastTarget = false;

    Ref<GameUITopTab> ref(top);
    GameObject* unused = nullptr;
    Counter(content, "MusicCounter", 34, "music", kMusic, &top->UserMusic, &unused, [ref] {
        if (auto* t = ref.Get()) t->OnShopMusicClick();
    });
    Counter(content, "DiamondCounter", 222, "diamond", kDiamond, &top->UserDiamond, &top->DiamondIcon, [ref] {
        if (auto* t = ref.Get()) t->OnShopDiamondClick();
    });
    return top;
}

void GameUITopTab::Start() {
    // Both lengths are taken before AddDelegate, because an event that reaches SetupExpBar needs
    // them. The core still has its built width here, so the minimum is 14 and the maximum 156 - 2
    // = 154.
    MaxExpBarLength = ExpBarContainer->gameObject()->Size().x - 2;
    MinExpBarLength = ExpBarCoreImage->gameObject()->Size().x;
    if (UserDataManager* users = UserDataManager::Instance()) {
        registered_ = true;
        users->AddDelegate(this);
    }
}

void GameUITopTab::OnDestroy() {
    Engine::Get().tweens().Kill(this, false);
    // Start may not have run, or may have found no manager; then there is no registration to undo.
    if (!registered_) return;
    if (UserDataManager* users = UserDataManager::InstanceIfExists()) users->RemoveDelegate(this);
}

void GameUITopTab::OnUserDataChanged(UserDataEvent uEvent, const UserDataValue& value) {
    switch (uEvent) {
        case UserDataEvent::UserDelegateFirstAdd:
            UpdateUserLevel();
            UpdateUserMusic();
            UpdateUserDiamond();
            break;
        case UserDataEvent::UserLevelChanged:
        case UserDataEvent::UserExpChanged: UpdateUserLevel(); break;
        // Spending shows here as an animation alone; the number itself follows with
        // UserDiamondChanged.
        case UserDataEvent::UserUseDiamond: DropDiamondIcon(); break;
        case UserDataEvent::UserMusicChanged: UpdateUserMusic(); break;
        case UserDataEvent::UserDiamondChanged: {
            UpdateUserDiamond();
            // The bump needs a positive int. A change of 5 redraws the number and bumps, while -5,
            // or a value holding another type, just redraws it.
            const int* change = std::get_if<int>(&value);
            if (change && *change > 0) BumpDiamondIcon();
            break;
        }
        default: break;
    }
}

void GameUITopTab::UpdateUserLevel() {
    UserDataManager* users = UserDataManager::Instance();
    if (!users) return;
    const IUser& user = users->CurrentUser;
    UserLevel->text = fmt::format("Lv {}", user.Level);
    // The casts keep the division fractional: 30 of 120 points gives 0.25.
    SetupExpBar(float(user.Exp) / float(GMath::EXPToLevelUp(user.Level)));
}

void GameUITopTab::UpdateUserDiamond() {
    if (UserDataManager* users = UserDataManager::Instance()) UserDiamond->text = std::to_string(users->CurrentUser.Diamond);
}

void GameUITopTab::UpdateUserMusic() {
    if (UserDataManager* users = UserDataManager::Instance()) UserMusic->text = std::to_string(users->CurrentUser.Music);
}

void GameUITopTab::SetupExpBar(float percent) {
    GameObject* core = ExpBarCoreImage->gameObject();
    Vec2 size = core->SizeDelta();
    // With the built lengths, 0.25 gives 38.5. A share of 0.05 would give 7.7 and is raised to 14,
    // as a core narrower than its height would lose its round ends. Shares above 1 stop at 154.
    size.x = std::max(MinExpBarLength, std::clamp(percent, 0.f, 1.f) * MaxExpBarLength);
    core->SetSizeDelta(size);
}

void GameUITopTab::OnShopDiamondClick() {
    if (GameUI* menu = GameUI::Instance()) menu->ShowDiamondShop();
    if (FirebaseManager* analytics = FirebaseManager::Instance())
        analytics->RecordEvent(FirebaseAnalyticsEvent::top_tab_click_diamond);
}

void GameUITopTab::OnShopMusicClick() {
    if (GameUI* menu = GameUI::Instance()) menu->ShowMusicShop();
    if (FirebaseManager* analytics = FirebaseManager::Instance())
        analytics->RecordEvent(FirebaseAnalyticsEvent::top_tab_click_music);
}

std::string GameUITopTab::TimeStringFromSecond(int seconds) {
    return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}

// The copy is a sibling of the icon, so the icon's local position and size hold for it unchanged.
// It takes the font size and text from the live label and starts white at half opacity. The caller
// has to destroy it, which both animations do in their last callback.
GameObject* GameUITopTab::MakeClone() {
    GameObject* clone = DiamondIcon->Parent()->CreateChild(kCloneName);
    clone->SetSizeDelta(DiamondIcon->SizeDelta());
    clone->SetLocalPosition(DiamondIcon->LocalPosition());
    const Label* source = DiamondIcon->GetComponent<Label>();
    Label* ghost = Icon(clone, "diamond", source->fontSize, Color::White().WithAlpha(ICON_ANIM_START_ALPHA));
    ghost->text = source->text;
    return clone;
}

void GameUITopTab::BumpDiamondIcon() {
    GameObject* clone = MakeClone();
    Label* ghost = clone->GetComponent<Label>();
    // Growth to 1.5 times and the fade run together for half a second; the callback comes after
    // both, when the copy is already invisible.
    Timeline()
        .Append(tween::Scale(clone, ICON_ANIM_BUMP_SCALE, ICON_ANIM_TIME * 0.5f).SetEase(Ease::OutQuad))
        .Join(tween::Fade(ghost, 0, ICON_ANIM_TIME * 0.5f).SetEase(Ease::InQuad))
        .AppendCallback([clone] { clone->world().Destroy(clone); });
}

void GameUITopTab::DropDiamondIcon() {
    GameObject* clone = MakeClone();
    Label* ghost = clone->GetComponent<Label>();
    // Y points up, so subtracting 150 moves the copy down. The target is worked out from the
    // copy's own starting point, and the fall takes a full second.
    Vec2 to = clone->AnchoredPosition() - Vec2{0, ICON_ANIM_DROP_DISTANCE};
    Timeline()
        .Append(tween::AnchorPos(clone, to, ICON_ANIM_TIME).SetEase(Ease::InQuad))
        .Join(tween::Fade(ghost, 0, ICON_ANIM_TIME).SetEase(Ease::InQuad))
        .AppendCallback([clone] { clone->world().Destroy(clone); });
}

}  // namespace kf
