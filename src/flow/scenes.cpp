#include "flow/scenes.h"

namespace kf {

void RegisterGameScenes(World& world) {
    for (const char* name : {kSceneIntro, kSceneMenu, kScenePlayMode, kSceneChallengeMode, kSceneBattleMode, kSceneSongTest})
        world.RegisterScene(name, [name](World& w) { w.Create(std::string(name) + " Root"); });
}

}  // namespace kf
