/*
 * Turns a delayed call into a tagged sequence on the engine's tween facility, where KillActions
 * finds it again by the same tag. A separate helper reports network reachability.
 */
#include "flow/callback_helper.h"

#include "engine/engine.h"

namespace kf {

namespace {
Sequence& Build(TweenTag id, float delay, std::function<void()> callback) {
    auto& seq = Engine::Get().tweens().NewSequence().SetId(id);
    // With a delay of 0 or less no interval is added, and the callback is the sequence's only
    // step.
    if (delay > 0) seq.AppendInterval(delay);
    seq.AppendCallback([cb = std::move(callback)] {
        if (cb) cb();
    });
    return seq;
}
}  // namespace

void CallbackHelper::CallBlock(TweenTag id, float delay, std::function<void()> callback) {
    Build(id, delay, std::move(callback));
}

void CallbackHelper::CallBlock(const Object* owner, float delay, std::function<void()> callback) {
    // The owner serves twice: as the tag KillActions matches, and as the link that ends the
    // sequence with the object.
    Build(owner, delay, std::move(callback)).SetLink(owner);
}

void CallbackHelper::KillActions(TweenTag id, bool complete) { Engine::Get().tweens().Kill(id, complete); }

void CallbackHelper::KillActions(const Object* owner, bool complete) {
    Engine::Get().tweens().Kill(owner, complete);
}

bool SDKUtils::HasNetwork() {
    return Engine::Get().platform().InternetReachability() != NetworkReachability::NotReachable;
}

}  // namespace kf
