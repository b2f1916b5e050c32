// The remote configuration: a small JSON object downloaded by the ad layer
// (InhouseSDK) and cached in the preferences. Keys are matched to fields by
// name, keys it does not know are ignored and a known key that is absent
// keeps its default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kf {

struct PlistFile {
    // Format version; the file is used only when it equals
    // InhouseConstant::CURRENT_DATA_VERSION.
    std::string data_version = "00002";
    // Lowest player level at which the menu offers the lucky spin by itself.
    int32_t lucky_spin_popup_min_level_to_show = 2;
    // Minutes that must pass since the lucky spin was last offered.
    int32_t lucky_spin_popup_delay_in_minutes = 60;

    // The file in `text`. Nothing for a JSON null; throws (with a message
    // fit for the log) when the text is not JSON, not an object, or holds a
    // known key of the wrong type (numbers must be 32-bit integers).
    static std::optional<PlistFile> FromJson(std::string_view text);
};

}  // namespace kf
