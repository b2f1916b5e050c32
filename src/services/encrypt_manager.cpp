/*
 * Builds the template object and copies the password from the settings into its manager at that
 * moment; an empty password only logs a warning, and the object is still returned.
 */
#include "services/encrypt_manager.h"

namespace kf {

GameObject* EncryptManager::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = world.Create("EncryptManager", parent);
    auto* manager = root->AddComponent<EncryptManager>();
    manager->password = Engine::Get().settings().String(kPasswordSetting);
    if (manager->password.empty())
        log::Warning("[EncryptManager] No password is set ({}): the server will refuse the calls that need it",
                     kPasswordSetting);
    return root;
}

}  // namespace kf
