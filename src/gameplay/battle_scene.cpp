#include "gameplay/battle_scene.h"

#include "constants/constant.h"
#include "gameplay/effects/effect_picture.h"
#include "gameplay/game_effect.h"
#include "gameplay/ol_bar.h"
#include "gameplay/playfield_battle_mode.h"
#include "i18n/n_multi_language.h"

namespace kf {

void AddBattleParts(const PlayScene& scene) {
    auto* board = dynamic_cast<Playfield_BattleMode*>(scene.board);
    if (!board || !scene.effects) return;
    GameObject* layer = scene.effects->gameObject();
    board->TheOLBar = OLBar::Create(layer->world(), layer, Constant::ONLINE_MAX_USERS);

    // The countdown sits on a blue pill above the start row, where the eye
    // already is; blue reads on the light board and on the dark tiles alike.
    GameObject* pill = layer->CreateChild("GoText");
    pill->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    pill->SetAnchoredPosition({0, 40});
    pill->SetSizeDelta({500, 76});
    auto* bg = pill->AddComponent<Image>();
    bg->shape = Image::Shape::RoundedRect;
    bg->cornerRadius = 38;
    bg->gradient = true;
    bg->color = Color::Rgba8(58, 140, 240, 240);
    bg->gradientBottom = Color::Rgba8(30, 92, 200, 240);
    bg->raycastTarget = false;
    // The text on the pill's own object (drawn after its picture), so the
    // board shows and hides both as one.
    auto* label = pill->AddComponent<Label>();
    label->font = Label::Font::Bold;
    label->fontSize = 34;
    label->wrap = false;
    label->bestFit = true;
    label->color = Color::White();
    auto* go = pill->AddComponent<NMultiLanguageUIText>();
    go->Key = "battle_go";
    board->GoText = go;
    pill->SetActive(false);
}

}  // namespace kf
