#include "gameplay/autoplayer.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "gameplay/piano_tiles.h"
#include "gameplay/play_popups.h"
#include "gameplay/result_panels.h"

namespace kf {

namespace {
bool Contains(const std::vector<Ref<PianoTile>>& list, const PianoTile* t) {
    return std::any_of(list.begin(), list.end(), [t](const Ref<PianoTile>& r) { return r.Get() == t; });
}
}  // namespace

// The visible body: a tap tile's rectangle reaches below it (its extra touch
// height), and a finger lands on what the player sees.
static const GameObject* Body(const PianoTile* tile) {
    return tile->CoreImage ? tile->CoreImage->gameObject() : tile->gameObject();
}

float Autoplayer::TileScreenY(const PianoTile* tile, float at) const {
    const GameObject* o = Body(tile);
    Rect r = o->LocalRect();
    Vec2 world = o->LocalToWorld({r.center().x, r.y + r.h * at});
    return Playfield::BoardCamera().WorldToScreen(world).y;
}

float Autoplayer::TileScreenX(const PianoTile* tile) const {
    const GameObject* o = Body(tile);
    Vec2 world = o->LocalToWorld(o->LocalRect().center());
    return Playfield::BoardCamera().WorldToScreen(world).x;
}

float Autoplayer::HitLineScreenY() const {
    Playfield* board = Playfield::Instance();
    const GameObject* line = board->TileChecker->gameObject();
    return Playfield::BoardCamera().WorldToScreen(line->Position().xy()).y;
}

void Autoplayer::Press(PianoTile* tile, Vec2 at, bool hold) {
    int finger = nextFinger_++;
    Engine::Get().input().Push({RawPointerEvent::Kind::FingerDown, finger, at});
    holds_.push_back({tile, finger, !hold});
    done_.push_back(tile);
}

void Autoplayer::AnswerDialogs(Playfield& board) {
    Input& input = Engine::Get().input();
    if (answerFinger_) {
        input.Push({RawPointerEvent::Kind::FingerUp, answerFinger_, answerAt_});
        answerFinger_ = 0;
    }
    PopupController* top = nullptr;
    for (PopupContainer* c : {static_cast<PopupContainer*>(board.PlayfieldPopups),
                              static_cast<PopupContainer*>(board.GameOverPopups)})
        if (PopupController* p = c ? c->TopPopup() : nullptr; p && p->gameObject()->ActiveInHierarchy()) top = p;
    if (!top || top->IsClosing()) {
        dialog_.Reset();
        if (!leavesResultPanel || board.LastPanel != RunPanel::Result || !Engine::Get().events().Enabled()) return;
        // The result panel has settled with no dialog over it: leave it as a
        // player going on would, by its home (or collect, or quit) button,
        // once that button has stood still for a second (some panels slide
        // their buttons in without holding the taps).
        if (resultShownFor_ < 0) return;  // one tap per panel
        World& w = gameObject()->world();
        for (const char* name : {result_panels::kHomeButton, result_panels::kReceiveButton, result_panels::kQuitButton}) {
            GameObject* button = w.Find(name);
            if (!button || !button->ActiveInHierarchy()) continue;
            Vec2 at = Engine::Get().camera().WorldToScreen(button->LocalToWorld(button->LocalRect().center()));
            if (std::abs(at.x - answerAt_.x) > 0.5f || std::abs(at.y - answerAt_.y) > 0.5f) {
                answerAt_ = at;
                resultShownFor_ = 0;
                return;
            }
            resultShownFor_ += Engine::Get().time().deltaTime();
            if (resultShownFor_ < 1.0f) return;
            answerFinger_ = nextFinger_++;
            input.Push({RawPointerEvent::Kind::FingerDown, answerFinger_, answerAt_});
            resultShownFor_ = -1e9f;
            return;
        }
        return;
    }
    if (dialog_.Get() != top->gameObject()) {
        dialog_ = top->gameObject();
        dialogOpenFor_ = 0;
    }
    dialogOpenFor_ += Engine::Get().time().deltaTime();
    if (dialogOpenFor_ < PopupController::kAnimationTime + answerDelay) return;
    const std::string& name = top->gameObject()->Name();
    const char* answer = nullptr;
    if (name == play_popups::kReviveObject)
        answer = acceptRevive ? play_popups::kReviveContinueButton : play_popups::kCloseButton;
    else if (name == play_popups::kLevelUpObject)
        answer = play_popups::kCloseButton;
    GameObject* button = answer ? top->gameObject()->FindDescendant(answer) : nullptr;
    if (!button) return;
    const GameObject* o = button;
    Vec2 world = o->LocalToWorld(o->LocalRect().center());
    answerAt_ = Engine::Get().camera().WorldToScreen(world);
    answerFinger_ = nextFinger_++;
    input.Push({RawPointerEvent::Kind::FingerDown, answerFinger_, answerAt_});
    dialogOpenFor_ = -1e9f;  // one answer per dialog
}

void Autoplayer::Update() {
    Playfield* board = Playfield::Instance();
    if (!board || !board->TileChecker || !board->NodeContainer) return;
    Input& input = Engine::Get().input();
    if (answersDialogs) AnswerDialogs(*board);
    // A revive gives the player a new life: the miss comes as many tiles later.
    bool waiting = board->CurrentState == GameState::WaitingToReborn;
    if (waiting && !waitingToReborn_) lifeTaps_ = 0;
    waitingToReborn_ = waiting;

    // Lift the fingers whose press is over: taps after one frame, holds once
    // the tile's top has passed the hit line (or the tile is gone), and every
    // finger once the run is over: a board that stops under a held tile
    // would keep it down, and with one touch at a time the result panel
    // would take no other.
    float hit = HitLineScreenY();
    const bool over = board->CurrentState == GameState::Over;
    for (auto it = holds_.begin(); it != holds_.end();) {
        PianoTile* t = it->tile.Get();
        bool lift = it->release || over || !t || TileScreenY(t, 1) <= hit;
        if (!lift) {
            ++it;
            continue;
        }
        Vec2 at{t ? TileScreenX(t) : 0.f, hit};
        input.Push({RawPointerEvent::Kind::FingerUp, it->finger, at});
        it = holds_.erase(it);
    }
    std::erase_if(done_, [](const Ref<PianoTile>& r) { return !r.Alive(); });

    // How far the board moves in one frame, in pixels: a tile whose bottom
    // is within that of the line reaches it by the frame the touch lands in.
    float containerY = Playfield::BoardCamera().WorldToScreen(board->NodeContainer->Position().xy()).y;
    float step = haveLast_ ? std::max(0.f, lastContainerY_ - containerY) : 0.f;
    lastContainerY_ = containerY;
    haveLast_ = true;

    if (board->CurrentState == GameState::Waiting) {
        waited_ += Engine::Get().time().deltaTime();
        if (waited_ < startDelay) return;
        for (PianoTile* t : board->CurrentPianoTiles)
            if (auto* start = dynamic_cast<PianoStartTile*>(t); start && !start->IsActived && !Contains(done_, t))
                Press(t, {TileScreenX(t), (TileScreenY(t, 0) + TileScreenY(t, 1)) / 2}, false);
        return;
    }
    bool playing = board->CurrentState == GameState::Playing || board->CurrentState == GameState::Resting ||
                   board->CurrentState == GameState::WaitingToReborn;
    if (!playing) return;

    for (PianoTile* t : board->CurrentPianoTiles) {
        if (!t->UserInteractive || Contains(done_, t) || !t->gameObject()->ActiveInHierarchy()) continue;
        auto* sound = dynamic_cast<PianoSoundTile*>(t);
        auto* gift = dynamic_cast<PianoGiftTile*>(t);
        if ((!sound || sound->IsActived) && !gift) continue;
        float bottom = TileScreenY(t, 0);
        if (bottom - hit > step + 0.5f) continue;
        if (sound && missAfter >= 0 && lifeTaps_ >= missAfter) continue;
        // Land a little above the bottom edge, inside the tile next frame too.
        float height = TileScreenY(t, 1) - bottom;
        float y = std::max(bottom, hit) + std::min(height * 0.25f, 24.f);
        bool longTile = dynamic_cast<PianoSoundTileLong*>(t) != nullptr;
        Press(t, {TileScreenX(t), y}, longTile);
        if (sound) {
            ++soundTaps_;
            ++lifeTaps_;
        } else {
            ++giftTaps_;
        }
    }
}

}  // namespace kf
