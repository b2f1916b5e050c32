// ResourceSingleton<T>: a process-wide instance like Singleton<T>, but built
// from a stored template instead of an empty object, for managers that come
// with their own scene objects (the fader's full-screen image, the notice
// layer). T provides:
//   static constexpr const char* kTemplatePath;  // template name in Prefabs
//   static constexpr const char* kObjectName;    // name of the built object
//   static GameObject* BuildTemplate(World&, GameObject* parent);
// The built-in BuildTemplate is registered under kTemplatePath unless a
// template of that name is already registered.
#pragma once

#include <mutex>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefab.h"

namespace kf {

template <typename T>
class ResourceSingleton : public Component {
public:
    static T* Instance() {
        if (ApplicationIsQuitting()) return nullptr;
        // Not re-entrant: components of the template must not ask for
        // Instance() while it is being built (use Start).
        std::lock_guard lock(lock_);
        if (T* live = instance_.Get()) return live;
        Engine* engine = Engine::Current();
        if (!engine) return nullptr;
        World& world = engine->world();
        Prefabs::RegisterDefault(T::kTemplatePath, &T::BuildTemplate);
        GameObject* object = Prefabs::Instantiate(world, T::kTemplatePath, nullptr);
        if (!object) return nullptr;
        T* created = object->GetComponent<T>();
        if (!created) {
            log::Error("[ResourceSingleton] Template \"{}\" has no {}", T::kTemplatePath, TypeName<T>());
            world.Destroy(object);
            return nullptr;
        }
        object->SetName(T::kObjectName);
        world.DontDestroyOnLoad(object);
        instance_ = created;
        return created;
    }

    // Whether the instance exists now, without making one.
    static bool IsInstanceValid() {
        T* live = instance_.Get();
        return live && !live->IsDestroyed();
    }

    // Set once the instance has been destroyed (application exit), so that
    // code running during shutdown never builds a new one.
    static bool ApplicationIsQuitting() { return quitGeneration_ == Engine::Generation(); }

protected:
    // The destructor, not OnDestroy, marks the shutdown, as in Singleton<T>.
    ~ResourceSingleton() override {
        T* live = instance_.Get();
        if (!live || static_cast<ResourceSingleton*>(live) == this) quitGeneration_ = Engine::Generation();
    }

private:
    static inline std::mutex lock_;
    static inline Ref<T> instance_;
    static inline int quitGeneration_ = -1;
};

}  // namespace kf
