/*
 * Runs the waiting room before an online battle: opening bump, search, filled seats, countdown,
 * battle. Each stage starts the next: Start ends in Wait, Wait's delay ends in SetupRoom, and
 * SetupRoom draws the participants, takes the entry diamonds and starts WaitForBattle, which calls
 * GoToBattle at zero. The search is a random delay, and the users are drawn from OLUserManager
 * when it is over. The drawn list stays in _CurrentUsers, so the battle gets the same users the
 * seats showed. Cancel is offered only up to the moment the seats fill.
 */
#include "ui/game_ui_ol_room.h"

#include <fmt/format.h>

#include "constants/constant.h"
#include "engine/engine.h"
#include "engine/icons.h"
#include "engine/random.h"
#include "flow/nfader.h"
#include "gameplay/ol_avatar.h"
#include "gameplay/ol_user_manager.h"
#include "gameplay/playfield_battle_mode.h"
#include "i18n/n_multi_language.h"
#include "progress/user_data_manager.h"
#include "sound/sound_manager.h"
#include "ui/game_ui_popup_container.h"

namespace kf {

namespace {

constexpr Color kPanel = Color::Rgba8(28, 32, 48);
constexpr Color kSeat = Color::Rgba8(255, 255, 255, 26);
constexpr Color kText = Color::Rgba8(244, 246, 252);
constexpr Color kSoftText = Color::Rgba8(170, 178, 198);
// Shared by the empty seat, its question mark and the avatar, so that one covers the same area as
// the other.
constexpr float kAvatar = 104;

Label* AddText(GameObject* parent, const char* name, Vec2 pos, Vec2 size, float fontSize, Color colour,
               Label::Font font = Label::Font::Text) {
    GameObject* o = parent->CreateChild(name);
    o->SetAnchoredPosition(pos);
    o->SetSizeDelta(size);
    auto* l = o->AddComponent<Label>();
    l->fontSize = fontSize;
    l->color = colour;
    l->font = font;
    l->wrap = false;
    // One line that shrinks to fit instead of wrapping, down to half its size: a name at 24 may go
    // down to 12.
    l->bestFit = true;
    l->minFontSize = fontSize * 0.5f;
    return l;
}

// The label's text comes from the key. The component is returned so that a caller can change the
// values later, as the countdown does.
NMultiLanguageUIText* Localise(Label* label, const char* key, std::vector<std::string> values = {""}) {
    auto* text = label->gameObject()->AddComponent<NMultiLanguageUIText>();
    text->Key = key;
    text->Values = std::move(values);
    return text;
}

}  // namespace

// --- GameUIOLRoomSlot ---

GameUIOLRoomSlot* GameUIOLRoomSlot::Create(GameObject* parent) {
    GameObject* o = parent->CreateChild("GameUIOLRoomSlot");
    o->SetSizeDelta({220, 170});
    auto* slot = o->AddComponent<GameUIOLRoomSlot>();
    // The seat and the avatar sit at the same place, 22 above the centre, and take turns: Wait
    // shows the one, SetupWithUser the other.
    GameObject* seat = slot->Seat = o->CreateChild("Seat");
    seat->SetAnchoredPosition({0, 22});
    seat->SetSizeDelta({kAvatar, kAvatar});
    auto* disc = seat->AddComponent<Image>();
    disc->shape = Image::Shape::Circle;
    disc->color = kSeat;
    disc->raycastTarget = false;
    GameObject* mark = seat->CreateChild("Mark");
    mark->SetSizeDelta({kAvatar, kAvatar});
    auto* q = mark->AddComponent<Label>();
    q->font = Label::Font::Icons;
    q->text = IconText("question");
    q->fontSize = 44;
    q->color = kSoftText;

    slot->Avatar = OLAvatarView::Create(o, kAvatar);
    slot->Avatar->gameObject()->SetAnchoredPosition({0, 22});
    slot->Name = AddText(o, "Name", {0, -58}, {210, 36}, 24, kText, Label::Font::Bold);
    return slot;
}

// The state of a seat nobody has taken yet: the question mark, with no avatar and no name.
void GameUIOLRoomSlot::Wait() {
    Seat->SetActive(true);
    Avatar->gameObject()->SetActive(false);
    Name->gameObject()->SetActive(false);
}

void GameUIOLRoomSlot::SetupWithUser(const OLUserPtr& user) {
    Seat->SetActive(false);
    Avatar->gameObject()->SetActive(true);
    Name->gameObject()->SetActive(true);
    if (!user) return;
    Name->text = user->OLName;
    Avatar->SetupWithAddress(user->OLAvatarURL);
}

// --- GameUIOLRoom ---

GameUIOLRoom* GameUIOLRoom::Open(World& world) {
    // A popup container in the scene shows the room among its popups; without one the room is
    // built as an object of its own with its own dimming.
    if (auto* container = world.FindObjectOfType<GameUIPopupContainer>())
        return container->Show<GameUIOLRoom>(container->OLRoomPanel);
    return BuildTemplate(world, nullptr)->GetComponent<GameUIOLRoom>();
}

GameObject* GameUIOLRoom::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = parent ? parent->CreateChild("GameUIOLRoom") : world.Create("GameUIOLRoom");
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSizeDelta({0, 0});
    // On its own, the dimmed scene behind takes no taps while the room is
    // open; in a container, the container dims.
    if (!parent) root->AddComponent<Image>()->color = Color::Rgba8(0, 0, 0, 150);
    auto* room = root->AddComponent<GameUIOLRoom>();
    room->_WaitingTime = Constant::ONLINE_ROOM_WAITING_TIME_MAX;

    // Everything visible hangs from this panel, so scaling it opens and closes the room while the
    // root keeps covering the screen.
    GameObject* panel = room->Panel = root->CreateChild(kContentName);
    panel->SetSizeDelta({580, 720});
    auto* card = panel->AddComponent<Image>();
    card->shape = Image::Shape::RoundedRect;
    card->cornerRadius = 32;
    card->gradient = true;
    card->color = kPanel;
    card->gradientBottom = Color::Rgba8(18, 20, 32);
    card->raycastTarget = true;

    Localise(AddText(panel, "Title", {0, 308}, {520, 56}, 40, kText, Label::Font::Bold), "battle_room_title");
    Localise(AddText(panel, "Entry", {0, 262}, {520, 34}, 22, kSoftText), "battle_room_entry",
             {std::to_string(Constant::DIAMOND_COST_PER_ONLINE_BATTLE)});

    // Searching: a spinning ring and its caption.
    GameObject* loading = room->CircleLoading = panel->CreateChild("CircleLoading");
    loading->SetAnchoredPosition({0, 30});
    loading->SetSizeDelta({520, 300});
    GameObject* ring = loading->CreateChild("Ring");
    ring->SetAnchoredPosition({0, 30});
    ring->SetSizeDelta({120, 120});
    auto* arc = ring->AddComponent<Image>();
    arc->shape = Image::Shape::Circle;
    // Filled to 0.72, the disc is an arc of about 259 degrees; the open part is what makes the
    // turning visible.
    arc->type = Image::Type::Filled;
    arc->fillAmount = 0.72f;
    arc->color = Color::Rgba8(58, 140, 240);
    arc->raycastTarget = false;
    // A disc of 94 over one of 120 leaves a ring 13 wide. The hole is not transparent but painted
    // in a colour between the two ends of the panel's gradient, so it has to change when the
    // panel's colours do.
    GameObject* hole = ring->CreateChild("Hole");
    hole->SetSizeDelta({94, 94});
    auto* holeImage = hole->AddComponent<Image>();
    holeImage->shape = Image::Shape::Circle;
    holeImage->color = Color::Rgba8(24, 27, 41);
    holeImage->raycastTarget = false;
    Localise(AddText(loading, "Searching", {0, -80}, {500, 40}, 26, kSoftText), "battle_room_searching");

    // Four seats in two rows.
    GameObject* seats = panel->CreateChild("Slots");
    seats->SetAnchoredPosition({0, 40});
    seats->SetSizeDelta({500, 360});
    // Seats 0 and 1 form the upper row at y 90, seats 2 and 3 the lower one at -100, with even
    // numbers on the left. The formula places four: a fifth would land on seat 2.
    for (int k = 0; k < Constant::ONLINE_MAX_USERS; ++k) {
        GameUIOLRoomSlot* slot = GameUIOLRoomSlot::Create(seats);
        slot->gameObject()->SetAnchoredPosition({k % 2 == 0 ? -124.f : 124.f, k < 2 ? 90.f : -100.f});
        room->Slots.push_back(slot);
    }

    // This text and the Cancel button below overlap, at -262 and -282, so only one of them may
    // show at a time; Wait and SetupRoom switch between them.
    Label* waiting = AddText(panel, "WaitingText", {0, -262}, {520, 56}, 34, kText, Label::Font::Bold);
    room->WaitingText = Localise(waiting, "battle_room_starting");

    GameObject* cancel = panel->CreateChild("CancelButton");
    cancel->SetAnchoredPosition({0, -282});
    cancel->SetSizeDelta({240, 76});
    auto* pill = cancel->AddComponent<Image>();
    pill->shape = Image::Shape::RoundedRect;
    pill->cornerRadius = 38;
    pill->color = Color::Rgba8(214, 218, 226);
    room->CancelButton = cancel->AddComponent<Button>();
    Label* cancelText = AddText(cancel, "Text", {0, 0}, {210, 60}, 30, Color::Rgba8(38, 40, 48), Label::Font::Bold);
    Localise(cancelText, "button_cancel");
    // The button asks the handle at each tap, so a tap after the room has gone is ignored.
    Ref<GameUIOLRoom> ref(room);
    room->CancelButton->AddListener([ref] {
        if (GameUIOLRoom* r = ref.Get()) r->OnCancelClick();
    });

    // Spins for as long as it is shown.
    Engine::Get().tweens().Play(tween::RotateZBy(ring, -360, 1.2f).SetEase(Ease::Linear)).SetLoops(-1).SetLink(ring);
    return root;
}

void GameUIOLRoom::Start() {
    // The bump of a popup opening, then the search.
    Panel->SetLocalScale(0.6f);
    // The search begins only when the panel has reached full size, because Wait hangs at the end
    // of the scaling.
    Timeline().Append(tween::Scale(Panel, 1.f, kOpenTime).SetEase(Ease::OutBack)).AppendCallback([this] { Wait(); });
}

// The ring's own visibility is the state: Wait turns it on and SetupRoom off, with no separate
// flag to keep in step.
bool GameUIOLRoom::Searching() const { return CircleLoading->ActiveSelf(); }

void GameUIOLRoom::Wait() {
    CircleLoading->SetActive(true);
    for (GameUIOLRoomSlot* slot : Slots) slot->gameObject()->SetActive(false);
    CancelButton->gameObject()->SetActive(true);
    WaitingText->gameObject()->SetActive(false);
    // Between 1.5 and 2 seconds, so the search does not take the same time at each opening. It
    // gets a key of its own because Wait is itself called from the default timeline.
    Timeline(kSearchTimeline).AppendInterval(Random::Range(1.5f, 2.f)).AppendCallback([this] { SetupRoom(); });
}

void GameUIOLRoom::SetupRoom() {
    CircleLoading->SetActive(false);
    // Each seat goes back to its empty look first, so one that gets no user below still shows the
    // question mark.
    for (GameUIOLRoomSlot* slot : Slots) {
        slot->gameObject()->SetActive(true);
        slot->Wait();
    }
    OLUserManager* generator = OLUserManager::Instance();
    // Asks for one user per seat; without a manager the list is empty.
    _CurrentUsers = generator ? generator->RandomParticipants(static_cast<int>(Slots.size())) : OLUserList{};
    // Bounded by both sizes, as the list may be shorter than the row of seats.
    for (size_t k = 0; k < Slots.size() && k < _CurrentUsers.size(); ++k) Slots[k]->SetupWithUser(_CurrentUsers[k]);
    CancelButton->gameObject()->SetActive(false);
    WaitingText->gameObject()->SetActive(true);
    _WaitingTime = Constant::ONLINE_ROOM_WAITING_TIME_MAX;
    SetWaitingTimeValue(_WaitingTime);
    // The entry is paid here and not at opening. Cancel has been hidden just above, so a room that
    // is paid for no longer offers it.
    if (UserDataManager* users = UserDataManager::Instance()) users->UserUseDiamond(Constant::DIAMOND_COST_PER_ONLINE_BATTLE);
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Life();
    WaitForBattle();
}

void GameUIOLRoom::SetWaitingTimeValue(float time) {
    // The markup colours only the number; the sentence around it comes from the language table.
    WaitingText->SetMultiLanguageValues({fmt::format("<color=red>{}</color>", time)});
}

void GameUIOLRoom::WaitForBattle() {
    // Nothing is scheduled for a time of zero or less.
    if (!(_WaitingTime > 0)) return;
    Engine::Get()
        .tweens()
        .Repeat(this, 1, [this] {
            // Runs once a second. From 3 the text goes to 2, 1 and 0, and the battle starts at the
            // third tick.
            _WaitingTime -= 1;
            SetWaitingTimeValue(_WaitingTime);
            if (_WaitingTime > 0) return;
            // The repeat has no end of its own, so it is stopped here; otherwise it would go on
            // counting below zero during the fade.
            Engine::Get().tweens().Kill(TweenTag(this, kCountdownTimeline));
            // Exact equality works because whole numbers are counted down in steps of 1. The
            // starting time has to be whole: from 2.5 the count would go from 0.5 to -0.5 and end
            // without a battle.
            if (_WaitingTime == 0) GoToBattle();
        })
        .SetId(TweenTag(this, kCountdownTimeline));
}

void GameUIOLRoom::GoToBattle() {
    // Handed over through a static, and before the fade, because the room does not live on into
    // the battle scene.
    Playfield_BattleMode::OLUsers = _CurrentUsers;
    NFader::DoFade_PlayScene_BattleMode();
}

void GameUIOLRoom::OnCancelClick() { Exit(); }

void GameUIOLRoom::Exit() {
    // Killed before the closing timeline is made; the other way round the kill could take the new
    // timeline with it.
    Engine::Get().tweens().Kill(TweenTag(this));
    // A second tap while the panel shrinks would otherwise start the closing again.
    if (CancelButton) CancelButton->interactable = false;
    closing = true;
    // The room is dismissed only after the panel has shrunk to nothing, so the closing movement is
    // seen to its end.
    Timeline().Append(tween::Scale(Panel, 0.f, kCloseTime).SetEase(Ease::InBack)).AppendCallback([this] { Dismiss(); });
}

}  // namespace kf
