// The tweening facility: timelines of waits, callbacks and value changes,
// tagged by an owner so a whole group can be paused, resumed or killed.
// Everything runs on the main thread inside TweenManager::Update; a timeline
// created during an update first moves at the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/geometry.h"
#include "engine/object.h"

namespace kf {

class GameObject;
class Graphic;

enum class Ease {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InSine, OutSine, InOutSine,
    InBack, OutBack, InOutBack,
};

// Eased progress for linear progress t in [0, 1].
float EaseValue(Ease ease, float t);

// A timeline's tag: an owner and a key among that owner's timelines. Any
// address serves as the owner, an Object tags by its Object base; a null
// owner means untagged. Key 0 is the owner's plain timelines, other keys
// are groups the owner handles apart. To kill, pause, resume or ask about
// timelines, a tag with key 0 reaches every key of its owner, one with
// another key reaches that key only.
struct TweenTag {
    const void* owner = nullptr;
    int key = 0;

    constexpr TweenTag() = default;
    constexpr TweenTag(std::nullptr_t) {}  // NOLINT: implicit, like a pointer
    constexpr TweenTag(const void* o, int k = 0) : owner(o), key(k) {}  // NOLINT
    TweenTag(const Object* o, int k = 0) : owner(o), key(k) {}         // NOLINT

    explicit operator bool() const { return owner != nullptr; }
    bool operator==(const TweenTag&) const = default;
    // Whether this tag, used to reach timelines, reaches one tagged `t`.
    bool Reaches(const TweenTag& t) const { return owner && owner == t.owner && (key == 0 || key == t.key); }
};

enum class LoopType { Restart, Yoyo };
enum class TweenClock { Game, Real };
// What a timeline is told when it is controlled from outside (see
// Sequence::OnControl).
enum class TimelineControl { Paused, Resumed, Killed };

// One value change over `duration`. It reads its start value when the
// timeline first reaches it, so it continues from wherever the value is then.
struct Tweener {
    float duration = 0;
    Ease ease = Ease::OutQuad;
    std::function<void()> begin;       // capture the start value
    std::function<void(float)> apply;  // eased progress 0..1
    std::weak_ptr<char> target;        // the timeline stops when this is gone
    bool hasTarget = false;
    // What begin and apply share (the start value, the end, how to read and
    // write), kept alive with them; they hold only its address, which keeps
    // them small enough to need no allocation of their own.
    std::shared_ptr<void> state;

    Tweener& SetEase(Ease e) & {
        ease = e;
        return *this;
    }
    Tweener&& SetEase(Ease e) && {
        ease = e;
        return std::move(*this);
    }
};

// Factories for the common value changes.
namespace tween {
Tweener Move(GameObject* o, Vec3 to, float duration);  // world position
Tweener LocalMove(GameObject* o, Vec3 to, float duration);
Tweener LocalMoveY(GameObject* o, float to, float duration);
Tweener AnchorPos(GameObject* o, Vec2 to, float duration);
Tweener SizeDelta(GameObject* o, Vec2 to, float duration);
Tweener Scale(GameObject* o, Vec3 to, float duration);
Tweener Scale(GameObject* o, float to, float duration);
Tweener RotateZ(GameObject* o, float toDegrees, float duration);
Tweener RotateZBy(GameObject* o, float byDegrees, float duration);
Tweener Colour(Graphic* g, Color to, float duration);
Tweener Fade(Graphic* g, float toAlpha, float duration);
// Any float through a getter and a setter; `owner` (optional) links its life.
Tweener Float(std::function<float()> get, std::function<void(float)> set, float to, float duration,
              const Object* owner = nullptr);
}  // namespace tween

class Sequence : public std::enable_shared_from_this<Sequence> {
public:
    // --- building ---
    Sequence& Append(Tweener t);
    // Starts together with the last appended element.
    Sequence& Join(Tweener t);
    Sequence& Insert(float at, Tweener t);
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> fn);
    Sequence& InsertCallback(float at, std::function<void()> fn);

    // Components tag their own timelines through Component::Timeline; this
    // is for timelines shared by no single owner (a song's notes, delayed
    // calls).
    Sequence& SetId(TweenTag id) {
        id_ = id;
        return *this;
    }
    // An ease over the whole timeline (each element keeps its own as well).
    Sequence& SetEase(Ease e) {
        ease_ = e;
        return *this;
    }
    // loops: 1 plays once, n times, -1 without end.
    Sequence& SetLoops(int loops, LoopType type = LoopType::Restart) {
        loops_ = loops == 0 ? 1 : loops;
        loopType_ = type;
        return *this;
    }
    Sequence& SetClock(TweenClock clock) {
        clock_ = clock;
        return *this;
    }
    Sequence& SetRealTime() { return SetClock(TweenClock::Real); }
    // The timeline stops (without callbacks) once `owner` is gone.
    Sequence& SetLink(const Object* owner);
    Sequence& OnComplete(std::function<void()> fn) {
        onComplete_ = std::move(fn);
        return *this;
    }
    // Told when the timeline is paused, played again, or killed without
    // completing (by Kill, or because its link or a target is gone): what a
    // timeline has handed on to another clock, such as notes queued on the
    // audio stream, follows it.
    Sequence& OnControl(std::function<void(TimelineControl)> fn) {
        onControl_ = std::move(fn);
        return *this;
    }

    // --- control ---
    void Pause();
    void Play();
    // With complete, jumps to the end of the current loop, running the
    // callbacks it passes and the completion; without, nothing more runs.
    void Kill(bool complete = false);

    TweenTag Id() const { return id_; }
    float Duration() const { return duration_; }
    bool IsActive() const { return !killed_ && !finished_; }
    bool IsPaused() const { return paused_; }
    int CompletedLoops() const { return completedLoops_; }
    TweenClock Clock() const { return clock_; }
    std::weak_ptr<Sequence> Handle() { return weak_from_this(); }

private:
    friend class TweenManager;
    struct Element {
        float start = 0;
        float duration = 0;
        Tweener tween;                  // when callback is empty
        std::function<void()> callback;
        bool isCallback = false;
        bool begun = false;
    };

    // Orders the elements by start, once, before the first move.
    void Begin();
    void Advance(float dt);
    // Moves the timeline from eased position `from` to `to` within one loop.
    void Sweep(float from, float to, bool fromCycleStart);
    float Position(float linear, bool backward) const;
    bool Backward() const { return loopType_ == LoopType::Yoyo && (completedLoops_ % 2) == 1; }
    void Finish();
    // Ends the timeline without completing it.
    void MarkKilled();
    bool LinkGone() const { return hasLink_ && link_.expired(); }

    std::vector<Element> elements_;
    float duration_ = 0;
    float lastStart_ = 0;
    TweenTag id_;
    Ease ease_ = Ease::Linear;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    TweenClock clock_ = TweenClock::Game;
    std::weak_ptr<char> link_;
    bool hasLink_ = false;
    std::function<void()> onComplete_;
    std::function<void(TimelineControl)> onControl_;

    bool started_ = false;
    bool paused_ = false;
    bool killed_ = false;
    bool finished_ = false;
    bool fresh_ = false;  // the next sweep begins a loop (elements at its start fire)
    float linear_ = 0;  // linear time within the current loop
    int completedLoops_ = 0;
    int64_t createdFrame_ = 0;
};

class TweenManager {
public:
    TweenManager() = default;
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    Sequence& NewSequence();
    // A timeline holding just this value change.
    Sequence& Play(Tweener t);
    // Calls `fn` every `interval` seconds while `owner` exists (first call
    // after one interval); tagged with the owner.
    Sequence& Repeat(const Object* owner, float interval, std::function<void()> fn);

    // Timelines made during a frame start counting from the moment they were
    // made, not from the start of the frame: the engine tells the facility
    // which frame is running, and a timeline's first update in the frame it
    // was made in moves it by nothing (it still runs what sits at time 0).
    void SetFrame(int64_t frame) { frame_ = frame; }
    void Update(float gameDelta, float realDelta);

    // By tag (an owner alone reaches all its keys, see TweenTag); each
    // returns how many timelines it reached.
    int Kill(TweenTag id, bool complete = false);
    int Pause(TweenTag id);
    int Resume(TweenTag id);
    int KillAll(bool complete = false);
    bool IsTweening(TweenTag id) const;
    size_t Count() const;  // live timelines

private:
    std::vector<std::shared_ptr<Sequence>> sequences_;
    int64_t frame_ = 0;
    bool updating_ = false;
};

}  // namespace kf
