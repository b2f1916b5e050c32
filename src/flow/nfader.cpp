/*
 * Runs a scene change as one timeline on the fader instance: black covers the screen, the scene
 * loads behind it, and the black clears. The static entry points lead to DoFade, which gets the
 * instance and calls Run. BuildTemplate makes the object whose image Run needs, transparent and
 * disabled until then.
 */
#include "flow/nfader.h"

#include "flow/scenes.h"

namespace kf {

void NFader::DoFade(const std::string& targetScene) {
    if (NFader* fader = Instance()) fader->Run(targetScene);
}

void NFader::DoFade_CurrentScene() {
    if (Engine* engine = Engine::Current()) DoFade(engine->world().ActiveScene());
}

void NFader::DoFade_GameUIIntro() { DoFade(kSceneIntro); }
void NFader::DoFade_GameUIScene() { DoFade(kSceneMenu); }
void NFader::DoFade_PlayScene_PlayMode() { DoFade(kScenePlayMode); }
void NFader::DoFade_PlayScene_ChallengeMode() { DoFade(kSceneChallengeMode); }
void NFader::DoFade_PlayScene_BattleMode() { DoFade(kSceneBattleMode); }
void NFader::DoFade_TPlaylistScene() { DoFade(kSceneSongTest); }

bool NFader::IsFading() const { return Engine::Get().tweens().IsTweening(this); }

void NFader::Run(const std::string& targetScene) {
    if (!Fader) {
        log::Error("[NFader] The template has no fader image");
        return;
    }
    // Passing false drops the earlier run's pending steps. Completing them instead would run its
    // load callback now and open a scene the new call has replaced.
    Engine::Get().tweens().Kill(this, false);
    Fader->SetEnabled(true);
    Fader->color = Color{0, 0, 0, 0};
    Fader->raycastTarget = true;
    Image* image = Fader;
    Timeline()
        .Append(tween::Fade(image, 1, AnimationTime))
        .AppendInterval(0.1f)
        .AppendCallback([image, targetScene] {
            // Touches pass again from 0.8 + 0.1 = 0.9 s on, although the black needs another 0.1 +
            // 0.8 s to clear.
            image->raycastTarget = false;
            Engine::Get().world().LoadScene(targetScene);
        })
        .AppendInterval(0.1f)
        .Append(tween::Fade(image, 0, AnimationTime))
        .AppendCallback([image] { image->SetEnabled(false); })
        .SetRealTime();
}

GameObject* NFader::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = world.Create("NFader", parent);
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSizeDelta({0, 0});
    // Only a root gets the sort layer; under a parent the caller decides where it is drawn.
    if (!parent) world.SetSortLayer(root, kSortLayer);

    GameObject* faderObject = root->CreateChild("Fader");
    faderObject->SetAnchors({0, 0}, {1, 1});
    faderObject->SetSizeDelta({0, 0});
    auto* image = faderObject->AddComponent<Image>();
    image->color = Color{0, 0, 0, 0};
    image->raycastTarget = false;
    image->SetEnabled(false);

    root->AddComponent<NFader>()->Fader = image;
    return root;
}

}  // namespace kf
