#include "ui/game_ui_intro.h"

#include "engine/components.h"
#include "engine/icons.h"
#include "flow/callback_helper.h"
#include "flow/nfader.h"
#include "flow/scenes.h"
#include "sound/sound_manager.h"
#include "dressing/background_animator.h"
#include "ui/game_ui_popup_container.h"
#include "ui/menu_song_card.h"

namespace kf {

void BuildGameUIIntro(World& world) {
    GameObject* root = world.Create(std::string(kSceneIntro) + " Root");
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSizeDelta({0, 0});
    BackgroundAnimator::Create(world, root);
    BackgroundAnimator::SetupRandomParticleBackground();

    GameObject* mark = root->CreateChild("Mark");
    mark->SetLocalPosition({0, 140});
    mark->SetSizeDelta({220, 220});
    auto* disc = mark->AddComponent<Image>();
    disc->shape = Image::Shape::Circle;
    disc->color = Color::Rgba8(255, 255, 255, 40);
    disc->raycastTarget = false;
    GameObject* note = mark->CreateChild("Note");
    note->SetSizeDelta({220, 220});
    auto* icon = note->AddComponent<Label>();
    icon->font = Label::Font::Icons;
    icon->text = IconText("music");
    icon->fontSize = 110;

    GameObject* title = root->CreateChild("Title");
    title->SetLocalPosition({0, -40});
    title->SetSizeDelta({600, 120});
    auto* label = title->AddComponent<Label>();
    label->text = "Keyfall";
    label->font = Label::Font::Bold;
    label->fontSize = 88;

    CallbackHelper::CallBlock(root, 0, [] { NFader::DoFade_GameUIScene(); });
}

void HomeMusic::Start() {
    if (auto* sound = SoundManager::Instance()) sound->PlayBGMusic_Home();
}

void HomeMusic::OnDestroy() {
    // At application exit the manager may already be gone: never remake it.
    if (auto* sound = SoundManager::InstanceIfExists()) sound->StopBackgroundMusic();
}

void BuildGameUIScene(World& world) {
    GameObject* root = world.Create(std::string(kSceneMenu) + " Root");
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSizeDelta({0, 0});
    BackgroundAnimator::Create(world, root);
    BackgroundAnimator::SetupRandomParticleBackground();
    root->AddComponent<HomeMusic>();
    auto* popups = PopupContainer::Create<GameUIPopupContainer>(root, "GameUIPopupContainer");
    MenuSongCard::Create(root, popups);
    // Above the card.
    popups->gameObject()->SetAsLastSibling();
}

void RegisterUIScenes(World& world) {
    RegisterPopupTemplates();
    world.RegisterScene(kSceneIntro, &BuildGameUIIntro);
    world.RegisterScene(kSceneMenu, &BuildGameUIScene);
}

}  // namespace kf
