// Composite formatting of localised texts: "{0}", "{1}", ... are replaced by
// the given values in order, "{{" and "}}" stand for literal braces. An item
// may carry an alignment ("{0,5}" pads on the left, "{0,-5}" on the right)
// and a format part ("{0:0.000}") that text values ignore. A malformed text
// or a placeholder with no value is a failure, never a partial result.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

// The formatted text, or nothing (with `error` set) on failure.
std::optional<std::string> CompositeFormat(std::string_view format, const std::vector<std::string>& values,
                                           std::string* error = nullptr);

}  // namespace kf
