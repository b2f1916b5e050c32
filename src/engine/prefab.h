// Templates: factory functions that build a fresh object tree, registered
// under resource-path-like names ("NFader/NFader"). Instantiating a template
// builds a new copy, so every instance starts from the same state; later
// code may register its own factory under a name to replace a built-in one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world.h"

namespace kf {

class Prefabs {
public:
    // Builds the tree under `parent` (null: a new root) and returns its root.
    // Components are added as the tree is built, so their Awake runs before
    // the factory has finished wiring them: wire-dependent work goes in Start.
    using Factory = std::function<GameObject*(World& world, GameObject* parent)>;

    // Replaces any factory already under `name`.
    static void Register(std::string name, Factory factory);
    // Registers only when nothing is under `name` yet; true if it did.
    static bool RegisterDefault(std::string name, Factory factory);
    static bool Has(std::string_view name);
    static void Unregister(std::string_view name);
    static std::vector<std::string> Names();

    // A new copy of the template in the running engine's world (or the
    // parent's), or null with an error when no template has that name.
    static GameObject* Instantiate(std::string_view name, GameObject* parent = nullptr);
    static GameObject* Instantiate(World& world, std::string_view name, GameObject* parent = nullptr);
};

}  // namespace kf
