/*
 * Builds the battle bar's slots and keeps them in step with the participants. OLBar makes a fixed
 * number of slots and hands each one a user; from then on the slot reads that user's score and
 * state on every Update, so nobody has to notify the bar of a change. SetupWithUser fills in what
 * stays the same during a battle, the name, avatar and background, while Update handles score,
 * badges and text colours.
 */
#include "gameplay/ol_bar.h"

#include <fmt/format.h>

#include <iterator>

#include "engine/icons.h"
#include "engine/log.h"
#include "gameplay/ol_avatar.h"

namespace kf {

namespace {

constexpr Vec2 kSlotSize{168, 56};
constexpr float kAvatarSize = 44;
constexpr float kColumnX = 222;    // from the screen's centre
// Rows are 63 apart and a slot is 56 high, which leaves a gap of 7 between them.
constexpr float kFirstRowY = -93;  // from the top: below the progress bar
constexpr float kRowStep = 63;

constexpr Color kSlotColour = Color::Rgba8(22, 26, 40, 200);
constexpr Color kMineTop = Color::Rgba8(58, 140, 240, 235);
constexpr Color kMineBottom = Color::Rgba8(30, 92, 200, 235);
constexpr Color kText = Color::Rgba8(244, 246, 252);
constexpr Color kOutText = Color::Rgba8(150, 156, 172);
constexpr Color kLoseRed = Color::Rgba8(230, 60, 64);
constexpr Color kWinGold = Color::Rgba8(255, 196, 54);

// Makes a single-line label in which a long name or score shrinks, down to size 11, instead of
// wrapping. Rich text is off so that markup characters in a participant's name show as typed.
Label* AddLabel(GameObject* parent, const char* name, Vec2 pos, Vec2 size, float fontSize, Label::Font font) {
    GameObject* o = parent->CreateChild(name);
    o->SetAnchoredPosition(pos);
    o->SetSizeDelta(size);
    auto* l = o->AddComponent<Label>();
    l->font = font;
    l->fontSize = fontSize;
    l->align = Label::Align::Left;
    l->wrap = false;
    l->bestFit = true;
    l->minFontSize = 11;
    l->richText = false;
    l->color = kText;
    return l;
}

// A round badge with an icon, over the avatar's lower right.
GameObject* Badge(GameObject* parent, const char* name, const char* icon, Color colour) {
    GameObject* o = parent->CreateChild(name);
    // With an avatar of 44 this is about 14 right of and 13 below its centre.
    o->SetAnchoredPosition({kAvatarSize * 0.32f, -kAvatarSize * 0.3f});
    o->SetSizeDelta({26, 26});
    auto* disc = o->AddComponent<Image>();
    disc->shape = Image::Shape::Circle;
    disc->color = colour;
    disc->raycastTarget = false;
    GameObject* g = o->CreateChild("Icon");
    g->SetSizeDelta({26, 26});
    auto* glyph = g->AddComponent<Label>();
    glyph->font = Label::Font::Icons;
    glyph->text = IconText(icon);
    glyph->fontSize = 16;
    glyph->color = Color::White();
    // Hidden until the slot's Update finds the matching state.
    o->SetActive(false);
    return o;
}

}  // namespace

// --- OLBarSlot ---

OLBarSlot* OLBarSlot::Create(GameObject* parent) {
    GameObject* o = parent->CreateChild("OLBarSlot");
    o->SetSizeDelta(kSlotSize);
    auto* slot = o->AddComponent<OLBarSlot>();
    Image* bg = slot->Background = o->AddComponent<Image>();
    bg->shape = Image::Shape::RoundedRect;
    // Half the height rounds the ends into full semicircles, concentric with the avatar at the
    // left end.
    bg->cornerRadius = kSlotSize.y / 2;
    bg->raycastTarget = false;
    bg->color = kSlotColour;
    // Measured from the slot's centre: the avatar sits at -84 + 28 = -56, the text starts at -56 +
    // 22 + 8 = -26 and is 84 - 14 + 26 = 96 wide, ending 14 short of the right edge.
    const float avatarX = -kSlotSize.x / 2 + kSlotSize.y / 2;
    slot->Avatar = OLAvatarView::Create(o, kAvatarSize);
    slot->Avatar->gameObject()->SetAnchoredPosition({avatarX, 0});
    const float textX = avatarX + kAvatarSize / 2 + 8;
    const float textW = kSlotSize.x / 2 - 14 - textX;
    slot->Name = AddLabel(o, "Name", {textX + textW / 2, 12}, {textW, 22}, 16, Label::Font::Text);
    slot->Score = AddLabel(o, "Score", {textX + textW / 2, -10}, {textW, 30}, 26, Label::Font::Bold);
    slot->X = Badge(slot->Avatar->gameObject(), "X", "close", kLoseRed);
    slot->V = Badge(slot->Avatar->gameObject(), "V", "check", kWinGold);
    return slot;
}

void OLBarSlot::Start() {
    // A user set before Start keeps the score already shown.
    if (!TargetUser) ShowScore(0);
    X->SetActive(false);
}

void OLBarSlot::ShowScore(int score) {
    // Called on every Update, so the text is rebuilt only when the number changes. shownScore_
    // starts at -1, which lets a first score of 0 through.
    if (score == shownScore_) return;
    shownScore_ = score;
    Score->text.clear();
    fmt::format_to(std::back_inserter(Score->text), "{}", score);
}

void OLBarSlot::SetupWithUser(OLUserPtr user) {
    // With a null user the slot keeps its last look and Update leaves it alone.
    TargetUser = std::move(user);
    if (!TargetUser) return;
    // The player's own slot stands out in the game's blue.
    Background->gradient = TargetUser->IsMe;
    Background->color = TargetUser->IsMe ? kMineTop : kSlotColour;
    Background->gradientBottom = kMineBottom;
    Avatar->SetupWithAddress(TargetUser->OLAvatarURL);
    Name->text = TargetUser->OLName;
    ShowScore(TargetUser->Score);
}

void OLBarSlot::Update() {
    if (!TargetUser) return;
    ShowScore(TargetUser->Score);
    bool out = TargetUser->CurrentState == OLUserState::Lose;
    bool won = TargetUser->CurrentState == OLUserState::Win;
    // The state is polled, so SetActive is called only on an actual change.
    if (X->ActiveSelf() != out) X->SetActive(out);
    if (V->ActiveSelf() != won) V->SetActive(won);
    // Losing greys both name and score; winning turns only the score gold.
    Score->color = out ? kOutText : won ? kWinGold : kText;
    Name->color = out ? kOutText : kText;
}

// --- OLBar ---

OLBar* OLBar::Create(World& world, GameObject* parent, int slots) {
    GameObject* o = parent ? parent->CreateChild("OLBar") : world.Create("OLBar");
    o->SetAnchors({0.5f, 1}, {0.5f, 1});
    o->SetPivot({0.5f, 1});
    o->SetAnchoredPosition({0, 0});
    // Comes to 612 by 219, from the top edge down past the second row.
    o->SetSizeDelta({2 * kColumnX + kSlotSize.x, -kFirstRowY + kRowStep * 2});
    auto* bar = o->AddComponent<OLBar>();
    for (int k = 0; k < slots; ++k) {
        OLBarSlot* slot = OLBarSlot::Create(o);
        GameObject* so = slot->gameObject();
        // Down the left column, then the right: the player at the top left.
        int column = k / 2, row = k % 2;
        // Slots 0 and 1 go to x = -222 at y = -93 and -156, slots 2 and 3 to x = 222 at the same
        // heights. Four is the most that get separate places: slot 4 would land on slot 2.
        so->SetAnchors({0.5f, 1}, {0.5f, 1});
        so->SetAnchoredPosition({column == 0 ? -kColumnX : kColumnX, kFirstRowY - kRowStep * float(row)});
        bar->Bars.push_back(slot);
    }
    return bar;
}

void OLBar::SetupWithUsers(const OLUserList& users) {
    // Users is replaced even when the counts differ; the slots then keep the users they had.
    Users = users;
    if (users.size() != Bars.size()) {
        log::Warning("Wrong logic, Users and Bars not match");
        return;
    }
    for (size_t k = 0; k < users.size(); ++k) Bars[k]->SetupWithUser(users[k]);
}

}  // namespace kf
