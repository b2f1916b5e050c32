/*
 * Builds and runs the two panels that end a battle: the winner's, with a ranked row per player and
 * a prize to collect, and the loser's card with a quit button. BuildTemplate lays out the objects
 * and fills the lists that Start later animates, so positions, child names and list order set
 * there matter to the opening. SetupWithUsers writes the players into the rows already built. Both
 * panels leave through a fade to the menu scene, and a flag in each lets only the first click do
 * so.
 */
#include "ui/battle_over_panels.h"

#include "dressing/celebration.h"
#include "engine/icons.h"
#include "engine/log.h"
#include "engine/screenshot.h"
#include "engine/tween.h"
#include "flow/nfader.h"
#include "gameplay/ol_avatar.h"
#include "i18n/n_multi_language.h"
#include "progress/user_data_manager.h"
#include "sound/sound_manager.h"

namespace kf {

using namespace result_look;

namespace {

constexpr Vec2 kRow{540, 100};

// The wording comes from the language component put beside the label, which holds the key and the
// values for the text. The label is returned so that a caller can still adjust its layout, as the
// lose message does.
Label* Localised(GameObject* o, const char* key, float size, Color colour, std::vector<std::string> values = {""}) {
    Label* label = Text(o, size, colour);
    auto* text = o->AddComponent<NMultiLanguageUIText>();
    text->Key = key;
    text->Values = std::move(values);
    return label;
}

// The panel's own picture: the dimming, transparent black at first.
Image* DimRoot(World& world, GameObject* parent, const char* name, GameObject** root) {
    *root = parent ? parent->CreateChild(name) : world.Create(name);
    (*root)->SetAnchors({0, 0}, {1, 1});
    (*root)->SetSizeDelta({0, 0});
    // Sits on the root itself because both Start methods look it up there with GetComponent; on a
    // child it would not be found and the dimming would not fade in.
    auto* dim = (*root)->AddComponent<Image>();
    dim->color = Color::Black().WithAlpha(0);
    return dim;
}

}  // namespace

// --- BattleWinOverPanelSlot ---

BattleWinOverPanelSlot* BattleWinOverPanelSlot::Create(GameObject* parent, bool winner) {
    // Lays out one row around its centre: kRow is 540 wide, so x runs from -270 to 270. Only the
    // winner's row gets BonusDiamondValue; the other rows show a cross there instead, and
    // SetupWithUser tests the pointer for that reason.
    GameObject* o = parent->CreateChild("BattleWinOverPanelSlot");
    o->SetSizeDelta(kRow);
    if (winner)
        Fill(o, Image::Shape::RoundedRect, Color::Rgba8(255, 214, 90), Color::Rgba8(240, 150, 30), kRow.y / 2);
    else
        Fill(o, Image::Shape::RoundedRect, kRowFill, kRowFill, kRow.y / 2);
    auto* slot = o->AddComponent<BattleWinOverPanelSlot>();
    slot->UserAvatar = OLAvatarView::Create(o, 76);
    slot->UserAvatar->gameObject()->SetLocalPosition({-kRow.x / 2 + 52, 0, 0});
    const Color ink = winner ? Color::Rgba8(90, 44, 0) : kInk;
    slot->UserName = Text(Place(o, "UserName", {-40, 14}, {250, 40}), 30, ink);
    slot->UserName->align = Label::Align::Left;
    slot->UserScore = Text(Place(o, "UserScore", {-40, -22}, {250, 34}), 26, winner ? ink : kSoftInk, Label::Font::Text);
    slot->UserScore->align = Label::Align::Left;
    if (winner) {
        // The prize, on a white chip at the row's right end.
        GameObject* chip = Place(o, "Prize", {kRow.x / 2 - 92, 0}, {150, 64});
        Fill(chip, Image::Shape::RoundedRect, Color::White(), Color::White(), 32);
        Text(Place(chip, "Icon", {-42, 0}, {44, 44}), 30, Color::Rgba8(40, 160, 255), Label::Font::Icons)->text =
            IconText("diamond");
        slot->BonusDiamondValue = Text(Place(chip, "BonusDiamondValue", {16, 0}, {90, 50}), 32, Color::Rgba8(30, 36, 60));
    } else {
        GameObject* out = Place(o, "Out", {kRow.x / 2 - 56, 0}, {44, 44});
        Text(out, 30, Color::Rgba8(255, 96, 96), Label::Font::Icons)->text = IconText("close");
    }
    return slot;
}

// A null user leaves the row as it was built. Each part is tested on its own, since rows differ in
// what they carry.
void BattleWinOverPanelSlot::SetupWithUser(const OLUserPtr& user) {
    if (!user) return;
    if (UserAvatar) UserAvatar->SetupWithAddress(user->OLAvatarURL);
    if (UserName) UserName->text = user->OLName;
    if (UserScore) UserScore->text = std::to_string(user->Score);
    // Uses the same constant that OnReceiveClick credits, so the amount shown and the amount paid
    // cannot drift apart.
    if (BonusDiamondValue) BonusDiamondValue->text = "x " + std::to_string(BattleWinOverPanel::kPrize);
}

// --- BattleWinOverPanel ---

void BattleWinOverPanel::Start() {
    // The opening runs in two stages: the dimming fades in first, then its callback brings in the
    // items and starts the buzz effect and the sound. Items are moved aside before the fade so
    // that they do not sit in their final places while it runs.
    auto* dim = gameObject()->GetComponent<Image>();
    if (dim) dim->color = Color::Black().WithAlpha(0);
    // Even places in Items come from the left and odd ones from the right: the title, at 0, from
    // the left, the winner's row, at 1, from the right.
    auto side = [](size_t i) { return i % 2 == 0 ? -1.f : 1.f; };
    for (size_t i = 0; i < Items.size(); ++i) {
        Vec3 p = Items[i]->LocalPosition();
        Items[i]->SetLocalPosition({p.x + side(i) * kSlide, p.y, 0});
    }
    Sequence& open = Timeline();
    // Without a dimming picture an equal pause stands in, so the items enter at the same moment
    // either way.
    if (dim) open.Append(tween::Fade(dim, kDim, kFadeTime).SetEase(Ease::Linear));
    else open.AppendInterval(kFadeTime);
    open.AppendCallback([this, side] {
        for (size_t i = 0; i < Items.size(); ++i) {
            GameObject* item = Items[i];
            Vec3 p = item->LocalPosition();
            item->SetLocalPosition({p.x + side(i) * kSlide, p.y, 0});
            // The target is x 0, not the x an item was built with, so whatever joins Items must be
            // laid out centred; only its y is kept.
            Timeline().Append(tween::LocalMove(item, {0, p.y, 0}, OPEN_ANIM_TIME).SetEase(Ease::OutQuad));
        }
        if (GoldenBuzzEffect) GoldenBuzzEffect->SetActive(true);
        if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Pass1_short();
        Timeline().AppendInterval(OPEN_ANIM_TIME + 0.1f).AppendCallback(
            [] { Screenshots::Request("battle_win_panel"); });
    });
}

// Rows are filled in list order and row 0 is the golden one, so the caller must pass the winner
// first. Users beyond the rows are logged and dropped; rows beyond the users keep their built
// content.
void BattleWinOverPanel::SetupWithUsers(const OLUserList& users) {
    if (users.size() > Slots.size())
        log::Warning("[BattleWinOverPanel] {} participants for {} rows", users.size(), Slots.size());
    for (size_t i = 0; i < users.size() && i < Slots.size(); ++i) Slots[i]->SetupWithUser(users[i]);
}

void BattleWinOverPanel::OnReceiveClick() {
    if (received_) return;
    // Set before the prize is credited, so further clicks during the delay before leaving cannot
    // pay it again.
    received_ = true;
    HoldInput();
    if (UserDataManager* users = UserDataManager::Instance()) users->UserChangeDiamond(kPrize);
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Diamond();
    Timeline().AppendInterval(kLeaveDelay).AppendCallback([] { NFader::DoFade_GameUIScene(); });
}

GameObject* BattleWinOverPanel::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = nullptr;
    DimRoot(world, parent, "BattleWinOverPanel", &root);
    auto* panel = root->AddComponent<BattleWinOverPanel>();
    // Below the board's score, which the dimming leaves readable.
    panel->GoldenBuzzEffect = GoldenBuzzEffect::Create(root, {0, 270})->gameObject();

    GameObject* title = Place(root, "Title", {0, 262}, {560, 220});
    GameObject* cup = Place(title, "Trophy", {0, 40}, {160, 140});
    Text(cup, 120, kGold, Label::Font::Icons)->text = IconText("trophy");
    Localised(Place(title, "Text", {0, -62}, {560, 72}), "battle_win_title", 56, kInk);
    panel->Items.push_back(title);

    for (int i = 0; i < Constant::ONLINE_MAX_USERS; ++i) {
        BattleWinOverPanelSlot* slot = BattleWinOverPanelSlot::Create(root, i == 0);
        // Rows are 100 high and 114 apart, which leaves a gap of 14: the first centres at y 96,
        // the second at -18.
        slot->gameObject()->SetLocalPosition({0, 96 - 114.f * float(i), 0});
        panel->Slots.push_back(slot);
        panel->Items.push_back(slot->gameObject());
    }

    GameObject* bottom = Place(root, "ReceiveRow", {0, -410}, {560, 160});
    Localised(Place(bottom, "PrizeText", {0, 50}, {520, 44}), "battle_prize", 30, kSoftInk,
              {std::to_string(kPrize)});
    // The button's callback goes through a Ref and tests it, so a click does nothing when the
    // panel is gone.
    Ref<BattleWinOverPanel> ref(panel);
    BigButton(bottom, result_panels::kReceiveButton, {0, -24}, {320, 96}, "diamond", "button_collect", kGo, kGoDeep,
              [ref] {
                  if (auto* p = ref.Get()) p->OnReceiveClick();
              });
    // Being last in Items makes the prize text and button slide in with the rows; its index
    // decides the side it comes from.
    panel->Items.push_back(bottom);
    return root;
}

// --- BattleLoseOverPanel ---

void BattleLoseOverPanel::Start() {
    if (auto* dim = gameObject()->GetComponent<Image>()) {
        dim->color = Color::Black().WithAlpha(0);
        Timeline().Append(tween::Fade(dim, kDim, kFadeTime).SetEase(Ease::Linear));
    }
    // "Image" and "Receive" come in from transparent white, every picture
    // and text on them with them.
    for (const char* name : {"Image", "Receive"}) {
        // Found by the names BuildTemplate gives these children; if one were renamed there, it
        // would be skipped here and simply appear without fading.
        GameObject* part = gameObject()->FindChild(name);
        if (!part) continue;
        std::vector<Graphic*> graphics;
        part->GetComponentsInChildren(graphics, true);
        for (Graphic* g : graphics) {
            // The built alpha is read before it is cleared because it is the fade's target: a
            // graphic made at 0.5 goes to 0 and back to 0.5. Read afterwards, it would stay
            // invisible.
            float alpha = g->Alpha();
            g->SetAlpha(0);
            Timeline().Append(tween::Fade(g, alpha, kShowTime).SetEase(Ease::Linear));
        }
    }
    // The picture is requested 0.1 after the fade's length, when the card is fully visible.
    Timeline().AppendInterval(kShowTime + 0.1f).AppendCallback([] { Screenshots::Request("battle_lose_panel"); });
}

void BattleLoseOverPanel::OnQuitClick() {
    if (leaving_) return;
    // Later clicks return above, so the fade to the menu is asked for once. Nothing is credited on
    // this path.
    leaving_ = true;
    NFader::DoFade_GameUIScene();
}

GameObject* BattleLoseOverPanel::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = nullptr;
    DimRoot(world, parent, "BattleLoseOverPanel", &root);
    auto* panel = root->AddComponent<BattleLoseOverPanel>();

    GameObject* card = Place(root, "Image", {0, 80}, {520, 520});
    Fill(card, Image::Shape::RoundedRect, Color::White(), Color::White(), 32);
    GameObject* badge = Place(card, "Badge", {0, 120}, {180, 180});
    Fill(badge, Image::Shape::Circle, Color::Rgba8(255, 120, 120), Color::Rgba8(220, 60, 80));
    Text(Place(badge, "Icon", {0, 0}, {180, 180}), 96, Color::White(), Label::Font::Icons)->text = IconText("close");
    Localised(Place(card, "Title", {0, -40}, {460, 72}), "battle_lose_title", 54, Color::Rgba8(30, 34, 52));
    Label* message = Localised(Place(card, "Message", {0, -140}, {440, 100}), "battle_lose_message", 30,
                               Color::Rgba8(110, 116, 136));
    // Lets a long translation break into lines inside the 440 wide box.
    message->wrap = true;
    message->font = Label::Font::Text;

    Ref<BattleLoseOverPanel> ref(panel);
    GameObject* receive = Place(root, "Receive", {0, -320}, {320, 96});
    Fill(receive, Image::Shape::RoundedRect, Color::White(), Color::White(), 48)->raycastTarget = true;
    receive->AddComponent<Button>()->AddListener([ref] {
        if (auto* p = ref.Get()) p->OnQuitClick();
    });
    Localised(Place(receive, "Text", {0, 0}, {260, 80}), "button_quit", 38, Color::Rgba8(30, 34, 52));
    return root;
}

}  // namespace kf
