// Plays the board through the real input path: touches injected at the hit
// line, as a player's fingers would land. Taps each sound tile as its bottom
// edge reaches the line, holds long tiles until their top has passed it, taps
// both tiles of a double, collects gifts and taps the start tile. It answers
// the dialogs a run opens by tapping their buttons: the revive dialog (go on
// or give up) and the level-up dialog (closed). Used by tests, benchmarks,
// song authors (--autoplay) and the demo mode.
#pragma once

#include <map>
#include <vector>

#include "engine/components.h"
#include "gameplay/playfield.h"

namespace kf {

class PianoTile;

class Autoplayer : public Component {
public:
    // Seconds the start tile is left waiting before the first tap.
    float startDelay = 0.5f;
    // Stop playing after this many sound tiles (so the run ends with a
    // miss); negative: never. A revive starts the count again.
    int missAfter = -1;
    // Off: dialogs wait for the player (the window's demo).
    bool answersDialogs = true;
    bool acceptRevive = false;
    // Leaves a settled result panel by its home button, as a player going on
    // to the menu does (a tour, a scripted session).
    bool leavesResultPanel = false;
    // Seconds a dialog is left open, after its open animation, before the
    // answer.
    float answerDelay = 1.0f;

    int SoundTilesPlayed() const { return soundTaps_; }
    int GiftsCollected() const { return giftTaps_; }

    void Update() override;

private:
    struct Hold {
        Ref<PianoTile> tile;
        int finger;
        bool release = false;  // lift next frame (a tap), else when the top passes
    };
    // Screen y (pixels, up) of a point of the tile's rectangle: 0 bottom, 1 top.
    float TileScreenY(const PianoTile* tile, float at) const;
    float TileScreenX(const PianoTile* tile) const;
    float HitLineScreenY() const;
    void Press(PianoTile* tile, Vec2 at, bool hold);
    // Taps the answer of the topmost dialog once it has been open long
    // enough.
    void AnswerDialogs(Playfield& board);

    std::vector<Hold> holds_;
    std::vector<Ref<PianoTile>> done_;
    int nextFinger_ = 1;
    int soundTaps_ = 0;
    int lifeTaps_ = 0;  // since the run started or was revived
    int giftTaps_ = 0;
    bool waitingToReborn_ = false;
    Ref<GameObject> dialog_;
    float dialogOpenFor_ = 0;
    float resultShownFor_ = 0;
    int answerFinger_ = 0;  // a finger down on an answer, lifted next frame
    Vec2 answerAt_;
    float waited_ = 0;
    float lastContainerY_ = 0;
    bool haveLast_ = false;
};

}  // namespace kf
