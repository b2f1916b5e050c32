/*
 * Holds the language table and answers text lookups by key. Awake settles the current language
 * first, from the device and then from a valid stored choice, and loads the table after that.
 * Lookups go through an index from key to entry, and the overload taking values passes the found
 * text on to CompositeFormat. SwitchLanguageTo changes the language, redraws the registered
 * elements and saves the choice; currentLanguage_ is EN or VN throughout.
 */
#include "i18n/nlang.h"

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "i18n/composite_format.h"

namespace kf {

const char* NLanguageName(NLanguage language) {
    switch (language) {
        case NLanguage::EN: return "EN";
        case NLanguage::VN: return "VN";
        case NLanguage::UNKNOWN: return "UNKNOWN";
    }
    // Reached only by a value outside the enum, such as a cast integer; the switch has no default,
    // so compilers can warn when a new language is not handled.
    return "UNKNOWN";
}

const std::string& Translation::Value(NLanguage language) const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string empty;
    switch (language) {
        case NLanguage::EN: return EN;
        case NLanguage::VN: return VN;
        default: return empty;
    }
}

std::optional<Translations> Translations::Parse(std::string_view json, std::string* error) {
    // With exceptions turned off, bad JSON comes back as a discarded value, tested below.
    nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    auto fail = [&](std::string why) -> std::optional<Translations> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (doc.is_discarded()) return fail("not valid JSON");
    if (!doc.is_object()) return fail("not a JSON object");
    Translations table;
    auto entries = doc.find("Entries");
    // An object without "Entries", or with a null one, is a valid empty table and not an error.
    if (entries == doc.end() || entries->is_null()) return table;
    if (!entries->is_array()) return fail("\"Entries\" is not an array");
    auto text = [](const nlohmann::json& entry, const char* member) {
        auto it = entry.find(member);
        // The type is tested first because get<std::string>() throws on a non-string.
        return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    for (const auto& entry : *entries) {
        // Skipped entries leave no gap, so positions in the table can differ from those in the
        // file.
        if (!entry.is_object()) continue;
        table.Entries.push_back({text(entry, "Key"), text(entry, "EN"), text(entry, "VN"), text(entry, "CN")});
    }
    return table;
}

void NLANG::Awake() {
    Preferences& prefs = Engine::Get().prefs();
    // The device's language is the fallback; only a stored EN or VN replaces it below.
    currentLanguage_ = NSystemLanguage();
    if (prefs.HasKey(NLANGUAGE_KEY)) {
        int stored = prefs.GetInt(NLANGUAGE_KEY, -1);
        if (stored == static_cast<int>(NLanguage::EN) || stored == static_cast<int>(NLanguage::VN))
            currentLanguage_ = static_cast<NLanguage>(stored);
        else
            // Anything else would blank every text for good.
            log::Warning("[NLANG] Stored language {} is not a language; following the device", stored);
    }
    LoadTable();
}

void NLANG::LoadTable() {
    // Emptied before loading, so a failed load leaves no old text behind and no index pointing
    // into a replaced table.
    translations_ = {};
    index_.clear();
    auto text = Engine::Get().resources().LoadText(kTablePath);
    if (!text) {
        log::Error("[NLANG] The language table \"{}\" is missing: every text is empty", kTablePath);
        return;
    }
    std::string error;
    auto table = Translations::Parse(*text, &error);
    if (!table) {
        log::Error("[NLANG] The language table \"{}\" cannot be read ({}): every text is empty", kTablePath, error);
        return;
    }
    translations_ = std::move(*table);
    // emplace keeps the first entry of a repeated key; later ones stay in Entries but are never
    // found. The index stores positions, so it must be rebuilt whenever Entries changes.
    for (size_t i = 0; i < translations_.Entries.size(); ++i) index_.emplace(translations_.Entries[i].Key, i);
}

NLanguage NLANG::NSystemLanguage() const {
    return Engine::Get().platform().SystemLanguage() == "vi" ? NLanguage::VN : NLanguage::EN;
}

const Translation* NLANG::Find(std::string_view key) const {
    // The map is keyed by std::string and has no string_view lookup, hence the temporary. The
    // returned pointer is good until the table is loaded again.
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &translations_.Entries[it->second];
}

std::string NLANG::GetString(std::string_view key, NLanguage language) const {
    const Translation* t = Find(key);
    return t ? t->Value(language) : std::string();
}

std::optional<std::string> NLANG::GetString(std::string_view key, const std::vector<std::string>& values,
                                            std::string* error) const {
    // An unknown key gives an empty text, which formats successfully to an empty string; only a
    // malformed text or a missing value gives nothing.
    return CompositeFormat(GetString(key), values, error);
}

void NLANG::SwitchLanguageTo(NLanguage language) {
    if (language == currentLanguage_) return;
    if (language != NLanguage::EN && language != NLanguage::VN) {
        log::Warning("Wrong logic, return");
        return;
    }
    // Set before notifying, because elements read the current language back while they redraw:
    // texts through GetString, sprites through CurrentLanguage().
    currentLanguage_ = language;
    NotifyAll(language);
    Preferences& prefs = Engine::Get().prefs();
    prefs.SetInt(NLANGUAGE_KEY, static_cast<int>(language));
    prefs.Flush();
    log::Info("Switch to language: {}", NLanguageName(language));
}

void NLANG::Register(NILanguageSub* element) {
    // The callback draws the new element in the current language, so it need not wait for a
    // switch.
    subs_.Add(element, [this](NILanguageSub& l) { l.OnLanguageChanged(currentLanguage_); });
}

void NLANG::Remove(NILanguageSub* element) { subs_.Remove(element); }

// Only redraws: the current language and the stored choice stay as they are.
void NLANG::NotifyAll(NLanguage language) {
    subs_.Broadcast([language](NILanguageSub& l) { l.OnLanguageChanged(language); });
}

std::vector<NILanguageSub*> NLANG::LanguageSubs() const { return subs_.Live(); }

}  // namespace kf
