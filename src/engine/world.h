// The loaded objects and the scenes. The world owns every root object, runs
// the lifecycle (awake, start, update, late update, destroy) in creation
// order, defers destruction to the end of the frame, and replaces the scene
// at the end of the frame in which a load was asked for.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace kf {

class TweenManager;

class World {
public:
    // A scene builder creates the scene's objects in the world.
    using SceneBuilder = std::function<void(World&)>;

    // Components' timelines (Component::Timeline) live in `tweens`.
    explicit World(TweenManager& tweens);
    ~World();  // destroys everything, kept objects included
    // Destroys every object now, kept ones last (application exit).
    void DestroyAll();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    GameObject* Create(std::string name, GameObject* parent = nullptr);
    // Marks the object (and its subtree) or the component for destruction at
    // the end of the frame. Repeated calls are harmless.
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    // Keeps a root object (its root, for a child) across scene changes.
    void DontDestroyOnLoad(GameObject* object);

    // Roots draw and take touches in list order, the last on top. A root of
    // a higher sort layer stays above every root of a lower one whenever
    // roots are added or reordered, so overlays (fader, notices) stay on top
    // of scenes loaded after them. Applies to the object's root; 0 by default.
    void SetSortLayer(GameObject* object, int layer);
    int SortLayer(const GameObject* object) const;

    size_t RootCount() const { return roots_.size(); }
    GameObject* Root(size_t i) const { return roots_[i].get(); }
    // First active object with that name, depth first over the roots.
    GameObject* Find(std::string_view name) const;

    template <typename T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto* c : components_)
            if (c && !c->IsDestroyed() && (includeInactive || c->gameObject()->ActiveInHierarchy()))
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto* c : components_)
            if (c && !c->IsDestroyed() && (includeInactive || c->gameObject()->ActiveInHierarchy()))
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }

    // --- scenes ---
    void RegisterScene(std::string name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    // Replaces the scene at the end of this frame. Unknown names are refused
    // with an error and change nothing.
    bool LoadScene(std::string_view name);
    const std::string& ActiveScene() const { return activeScene_; }
    // Loads at once (start-up and tests); the same replacement as LoadScene.
    bool LoadSceneNow(std::string_view name);

    // --- frame phases, driven by the engine ---
    void RunStarts();
    void RunUpdates();
    void RunLateUpdates();
    // Deferred destruction, then a pending scene load.
    void EndFrame();
    void BroadcastPause(bool paused);

    // The rectangle root objects are laid out in: the screen in layout units,
    // centred on the origin.
    Vec2 CanvasSize() const { return canvasSize_; }
    void SetCanvasSize(Vec2 size) { canvasSize_ = size; }

    TweenManager& Tweens() const { return tweens_; }
    // Every component in creation order; null where one has gone.
    const std::vector<Component*>& Components() const { return components_; }
    // The graphics among them, in the same order and with the same gaps:
    // what the event system looks through for hit targets.
    const std::vector<Graphic*>& Graphics() const { return graphics_; }

    size_t ObjectCount() const { return objectCount_; }
    size_t ComponentCount() const;
    // One line per object: indentation, name, state, position, size and
    // components; what tests read to see what is on screen.
    std::string DumpTree(bool includeInactive = true) const;

private:
    friend class GameObject;
    void Register(Component* c);
    void Unregister(Component* c);
    void Adopt(std::unique_ptr<GameObject> obj, GameObject* parent, int index = -1);
    void SortRoots();
    std::unique_ptr<GameObject> Detach(GameObject* obj);
    void DestroyNow(GameObject* obj);
    void DeliverDestroy(GameObject* obj);
    void DeliverDestroy(Component* c);
    void Compact();
    // Nothing a destroyed component owns runs after its destruction is asked.
    void StopTimelines(Component* c);

    TweenManager& tweens_;
    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Component*> components_;  // creation order; null once gone
    size_t nullComponents_ = 0;
    std::vector<Graphic*> graphics_;  // likewise, compacted with them
    std::vector<Ref<GameObject>> pendingObjects_;
    std::vector<Ref<Component>> pendingComponents_;
    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::string activeScene_;
    std::string pendingScene_;
    Vec2 canvasSize_{640, 1137.7778f};
    size_t objectCount_ = 0;
};

}  // namespace kf
