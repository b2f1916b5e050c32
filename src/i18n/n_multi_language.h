// Localised elements: components that keep their object's label text or
// image picture in the current language, redrawing on every switch. They
// register with NLANG when they start and leave when destroyed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/components.h"
#include "i18n/nlang.h"

namespace kf {

// A keyed text with placeholder values on the object's Label.
class NMultiLanguageTextBase : public Component, public NILanguageSub {
public:
    std::string Key;
    std::vector<std::string> Values{""};

    void Start() override;
    void OnDestroy() override;
    void OnLanguageChanged(NLanguage) override { UpdateInterface(); }

    // The label shows the current-language text of Key formatted with
    // Values, or nothing when that formatting fails.
    void UpdateInterface();
    void SetMultiLanguageKeyAndValues(std::string key, std::vector<std::string> values);
    void SetMultiLanguageKey(std::string key);
    void SetMultiLanguageValues(std::vector<std::string> values);
};

// The engine has one text element; both kinds of localised text drive it.
class NMultiLanguageUIText : public NMultiLanguageTextBase {};
class NMultiLanguageUIGlyphon : public NMultiLanguageTextBase {};

// One picture per language on the object's Image, shown at its natural size.
class NMultiLanguageSprite : public Component, public NILanguageSub {
public:
    std::string EnglishSprite;
    std::string VietnameseSprite;

    void Start() override;
    void OnDestroy() override;
    void OnLanguageChanged(NLanguage) override { UpdateInterface(); }
    void UpdateInterface();
};

struct PictureSize {
    int width = 0;
    int height = 0;
};
// Pixel size of a PNG or JPEG from its header; nothing for other data.
std::optional<PictureSize> ReadPictureSize(const std::vector<uint8_t>& bytes);

}  // namespace kf
