/*
 * Animates values over time. The tween functions build Tweeners, which capture a start value when
 * first reached and then apply a progress to it; a Sequence places them and callbacks on one
 * timeline, and TweenManager owns the sequences and advances them each update. Advance turns
 * elapsed time into positions, and Sweep runs whatever lies between the old position and the new.
 * Callbacks may kill or create timelines while this happens, so activity is checked again after
 * user code runs. Killed or finished sequences stay in the manager's list until the end of an
 * Update.
 */
#include "engine/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/components.h"
#include "engine/object.h"
#include "engine/world.h"

namespace kf {

// Input is clamped to 0..1, but the Back curves leave that range on the way: InBack at 0.5 gives
// about -0.088 and OutBack about 1.088. Code that receives the result must cope with such values.
float EaseValue(Ease ease, float t) {
    constexpr float pi = 3.14159265358979f;
    constexpr float s = 1.70158f;
    constexpr float s2 = s * 1.525f;
    t = Clamp01(t);
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2 - t);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: {
            float u = t - 1;
            return u * u * u + 1;
        }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4 * t * t * t;
            float u = 2 * t - 2;
            return 0.5f * u * u * u + 1;
        }
        case Ease::InSine: return 1 - std::cos(t * pi / 2);
        case Ease::OutSine: return std::sin(t * pi / 2);
        case Ease::InOutSine: return -(std::cos(pi * t) - 1) / 2;
        case Ease::InBack: return t * t * ((s + 1) * t - s);
        case Ease::OutBack: {
            float u = t - 1;
            return u * u * ((s + 1) * u + s) + 1;
        }
        case Ease::InOutBack: {
            float u = 2 * t;
            if (u < 1) return 0.5f * (u * u * ((s2 + 1) * u - s2));
            u -= 2;
            return 0.5f * (u * u * ((s2 + 1) * u + s2) + 2);
        }
    }
    return t;
}

namespace tween {

namespace {

// A value change between captured start and fixed end of N floats.
template <typename V, typename Get, typename Set>
Tweener Make(const Object* owner, V to, float duration, Get get, Set set) {
    struct Change {
        V from, to;
        Get get;
        Set set;
    };
    // The state lives on the heap, and the closures below keep a raw pointer to it. Moving the
    // Tweener is fine because the state itself does not move, but the closures are valid only
    // while the state is held.
    auto change = std::make_shared<Change>(Change{V{}, to, std::move(get), std::move(set)});
    Change* c = change.get();
    Tweener t;
    t.duration = duration;
    t.state = std::move(change);
    // The start is read when playback reaches the tween, not when it is built, so a tween appended
    // after another starts from where that one left the value.
    t.begin = [c] { c->from = c->get(); };
    t.apply = [c](float k) { c->set(c->from, c->to, k); };
    // Without an owner there is no token to check, and the tween is not tied to any object's
    // lifetime.
    if (owner) {
        t.target = owner->Token();
        t.hasTarget = true;
    }
    return t;
}

Vec3 Lerp3(Vec3 a, Vec3 b, float k) { return {Lerp(a.x, b.x, k), Lerp(a.y, b.y, k), Lerp(a.z, b.z, k)}; }
Vec2 Lerp2(Vec2 a, Vec2 b, float k) { return {Lerp(a.x, b.x, k), Lerp(a.y, b.y, k)}; }

}  // namespace

Tweener Move(GameObject* o, Vec3 to, float duration) {
    return Make(o, to, duration, [o] { return o->Position(); },
                [o](Vec3 a, Vec3 b, float k) { o->SetPosition(Lerp3(a, b, k)); });
}

Tweener LocalMove(GameObject* o, Vec3 to, float duration) {
    return Make(o, to, duration, [o] { return o->LocalPosition(); },
                [o](Vec3 a, Vec3 b, float k) { o->SetLocalPosition(Lerp3(a, b, k)); });
}

// The position is read afresh on each step and only y is replaced, so other code can move x and z
// meanwhile.
Tweener LocalMoveY(GameObject* o, float to, float duration) {
    return Make(o, to, duration, [o] { return o->LocalPosition().y; }, [o](float a, float b, float k) {
        Vec3 p = o->LocalPosition();
        p.y = Lerp(a, b, k);
        o->SetLocalPosition(p);
    });
}

Tweener AnchorPos(GameObject* o, Vec2 to, float duration) {
    return Make(o, to, duration, [o] { return o->AnchoredPosition(); },
                [o](Vec2 a, Vec2 b, float k) { o->SetAnchoredPosition(Lerp2(a, b, k)); });
}

Tweener SizeDelta(GameObject* o, Vec2 to, float duration) {
    return Make(o, to, duration, [o] { return o->SizeDelta(); },
                [o](Vec2 a, Vec2 b, float k) { o->SetSizeDelta(Lerp2(a, b, k)); });
}

Tweener Scale(GameObject* o, Vec3 to, float duration) {
    return Make(o, to, duration, [o] { return o->LocalScale(); },
                [o](Vec3 a, Vec3 b, float k) { o->SetLocalScale(Lerp3(a, b, k)); });
}

Tweener Scale(GameObject* o, float to, float duration) { return Scale(o, Vec3{to, to, to}, duration); }

// Interpolates the plain numbers without seeking the shorter way round: from 350 to 10 it passes
// through 180.
Tweener RotateZ(GameObject* o, float toDegrees, float duration) {
    return Make(o, toDegrees, duration, [o] { return o->LocalRotationZ(); },
                [o](float a, float b, float k) { o->SetLocalRotationZ(Lerp(a, b, k)); });
}

// The end is relative to the angle found at the start. From 30 by 360, half progress sets 210, so
// turns of any size are possible. Both closures share ownership of the start value, which is why
// no separate state is set.
Tweener RotateZBy(GameObject* o, float byDegrees, float duration) {
    auto from = std::make_shared<float>();
    Tweener t;
    t.duration = duration;
    t.begin = [o, from] { *from = o->LocalRotationZ(); };
    t.apply = [o, from, byDegrees](float k) { o->SetLocalRotationZ(*from + byDegrees * k); };
    t.target = o->Token();
    t.hasTarget = true;
    return t;
}

Tweener Colour(Graphic* g, Color to, float duration) {
    return Make(g, to, duration, [g] { return g->color; }, [g](Color a, Color b, float k) {
        g->color = {Lerp(a.r, b.r, k), Lerp(a.g, b.g, k), Lerp(a.b, b.b, k), Lerp(a.a, b.a, k)};
    });
}

// Writes alpha alone, leaving red, green and blue to others. Colour writes all four channels, so
// running both on one graphic makes them compete for alpha.
Tweener Fade(Graphic* g, float toAlpha, float duration) {
    return Make(g, toAlpha, duration, [g] { return g->color.a; },
                [g](float a, float b, float k) { g->color.a = Lerp(a, b, k); });
}

Tweener Float(std::function<float()> get, std::function<void(float)> set, float to, float duration,
              const Object* owner) {
    return Make(owner, to, duration, [get] { return get(); },
                [set](float a, float b, float k) { set(Lerp(a, b, k)); });
}

}  // namespace tween

// Negative times become 0. The total length only ever grows, to the latest end seen, and
// lastStart_ remembers where a following Join goes.
Sequence& Sequence::Insert(float at, Tweener t) {
    Element e;
    e.start = std::max(0.f, at);
    e.duration = std::max(0.f, t.duration);
    e.tween = std::move(t);
    lastStart_ = e.start;
    duration_ = std::max(duration_, e.start + e.duration);
    elements_.push_back(std::move(e));
    return *this;
}

// Starts at the current end of the whole timeline, not at the end of the last tween added: after a
// 1 s tween joined by a 0.5 s one, the next begins at 1.
Sequence& Sequence::Append(Tweener t) { return Insert(duration_, std::move(t)); }

Sequence& Sequence::Join(Tweener t) {
    float at = lastStart_;
    Insert(at, std::move(t));
    lastStart_ = at;
    return *this;
}

// Adds no element, only length. A Join straight afterwards starts at the end of the gap.
Sequence& Sequence::AppendInterval(float seconds) {
    duration_ += std::max(0.f, seconds);
    lastStart_ = duration_;
    return *this;
}

// lastStart_ is left alone, so a Join after a callback still lines up with the last tween or
// interval.
Sequence& Sequence::InsertCallback(float at, std::function<void()> fn) {
    Element e;
    e.start = std::max(0.f, at);
    e.isCallback = true;
    e.callback = std::move(fn);
    duration_ = std::max(duration_, e.start);
    elements_.push_back(std::move(e));
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) { return InsertCallback(duration_, std::move(fn)); }

Sequence& Sequence::SetLink(const Object* owner) {
    if (owner) {
        link_ = owner->Token();
        hasLink_ = true;
    }
    return *this;
}

// Applies the timeline's own ease to the cycle as a whole, then mirrors it for a backward cycle:
// at 0.5 of 2 seconds with linear ease, forward gives 0.5 and backward 1.5. The early return
// avoids dividing by a zero length.
float Sequence::Position(float linear, bool backward) const {
    if (duration_ <= 0) return 0;
    float p = EaseValue(ease_, linear / duration_) * duration_;
    return backward ? duration_ - p : p;
}

void Sequence::Sweep(float from, float to, bool fromCycleStart) {
    bool backward = Backward();
    auto visit = [&](Element& e) -> bool {
        if (killed_) return false;
        if (e.isCallback) {
            // The range excludes its starting point, so a callback exactly on a frame boundary
            // fires once: one at 1.0 fires for 0.9 to 1.0 and not for 1.0 to 1.1. The first sweep
            // of a cycle includes the starting point, or callbacks at time 0 would be lost.
            bool crossed = backward ? (e.start >= to && (fromCycleStart ? e.start <= from : e.start < from))
                                    : (e.start <= to && (fromCycleStart ? e.start >= from : e.start > from));
            if (crossed && e.callback) e.callback();
            return !killed_;
        }
        float end = e.start + e.duration;
        // A tween that ended within the step still counts, so it receives its final value:
        // stepping from 0.9 to 1.2 over one that ends at 1.0 clamps its progress to 1.
        bool overlaps = backward ? (to <= end && from >= e.start) : (to >= e.start && from <= end);
        if (!overlaps) return true;
        // One dead target ends the whole timeline. The check must precede begin and apply, whose
        // closures hold raw pointers to the target.
        if (e.tween.hasTarget && e.tween.target.expired()) {
            MarkKilled();
            return false;
        }
        // The start is captured once; later cycles reuse it instead of reading the value again.
        if (!e.begun) {
            e.begun = true;
            if (e.tween.begin) e.tween.begin();
        }
        // A zero-length tween has no fraction to compute, so it jumps to its end going forward and
        // to its start going backward.
        float k = e.duration > 0 ? Clamp01((to - e.start) / e.duration) : (backward ? 0.f : 1.f);
        if (e.tween.apply) e.tween.apply(EaseValue(e.tween.ease, k));
        return true;
    };
    // Going backward, elements are visited last to first, so where two drive the same value the
    // earlier one has the final say.
    if (backward) {
        for (size_t i = elements_.size(); i-- > 0;)
            if (!visit(elements_[i])) return;
    } else {
        for (size_t i = 0; i < elements_.size(); ++i)
            if (!visit(elements_[i])) return;
    }
}

void Sequence::Begin() {
    started_ = true;
    fresh_ = true;
    // Built by appending, a timeline is almost always in order already.
    auto earlier = [](const Element& a, const Element& b) { return a.start < b.start; };
    // The sort is stable, so elements with equal start times run in the order they were added.
    if (!std::is_sorted(elements_.begin(), elements_.end(), earlier))
        std::stable_sort(elements_.begin(), elements_.end(), earlier);
}

// Time left over at the end of a cycle carries into the next. With length 1, position 0.75 and a
// step of 0.5, the first pass sweeps to 1 and the second from 0 to 0.25. A loop count of zero or
// less never finishes by itself.
void Sequence::Advance(float dt) {
    if (LinkGone()) {
        MarkKilled();
        return;
    }
    if (!started_) Begin();
    float remaining = std::max(0.f, dt);
    for (int guard = 0; IsActive(); ++guard) {
        bool back = Backward();
        float from = linear_;
        float to = linear_ + remaining;
        bool endCycle = to >= duration_;
        if (endCycle) {
            remaining = to - duration_;
            to = duration_;
        } else {
            remaining = 0;
        }
        Sweep(Position(from, back), Position(to, back), fresh_);
        fresh_ = false;
        // A callback in the sweep may have killed the timeline, in which case neither the loop
        // count nor completion may follow.
        if (!IsActive()) return;
        linear_ = to;
        if (!endCycle) return;
        ++completedLoops_;
        if (loops_ > 0 && completedLoops_ >= loops_) {
            Finish();
            return;
        }
        linear_ = 0;
        fresh_ = true;
        // A zero-length endless loop runs once per update, not forever.
        if (duration_ <= 0 || guard > 10000) return;
    }
}

// The state is set and the callback moved out before the call, so code that kills this timeline
// from inside its own completion finds it already finished.
void Sequence::Finish() {
    finished_ = true;
    if (onComplete_) {
        auto fn = std::move(onComplete_);
        onComplete_ = nullptr;
        fn();
    }
}

// Reports the kill at most once, and not for a timeline that finished normally.
void Sequence::MarkKilled() {
    if (killed_) return;
    killed_ = true;
    if (!finished_ && onControl_) onControl_(TimelineControl::Killed);
}

void Sequence::Pause() {
    if (paused_) return;
    paused_ = true;
    if (IsActive() && onControl_) onControl_(TimelineControl::Paused);
}

void Sequence::Play() {
    if (!paused_) return;
    paused_ = false;
    if (IsActive() && onControl_) onControl_(TimelineControl::Resumed);
}

// Completing sweeps only the rest of the current cycle, skipping any loops still to come, and then
// runs the completion callback. Without it, values stay where they are and that callback is not
// run.
void Sequence::Kill(bool complete) {
    if (!IsActive()) return;
    if (complete && !LinkGone()) {
        if (!started_) Begin();
        bool back = Backward();
        Sweep(Position(linear_, back), Position(duration_, back), fresh_);
        fresh_ = false;
        linear_ = duration_;
        if (!killed_) Finish();
    }
    MarkKilled();
}

// The timeline carries the component and key as its id and ends when the component goes. Even when
// killed at once, it can still be chained on by the caller, since the manager holds it until its
// list is next cleaned.
Sequence& Component::Timeline(int key) {
    Sequence& s = gameObject_->world().Tweens().NewSequence().SetId({this, key}).SetLink(this);
    // A component on its way out owns nothing that still runs.
    if (destroyPending_) s.Kill();
    return s;
}

// Sequences are held by shared pointer, so the returned reference survives growth of the list. It
// must not be kept beyond the Update that drops the sequence once inactive.
Sequence& TweenManager::NewSequence() {
    sequences_.push_back(std::make_shared<Sequence>());
    sequences_.back()->createdFrame_ = frame_;
    return *sequences_.back();
}

Sequence& TweenManager::Play(Tweener t) { return NewSequence().Append(std::move(t)); }

// The gap comes first, so the function first runs after one interval. With an interval of 2, a
// single 5 s step runs it twice and leaves 1 s towards the next.
Sequence& TweenManager::Repeat(const Object* owner, float interval, std::function<void()> fn) {
    return NewSequence()
        .AppendInterval(interval)
        .AppendCallback(std::move(fn))
        .SetLoops(-1)
        .SetLink(owner)
        .SetId(TweenTag(owner));
}

void TweenManager::Update(float gameDelta, float realDelta) {
    updating_ = true;
    // The count is fixed up front, so timelines created by callbacks wait for the next Update.
    size_t n = sequences_.size();
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<Sequence> s = sequences_[i];  // a callback may grow the list
        if (!s->IsActive()) continue;
        // Checked before the pause test, so a paused timeline whose owner is gone is dropped too.
        if (s->LinkGone()) {
            s->MarkKilled();
            continue;
        }
        if (s->paused_) continue;
        // A timeline made in the current frame advances by zero: it captures its start values and
        // fires callbacks at time 0, but does not use up time from before it existed.
        bool madeThisFrame = s->createdFrame_ == frame_;
        s->Advance(madeThisFrame ? 0.f : s->clock_ == TweenClock::Real ? realDelta : gameDelta);
    }
    updating_ = false;
    // Removal waits until the loop is over, as erasing earlier would shift the indices still to be
    // visited.
    std::erase_if(sequences_, [](const std::shared_ptr<Sequence>& s) { return !s->IsActive(); });
}

namespace {
// What a tag reaches is held apart before any of it is controlled, since a
// control may run callbacks that make timelines. A tag mostly reaches one
// timeline or none, which needs no list.
template <typename Fn>
int ForTag(std::vector<std::shared_ptr<Sequence>>& list, TweenTag id, Fn fn) {
    std::shared_ptr<Sequence> first;
    std::vector<std::shared_ptr<Sequence>> more;
    for (auto& s : list)
        if (s->IsActive() && id.Reaches(s->Id())) {
            if (!first)
                first = s;
            else
                more.push_back(s);
        }
    // The result counts the timelines matched at the start, even if a callback ends one of them
    // before its turn.
    if (!first) return 0;
    fn(*first);
    for (auto& s : more) fn(*s);
    return 1 + static_cast<int>(more.size());
}
}  // namespace

int TweenManager::Kill(TweenTag id, bool complete) {
    if (!id) return 0;
    return ForTag(sequences_, id, [complete](Sequence& s) { s.Kill(complete); });
}

int TweenManager::Pause(TweenTag id) {
    if (!id) return 0;
    return ForTag(sequences_, id, [](Sequence& s) { s.Pause(); });
}

int TweenManager::Resume(TweenTag id) {
    if (!id) return 0;
    return ForTag(sequences_, id, [](Sequence& s) { s.Play(); });
}

// Works on a copy because completion callbacks may add timelines; those new ones are not killed. A
// timeline already ended by an earlier callback is not counted.
int TweenManager::KillAll(bool complete) {
    auto all = sequences_;
    int n = 0;
    for (auto& s : all)
        if (s->IsActive()) {
            s->Kill(complete);
            ++n;
        }
    return n;
}

// Paused timelines count as well, since pausing does not make one inactive.
bool TweenManager::IsTweening(TweenTag id) const {
    for (auto& s : sequences_)
        if (s->IsActive() && id.Reaches(s->Id())) return true;
    return false;
}

// Inactive entries can linger in the list until the next Update, so the list's size would be too
// high.
size_t TweenManager::Count() const {
    size_t n = 0;
    for (auto& s : sequences_) n += s->IsActive();
    return n;
}

}  // namespace kf
