/*
 * Keeps a tree of game objects and a flat registry of their components, and drives both through
 * each frame. Ownership runs down the tree, from the root list through each object's children,
 * while the registry holds bare pointers whose slots are nulled on removal and squeezed out later.
 * Start, update and late-update passes walk the registry by index. Destruction is requested first,
 * which sets flags and stops timelines, and carried out in EndFrame, where OnDisable and OnDestroy
 * run before memory is freed. A requested scene is built only after that batch has drained.
 */
#include "engine/world.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/components.h"
#include "engine/log.h"
#include "engine/tween.h"

namespace kf {

// Only a reference is kept, so the manager must outlive the world: the destructor still kills
// timelines through it.
World::World(TweenManager& tweens) : tweens_(tweens) {}

World::~World() { DestroyAll(); }

// The two passes take ordinary roots, then persistent ones, each from the top of the list down.
// The loop after them takes roots that OnDestroy handlers created meanwhile.
void World::DestroyAll() {
    // Kept objects go last, as at application exit.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = roots_.size(); i-- > 0;) {
            // A handler run by DestroyNow may have shortened the list, so the index is checked
            // again before use.
            if (i >= roots_.size()) continue;
            GameObject* r = roots_[i].get();
            if (r->persistent_ == (pass == 1)) DestroyNow(r);
        }
    }
    while (!roots_.empty()) DestroyNow(roots_.back().get());
    // Requests still queued concern objects that are gone by now, and a scene asked for during
    // teardown is dropped.
    pendingObjects_.clear();
    pendingComponents_.clear();
    pendingScene_.clear();
    Compact();
}

GameObject* World::Create(std::string name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(*this, std::move(name));
    GameObject* raw = obj.get();
    // A child made under a doomed parent is doomed from birth, so Find skips it and the update
    // passes do not have to wait for the parent to go.
    if (parent && parent->destroyPending_) raw->destroyPending_ = true;
    Adopt(std::move(obj), parent);
    ++objectCount_;
    if (raw->destroyPending_) pendingObjects_.push_back(raw);
    return raw;
}

// Takes ownership and places the object. A negative index means last: the end of the parent's
// children, or the end of the object's own sort layer for a root. An index past the end also
// appends.
void World::Adopt(std::unique_ptr<GameObject> obj, GameObject* parent, int index) {
    obj->parent_ = parent;
    obj->RefreshActiveInHierarchy();
    auto& list = parent ? parent->children_ : roots_;
    if (!parent && index < 0) {
        // Last of its sort layer; usually the end of the list.
        int layer = obj->sortLayer_;
        // Relies on the roots already being sorted by layer. With layers 0, 0, 5, a new root of
        // layer 0 goes to position 2, above its equals and below the 5.
        auto at = std::upper_bound(roots_.begin(), roots_.end(), layer,
                                   [](int l, const auto& r) { return l < r->sortLayer_; });
        roots_.insert(at, std::move(obj));
        return;
    }
    if (index < 0 || index > static_cast<int>(list.size()))
        list.push_back(std::move(obj));
    else
        list.insert(list.begin() + index, std::move(obj));
    // An explicit index may land in another layer's range. The stable sort restores layer order
    // and keeps the requested order within a layer.
    if (!parent) SortRoots();
}

void World::SortRoots() {
    std::stable_sort(roots_.begin(), roots_.end(),
                     [](const auto& a, const auto& b) { return a->sortLayer_ < b->sortLayer_; });
}

void World::SetSortLayer(GameObject* object, int layer) {
    if (!object) return;
    GameObject* root = object;
    while (root->parent_) root = root->parent_;
    // An unchanged layer returns early, so the root keeps its place among its equals instead of
    // moving to the top.
    if (root->sortLayer_ == layer) return;
    // Re-adopted: the root becomes the last of its new layer.
    auto owned = Detach(root);
    if (!owned) return;
    // Changed only while the root is out of the list, because Adopt's binary search needs the
    // remaining roots in layer order.
    owned->sortLayer_ = layer;
    Adopt(std::move(owned), nullptr);
}

int World::SortLayer(const GameObject* object) const {
    if (!object) return 0;
    while (object->parent_) object = object->parent_;
    return object->sortLayer_;
}

// Hands ownership to the caller, who must adopt the object again or let it die. Returns null if
// the object is not in the list it should be in.
std::unique_ptr<GameObject> World::Detach(GameObject* obj) {
    auto& list = obj->parent_ ? obj->parent_->children_ : roots_;
    auto it = std::find_if(list.begin(), list.end(), [obj](auto& p) { return p.get() == obj; });
    if (it == list.end()) return nullptr;
    auto owned = std::move(*it);
    list.erase(it);
    owned->parent_ = nullptr;
    return owned;
}

// Flags the whole subtree at once but queues only its top, since DestroyNow takes the descendants
// along.
void World::Destroy(GameObject* object) {
    if (!object || object->destroyPending_) return;
    struct Mark {
        static void Run(World& w, GameObject* o) {
            o->destroyPending_ = true;
            for (auto& c : o->components_) {
                c->destroyPending_ = true;
                w.StopTimelines(c.get());
            }
            for (auto& ch : o->children_) Run(w, ch.get());
        }
    };
    Mark::Run(*this, object);
    pendingObjects_.push_back(object);
}

void World::Destroy(Component* component) {
    if (!component || component->destroyPending_) return;
    component->destroyPending_ = true;
    StopTimelines(component);
    pendingComponents_.push_back(component);
}

void World::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    GameObject* root = object;
    while (root->parent_) root = root->parent_;
    root->persistent_ = true;
}

GameObject* World::Find(std::string_view name) const {
    struct Walk {
        static GameObject* Run(GameObject* o, std::string_view n) {
            // An inactive or doomed object hides its whole subtree from the search.
            if (!o->activeSelf_ || o->destroyPending_) return nullptr;
            if (o->name_ == n) return o;
            for (auto& ch : o->children_)
                if (auto* f = Run(ch.get(), n)) return f;
            return nullptr;
        }
    };
    for (auto& r : roots_)
        if (auto* f = Walk::Run(r.get(), name)) return f;
    return nullptr;
}

void World::Register(Component* c) {
    // The slot number is stored in the component so that Unregister finds it without a search.
    c->registryIndex_ = components_.size();
    components_.push_back(c);
    if (Graphic* g = c->AsGraphic()) {
        c->graphicIndex_ = graphics_.size();
        graphics_.push_back(g);
    }
}

void World::Unregister(Component* c) {
    // The slot must still hold this component, so a repeated call neither clears another's slot
    // nor counts the gap twice. Nulling instead of erasing keeps the other indices valid for a
    // pass in progress.
    if (c->registryIndex_ < components_.size() && components_[c->registryIndex_] == c) {
        components_[c->registryIndex_] = nullptr;
        ++nullComponents_;
    }
    if (c->graphicIndex_ < graphics_.size() && static_cast<Component*>(graphics_[c->graphicIndex_]) == c) {
        graphics_[c->graphicIndex_] = nullptr;
    }
}

void World::RegisterScene(std::string name, SceneBuilder builder) { scenes_[std::move(name)] = std::move(builder); }

bool World::HasScene(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

bool World::LoadScene(std::string_view name) {
    if (!HasScene(name)) {
        log::Error("[World] Scene \"{}\" is not registered", name);
        return false;
    }
    // A later request in the same frame overwrites this one, so the last name wins.
    pendingScene_ = std::string(name);
    return true;
}

bool World::LoadSceneNow(std::string_view name) {
    auto it = scenes_.find(name);
    if (it == scenes_.end()) {
        log::Error("[World] Scene \"{}\" is not registered", name);
        return false;
    }
    for (size_t i = roots_.size(); i-- > 0;) {
        if (i >= roots_.size()) continue;
        GameObject* r = roots_[i].get();
        if (!r->persistent_) DestroyNow(r);
    }
    Compact();
    // Set before the builder runs, so the builder already sees its own scene as the active one.
    activeScene_ = it->first;
    log::Info("[World] Load scene \"{}\"", activeScene_);
    it->second(*this);
    return true;
}

void World::RunStarts() {
    // Index loop: a Start may add components, which start in this same pass.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && !c->started_ && c->IsActiveAndEnabled()) {
            // Set before the call, so Start runs once even if it leads back here. A component that
            // is inactive now stays unstarted and is picked up by a later pass.
            c->started_ = true;
            c->Start();
        }
    }
}

void World::RunUpdates() {
    // The count is taken up front, so components added by an Update wait for a later frame. Slots
    // are read by index because an addition may reallocate the list.
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c && c->started_ && c->IsActiveAndEnabled()) c->Update();
    }
}

void World::RunLateUpdates() {
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c && c->started_ && c->IsActiveAndEnabled()) c->LateUpdate();
    }
}

void World::BroadcastPause(bool paused) {
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        // Unlike the update passes, this also reaches disabled and inactive components, as long as
        // they have awoken.
        if (c && c->awoken_ && !c->destroyPending_) c->OnApplicationPause(paused);
    }
}

// The tag has key 0, so it reaches the component's timelines under every key. They are killed
// without completing, so their completion callbacks do not run.
void World::StopTimelines(Component* c) { tweens_.Kill(TweenTag(c)); }

void World::DeliverDestroy(Component* c) {
    // A component can be reached both by its own request and through its object; the flag makes
    // the callbacks run once.
    if (c->destroyed_) return;
    c->destroyed_ = true;
    StopTimelines(c);  // also when destroyed at once (scene load, exit)
    if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
    }
    if (c->awoken_) c->OnDestroy();
}

void World::DeliverDestroy(GameObject* obj) {
    obj->destroyPending_ = true;
    // Indexed with the size read each time, so components that a handler adds to this object get
    // their callbacks too.
    for (size_t i = 0; i < obj->components_.size(); ++i) {
        obj->components_[i]->destroyPending_ = true;
        DeliverDestroy(obj->components_[i].get());
    }
    for (size_t i = 0; i < obj->children_.size(); ++i) DeliverDestroy(obj->children_[i].get());
}

// Callbacks come first, while the subtree is whole and handlers can still reach their neighbours.
// Then the registry forgets it, and last the memory is freed.
void World::DestroyNow(GameObject* obj) {
    DeliverDestroy(obj);
    // OnDestroy may have created or destroyed objects; only now let go.
    struct Forget {
        static void Run(World& w, GameObject* o) {
            for (auto& c : o->components_) w.Unregister(c.get());
            for (auto& ch : o->children_) Run(w, ch.get());
            --w.objectCount_;
        }
    };
    Forget::Run(*this, obj);
    // Taken out of its list before it is freed, so no list still holds the object while its
    // destructor runs.
    auto owned = Detach(obj);
    owned.reset();
}

void World::EndFrame() {
    // Each batch may schedule more destruction from OnDestroy; loop until quiet.
    while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
        // The batch is moved out so that requests made by handlers go into a fresh queue instead
        // of the one being walked.
        auto comps = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (auto& ref : comps) {
            Component* c = ref.Get();
            // The reference reads null when something earlier has already taken the component
            // away.
            if (!c) continue;
            DeliverDestroy(c);
            auto* owner = c->gameObject_;
            Unregister(c);
            std::erase_if(owner->components_, [c](auto& p) { return p.get() == c; });
        }
        auto objs = std::move(pendingObjects_);
        pendingObjects_.clear();
        for (auto& ref : objs)
            if (GameObject* o = ref.Get()) DestroyNow(o);
    }
    if (!pendingScene_.empty()) {
        // Moved out before loading, so a LoadScene call made by the builder or a handler stays
        // pending for the next EndFrame.
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        LoadSceneNow(name);
    }
    Compact();
}

void World::Compact() {
    // Waits until gaps number 64 or fill a quarter of the list: 25 gaps in 100 slots compact, 24
    // do not. Must not run while a pass walks the registry, since it shifts slots and shortens the
    // list.
    if (nullComponents_ == 0 || (nullComponents_ < 64 && nullComponents_ * 4 < components_.size())) return;
    std::erase(components_, nullptr);
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->registryIndex_ = i;
    nullComponents_ = 0;
    // Needs no gap counter of its own, since each gap here has a matching one among the
    // components.
    std::erase(graphics_, nullptr);
    for (size_t i = 0; i < graphics_.size(); ++i) graphics_[i]->graphicIndex_ = i;
}

size_t World::ComponentCount() const { return components_.size() - nullComponents_; }

std::string World::DumpTree(bool includeInactive) const {
    std::string out;
    struct Walk {
        static void Run(const GameObject* o, int depth, bool inactive, std::string& out) {
            // Without inactive objects, a switched-off one is left out together with its children.
            if (!inactive && !o->ActiveSelf()) return;
            Vec3 p = o->LocalPosition();
            Vec2 s = o->Size();
            // The empty string padded to twice the depth makes the indentation: depth 3 gives six
            // spaces.
            out += fmt::format("{:{}}{}{} pos=({:g},{:g}) size=({:g},{:g})", "", depth * 2, o->Name(),
                               o->ActiveSelf() ? "" : " [inactive]", p.x, p.y, s.x, s.y);
            for (size_t i = 0; i < o->ComponentCount(); ++i) {
                Component* c = o->ComponentAt(i);
                out += " " + TypeName(typeid(*c));
                if (auto* l = dynamic_cast<Label*>(c)) out += fmt::format("(\"{}\")", l->text);
            }
            out += '\n';
            for (size_t i = 0; i < o->ChildCount(); ++i) Run(o->Child(i), depth + 1, inactive, out);
        }
    };
    for (auto& r : roots_) Walk::Run(r.get(), 0, includeInactive, out);
    return out;
}

}  // namespace kf
