// Holds the password shared with the server, the last part of the
// server-date function's name. It comes from the stored template
// "EncryptManager", whose built-in form reads the setting ENCRYPT_PASSWORD
// (shipped in the default settings, never written in the code); a template
// registered under that name may carry another. Never logged in full.
#pragma once

#include <string>

#include "flow/resource_singleton.h"

namespace kf {

class EncryptManager : public ResourceSingleton<EncryptManager> {
public:
    static constexpr const char* kTemplatePath = "EncryptManager";
    static constexpr const char* kObjectName = "~EncryptManager";
    static constexpr const char* kPasswordSetting = "ENCRYPT_PASSWORD";

    std::string password;

    static GameObject* BuildTemplate(World& world, GameObject* parent);
};

}  // namespace kf
