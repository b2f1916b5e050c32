// A vertical scroll area (drag, fling with deceleration, elastic edges) and a
// recycling list on top of it that shows any number of rows with a fixed set
// of item views, re-binding a view whenever it moves to another row.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/components.h"
#include "engine/prefab.h"

namespace kf {

// The content hangs from the top of the viewport; the scroll offset is how
// far it has moved up: 0 shows its top, MaxOffset() its bottom. The mouse
// wheel over the area glides the content, within its bounds.
class ScrollRect : public Component, public IDragHandler {
public:
    GameObject* viewport = nullptr;  // the visible area, masked
    GameObject* content = nullptr;   // child of the viewport, anchored to its top

    bool inertia = true;
    float decelerationRate = 0.135f;  // share of the fling speed kept after one second
    bool elastic = true;              // false: the content never leaves its bounds
    float elasticity = 0.1f;          // seconds to settle back inside the bounds
    float wheelStep = 120;            // layout units one notch of the mouse wheel scrolls

    // A scroll view of `size` layout units: this component on a new object
    // with a masked "Viewport" child holding an empty "Content".
    static ScrollRect* Create(World& world, GameObject* parent, std::string name, Vec2 size);

    float ViewportHeight() const;
    float ContentHeight() const;
    void SetContentHeight(float height);
    float MaxOffset() const;
    float ScrollOffset() const;
    // Moves the content (no clamping; the elastic edge pulls it back).
    void SetScrollOffset(float offset);

    // 1 at the top, 0 at the bottom; 1 when the content fits the viewport.
    // Beyond [0, 1] while stretched past an edge. The setter clamps.
    float VerticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float value);

    float Velocity() const { return velocity_; }  // offset units per second
    bool Dragging() const { return dragging_; }
    void StopMovement() {
        velocity_ = 0;
        wheeling_ = false;
    }

    // Called with the normalised position whenever the content moves.
    void AddValueChangedListener(std::function<void(float)> listener);

    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;
    void Update() override;
    void LateUpdate() override;

private:
    bool LocalPoint(Vec2 screen, Vec2* local) const;
    // How far `offset` must move to lie within the bounds.
    float OutOfBounds(float offset) const;
    void Move(float offset);

    std::vector<std::function<void(float)>> listeners_;
    bool dragging_ = false;
    int dragPointer_ = 0;
    float velocity_ = 0;
    float prevOffset_ = 0;
    // The offset a turn of the wheel glides to; gliding while set.
    bool wheeling_ = false;
    float wheelTarget_ = 0;
    float dragStartOffset_ = 0;
    Vec2 dragStartLocal_;
};

// Rows laid out top to bottom in a ScrollRect: row i's top sits
// paddingTop + i * (itemHeight + spacing) below the content's top. Only the
// rows in view have an item view; a view that scrolls out is reused for the
// row scrolling in and handed to the binder with its new row.
class RecyclingList : public Component {
public:
    using Binder = std::function<void(GameObject* item, int row)>;

    ScrollRect* scroll = nullptr;
    float itemHeight = 100;
    float spacing = 0;
    float paddingTop = 0;
    float paddingBottom = 0;

    // A scroll view with a list on it; item views come from `itemTemplate`.
    static RecyclingList* Create(World& world, GameObject* parent, std::string name, Vec2 size, float itemHeight,
                                 float spacing, Prefabs::Factory itemTemplate, Binder binder);

    void SetItemTemplate(Prefabs::Factory factory) { template_ = std::move(factory); }
    void SetItemTemplate(const std::string& prefabName);
    void SetBinder(Binder binder) { binder_ = std::move(binder); }

    // Lays the list out for `rows` rows and binds the views in sight again.
    void SetRowCount(int rows);
    int RowCount() const { return rows_; }
    // Item views made so far; never more than fit the viewport plus one.
    int GeneratedCount() const { return static_cast<int>(views_.size()); }
    GameObject* ItemAt(int i) const { return views_[i].object.Get(); }
    // The view showing `row`, or null when the row is out of sight.
    GameObject* ItemForRow(int row) const;
    // First row in sight, -1 for an empty list.
    int FirstVisibleRow() const;

    // Puts the row's top at the viewport's top (as far as the bounds allow).
    void ScrollToRow(int row);
    // Asks every view in sight to show its row again (data changed).
    void Refresh();

    float RowTop(int row) const { return paddingTop + float(row) * (itemHeight + spacing); }
    float ContentHeightFor(int rows) const;

    void Start() override;
    void LateUpdate() override;

private:
    struct View {
        Ref<GameObject> object;
        int row = -1;
    };
    void Layout(bool rebindAll);
    int PoolLimit() const;

    Prefabs::Factory template_;
    Binder binder_;
    std::vector<View> views_;
    int rows_ = 0;
    float laidOutViewport_ = -1;
    bool listening_ = false;
};

}  // namespace kf
