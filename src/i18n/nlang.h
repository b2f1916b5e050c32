// The language table and the current language. Texts are looked up by key in
// the current (or a given) language; there is no fallback to the other
// language, so a missing translation shows as nothing rather than as the
// wrong language. Registered elements are told of every switch, in
// registration order, and the choice persists under "NLANGUAGE_KEY".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/listener_list.h"
#include "flow/singleton.h"

namespace kf {

enum class NLanguage : int32_t { EN = 0, VN = 1, UNKNOWN = 2 };

// "EN", "VN" or "UNKNOWN".
const char* NLanguageName(NLanguage language);

struct Translation {
    std::string Key;
    std::string EN;
    std::string VN;
    std::string CN;  // read, never shown
    // The text for `language`; empty for any language but EN and VN.
    const std::string& Value(NLanguage language) const;
};

struct Translations {
    std::vector<Translation> Entries;

    // The table from its JSON text: {"Entries": [{"Key", "EN", "VN", "CN"}...]}.
    // A member that is missing (or not a text) reads as empty. Nothing, with
    // `error` set, when the text is not such a table at all.
    static std::optional<Translations> Parse(std::string_view json, std::string* error = nullptr);
};

// A localised element: told of every language switch.
class NILanguageSub {
public:
    virtual ~NILanguageSub() = default;
    virtual void OnLanguageChanged(NLanguage language) = 0;
};

class NLANG : public Singleton<NLANG> {
public:
    static inline const std::string NLANGUAGE_KEY = "NLANGUAGE_KEY";
    static constexpr const char* kTablePath = "Data/lang";

    // The persisted choice, else the device's language; then the table.
    void Awake() override;
    void Init() {}

    NLanguage CurrentLanguage() const { return currentLanguage_; }
    // VN when the device is set to Vietnamese, else EN.
    NLanguage NSystemLanguage() const;

    std::string GetString(std::string_view key) const { return GetString(key, currentLanguage_); }
    std::string GetString(std::string_view key, NLanguage language) const;
    // The current-language text with its placeholders replaced; nothing when
    // the text is malformed or names a placeholder without a value (the
    // caller decides what to show then).
    std::optional<std::string> GetString(std::string_view key, const std::vector<std::string>& values,
                                         std::string* error = nullptr) const;

    // Sets, notifies every element, persists and logs; nothing when it is
    // already the current language. Only EN and VN can be chosen.
    void SwitchLanguageTo(NLanguage language);

    // A new element draws itself at once; duplicates are ignored.
    void Register(NILanguageSub* element);
    void Remove(NILanguageSub* element);
    void NotifyAll(NLanguage language);

    const Translations& translations() const { return translations_; }
    bool HasKey(std::string_view key) const { return Find(key) != nullptr; }
    // Registered elements still alive, in registration order.
    std::vector<NILanguageSub*> LanguageSubs() const;

private:
    const Translation* Find(std::string_view key) const;
    void LoadTable();

    NLanguage currentLanguage_ = NLanguage::EN;
    Translations translations_;
    // Key to the index of its first entry.
    std::unordered_map<std::string, size_t> index_;
    ListenerList<NILanguageSub> subs_;
};

}  // namespace kf
