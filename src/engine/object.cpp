/*
 * Implements the object tree: lifecycle callbacks, reparenting and ordering, lookup by name, and
 * the rectangle transform. Activity changes happen in two passes, first refreshing the cached
 * flags down the subtree, then delivering callbacks, with per-component flags keeping OnEnable and
 * OnDisable paired. Moves between parents go through the world, which hands over ownership.
 * Positions are derived on demand from anchors, anchored position and the parent's rectangle, so
 * layout reads walk towards the root.
 */
#include "engine/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "engine/log.h"
#include "engine/world.h"

namespace kf {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // Drop namespaces and template arguments' namespaces stay: "kf::Foo" -> "Foo".
    auto lt = name.find('<');
    // Searching backwards from the first '<' leaves template arguments alone: in
    // "kf::Box<kf::Foo>" the '<' is at 7, the "::" found is at 2, and "Box<kf::Foo>" remains.
    auto cut = name.rfind("::", lt == std::string::npos ? std::string::npos : lt);
    if (cut != std::string::npos) name = name.substr(cut + 2);
    return name;
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // On an inactive object only the flag changes; OnActiveChanged delivers the callbacks when the
    // object becomes active.
    if (!gameObject_ || !gameObject_->ActiveInHierarchy() || destroyPending_) return;
    if (enabled) {
        if (!awoken_) {
            awoken_ = true;
            Awake();
        }
        // Awake may have called SetEnabled(false), so enabled_ is read again. The flag is set
        // before the callback so that a nested call cannot deliver OnEnable twice.
        if (!enabledCalled_ && enabled_) {
            enabledCalled_ = true;
            OnEnable();
        }
    } else if (enabledCalled_) {
        enabledCalled_ = false;
        OnDisable();
    }
}

GameObject::GameObject(World& world, std::string name) : world_(world), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    bool was = ActiveInHierarchy();
    activeSelf_ = active;
    // The whole subtree reads its new state before any callback runs.
    RefreshActiveInHierarchy();
    OnActiveChanged(was);
}

void GameObject::RefreshActiveInHierarchy() {
    // Reads the parent's cached flag, so a parent must be updated before its children; the
    // recursion below keeps that order.
    bool now = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    // Unchanged here: every descendant is already right.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    for (auto& ch : children_) ch->RefreshActiveInHierarchy();
}

// Delivers Awake/OnEnable or OnDisable to the subtree whose hierarchy
// activity changed from `wasActive`.
void GameObject::OnActiveChanged(bool wasActive) {
    bool now = ActiveInHierarchy();
    if (now == wasActive || destroyPending_) return;
    // Indexed rather than iterator-based, because a callback may add components and reallocate the
    // vector. The child loop below does the same.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyPending_) continue;
        if (now) {
            // Awake runs once even for a disabled component; only OnEnable depends on enabled_.
            if (!c->awoken_) {
                c->awoken_ = true;
                c->Awake();
            }
            if (c->enabled_ && !c->enabledCalled_) {
                c->enabledCalled_ = true;
                c->OnEnable();
            }
        } else if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            c->OnDisable();
        }
    }
    for (size_t i = 0; i < children_.size(); ++i) {
        GameObject* ch = children_[i].get();
        // A child switched off itself was inactive before and still is, so its subtree has nothing
        // to be told.
        if (ch->activeSelf_) ch->OnActiveChanged(wasActive);
    }
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    components_.push_back(std::move(c));
    // Registered before Awake, so the world already knows the component when its own code first
    // runs.
    world_.Register(raw);
    // A component added to an object awaiting destruction shares its fate and gets neither Awake
    // nor OnEnable here.
    if (destroyPending_) {
        raw->destroyPending_ = true;
        return;
    }
    if (ActiveInHierarchy()) {
        raw->awoken_ = true;
        raw->Awake();
        if (raw->enabled_ && !raw->destroyPending_ && !raw->enabledCalled_) {
            raw->enabledCalled_ = true;
            raw->OnEnable();
        }
    }
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent == this || (parent && parent->IsChildOf(this))) {
        log::Warning("[World] Cannot parent \"{}\" under its own descendant", name_);
        return;
    }
    // World values must be read before Detach, while the old ancestors are still linked.
    Vec3 worldPos = Position();
    Vec2 worldScale = LossyScale();
    float worldRot = 0;
    for (auto* o = this; o; o = o->parent_) worldRot += o->rotationZ_;
    bool was = ActiveInHierarchy();
    auto self = world_.Detach(this);
    world_.Adopt(std::move(self), parent);
    if (worldPositionStays) {
        float parentRot = 0;
        for (auto* o = parent_; o; o = o->parent_) parentRot += o->rotationZ_;
        // Rotations add up along the chain: a world angle of 90 under a new parent at 30 becomes a
        // local 60.
        rotationZ_ = worldRot - parentRot;
        Vec2 ps = parent_ ? parent_->LossyScale() : Vec2{1, 1};
        // A parent scaled to zero on an axis has no inverse there, so the local scale is kept
        // instead of dividing by zero.
        localScale_.x = ps.x != 0 ? worldScale.x / ps.x : localScale_.x;
        localScale_.y = ps.y != 0 ? worldScale.y / ps.y : localScale_.y;
        SetPosition(worldPos);
    }
    // Comes last so that callbacks see the object at its final place under the new parent.
    OnActiveChanged(was);
}

GameObject* GameObject::CreateChild(std::string name) { return world_.Create(std::move(name), this); }

int GameObject::SiblingIndex() const {
    auto& list = parent_ ? parent_->children_ : world_.roots_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void GameObject::SetSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : world_.roots_;
    int from = SiblingIndex();
    if (from < 0) return;
    // The index is the final position, counted with this object included. With four siblings, 1 <<
    // 30 clamps to 3; after the erase three remain, and inserting at 3 appends. SetAsLastSibling
    // relies on this.
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    auto self = std::move(list[from]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + index, std::move(self));
    if (!parent_) world_.SortRoots();  // a root moves only within its sort layer
}

void GameObject::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void GameObject::SetAsFirstSibling() { SetSiblingIndex(0); }

GameObject* GameObject::FindChild(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty() && cur) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (auto& ch : cur->children_)
            if (!ch->destroyPending_ && ch->name_ == part) {
                next = ch.get();
                break;
            }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    // cur still equals this only when the path was empty, which counts as not found. A trailing
    // slash is ignored: "Panel/" gives Panel.
    return const_cast<GameObject*>(cur == this ? nullptr : cur);
}

GameObject* GameObject::FindDescendant(std::string_view name) const {
    for (auto& ch : children_) {
        // Skips the whole subtree of a child awaiting destruction, not just the child.
        if (ch->destroyPending_) continue;
        if (ch->name_ == name) return ch.get();
        if (auto* f = ch->FindDescendant(name)) return f;
    }
    return nullptr;
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
    for (auto* o = parent_; o; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

std::string GameObject::Path() const {
    return parent_ ? parent_->Path() + "/" + name_ : name_;
}

void GameObject::SetAnchors(Vec2 min, Vec2 max) {
    anchorMin_ = min;
    anchorMax_ = max;
}

Rect GameObject::ParentRect() const {
    if (parent_) return parent_->LocalRect();
    Vec2 c = world_.CanvasSize();
    // A root's parent space is the canvas centred on the origin: 640 by 1000 gives x from -320 to
    // 320 and y from -500 to 500.
    return {-c.x / 2, -c.y / 2, c.x, c.y};
}

Vec2 GameObject::Size() const {
    Rect r = LocalRectIn(ParentRect());
    return {r.w, r.h};
}

Rect GameObject::LocalRect() const { return LocalRectIn(ParentRect()); }

// The common case needs no walk up the tree.
Vec2 GameObject::AnchorReference() const {
    return AnchoredAtParentPivot() ? Vec2{0, 0} : AnchorReferenceIn(ParentRect());
}

Vec3 GameObject::LocalPosition() const {
    Vec2 ref = AnchorReference();
    return {ref.x + anchoredPosition_.x, ref.y + anchoredPosition_.y, z_};
}

void GameObject::SetLocalPosition(Vec3 p) {
    Vec2 ref = AnchorReference();
    // Inverse of LocalPosition. Anchored to the left edge of a centred parent 200 wide, the
    // reference is x = -100, so a local x of -80 is stored as 20.
    anchoredPosition_ = {p.x - ref.x, p.y - ref.y};
    z_ = p.z;
}

Vec2 GameObject::AnchoredPosition() const { return anchoredPosition_; }

void GameObject::SetAnchoredPosition(Vec2 p) { anchoredPosition_ = p; }

Affine GameObject::LocalMatrix() const {
    return Affine::Trs(LocalPosition().xy(), rotationZ_, {localScale_.x, localScale_.y});
}

Affine GameObject::WorldMatrix() const {
    const GameObject* chain[32];
    size_t n = 0;
    for (auto* o = this; o; o = o->parent_) {
        // Reached only when the object has more than 31 ancestors, since the array holds the
        // object and its chain up to the root.
        if (n == std::size(chain)) {
            // Deeper than any screen: measured the slow way.
            Affine m = LocalMatrix();
            for (auto* p = parent_; p; p = p->parent_) m = p->LocalMatrix() * m;
            return m;
        }
        chain[n++] = o;
    }
    Vec2 c = world_.CanvasSize();
    Rect rect{-c.x / 2, -c.y / 2, c.x, c.y};
    Affine m;
    // The chain was filled from this object upwards, so counting down starts at the root. Each
    // rectangle computed here serves the next level down; at index 0 no level is left to need one.
    while (n-- > 0) {
        m = m * chain[n]->LocalMatrixIn(rect);
        if (n > 0) rect = chain[n]->LocalRectIn(rect);
    }
    return m;
}

Vec3 GameObject::Position() const {
    Vec3 local = LocalPosition();
    // The local position lies in the parent's space, so the parent's matrix places it. z bypasses
    // the matrix and stays relative to nothing but itself.
    Vec2 p = parent_ ? parent_->WorldMatrix().Apply(local.xy()) : local.xy();
    return {p.x, p.y, local.z};
}

void GameObject::SetPosition(Vec3 p) {
    Vec2 local = parent_ ? parent_->WorldMatrix().Inverse().Apply(p.xy()) : p.xy();
    SetLocalPosition({local.x, local.y, p.z});
}

Vec2 GameObject::LossyScale() const {
    // Multiplies scales per axis and ignores rotation: 2 under a parent of 0.5 gives 1.
    Vec2 s{localScale_.x, localScale_.y};
    for (auto* o = parent_; o; o = o->parent_) {
        s.x *= o->localScale_.x;
        s.y *= o->localScale_.y;
    }
    return s;
}

// Local points are measured from the pivot, so the object's own pivot maps to (0, 0).
Vec2 GameObject::WorldToLocal(Vec2 world) const { return WorldMatrix().Inverse().Apply(world); }
Vec2 GameObject::LocalToWorld(Vec2 local) const { return WorldMatrix().Apply(local); }

}  // namespace kf
