// Reading a whole file the user named: only a regular file, and only up to
// a size, so a folder, a device or a pipe fails with a reason instead of
// throwing, growing without end or blocking.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace kf {

// The bytes of `path`, or nullopt with `why` set ("not a regular file",
// "larger than N bytes", or the system's reason).
std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, size_t maxBytes, std::string& why);

}  // namespace kf
