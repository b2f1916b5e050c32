// Models as string-keyed JSON maps. A model type T provides nlohmann's
// to_json / from_json (found by argument lookup); from_json sets the members
// whose keys are present and throws on a value of the wrong type.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "engine/log.h"
#include "engine/object.h"

namespace kf {

template <typename T>
class IModel {
public:
    bool operator==(const IModel&) const = default;

    // The model written as JSON and read back as a map; nothing on failure.
    std::optional<nlohmann::json> ToADictionary() const {
        try {
            // Text that is not UTF-8 is written replaced rather than failing the copy.
            std::string text = nlohmann::json(static_cast<const T&>(*this))
                                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            nlohmann::json j = nlohmann::json::parse(text);
            if (!j.is_object()) throw std::runtime_error("the model is not written as a JSON object");
            return j;
        } catch (const std::exception& e) {
            log::Warning("[{}] Object to Dictionary failed: {}", TypeName<T>(), e.what());
            return std::nullopt;
        }
    }

    // A new model (its default state) with the map's entries set.
    static std::optional<T> ParseFromADictionary(const nlohmann::json& dictionary) {
        try {
            if (!dictionary.is_object()) throw std::runtime_error("not a string-keyed map");
            T model{};
            from_json(dictionary, model);
            return model;
        } catch (const std::exception& e) {
            log::Warning("[{}] Parse from Dictionary failed: {}", TypeName<T>(), e.what());
            return std::nullopt;
        }
    }
};

struct ObjectExtensions {
    // A new T with each member named by a key of `source` set to its value;
    // nothing when a key names no member of T or a value does not fit.
    template <typename T>
    static std::optional<T> ToObject(const nlohmann::json& source) {
        if (!source.is_object()) return std::nullopt;
        try {
            nlohmann::json members = nlohmann::json(T{});
            for (auto it = source.begin(); it != source.end(); ++it) {
                if (!members.contains(it.key())) return std::nullopt;
                members[it.key()] = it.value();
            }
            return members.get<T>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // Member name to value.
    template <typename T>
    static nlohmann::json AsDictionary(const T& source) {
        return nlohmann::json(source);
    }
};

}  // namespace kf
