/*
 * Keeps one process-wide map from template name to factory behind a mutex and builds object trees
 * from it. The lock covers only the map work: Instantiate copies the factory out and runs it
 * unlocked. The overload without a world takes the parent's, or the running engine's for a new
 * root, then hands over to the other.
 */
#include "engine/prefab.h"

#include <map>
#include <mutex>

#include "engine/engine.h"
#include "engine/log.h"

namespace kf {

namespace {

struct Registry {
    std::mutex mutex;
    // The transparent std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, Prefabs::Factory, std::less<>> factories;
};

Registry& TheRegistry() {
    // Built on first use, so a static initialiser in another source file can already register.
    static Registry registry;
    return registry;
}

}  // namespace

void Prefabs::Register(std::string name, Factory factory) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.factories[std::move(name)] = std::move(factory);
}

bool Prefabs::RegisterDefault(std::string name, Factory factory) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.factories.emplace(std::move(name), std::move(factory)).second;
}

bool Prefabs::Has(std::string_view name) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.factories.find(name) != r.factories.end();
}

void Prefabs::Unregister(std::string_view name) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.factories.find(name); it != r.factories.end()) r.factories.erase(it);
}

std::vector<std::string> Prefabs::Names() {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> out;
    for (auto& [name, _] : r.factories) out.push_back(name);
    return out;
}

GameObject* Prefabs::Instantiate(std::string_view name, GameObject* parent) {
    if (parent) return Instantiate(parent->world(), name, parent);
    return Instantiate(Engine::Get().world(), name, nullptr);
}

GameObject* Prefabs::Instantiate(World& world, std::string_view name, GameObject* parent) {
    // A copy, since the entry may be replaced or erased once the lock is released.
    Factory factory;
    {
        auto& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        if (auto it = r.factories.find(name); it != r.factories.end()) factory = it->second;
    }
    // Built outside the lock: a template may instantiate other templates.
    if (!factory) {
        log::Error("[Prefabs] No template \"{}\"", name);
        return nullptr;
    }
    GameObject* root = factory(world, parent);
    if (!root) log::Error("[Prefabs] Template \"{}\" built nothing", name);
    return root;
}

}  // namespace kf
