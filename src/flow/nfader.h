// Scene changes behind a full-screen black fade, on the real-time clock so a
// paused game (time scale 0) still changes scene.
#pragma once

#include <string>

#include "engine/components.h"
#include "flow/resource_singleton.h"

namespace kf {

class NFader : public ResourceSingleton<NFader> {
public:
    static constexpr const char* kTemplatePath = "NFader/NFader";
    static constexpr const char* kObjectName = "~NFader";
    // Above every scene root and above the notice layer.
    static constexpr int kSortLayer = 2000;
    // Seconds of each half of the fade.
    static constexpr float AnimationTime = 0.8f;

    // The full-screen image; enabled only while a transition runs.
    Image* Fader = nullptr;

    // Fades out, loads `targetScene` in place of the current one, fades in:
    // the load happens 0.9 s after the call, the whole run lasts 1.8 s. A
    // new call cancels a running transition (its pending load included) and
    // starts again from transparent. Nothing happens once shutdown began.
    static void DoFade(const std::string& targetScene);
    static void DoFade_CurrentScene();
    static void DoFade_GameUIIntro();
    static void DoFade_GameUIScene();
    static void DoFade_PlayScene_PlayMode();
    static void DoFade_PlayScene_ChallengeMode();
    static void DoFade_PlayScene_BattleMode();
    static void DoFade_TPlaylistScene();

    bool IsFading() const;

    static GameObject* BuildTemplate(World& world, GameObject* parent);

private:
    void Run(const std::string& targetScene);
};

}  // namespace kf
