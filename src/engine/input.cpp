/*
 * Turns queued pointer, key and wheel events into per-frame state, and that state into handler
 * calls on the objects under the pointers. Input::BeginFrame applies the queue;
 * EventSystem::Process then reads the result and should run once per BeginFrame, since a second
 * run would see the same Began or Ended again. Down, Move and Up share one record per pointer in
 * presses_, and Raycast picks the object at a point. The Camera's rectangle tests and Raycast both
 * go through Through, so they measure positions alike.
 */
#include "engine/input.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <typeinfo>
#include <utility>

#include "engine/platform.h"
#include "engine/world.h"

namespace kf {

void Input::BeginFrame() {
    // Finished touches stayed listed for one frame so the game could see how they ended. They go
    // before the queue is applied, which frees their finger ids for a new down.
    std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    mouseDown_ = mouseUp_ = false;
    keysDown_ = std::move(keysQueued_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before new keys
    // are queued.
    keysQueued_.clear();
    wheel_ = wheelQueued_;
    wheelQueued_ = 0;

    // Events that would hide a state change made earlier in this frame wait here, in their
    // original order, for the next BeginFrame.
    std::deque<RawPointerEvent> later;
    std::set<int> deferredFingers;
    bool mouseDeferred = false;
    auto touch = [this](int id) -> Touch* {
        for (auto& t : touches_)
            if (t.fingerId == id) return &t;
        return nullptr;
    };
    using K = RawPointerEvent::Kind;
    for (auto& e : queue_) {
        bool isMouse = e.kind == K::MouseDown || e.kind == K::MouseMove || e.kind == K::MouseUp;
        if (isMouse) {
            if (e.kind == K::MouseMove && !mouseDeferred) {
                mousePos_ = e.position;
                continue;
            }
            // One frame shows at most one press or one release followed by nothing further. With
            // down, up, down queued together, the frames report down, then up, then down. Once one
            // mouse event waits, the later ones wait too, moves included, or the release would be
            // seen at a position the pointer reached only afterwards.
            if (mouseDeferred || (e.kind == K::MouseDown && (mouseDown_ || mouseUp_)) ||
                (e.kind == K::MouseUp && mouseDown_)) {
                mouseDeferred = true;
                later.push_back(e);
                continue;
            }
            if (e.id != 0) continue;  // only the primary button is modelled
            mousePos_ = e.position;
            if (e.kind == K::MouseDown) {
                mouseDown_ = mouseHeld_ = true;
            } else {
                mouseUp_ = true;
                mouseHeld_ = false;
            }
            continue;
        }
        // The same rule per finger: after one deferred event the rest of that finger's events
        // follow it, while other fingers carry on.
        if (deferredFingers.count(e.id)) {
            later.push_back(e);
            continue;
        }
        Touch* t = touch(e.id);
        switch (e.kind) {
            case K::FingerDown:
                if (t) {  // a down we never saw end: the old touch ends first
                    deferredFingers.insert(e.id);
                    later.push_back(e);
                    // A touch that began in this very frame keeps Began, so the game sees it
                    // start. The waiting down then ends it next frame, and the new touch begins
                    // the frame after.
                    if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Ended;
                    break;
                }
                // The extra finger's down is dropped, not deferred. Its later moves and its up
                // find no touch and are ignored as well.
                if (!multiTouch_ && !touches_.empty()) break;
                touches_.push_back({e.id, e.position, {}, TouchPhase::Began});
                break;
            case K::FingerMove:
                if (!t) break;
                // Several moves in one frame add up: steps of 3 and 4 pixels give a delta of 7. A
                // touch that has just begun keeps the phase Began although its position advances.
                t->deltaPosition = t->deltaPosition + (e.position - t->position);
                t->position = e.position;
                if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
                break;
            case K::FingerUp:
            case K::FingerCancel:
                if (!t) break;
                // Ending the touch now would overwrite Began before anyone saw it, so the up waits
                // one frame.
                if (t->phase == TouchPhase::Began) {
                    deferredFingers.insert(e.id);
                    later.push_back(e);
                    break;
                }
                t->deltaPosition = t->deltaPosition + (e.position - t->position);
                t->position = e.position;
                t->phase = e.kind == K::FingerUp ? TouchPhase::Ended : TouchPhase::Canceled;
                break;
            default: break;
        }
    }
    queue_ = std::move(later);
}

bool Input::GetKeyDown(Key key) const {
    return std::find(keysDown_.begin(), keysDown_.end(), key) != keysDown_.end();
}

// Moves the origin from the bottom left corner to the centre, then scales. At 0.5 units per pixel
// on a screen 1280 wide, x = 960 gives (960 - 640) * 0.5 = 160.
Vec2 Camera::ScreenToWorld(Vec2 s) const {
    float u = platform_.UnitsPerPixel();
    return {(s.x - platform_.ScreenWidth() / 2.f) * u, (s.y - platform_.ScreenHeight() / 2.f) * u};
}

// The inverse of ScreenToWorld, undoing the scale before the shift: 160 / 0.5 + 640 = 960.
Vec2 Camera::WorldToScreen(Vec2 w) const {
    float u = platform_.UnitsPerPixel();
    return {w.x / u + platform_.ScreenWidth() / 2.f, w.y / u + platform_.ScreenHeight() / 2.f};
}

namespace {

bool Masks(const GameObject* o) {
    for (size_t i = 0; i < o->ComponentCount(); ++i) {
        const Graphic* g = o->ComponentAt(i)->AsGraphic();
        if (g && g->IsActiveAndEnabled())
            if (const Image* img = g->AsImage(); img && img->mask) return true;
    }
    return false;
}

// `world` in `o`'s own space and `o`'s rectangle, carried down from the
// root, each level's placement undone; false when a level is scaled to
// nothing or, with `clip`, an ancestor's mask leaves the point out.
bool Through(const GameObject* o, Vec2 world, bool clip, Vec2* p, Rect* rect, const GameObject* target = nullptr) {
    // The outermost call names the object asked about; the recursion passes it on so that its own
    // mask is not applied to itself.
    if (!target) target = o;
    if (const GameObject* parent = o->Parent()) {
        // The parents run first, so on return the point and the rectangle are those of the parent.
        if (!Through(parent, world, clip, p, rect, target)) return false;
    } else {
        Vec2 canvas = o->world().CanvasSize();
        *p = world;
        *rect = {-canvas.x / 2, -canvas.y / 2, canvas.x, canvas.y};
    }
    // Needs the parent's rectangle, so it must come before that rectangle is replaced by the
    // object's own.
    if (!o->ParentToLocalIn(*rect, *p, p)) return false;
    *rect = o->LocalRectIn(*rect);
    return !clip || o == target || rect->Contains(*p) || !Masks(o);
}

// The object and its ancestors, root first.
void ChainOf(const GameObject* o, std::vector<const GameObject*>& chain) {
    chain.clear();
    for (; o; o = o->Parent()) chain.push_back(o);
    std::reverse(chain.begin(), chain.end());
}

}  // namespace

bool Camera::ScreenPointToLocalPointInRectangle(const GameObject* rect, Vec2 screen, Vec2* local) const {
    Vec2 p;
    Rect r;
    if (!rect || !Through(rect, ScreenToWorld(screen), false, &p, &r)) return false;
    if (local) *local = p;
    return true;
}

// Masks are ignored here: a point inside the rectangle counts even where an ancestor's mask hides
// it.
bool Camera::RectangleContainsScreenPoint(const GameObject* rect, Vec2 screen) const {
    Vec2 p;
    Rect r;
    return rect && Through(rect, ScreenToWorld(screen), false, &p, &r) && r.Contains(p);
}

namespace {

template <typename Handler>
GameObject* HandlerUp(GameObject* o) {
    // Starts at the object itself and returns the nearest one with an enabled handler, so a hit on
    // a label inside a button finds the button.
    for (; o; o = o->Parent())
        for (size_t i = 0; i < o->ComponentCount(); ++i) {
            Component* c = o->ComponentAt(i);
            if (!c->IsDestroyed() && c->Enabled() && EventSystem::Implements<Handler>(c)) return o;
        }
    return nullptr;
}

template <typename Handler, typename Fn>
void Send(GameObject* o, Fn fn) {
    if (!o || o->IsDestroyed()) return;
    Ref<GameObject> ref(o);
    // Every active handler of that kind on the object is called, in component order. The cached
    // answer from Implements spares the others a cast.
    for (size_t i = 0; i < o->ComponentCount() && ref; ++i) {
        Component* c = o->ComponentAt(i);
        if (c->IsDestroyed() || !c->IsActiveAndEnabled() || !EventSystem::Implements<Handler>(c)) continue;
        if (auto* h = dynamic_cast<Handler*>(c)) fn(*h);
    }
}

float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// Only graphics that take hits are looked at, each through its ancestors
// from the root down (their rectangles, turns and masks), rather than
// walking every object of the tree.
GameObject* EventSystem::Raycast(Vec2 screen) const {
    const Vec2 point = camera_.ScreenToWorld(screen);
    // Targets are often siblings (the tiles of a board): their parent's
    // share of the way down is measured once.
    const GameObject* parent = nullptr;
    bool parentPasses = false;
    Vec2 inParent;
    Rect parentRect;
    auto hits = [&](const GameObject* o) {
        Vec2 p;
        Rect rect;
        const GameObject* up = o->Parent();
        if (!up) return Through(o, point, true, &p, &rect) && rect.Contains(p);
        if (up != parent) {
            parent = up;
            // Passing `o` as the target makes its parent count as an ancestor, so the parent's
            // mask clips too. With the parent as its own target, that mask would be skipped.
            parentPasses = Through(up, point, true, &inParent, &parentRect, o);
        }
        return parentPasses && o->ParentToLocalIn(parentRect, inParent, &p) && o->LocalRectIn(parentRect).Contains(p);
    };
    // Whether `b` is drawn after (above) `a`: depth first, children after
    // their parent, later siblings after earlier ones.
    auto above = [&](const GameObject* a, const GameObject* b) {
        ChainOf(a, chain_);
        ChainOf(b, other_);
        // Finds where the two paths part. For root/A/B and root/A/C that is index 2, and the
        // sibling order of B and C decides.
        size_t i = 0;
        while (i < chain_.size() && i < other_.size() && chain_[i] == other_[i]) ++i;
        if (i == other_.size()) return false;  // b is a or one of its ancestors
        if (i == chain_.size()) return true;   // b is inside a
        return other_[i]->SiblingIndex() > chain_[i]->SiblingIndex();
    };
    GameObject* top = nullptr;
    for (const Graphic* g : world_.Graphics()) {
        if (!g || !g->raycastTarget || !g->IsActiveAndEnabled()) continue;
        GameObject* o = g->gameObject();
        // Skipping the current top saves a second test when one object carries several graphics.
        if (o == top || o->IsDestroyed() || !hits(o)) continue;
        if (!top || above(top, o)) top = o;
    }
    return top;
}

uint8_t EventSystem::HandlerBits(const Component* c) {
    // kKnown tells "asked, no handlers" (1) from "not asked yet" (0). A component that handles
    // click and drag stores 1 + 8 + 16 = 25.
    if (c->pointerHandlers_ & kKnown) return c->pointerHandlers_;
    // Components of one type answer alike, and new ones come all the time
    // (a tile per row): each type is cast once.
    static std::vector<std::pair<const std::type_info*, uint8_t>> types;
    const std::type_info* type = &typeid(*c);
    auto known = std::find_if(types.begin(), types.end(), [type](const auto& t) { return t.first == type; });
    if (known == types.end()) {
        uint8_t bits = uint8_t(kKnown | (dynamic_cast<const IPointerDownHandler*>(c) ? kDown : 0) |
                               (dynamic_cast<const IPointerUpHandler*>(c) ? kUp : 0) |
                               (dynamic_cast<const IPointerClickHandler*>(c) ? kClick : 0) |
                               (dynamic_cast<const IDragHandler*>(c) ? kDrag : 0));
        known = types.insert(types.end(), {type, bits});
    }
    c->pointerHandlers_ = known->second;
    return known->second;
}

// The pointer refers into presses_ and is invalid once a press is added or removed, so look it up
// again after calling handlers.
EventSystem::Press* EventSystem::Find(int id) {
    for (auto& p : presses_)
        if (p.pointerId == id) return &p;
    return nullptr;
}

void EventSystem::Down(int id, Vec2 pos) {
    // A press still open under this id is closed as canceled: its handlers get the up and any drag
    // end, but no click.
    if (Find(id)) Up(id, pos, true);
    GameObject* hit = Raycast(pos);
    Press press{id, {}, {}, pos, pos, false};
    PointerEvent e{id, pos, pos, {}, false};
    if (hit) {
        GameObject* down = HandlerUp<IPointerDownHandler>(hit);
        GameObject* click = HandlerUp<IPointerClickHandler>(hit);
        // The click handler is preferred because Up compares it with the click handler found at
        // release.
        press.pressed = click ? click : (down ? down : hit);
        press.dragTarget = HandlerUp<IDragHandler>(hit);
        Send<IPointerDownHandler>(down, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    }
    // Recorded even when nothing was hit, with both references empty, so the later Move and Up
    // have no target to call.
    presses_.push_back(press);
}

void EventSystem::Move(int id, Vec2 pos) {
    Press* p = Find(id);
    if (!p) return;
    Vec2 delta = pos - p->lastPos;
    p->lastPos = pos;
    // The distance is measured from the press point, not from the last position. With a threshold
    // of 10, a move of (6, 8) is exactly 10 away and starts the drag. Without a drag target the
    // press never becomes a drag, however far it moves.
    if (!p->dragging && p->dragTarget && Distance(pos, p->pressPos) >= float(dragThreshold_)) {
        p->dragging = true;
        PointerEvent e{id, pos, p->pressPos, delta, true};
        Send<IDragHandler>(p->dragTarget.Get(), [&](IDragHandler& h) { h.OnBeginDrag(e); });
        // OnBeginDrag may have changed presses_, so the old pointer cannot be used again.
        p = Find(id);
        if (!p) return;
    }
    if (p->dragging) {
        PointerEvent e{id, pos, p->pressPos, delta, true};
        Send<IDragHandler>(p->dragTarget.Get(), [&](IDragHandler& h) { h.OnDrag(e); });
    }
}

void EventSystem::Up(int id, Vec2 pos, bool canceled) {
    Press* found = Find(id);
    if (!found) return;
    // Works on a copy and removes the record before any handler runs, so a handler that changes
    // presses_ cannot disturb the rest of this call.
    Press p = *found;
    std::erase_if(presses_, [id](const Press& q) { return q.pointerId == id; });
    PointerEvent e{id, pos, p.pressPos, pos - p.lastPos, p.dragging};
    if (GameObject* pressed = p.pressed.Get()) {
        Send<IPointerUpHandler>(HandlerUp<IPointerUpHandler>(pressed),
                                [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    }
    // A drag ends with OnEndDrag in place of a click, also when it was canceled.
    if (p.dragging) {
        Send<IDragHandler>(p.dragTarget.Get(), [&](IDragHandler& h) { h.OnEndDrag(e); });
        return;
    }
    if (canceled) return;
    // Read again because the up handler has run since the first look.
    GameObject* pressed = p.pressed.Get();
    GameObject* hit = Raycast(pos);
    // Press and release may hit different children, as long as both lead up to the same click
    // handler.
    if (pressed && hit && HandlerUp<IPointerClickHandler>(hit) == pressed)
        Send<IPointerClickHandler>(pressed, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
}

void EventSystem::Process(const Input& input) {
    if (!enabled_) {
        // Open presses are forgotten without an up or a drag end being sent.
        presses_.clear();
        return;
    }
    // A touch that ended this frame still counts, so the mouse is looked at only when the list is
    // empty.
    if (input.TouchCount() > 0) {
        for (const Touch& t : input.Touches()) {
            switch (t.phase) {
                case TouchPhase::Began: Down(t.fingerId, t.position); break;
                case TouchPhase::Moved: Move(t.fingerId, t.position); break;
                case TouchPhase::Ended: Up(t.fingerId, t.position, false); break;
                case TouchPhase::Canceled: Up(t.fingerId, t.position, true); break;
                case TouchPhase::Stationary: break;
            }
        }
        return;
    }
    constexpr int mouse = -1;
    if (input.GetMouseButtonDown(0)) Down(mouse, input.MousePosition());
    // Movement is found by comparing positions. It comes before the release so that a drag reaches
    // its final position before it ends.
    if (Press* p = Find(mouse); p && !(input.MousePosition() == p->lastPos)) Move(mouse, input.MousePosition());
    if (input.GetMouseButtonUp(0)) Up(mouse, input.MousePosition(), false);
}

}  // namespace kf
