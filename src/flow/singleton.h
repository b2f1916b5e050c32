// The two singleton bases. Singleton<T>: one instance of a manager for the
// whole run, made on first access on an object of its own that survives
// scene changes. SingletonMono<T>: the one controller of T in the loaded
// scene, found but never made. Both are used on the main thread only.
#pragma once

#include "engine/engine.h"
#include "engine/log.h"

namespace kf {

template <typename T>
class Singleton : public Component {
public:
    static T* Instance() {
        if (ApplicationIsQuitting()) return nullptr;
        if (T* live = instance_.Get()) return live;
        Engine* engine = Engine::Current();
        if (!engine) return nullptr;
        World& world = engine->world();
        auto found = world.FindObjectsOfType<T>();
        if (!found.empty()) {
            if (found.size() > 1)
                log::Error(
                    "[Singleton] Something went really wrong  - there should never be more than 1 singleton! "
                    "Reopenning the scene might fix it.");
            instance_ = found.front();
            return found.front();
        }
        std::string name = "~";  // appended, not "~" + ...: g++ 12 warns falsely on that
        name += TypeName<T>();
        // Known before its Awake runs, so a manager that asks for itself
        // (directly or through another one) while it is made gets itself.
        GameObject* object = world.Create(std::move(name));
        object->SetActive(false);
        T* created = object->AddComponent<T>();
        instance_ = created;
        world.DontDestroyOnLoad(object);
        object->SetActive(true);
        return created;
    }

    // The live instance, without making one.
    static T* InstanceIfExists() { return instance_.Get(); }

    // Set once the instance has been destroyed (application exit), so that
    // code running during shutdown never makes a new one.
    static bool ApplicationIsQuitting() { return quitGeneration_ == Engine::Generation(); }

protected:
    // The destructor, not OnDestroy, marks the shutdown: a derived class
    // that handles its own destruction cannot skip it.
    ~Singleton() override {
        T* live = instance_.Get();
        if (!live || static_cast<Singleton*>(live) == this) quitGeneration_ = Engine::Generation();
    }

private:
    static inline Ref<T> instance_;
    static inline int quitGeneration_ = -1;
};

template <typename T>
class SingletonMono : public Component {
public:
    static T* Instance() {
        if (T* live = cached_.Get()) return live;
        Engine* engine = Engine::Current();
        if (!engine) return nullptr;
        T* found = engine->world().template FindObjectOfType<T>();
        cached_ = found;
        return found;
    }
    static bool IsInstanceValid() { return cached_.Alive(); }

private:
    static inline Ref<T> cached_;
};

}  // namespace kf
