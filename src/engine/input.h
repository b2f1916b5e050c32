// Touches and mouse as the game polls them each frame, the event system that
// turns pointers into down/up/click/drag on the topmost hit target, and the
// conversions between screen pixels and rectangles.
#pragma once

#include <cstdint>
#include <deque>
#include <type_traits>
#include <vector>

#include "engine/components.h"
#include "engine/geometry.h"

namespace kf {

class World;
class Platform;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;        // screen pixels, origin bottom left
    Vec2 deltaPosition;   // since the last frame
    TouchPhase phase = TouchPhase::Began;
};

// The keys the game reads: the back key is Escape on a keyboard and the
// system back button on a phone.
enum class Key { Back };

// What backends (SDL, headless injection) feed in; Input turns the queue into
// per-frame state at the start of each frame.
struct RawPointerEvent {
    enum class Kind { FingerDown, FingerMove, FingerUp, FingerCancel, MouseDown, MouseMove, MouseUp } kind;
    int id = 0;  // finger id, or mouse button
    Vec2 position;
};

class Input {
public:
    void Push(const RawPointerEvent& e) { queue_.push_back(e); }
    // A key went down; seen by GetKeyDown during the next frame.
    void PushKey(Key key) { keysQueued_.push_back(key); }
    // The mouse wheel turned by `notches` (positive: away from the user,
    // that is up) with the pointer at `screen`.
    void PushWheel(float notches, Vec2 screen) {
        wheelQueued_ += notches;
        wheelPos_ = screen;
    }
    // Applies queued events. A finger that goes down and up within one frame
    // reports Began now and Ended next frame, so no tap is lost.
    void BeginFrame();

    int TouchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& GetTouch(int i) const { return touches_[i]; }
    const std::vector<Touch>& Touches() const { return touches_; }

    bool GetMouseButtonDown(int button) const { return button == 0 && mouseDown_; }
    bool GetMouseButtonUp(int button) const { return button == 0 && mouseUp_; }
    bool GetMouseButton(int button) const { return button == 0 && mouseHeld_; }
    Vec2 MousePosition() const { return mousePos_; }
    // Wheel notches turned since the last frame (positive: up) and where
    // the pointer was.
    float MouseScrollDelta() const { return wheel_; }
    Vec2 MouseScrollPosition() const { return wheelPos_; }
    bool GetKeyDown(Key key) const;

    // With multi-touch off only the first finger counts.
    bool MultiTouchEnabled() const { return multiTouch_; }
    void SetMultiTouchEnabled(bool on) { multiTouch_ = on; }

private:
    std::deque<RawPointerEvent> queue_;
    std::vector<Touch> touches_;
    bool mouseDown_ = false, mouseUp_ = false, mouseHeld_ = false;
    Vec2 mousePos_;
    bool multiTouch_ = true;
    std::vector<Key> keysQueued_, keysDown_;
    float wheelQueued_ = 0, wheel_ = 0;
    Vec2 wheelPos_;
};

// Screen pixels <-> layout units. The layout is 640 units across the screen,
// centred on the origin, +y up.
class Camera {
public:
    explicit Camera(const Platform& platform) : platform_(platform) {}
    Vec2 ScreenToWorld(Vec2 screen) const;
    Vec2 WorldToScreen(Vec2 world) const;
    // The screen point in `rect`'s local space (relative to its pivot).
    // False when the rectangle is degenerate (scale 0).
    bool ScreenPointToLocalPointInRectangle(const GameObject* rect, Vec2 screen, Vec2* local) const;
    bool RectangleContainsScreenPoint(const GameObject* rect, Vec2 screen) const;

private:
    const Platform& platform_;
};

// Pointer events on user-interface targets: graphics with raycastTarget (and
// their handlers up the tree), topmost first in drawing order.
class EventSystem {
public:
    EventSystem(World& world, const Camera& camera) : world_(world), camera_(camera) {}

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }
    // Pixels a pointer may move before a press becomes a drag (no click).
    int DragThreshold() const { return dragThreshold_; }
    void SetDragThreshold(int pixels) { dragThreshold_ = pixels < 0 ? 0 : pixels; }

    // Dispatches this frame's pointer changes: touches when there are any,
    // else the mouse.
    void Process(const Input& input);

    // The topmost hit target under a screen point, or null.
    GameObject* Raycast(Vec2 screen) const;
    // Whether a pointer currently presses any target.
    bool IsPointerOverTarget(Vec2 screen) const { return Raycast(screen) != nullptr; }

    // Whether the component implements a pointer-handler interface; asked
    // of every component up from a hit, so answered without a cast.
    template <typename Handler>
    static bool Implements(const Component* c) {
        return HandlerBits(c) & BitOf<Handler>();
    }

private:
    struct Press {
        int pointerId;
        Ref<GameObject> pressed;  // the object whose handler took the press
        Ref<GameObject> dragTarget;
        Vec2 pressPos;
        Vec2 lastPos;
        bool dragging = false;
    };
    enum : uint8_t { kKnown = 1, kDown = 2, kUp = 4, kClick = 8, kDrag = 16 };
    static uint8_t HandlerBits(const Component* c);
    template <typename Handler>
    static constexpr uint8_t BitOf() {
        if constexpr (std::is_same_v<Handler, IPointerDownHandler>) return kDown;
        else if constexpr (std::is_same_v<Handler, IPointerUpHandler>) return kUp;
        else if constexpr (std::is_same_v<Handler, IPointerClickHandler>) return kClick;
        else if constexpr (std::is_same_v<Handler, IDragHandler>) return kDrag;
        else static_assert(sizeof(Handler) == 0, "not a pointer-handler interface");
    }

    void Down(int id, Vec2 pos);
    void Move(int id, Vec2 pos);
    void Up(int id, Vec2 pos, bool canceled);
    Press* Find(int id);

    World& world_;
    const Camera& camera_;
    bool enabled_ = true;
    int dragThreshold_ = 10;
    std::vector<Press> presses_;
    mutable std::vector<const GameObject*> chain_, other_;  // raycast scratch
};

}  // namespace kf
