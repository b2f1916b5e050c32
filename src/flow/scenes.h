// The game's scenes by name, registered with the world at start-up.
#pragma once

#include "engine/world.h"

namespace kf {

inline constexpr const char* kSceneIntro = "GameUIIntro";
inline constexpr const char* kSceneMenu = "GameUIScene";
inline constexpr const char* kScenePlayMode = "PlayScene_PlayMode";
inline constexpr const char* kSceneChallengeMode = "PlayScene_ChallengeMode";
inline constexpr const char* kSceneBattleMode = "PlayScene_BattleMode";
inline constexpr const char* kSceneSongTest = "TPlaylistScene";

void RegisterGameScenes(World& world);

}  // namespace kf
