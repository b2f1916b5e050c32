// The play scenes: the board with its surface, tile container, hit line,
// judgement zones and templates, the effects layer over it, the background
// behind it, the popup containers on top and the "Game Camera".
#pragma once

#include <functional>
#include <string>

#include "engine/world.h"
#include "gameplay/playfield.h"

namespace kf {

class GameEffect;
class BackgroundAnimator;
class GameOverPopupContainer;
class PlayfieldPopupContainer;

struct PlayScene {
    GameObject* root = nullptr;
    Playfield* board = nullptr;
    GameEffect* effects = nullptr;
    BackgroundAnimator* background = nullptr;
    // Drawn above the board and the effects, with their dimming.
    PlayfieldPopupContainer* popups = nullptr;
    GameOverPopupContainer* overPopups = nullptr;
};

// Adds the mode's controller to the board's object. It is added before the
// board's parts exist (its creation hook needs none of them); they are
// wired right after.
using BoardController = std::function<Playfield*(GameObject* boardObject)>;

PlayScene BuildPlayScene(World& world, const std::string& sceneName, const BoardController& addController);

template <typename Mode>
PlayScene BuildPlayScene(World& world, const std::string& sceneName) {
    return BuildPlayScene(world, sceneName, [](GameObject* o) -> Playfield* { return o->AddComponent<Mode>(); });
}

// Registers the play scenes' builders with the world.
void RegisterPlayScenes(World& world);

}  // namespace kf
