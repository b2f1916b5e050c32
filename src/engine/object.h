// Scene objects: named GameObjects in a tree, each with a rectangle transform
// and a list of components. Ownership runs down the tree (parent owns
// children, a GameObject owns its components); everything else holds weak
// Refs, so a delayed step can ask cheaply whether its owner still exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/geometry.h"

namespace kf {

class World;
class GameObject;
class Sequence;
class Graphic;

// Base of everything that can be referred to weakly.
class Object {
public:
    Object() : alive_(std::make_shared<char>(0)) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::weak_ptr<char> Token() const { return alive_; }

private:
    std::shared_ptr<char> alive_;
};

// A weak reference: Get() is null once the object has been destroyed.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(T* p) : ptr_(p) {  // NOLINT: implicit on purpose, like a pointer
        if (p) token_ = p->Token();
    }
    T* Get() const { return ptr_ && !token_.expired() ? ptr_ : nullptr; }
    bool Alive() const { return Get() != nullptr; }
    explicit operator bool() const { return Alive(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    void Reset() { *this = Ref(); }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<char> token_;
};

// Readable type name ("InhouseSDK" for kf::InhouseSDK), used for object names.
std::string TypeName(const std::type_info& type);
template <typename T>
std::string TypeName() {
    return TypeName(typeid(T));
}

class Component : public Object {
public:
    ~Component() override = default;

    GameObject* gameObject() const { return gameObject_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and on an object that is active in the hierarchy.
    inline bool IsActiveAndEnabled() const;
    // Destroyed, or waiting for the end of the frame to be.
    bool IsDestroyed() const { return destroyPending_; }
    // The component as a graphic, if it is one: what the renderer and the
    // event system ask of every component every frame, cheaper than a cast.
    virtual Graphic* AsGraphic() { return nullptr; }
    const Graphic* AsGraphic() const { return const_cast<Component*>(this)->AsGraphic(); }

    // A new timeline owned by this component: tagged (this, key) and stopped,
    // without callbacks, the moment the component is destroyed. Key 0 is
    // for the plain timelines; use other keys for groups killed apart (a
    // kill by the component alone reaches every key, see TweenTag).
    Sequence& Timeline(int key = 0);

    // Lifecycle, called by the engine on the main thread:
    // Awake when added (or when its object first becomes active), Start before
    // its first Update, OnDestroy just before it is freed.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) {}

private:
    friend class GameObject;
    friend class World;
    friend class EventSystem;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable delivered, OnDisable owed
    bool destroyPending_ = false;
    bool destroyed_ = false;  // OnDestroy delivered
    size_t registryIndex_ = 0;
    size_t graphicIndex_ = SIZE_MAX;  // in the world's graphics, for graphics
    // The pointer-handler interfaces the component implements, found once
    // (its type does not change) so that dispatch needs no casts to ask.
    mutable uint8_t pointerHandlers_ = 0;
};

class GameObject : public Object {
public:
    // Objects are made through World::Create or GameObject::CreateChild so
    // that the world knows of them.
    GameObject(World& world, std::string name);
    ~GameObject() override;

    World& world() const { return world_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // --- activity ---
    bool ActiveSelf() const { return activeSelf_; }
    // Kept up to date as objects are activated and moved, so asking costs
    // nothing (the engine asks for every component several times a frame).
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool IsDestroyed() const { return destroyPending_; }

    // --- hierarchy ---
    GameObject* Parent() const { return parent_; }
    // Moves the object under `parent` (null: to the root). With
    // worldPositionStays the object keeps its place on screen.
    void SetParent(GameObject* parent, bool worldPositionStays = true);
    GameObject* CreateChild(std::string name);
    size_t ChildCount() const { return children_.size(); }
    GameObject* Child(size_t i) const { return children_[i].get(); }
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    // Child by name, or by a path of names "Panel/Title"; direct children only
    // at each step.
    GameObject* FindChild(std::string_view path) const;
    // First descendant (depth first) with that name.
    GameObject* FindDescendant(std::string_view name) const;
    bool IsChildOf(const GameObject* ancestor) const;
    std::string Path() const;  // "Root/Panel/Title"

    // --- components ---
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <typename T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyPending_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <typename T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return;
        for (auto& c : components_)
            if (!c->destroyPending_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto& ch : children_) ch->GetComponentsInChildren(out, includeInactive);
    }
    size_t ComponentCount() const { return components_.size(); }
    Component* ComponentAt(size_t i) const { return components_[i].get(); }

    // --- rectangle transform ---
    // Units are the layout's reference units (640 across the screen); +y is up.
    // Position of the pivot in the parent's space. The anchored position is
    // what is kept: when anchors or the parent's size change, the object
    // moves with them.
    Vec3 LocalPosition() const;
    void SetLocalPosition(Vec3 p);
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) { localScale_ = s; }
    void SetLocalScale(float s) { localScale_ = {s, s, s}; }
    float LocalRotationZ() const { return rotationZ_; }  // degrees, counter-clockwise
    void SetLocalRotationZ(float degrees) { rotationZ_ = degrees; }

    Vec2 Pivot() const { return pivot_; }
    void SetPivot(Vec2 p) { pivot_ = p; }
    Vec2 AnchorMin() const { return anchorMin_; }
    Vec2 AnchorMax() const { return anchorMax_; }
    void SetAnchors(Vec2 min, Vec2 max);
    Vec2 SizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vec2 s) { sizeDelta_ = s; }
    // Size of the rectangle: the size delta plus the stretched part of the
    // parent's rectangle between the anchors.
    Vec2 Size() const;
    // The rectangle in local space (relative to the pivot).
    Rect LocalRect() const;
    // Position of the pivot relative to the anchors' reference point.
    Vec2 AnchoredPosition() const;
    void SetAnchoredPosition(Vec2 p);

    Affine LocalMatrix() const;
    // The rectangle and matrix given the parent's rectangle (the canvas for
    // a root): walks down the tree pass it along, so no object measures its
    // ancestors again.
    Rect LocalRectIn(const Rect& parentRect) const {
        Vec2 s{sizeDelta_.x + parentRect.w * (anchorMax_.x - anchorMin_.x),
               sizeDelta_.y + parentRect.h * (anchorMax_.y - anchorMin_.y)};
        return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
    }
    Vec2 LocalPositionIn(const Rect& parentRect) const {
        return AnchorReferenceIn(parentRect) + anchoredPosition_;
    }
    Affine LocalMatrixIn(const Rect& parentRect) const {
        return Affine::Trs(LocalPositionIn(parentRect), rotationZ_, {localScale_.x, localScale_.y});
    }
    // A point of the parent's space in this object's own, given the
    // parent's rectangle; false when the object is scaled to nothing (no
    // point of it has a place on screen).
    bool ParentToLocalIn(const Rect& parentRect, Vec2 inParent, Vec2* local) const {
        if (rotationZ_ == 0) {
            if (localScale_.x == 0 || localScale_.y == 0) return false;
            Vec2 t = LocalPositionIn(parentRect);
            *local = {(inParent.x - t.x) / localScale_.x, (inParent.y - t.y) / localScale_.y};
            return true;
        }
        Affine m = LocalMatrixIn(parentRect);
        if (m.Determinant() == 0) return false;
        *local = m.Inverse().Apply(inParent);
        return true;
    }
    // Composed from the root down, each ancestor measured once.
    Affine WorldMatrix() const;
    Vec3 Position() const;  // world position of the pivot
    void SetPosition(Vec3 p);
    Vec2 LossyScale() const;
    Vec2 WorldToLocal(Vec2 world) const;
    Vec2 LocalToWorld(Vec2 local) const;

private:
    friend class World;
    void Attach(std::unique_ptr<Component> c);
    Rect ParentRect() const;
    bool AnchoredAtParentPivot() const {
        Vec2 parentPivot = parent_ ? parent_->pivot_ : Vec2{0.5f, 0.5f};
        return anchorMin_ == anchorMax_ && anchorMin_ == parentPivot;
    }
    // The anchors' reference point in the parent's local space: where the
    // pivot sits when the anchored position is zero. Anchored at the
    // parent's pivot, it is the parent's origin whatever its size.
    Vec2 AnchorReferenceIn(const Rect& pr) const {
        if (AnchoredAtParentPivot()) return {0, 0};
        return {pr.x + pr.w * (anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x),
                pr.y + pr.h * (anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y)};
    }
    Vec2 AnchorReference() const;
    void OnActiveChanged(bool wasActive);
    void RefreshActiveInHierarchy();

    World& world_;
    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;  // activeSelf_ here and on every ancestor
    bool destroyPending_ = false;
    bool persistent_ = false;  // kept across scene changes
    int sortLayer_ = 0;        // roots only; see World::SetSortLayer
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;

    Vec2 anchoredPosition_{};
    float z_ = 0;
    Vec3 localScale_{1, 1, 1};
    float rotationZ_ = 0;
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 sizeDelta_{100, 100};
};

inline bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyPending_ && gameObject_ && gameObject_->ActiveInHierarchy();
}

}  // namespace kf
