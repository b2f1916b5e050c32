#include "flow/scenes.h"

#include "flow/callback_helper.h"
#include "flow/nfader.h"

namespace kf {

namespace {

// The loading scene: for now it only hands over to the menu through the
// fader, at the first update after it opens.
void BuildIntro(World& world) {
    GameObject* root = world.Create(std::string(kSceneIntro) + " Root");
    CallbackHelper::CallBlock(root, 0, [] { NFader::DoFade_GameUIScene(); });
}

}  // namespace

void RegisterGameScenes(World& world) {
    world.RegisterScene(kSceneIntro, &BuildIntro);
    for (const char* name : {kSceneMenu, kScenePlayMode, kSceneChallengeMode, kSceneBattleMode, kSceneSongTest})
        world.RegisterScene(name, [name](World& w) { w.Create(std::string(name) + " Root"); });
}

}  // namespace kf
