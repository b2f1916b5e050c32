// Game data under resource paths without extension: "Sheets/canon" finds
// assets/Sheets/canon.json. Several roots are searched in order (the source
// assets, then what the build rendered), so generated audio sits beside
// hand-written data without being committed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

enum class ResourceKind { Any, Text, Audio, Picture };

class Resources {
public:
    Resources();  // roots from KEYFALL_ASSETS (colon-separated) or the built-in folders
    explicit Resources(std::vector<std::filesystem::path> roots);

    const std::vector<std::filesystem::path>& Roots() const { return roots_; }
    void SetRoots(std::vector<std::filesystem::path> roots);

    // The file a resource path names, if any. A path that leaves the roots
    // ("..", absolute paths) names nothing.
    std::optional<std::filesystem::path> Find(std::string_view path, ResourceKind kind = ResourceKind::Any) const;
    bool Exists(std::string_view path, ResourceKind kind = ResourceKind::Any) const;

    std::optional<std::string> LoadText(std::string_view path) const;
    std::optional<std::vector<uint8_t>> LoadBytes(std::string_view path, ResourceKind kind = ResourceKind::Any) const;

    // Resource paths (without extension) of every file of that kind directly
    // under `folder`, sorted by name, each listed once across the roots.
    std::vector<std::string> List(std::string_view folder, ResourceKind kind = ResourceKind::Any) const;

    static const std::vector<std::string>& Extensions(ResourceKind kind);

private:
    std::vector<std::filesystem::path> roots_;
};

}  // namespace kf
