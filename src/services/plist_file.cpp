/*
 * Turns the configuration text into a PlistFile. FromJson parses the text, starts from a file
 * holding the defaults and lets the two readers overwrite a field only when its key is present. A
 * bad value throws out of FromJson, so the caller never receives a half-filled file.
 */
#include "services/plist_file.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kf {

namespace {

using nlohmann::json;

void ReadInt(const json& object, const char* key, int32_t& field) {
    auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_number_integer())
        throw std::runtime_error(std::string("\"") + key + "\" is not an integer: " + it->dump());
    // A non-negative number is held unsigned and must be compared as uint64_t, since one above the
    // int64_t range would turn negative if read as signed. 3000000000 is refused here, where the
    // cast below would have wrapped it.
    if (it->is_number_unsigned() ? it->get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())
                                 : (it->get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                    it->get<int64_t>() > std::numeric_limits<int32_t>::max()))
        throw std::runtime_error(std::string("\"") + key + "\" is out of range: " + it->dump());
    field = static_cast<int32_t>(it->get<int64_t>());
}

void ReadString(const json& object, const char* key, std::string& field) {
    auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a string: " + it->dump());
    field = it->get<std::string>();
}

}  // namespace

std::optional<PlistFile> PlistFile::FromJson(std::string_view text) {
    json parsed = json::parse(text);  // throws json::parse_error
    if (parsed.is_null()) return std::nullopt;
    if (!parsed.is_object()) throw std::runtime_error("JSON must represent an object type");
    PlistFile file;
    ReadString(parsed, "data_version", file.data_version);
    ReadInt(parsed, "lucky_spin_popup_min_level_to_show", file.lucky_spin_popup_min_level_to_show);
    ReadInt(parsed, "lucky_spin_popup_delay_in_minutes", file.lucky_spin_popup_delay_in_minutes);
    return file;
}

}  // namespace kf
