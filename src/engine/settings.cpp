/*
 * Answers typed questions about settings from four layers of key and text pairs. Find walks the
 * layers in order and returns the first hit as raw text; String, Bool, Number and Int convert that
 * text and fall back to the caller's value. The file layer is read lazily by the first lookup that
 * gets that far, while the shipped defaults must be handed in through SetDefaults. Text that
 * cannot be converted is logged and never throws.
 */
#include "engine/settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/log.h"

namespace kf {

namespace fs = std::filesystem;

namespace {

// The unsigned char parameter matters: tolower is undefined for negative values, which plain char
// can hold for non-ASCII bytes.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The keys of a JSON object as texts (numbers and booleans as written);
// false when the text is not an object.
bool ReadObject(std::string_view text, std::string_view origin,
                std::map<std::string, std::string, std::less<>>& out) {
    // With exceptions turned off, malformed text comes back as a discarded value, so bad input
    // ends in a warning and leaves the output map untouched.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        log::Warning("[Settings] {} is not a JSON object; its settings are ignored", origin);
        return false;
    }
    // A null is skipped silently, so the key stays unset in this layer and a lower layer can still
    // supply it.
    for (auto& [key, value] : doc.items()) {
        if (value.is_string())
            out[key] = value.get<std::string>();
        else if (value.is_boolean() || value.is_number())
            out[key] = value.dump();
        else if (!value.is_null())
            log::Warning("[Settings] \"{}\" in {} is neither a text, a number nor a boolean; ignored", key, origin);
    }
    return true;
}

}  // namespace

Settings::Settings(fs::path dataDir) : path_(std::move(dataDir) / kFileName) {}

void Settings::Reload() {
    loaded_ = false;
    file_.clear();
}

// The flag is set before reading, so an absent or malformed file is tried once and not again until
// Reload.
void Settings::LoadIfNeeded() const {
    if (loaded_) return;
    loaded_ = true;
    std::error_code ec;
    if (!fs::is_regular_file(path_, ec)) return;
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    ReadObject(text.str(), path_.string(), file_);
}

bool Settings::SetDefaults(std::string_view jsonText, std::string_view origin) {
    defaults_.clear();
    return ReadObject(jsonText, origin, defaults_);
}

// The environment is asked on each call, and a variable that is set but empty still counts as
// found. The file is loaded only when neither an override nor the environment has the key.
std::optional<std::string> Settings::Find(std::string_view key) const {
    if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
    std::string env = std::string(kEnvPrefix) + std::string(key);
    if (const char* value = std::getenv(env.c_str())) return std::string(value);
    LoadIfNeeded();
    if (auto it = file_.find(key); it != file_.end()) return it->second;
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return std::nullopt;
}

std::string Settings::String(std::string_view key, std::string_view fallback) const {
    auto value = Find(key);
    return value ? *value : std::string(fallback);
}

bool Settings::Bool(std::string_view key, bool fallback) const {
    auto value = Find(key);
    if (!value) return fallback;
    std::string v = Lower(*value);
    if (v == "true" || v == "yes" || v == "on") return true;
    if (v == "false" || v == "no" || v == "off") return false;
    // The whole text must be consumed: "2" is true and "0.0" is false, but "1x" falls through to
    // the warning.
    char* end = nullptr;
    double number = std::strtod(v.c_str(), &end);
    if (!v.empty() && end && *end == '\0') return number != 0;
    log::Warning("[Settings] {} = \"{}\" is not a yes or no; {} is used", key, *value, fallback);
    return fallback;
}

double Settings::Number(std::string_view key, double fallback) const {
    auto value = Find(key);
    if (!value) return fallback;
    char* end = nullptr;
    double number = std::strtod(value->c_str(), &end);
    if (value->empty() || !end || *end != '\0' || !std::isfinite(number)) {
        log::Warning("[Settings] {} = \"{}\" is not a number; {} is used", key, *value, fallback);
        return fallback;
    }
    return number;
}

// The range is checked before the cast, since converting an out-of-range double to int is
// undefined. Fractions are cut towards zero, so 2.9 gives 2.
int Settings::Int(std::string_view key, int fallback) const {
    double number = Number(key, fallback);
    if (number < -2147483648.0 || number > 2147483647.0) {
        log::Warning("[Settings] {} = {} is out of range; {} is used", key, number, fallback);
        return fallback;
    }
    return static_cast<int>(number);
}

void Settings::Override(std::string key, std::string value) { overrides_[std::move(key)] = std::move(value); }

void Settings::ClearOverride(std::string_view key) {
    if (auto it = overrides_.find(key); it != overrides_.end()) overrides_.erase(it);
}

// A secret no longer than the prefix is masked completely, as showing the prefix would show all of
// it. With keep 4, "abcd" gives "****" and "abcdef" gives "abcd…".
std::string Settings::ForLog(std::string_view secret, size_t keep) {
    if (secret.empty()) return "(empty)";
    if (secret.size() <= keep) return std::string(secret.size(), '*');
    return std::string(secret.substr(0, keep)) + "…";
}

}  // namespace kf
