// What an installation chooses rather than the code: service addresses,
// account ids, keys, the behaviour of the ad networks. A key is looked up
// in an override set by the program (tests, command-line flags), then in
// the environment as KEYFALL_<KEY>, then in settings.json in the data
// folder, then in the defaults the game ships (the resource
// config/settings.defaults, which the engine loads), then the caller's
// default. Keys are upper snake case ("ADMOB_VIDEO_AD_ID"). Secrets are
// settings too, so that none is written in the code; log them only through
// ForLog, which keeps a short prefix.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kf {

class Settings {
public:
    static constexpr const char* kFileName = "settings.json";
    static constexpr const char* kEnvPrefix = "KEYFALL_";
    // The shipped defaults, a resource path (assets/config/settings.defaults.json).
    static constexpr const char* kDefaultsResource = "config/settings.defaults";

    explicit Settings(std::filesystem::path dataDir);

    std::string String(std::string_view key, std::string_view fallback = {}) const;
    // "true"/"false", "1"/"0", "yes"/"no", "on"/"off" (any case), or a JSON
    // boolean or number; anything else is the default, with a warning.
    bool Bool(std::string_view key, bool fallback) const;
    double Number(std::string_view key, double fallback) const;
    int Int(std::string_view key, int fallback) const;
    // The raw text of a key wherever it comes from; nullopt when unset.
    std::optional<std::string> Find(std::string_view key) const;

    // Wins over the environment and the file for the rest of the run.
    void Override(std::string key, std::string value);
    void ClearOverride(std::string_view key);
    // Reads settings.json again (it is read once, on first use).
    void Reload();
    // Replaces the shipped defaults with the keys of a JSON object; `origin`
    // names it in the warning when the text is not one (the layer is then
    // empty).
    bool SetDefaults(std::string_view jsonText, std::string_view origin);

    const std::filesystem::path& FilePath() const { return path_; }

    // A secret as it may appear in a log: its first few characters.
    static std::string ForLog(std::string_view secret, size_t keep = 4);

private:
    void LoadIfNeeded() const;

    std::filesystem::path path_;
    std::map<std::string, std::string, std::less<>> overrides_;
    mutable std::map<std::string, std::string, std::less<>> file_;
    std::map<std::string, std::string, std::less<>> defaults_;
    mutable bool loaded_ = false;
};

}  // namespace kf
