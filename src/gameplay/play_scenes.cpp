/*
 * Registers a builder for each of the three play modes and assembles a scene when its builder
 * runs. BuildPlayScene creates one root and adds the parts as its children: background first, then
 * the board, the effects, the panel holder, both popup containers and the camera. The board and
 * the returned PlayScene hold the same popup pointers, so the run and the caller reach the same
 * containers.
 */
#include "gameplay/play_scenes.h"

#include "flow/scenes.h"
#include "gameplay/board_look.h"
#include "gameplay/game_effect.h"
#include "gameplay/piano_tiles.h"
#include "gameplay/battle_scene.h"
#include "gameplay/playfield_battle_mode.h"
#include "gameplay/playfield_challenge_mode.h"
#include "gameplay/play_popups.h"
#include "gameplay/playfield_play_mode.h"
#include "dressing/background_animator.h"

namespace kf {

namespace {

// Anchoring to opposite corners with a zero size delta makes the rectangle equal to its parent's,
// whatever size that has.
void Stretch(GameObject* o) {
    o->SetAnchors({0, 0}, {1, 1});
    o->SetSizeDelta({0, 0});
    o->SetAnchoredPosition({0, 0});
}

}  // namespace

PlayScene BuildPlayScene(World& world, const std::string& sceneName, const BoardController& addController) {
    PlayScene scene;
    scene.root = world.Create(sceneName + " Root");
    Stretch(scene.root);
    scene.background = BackgroundAnimator::Create(world, scene.root);

    // The board fills the screen: its bottom edge is the line tiles leave by.
    GameObject* boardObject = scene.root->CreateChild("Playfield");
    Stretch(boardObject);
    Playfield* board = scene.board = addController(boardObject);

    // Drawn in this order: surface, zones and hit line under the tiles.
    MakeBoardSurface(boardObject);
    MakeJudgementZones(*board);
    board->TileChecker = MakeTileChecker(boardObject);
    board->NodeContainer = boardObject->CreateChild("NodeContainer");
    Stretch(board->NodeContainer);
    AssignBoardModels(*board);

    scene.effects = GameEffect::Create(world, scene.root);
    board->ResultPanels = scene.root->CreateChild("ResultPanels");
    Stretch(board->ResultPanels);
    // Created after the effects and ResultPanels, since later children of the root are drawn over
    // earlier ones.
    board->PlayfieldPopups = scene.popups =
        PopupContainer::Create<PlayfieldPopupContainer>(scene.root, "PlayfieldPopupContainer");
    board->GameOverPopups = scene.overPopups =
        PopupContainer::Create<GameOverPopupContainer>(scene.root, "GameOverPopupContainer");
    scene.root->CreateChild("Game Camera")->AddComponent<SceneCamera>();
    return scene;
}

void RegisterPlayScenes(World& world) {
    // The board alone until the play mode's controller takes its place.
    world.RegisterScene(kScenePlayMode, [](World& w) { BuildPlayScene<Playfield_PlayMode>(w, kScenePlayMode); });
    world.RegisterScene(kSceneChallengeMode,
                        [](World& w) { BuildPlayScene<Playfield_ChallengeMode>(w, kSceneChallengeMode); });
    // The battle parts are added to the PlayScene that BuildPlayScene returns, so the board and
    // its containers are already wired by then.
    world.RegisterScene(kSceneBattleMode,
                        [](World& w) { AddBattleParts(BuildPlayScene<Playfield_BattleMode>(w, kSceneBattleMode)); });
}

}  // namespace kf
