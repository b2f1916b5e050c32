/*
 * Scrolls a content object inside a masked viewport and, on top of that, shows long lists with a
 * small pool of item views. Drags move the content as they arrive, while the wheel sets a target;
 * LateUpdate then advances the wheel glide, the fling or the pull back to an edge. Scrolling goes
 * through Move, which calls the listeners when the offset changes. The list registers one listener
 * that runs Layout, and also lays out when its rows or the viewport's height change.
 */
#include "engine/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"

namespace kf {

namespace {

// Critically damped approach of `target`; `velocity` carries over frames.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // Keeps the division below finite when the smoothing time is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.f / smoothTime;
    float x = omega * dt;
    // The polynomial stands in for exp(x). With smoothTime 0.1 and dt 0.02, omega is 20, x is 0.4
    // and decay about 0.67; from rest at 100 towards 0 the result is about 93.8.
    float decay = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // Also true when current already equals the target and nothing moves it, which simply leaves
    // it at rest there.
    if ((target - current > 0) == (out > target)) {  // overshot
        out = target;
        velocity = 0;
    }
    return out;
}

// Resistance of a drag past an edge: the further out, the less it follows.
float RubberDelta(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    // k stays below 1, so the stretch never reaches a full view height. In a view of 500, a drag
    // 100 past the edge shows about 49.5 and one of 1000 about 262.
    float k = 1.f - 1.f / (std::fabs(over) * 0.55f / viewSize + 1.f);
    return k * viewSize * (over < 0 ? -1.f : 1.f);
}

}  // namespace

// --- ScrollRect ---

ScrollRect* ScrollRect::Create(World& world, GameObject* parent, std::string name, Vec2 size) {
    GameObject* root = world.Create(std::move(name), parent);
    root->SetSizeDelta(size);
    auto* scroll = root->AddComponent<ScrollRect>();

    GameObject* viewport = root->CreateChild("Viewport");
    // Anchored to all corners with no extra size, the viewport follows the root's size.
    viewport->SetAnchors({0, 0}, {1, 1});
    viewport->SetSizeDelta({0, 0});
    auto* mask = viewport->AddComponent<Image>();
    mask->mask = true;
    mask->color = Color{1, 1, 1, 0};  // clips and catches drags, draws nothing

    GameObject* content = viewport->CreateChild("Content");
    // Stretched across the width and pinned by its top edge, so growing the content extends it
    // downwards and its anchored y is the scroll offset itself.
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, 0});
    content->SetAnchoredPosition({0, 0});

    scroll->viewport = viewport;
    scroll->content = content;
    return scroll;
}

float ScrollRect::ViewportHeight() const {
    GameObject* v = viewport ? viewport : gameObject();
    return v ? v->Size().y : 0;
}

float ScrollRect::ContentHeight() const { return content ? content->Size().y : 0; }

void ScrollRect::SetContentHeight(float height) {
    if (!content) return;
    // The difference between size and size delta is the part that comes from the anchors; taking
    // it off the wanted height makes the final size equal to that height.
    Vec2 s = content->SizeDelta();
    // Top-anchored content: the size delta is its height.
    s.y = height - (content->Size().y - s.y);
    content->SetSizeDelta(s);
}

float ScrollRect::MaxOffset() const { return std::max(0.f, ContentHeight() - ViewportHeight()); }

float ScrollRect::ScrollOffset() const { return content ? content->AnchoredPosition().y : 0; }

// Leaves velocity and wheel glide alone, so either carries on from the new place; call
// StopMovement first to stay there, as ScrollToRow does.
void ScrollRect::SetScrollOffset(float offset) { Move(offset); }

float ScrollRect::VerticalNormalizedPosition() const {
    float max = MaxOffset();
    // Nothing to scroll counts as the top, and this avoids a division by zero. Otherwise, with a
    // maximum of 400, offset 100 gives 0.75 and offset -40 gives 1.1.
    if (max <= 0) return 1;
    return 1.f - ScrollOffset() / max;
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
    // A fling or glide left running would carry the content away from the requested position.
    velocity_ = 0;
    wheeling_ = false;
    Move((1.f - Clamp01(value)) * MaxOffset());
}

void ScrollRect::AddValueChangedListener(std::function<void(float)> listener) {
    listeners_.push_back(std::move(listener));
}

void ScrollRect::Move(float offset) {
    if (!content) return;
    Vec2 p = content->AnchoredPosition();
    // Listeners hear only of real changes, so setting the same offset again costs them nothing.
    if (p.y == offset) return;
    p.y = offset;
    content->SetAnchoredPosition(p);
    float normalized = VerticalNormalizedPosition();
    auto copy = listeners_;  // a listener may add listeners
    for (auto& fn : copy)
        if (fn) fn(normalized);
}

float ScrollRect::OutOfBounds(float offset) const {
    // The result is signed: positive at the top edge, negative at the bottom. With a maximum of
    // 300, offset -20 gives 20 and offset 350 gives -50.
    if (offset < 0) return -offset;
    float max = MaxOffset();
    if (offset > max) return max - offset;
    return 0;
}

bool ScrollRect::LocalPoint(Vec2 screen, Vec2* local) const {
    // Measured against the viewport rather than the content, because the content moves during the
    // drag and would shift its own reference point.
    GameObject* v = viewport ? viewport : gameObject();
    return Engine::Get().camera().ScreenPointToLocalPointInRectangle(v, screen, local);
}

void ScrollRect::OnBeginDrag(const PointerEvent& e) {
    // The first pointer owns the drag; a second finger is ignored until that one lifts.
    if (dragging_ || !content || !IsActiveAndEnabled()) return;
    if (!LocalPoint(e.position, &dragStartLocal_)) return;
    dragging_ = true;
    wheeling_ = false;
    dragPointer_ = e.pointerId;
    dragStartOffset_ = ScrollOffset();
    // Starts velocity sampling here, so movement before the drag does not count towards the fling.
    prevOffset_ = dragStartOffset_;
    velocity_ = 0;
}

void ScrollRect::OnDrag(const PointerEvent& e) {
    if (!dragging_ || e.pointerId != dragPointer_) return;
    Vec2 local;
    if (!LocalPoint(e.position, &local)) return;
    // Worked out from where the drag began rather than by adding up steps, so returning the
    // pointer to its start returns the content too, even after stretching past an edge.
    float offset = dragStartOffset_ + (local.y - dragStartLocal_.y);
    float out = OutOfBounds(offset);
    if (out != 0) {
        if (elastic)
            offset = offset + out - RubberDelta(out, ViewportHeight());
        else
            offset += out;
    }
    Move(offset);
}

void ScrollRect::OnEndDrag(const PointerEvent& e) {
    // velocity_ is kept on purpose: LateUpdate goes on with it as the fling.
    if (e.pointerId == dragPointer_) dragging_ = false;
}

void ScrollRect::Update() {
    Engine& engine = Engine::Get();
    // Accepts a point only if the raycast hit is this object or something below it, so input
    // landing on an unrelated object does not scroll the list.
    auto pressesHere = [&](Vec2 screen) {
        GameObject* hit = engine.events().Raycast(screen);
        return hit && (hit == gameObject() || hit->IsChildOf(gameObject()));
    };
    float wheel = engine.input().MouseScrollDelta();
    if (wheel != 0 && !dragging_ && content && pressesHere(engine.input().MouseScrollPosition())) {
        // Notches add up while the content is still gliding to the last one.
        float from = wheeling_ ? wheelTarget_ : ScrollOffset();
        // A positive wheel value lowers the offset, towards the top. Clamping the target keeps
        // added-up notches from running past an edge.
        wheelTarget_ = std::clamp(from - wheel * wheelStep, 0.f, MaxOffset());
        wheeling_ = true;
        velocity_ = 0;
    }
    // A press inside the list stops a fling, as a finger on a moving page.
    if (velocity_ == 0 || dragging_) return;
    for (const Touch& t : engine.input().Touches())
        if (t.phase == TouchPhase::Began && pressesHere(t.position)) velocity_ = 0;
    if (engine.input().GetMouseButtonDown(0) && pressesHere(engine.input().MousePosition())) velocity_ = 0;
}

void ScrollRect::LateUpdate() {
    if (!content) return;
    // Unscaled time keeps the list moving at its own pace whatever the game's time scale.
    float dt = Engine::Get().time().unscaledDeltaTime();
    // The drag branch divides by dt.
    if (dt <= 0) return;
    float offset = ScrollOffset();
    if (wheeling_ && !dragging_) {
        // Eases out over about a tenth of a second, as desktop lists do.
        float next = offset + (wheelTarget_ - offset) * std::min(1.f, dt * 18);
        // Each step covers only a share of the remaining way, so the last half unit is closed in
        // one go to end the glide.
        if (std::fabs(wheelTarget_ - next) < 0.5f) {
            next = wheelTarget_;
            wheeling_ = false;
        }
        prevOffset_ = next;
        Move(next);
        return;
    }
    if (dragging_) {
        if (inertia) {
            float sampled = (offset - prevOffset_) / dt;
            // Blends in part of each new sample, about a sixth at 60 frames per second. A finger
            // held still feeds in zeros, so the speed fades before release and no fling follows.
            velocity_ = Lerp(velocity_, sampled, std::min(1.f, dt * 10));
        }
        prevOffset_ = offset;
        return;
    }
    float out = OutOfBounds(offset);
    if (out == 0 && velocity_ == 0) {
        prevOffset_ = offset;
        return;
    }
    float next = offset;
    // Past an edge the spring takes over from the fling but starts with its velocity, so the
    // content runs on a little before turning back.
    if (out != 0 && elastic) {
        float target = offset + out;
        next = SmoothDamp(offset, target, velocity_, elasticity, dt);
        // Settled: snap rather than creep along the curve's long tail.
        if (std::fabs(target - next) < 0.05f) {
            next = target;
            velocity_ = 0;
        }
    } else if (inertia) {
        // The power makes the slowdown independent of frame rate: at a rate of 0.135, a speed of
        // 1000 drops to 135 after one second however many frames that took.
        velocity_ *= std::pow(decelerationRate, dt);
        if (std::fabs(velocity_) < 1) velocity_ = 0;
        next = offset + velocity_ * dt;
    } else {
        velocity_ = 0;
    }
    // With hard edges the step is cut off exactly at the bound.
    if (!elastic) next += OutOfBounds(next);
    prevOffset_ = next;
    Move(next);
}

// --- RecyclingList ---

RecyclingList* RecyclingList::Create(World& world, GameObject* parent, std::string name, Vec2 size, float height,
                                     float gap, Prefabs::Factory itemTemplate, Binder binder) {
    ScrollRect* scroll = ScrollRect::Create(world, parent, std::move(name), size);
    auto* list = scroll->gameObject()->AddComponent<RecyclingList>();
    list->scroll = scroll;
    list->itemHeight = height;
    list->spacing = gap;
    list->SetItemTemplate(std::move(itemTemplate));
    list->SetBinder(std::move(binder));
    return list;
}

void RecyclingList::SetItemTemplate(const std::string& prefabName) {
    // Only the name is stored; the prefab is instantiated each time Layout needs another view.
    template_ = [prefabName](World& world, GameObject* parent) {
        return Prefabs::Instantiate(world, prefabName, parent);
    };
}

float RecyclingList::ContentHeightFor(int rows) const {
    if (rows <= 0) return paddingTop + paddingBottom;
    // There is one gap fewer than rows: 3 rows of 100 with spacing 10 and no padding make 320.
    return paddingTop + float(rows) * itemHeight + float(rows - 1) * spacing + paddingBottom;
}

int RecyclingList::PoolLimit() const {
    float stride = itemHeight + spacing;
    if (!scroll || stride <= 0) return 0;
    // The extra view covers a row cut off at each end. A viewport of 500 with a stride of 100
    // needs 6 views once it is scrolled by part of a row.
    int fit = static_cast<int>(std::ceil(scroll->ViewportHeight() / stride)) + 1;
    return std::min(rows_, fit);
}

void RecyclingList::SetRowCount(int rows) {
    rows_ = std::max(0, rows);
    Layout(true);
}

GameObject* RecyclingList::ItemForRow(int row) const {
    // Free views carry row -1, so a negative row must not match them.
    for (auto& v : views_)
        if (v.row == row && row >= 0) return v.object.Get();
    return nullptr;
}

int RecyclingList::FirstVisibleRow() const {
    // Views are reused in no particular order, so the lowest row has to be searched for.
    int first = -1;
    for (auto& v : views_)
        if (v.row >= 0 && (first < 0 || v.row < first)) first = v.row;
    return first;
}

void RecyclingList::ScrollToRow(int row) {
    if (!scroll) return;
    Layout(false);  // content height first: the bounds depend on it
    row = std::clamp(row, 0, std::max(0, rows_ - 1));
    // Otherwise a running fling or wheel glide would pull the list off the row in the next
    // LateUpdate.
    scroll->StopMovement();
    scroll->SetScrollOffset(std::clamp(RowTop(row), 0.f, scroll->MaxOffset()));
    Layout(false);
}

void RecyclingList::Refresh() { Layout(true); }

void RecyclingList::Start() {
    if (!scroll) scroll = gameObject()->GetComponent<ScrollRect>();
    Layout(false);
}

void RecyclingList::LateUpdate() {
    // Catches resizes of the viewport, which move no content and so reach no listener.
    if (scroll && scroll->ViewportHeight() != laidOutViewport_) Layout(false);
}

void RecyclingList::Layout(bool rebindAll) {
    if (!scroll) scroll = gameObject()->GetComponent<ScrollRect>();
    if (!scroll || !scroll->content) return;
    if (!listening_) {
        listening_ = true;
        // ScrollRect offers no way to remove a listener, so the callback checks on each call that
        // the list still exists.
        Ref<RecyclingList> self(this);
        scroll->AddValueChangedListener([self](float) {
            if (auto* list = self.Get()) list->Layout(false);
        });
    }
    float viewHeight = scroll->ViewportHeight();
    laidOutViewport_ = viewHeight;
    // Changes the size without going through Move, so it does not set off the listener and start
    // another Layout from here.
    scroll->SetContentHeight(ContentHeightFor(rows_));
    float stride = itemHeight + spacing;
    if (stride <= 0) return;

    // Rows whose band [top, top + itemHeight] meets the viewport's band.
    float offset = scroll->ScrollOffset();
    int first = 0, last = -1;
    int limit = PoolLimit();
    if (rows_ > 0) {
        // With items of 90, spacing 10, no padding, a viewport of 500 and offset 250, first is
        // floor(1.6) + 1 = 2 and last is ceil(7.5) - 1 = 7, exactly the pool's 6 views. With no
        // rows the range stays empty and every view is released.
        first = std::max(0, static_cast<int>(std::floor((offset - paddingTop - itemHeight) / stride)) + 1);
        last = static_cast<int>(std::ceil((offset + viewHeight - paddingTop) / stride)) - 1;
        last = std::min({last, rows_ - 1, first + limit - 1});
    }

    GameObject* content = scroll->content;
    // The pool only grows; views beyond the current need stay inactive for later.
    while (static_cast<int>(views_.size()) < limit) {
        if (!template_) {
            log::Error("[RecyclingList] No item template");
            break;
        }
        GameObject* item = template_(content->world(), content);
        if (!item) break;
        if (item->Parent() != content) item->SetParent(content, false);
        item->SetAnchors({0, 1}, {1, 1});
        item->SetPivot({0.5f, 1});
        item->SetSizeDelta({0, itemHeight});
        item->SetActive(false);
        views_.push_back({item, -1});
    }

    std::vector<bool> fresh(views_.size(), false);
    // Views outside the range are released before rows are handed out, so a row scrolling in can
    // take the view of one that just left. Views still in range keep their row and need no new
    // binding.
    for (auto& v : views_)
        if (v.row < first || v.row > last || v.row >= rows_) v.row = -1;
    for (int row = first; row <= last; ++row) {
        if (ItemForRow(row)) continue;
        for (size_t i = 0; i < views_.size(); ++i)
            if (views_[i].row < 0 && views_[i].object) {
                views_[i].row = row;
                fresh[i] = true;
                break;
            }
    }
    for (size_t i = 0; i < views_.size(); ++i) {
        GameObject* item = views_[i].object.Get();
        if (!item) continue;
        int row = views_[i].row;
        if (row < 0) {
            item->SetActive(false);
            continue;
        }
        item->SetAnchoredPosition({0, -RowTop(row)});
        item->SetActive(true);
        // The binder runs after placing and activating, and only for views with a new row unless a
        // full rebind was asked for, so plain scrolling stays cheap.
        if ((fresh[i] || rebindAll) && binder_) binder_(item, row);
    }
}

}  // namespace kf
