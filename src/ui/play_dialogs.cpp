/*
 * Builds and drives two popups of play mode, one that announces a level-up and one that offers to
 * carry on with a run. For both, BuildTemplate creates the card and its buttons, a setup call
 * fills in the numbers, and Start plays the opening bump. The level-up dialog just closes, while
 * the revive dialog passes the player's choice to the current play-mode board: reborn, or on to
 * the next scene.
 */
#include "ui/play_dialogs.h"

#include <algorithm>

#include "engine/icons.h"
#include "engine/log.h"
#include "engine/screenshot.h"
#include "engine/world.h"
#include "gameplay/playfield_play_mode.h"
#include "i18n/n_multi_language.h"
#include "progress/gmath.h"
#include "ui/popup_look.h"

namespace kf {

using namespace popup_look;

namespace {

// The amount comes in already doubled: a reward of 5 is passed as 10 and reads "x 10 ( x2 )", with
// the bracket in orange.
std::string DoubledReward(int amount) { return "x " + std::to_string(amount) + " <color=orange>( x2 )</color>"; }

// A soft grey row with an icon and a reward text.
Label* RewardRow(GameObject* card, const char* name, float y, const char* icon, Color iconColour) {
    GameObject* row = Place(card, "Row", {0, y}, {400, 58});
    Shape(row, Image::Shape::RoundedRect, Color::Rgba8(240, 242, 247), 29);
    Icon(Place(row, "Icon", {-150, 0}, {60, 58}), icon, 30, iconColour);
    // The caller's name goes to the text object; the row around it is simply called "Row".
    GameObject* text = Place(row, name, {30, 0}, {300, 50});
    Label* label = Text(text, 32, kInk, Label::Font::Bold);
    label->align = Label::Align::Left;
    return label;
}

}  // namespace

// --- the level-up dialog ---

void GameUILevelUpBonus::Start() {
    DoOpenAnim(PopupAnimationStyle::BUMP, [] { Screenshots::Request("level_up_dialog"); });
}

// The two _current_ fields keep the plain amounts, and the doubling is applied to the texts alone.
// UserLevel, RewardDiamond and RewardMusic may each be null, in which case that text is left out.
void GameUILevelUpBonus::SetupWithLevel(int level) {
    if (UserLevel) UserLevel->text = std::to_string(level);
    _current_diamond = GMath::DiamondByLevelUp(level);
    _current_music = GMath::MusicByLevelUp(level);
    _x_count = 2;
    if (RewardDiamond) RewardDiamond->text = DoubledReward(2 * _current_diamond);
    if (RewardMusic) RewardMusic->text = DoubledReward(2 * _current_music);
}

void GameUILevelUpBonus::Quit() { CloseAndDismiss(); }

GameObject* GameUILevelUpBonus::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = PopupRoot(world, parent, play_popups::kLevelUpObject);
    auto* dialog = root->AddComponent<GameUILevelUpBonus>();
    GameObject* card = Card(root, {520, 620});

    LocalisedText(Place(card, "Title", {0, 245}, {460, 64}), "levelup_title", 46, kInk, Label::Font::Bold);
    GameObject* badge = Place(card, "Badge", {0, 110}, {168, 168});
    // A disc of 140 over one of 168 leaves a rim 14 units wide.
    Shape(badge, Image::Shape::Circle, kGoldDeep);
    Shape(Place(badge, "Inner", {0, 0}, {140, 140}), Image::Shape::Circle, kGold);
    dialog->UserLevel = Text(Place(badge, "UserLevel", {0, 2}, {130, 100}), 72, Color::White(), Label::Font::Bold);
    LocalisedText(Place(card, "Double", {0, -8}, {460, 40}), "levelup_double", 28, Color::Rgba8(240, 130, 20),
                  Label::Font::Bold);
    dialog->RewardDiamond = RewardRow(card, "RewardDiamond", -72, "diamond", Color::Rgba8(64, 170, 255));
    dialog->RewardMusic = RewardRow(card, "RewardMusic", -140, "music", Color::Rgba8(196, 90, 220));

    Ref<GameUILevelUpBonus> ref(dialog);
    PillButton(card, play_popups::kCloseButton, {0, -240}, {320, 80}, "check", "button_collect", kPrimary,
               Color::White(), [ref] {
                   if (auto* d = ref.Get()) d->Quit();
               });
    return root;
}

// --- the revive dialog ---

void GameUIRevive::Start() {
    DoOpenAnim(PopupAnimationStyle::BUMP, [] { Screenshots::Request("revive_dialog"); });
    if (DirectReborn) DirectReborn->gameObject()->SetActive(true);
}

// Writes the score to be kept and lays out paraCount marks of one kind. passedSong picks the
// picture: 0 the star, 1 the crown, 2 or more the disc; a negative value gives none, and the marks
// are then made without a picture. The message is set first, so it appears even when there is no
// StarContainer.
void GameUIRevive::SetupCheckerFor(int retainScore, int passedSong, int paraCount) {
    if (Message)
        if (auto* text = Message->gameObject()->GetComponent<NMultiLanguageUIText>())
            text->SetMultiLanguageKeyAndValues("revive_retain_message",
                                               {"<color=red>" + std::to_string(retainScore) + "</color>"});
    const EffectPicture* picture = passedSong == 0   ? &StarSprite
                                   : passedSong == 1 ? &BrownSprite
                                   : passedSong > 1  ? &ParagraphSprite
                                                     : nullptr;
    if (!StarContainer) return;
    std::vector<PictureImage*> marks;
    for (int i = 0; i < paraCount; ++i) {
        PictureImage* mark = PictureImage::Create(StarContainer, "star");
        if (picture) {
            mark->SetPicture(*picture);
            mark->SetNativeSize();
        }
        mark->gameObject()->SetLocalScale(kMarkScale);
        marks.push_back(mark);
    }
    // One row across the container, closer together when there are many.
    float width = StarContainer->SizeDelta().x;
    // The template's container is 440 wide, so up to 9 marks sit 48 apart and 10 close up to 440 /
    // 10 = 44. The test for an empty list avoids a division by zero.
    float spacing = marks.empty() ? 0 : std::min(48.f, width / float(marks.size()));
    // Centred on the middle of the container: five marks 48 apart stand at -96, -48, 0, 48 and 96.
    for (size_t i = 0; i < marks.size(); ++i)
        marks[i]->gameObject()->SetLocalPosition({(float(i) - float(marks.size() - 1) / 2) * spacing, 0, 0});
}

void GameUIRevive::OnDirectRebornClick() {
    Dismiss();
    // The cast gives null when there is no board or it is of another kind, and the click then just
    // dismisses the dialog.
    if (auto* board = dynamic_cast<Playfield_PlayMode*>(Playfield::Instance())) board->WaitToReborn();
}

// The board moves on from the closing animation's callback, not straight from the click. After
// Dismiss the callback uses the board alone and touches no member of the dialog.
void GameUIRevive::OnCloseClick() {
    DoCloseAnim(PopupAnimationStyle::BUMP, [this] {
        Dismiss();
        if (auto* board = dynamic_cast<Playfield_PlayMode*>(Playfield::Instance())) board->JumpToNextSceneWhenOver();
    });
}

GameObject* GameUIRevive::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = PopupRoot(world, parent, play_popups::kReviveObject);
    auto* dialog = root->AddComponent<GameUIRevive>();
    GameObject* card = Card(root, {520, 540});

    LocalisedText(Place(card, "Title", {0, 210}, {460, 64}), "revive_title", 46, kInk, Label::Font::Bold);
    dialog->StarContainer = Place(card, "StarContainer", {0, 130}, {440, 60});
    dialog->StarSprite = EffectPicture::Glyph("StarSprite", IconText("star"), Label::Font::Icons, 88, {100, 100},
                                              Color::Rgba8(255, 196, 40))
                             .WithGlow(Color::Rgba8(255, 150, 30, 90), 4, 0.18f);
    dialog->BrownSprite = EffectPicture::Glyph("BrownSprite", IconText("crown"), Label::Font::Icons, 80, {100, 100},
                                               Color::Rgba8(214, 132, 62))
                              .WithGlow(Color::Rgba8(150, 80, 30, 90), 4, 0.18f);
    dialog->ParagraphSprite = EffectPicture::Shape("ParagraphSprite", {64, 64}, kPrimary, Image::Shape::Circle);
    GameObject* message = Place(card, "Message", {0, 40}, {440, 110});
    dialog->Message = LocalisedText(message, "revive_retain_message", 32, kInk);

    Ref<GameUIRevive> ref(dialog);
    // Kept in a field because Start switches the button's object on.
    dialog->DirectReborn = PillButton(card, play_popups::kReviveContinueButton, {0, -95}, {360, 84}, "play",
                                      "revive_continue", kPrimary, Color::White(), [ref] {
                                          if (auto* d = ref.Get()) d->OnDirectRebornClick();
                                      });
    PillButton(card, play_popups::kCloseButton, {0, -200}, {360, 72}, "close", "revive_give_up", kSecondary, kInk,
               [ref] {
                   if (auto* d = ref.Get()) d->OnCloseClick();
               });
    return root;
}

}  // namespace kf
