/*
 * Ties localised elements to NLANG: Start registers the element, which draws it at once, and each
 * later switch reaches UpdateInterface through OnLanguageChanged. Texts ask NLANG for the
 * formatted string, while sprites pick a picture by language and resize their object to the pixel
 * size that ReadPictureSize finds in the file's header. OnDestroy takes the element off the list,
 * so NLANG stops calling it.
 */
#include "i18n/n_multi_language.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"

namespace kf {

namespace {

void RegisterWithLanguage(NILanguageSub* element) {
    if (NLANG* lang = NLANG::Instance()) lang->Register(element);
}

void RemoveFromLanguage(NILanguageSub* element) {
    if (NLANG* lang = NLANG::InstanceIfExists()) lang->Remove(element);
}

// Big-endian reads, as both picture formats store numbers: 0x01 0x2C gives 300. There is no bounds
// check here, so callers test the size first.
uint32_t Be16(const std::vector<uint8_t>& b, size_t i) { return uint32_t(b[i]) << 8 | b[i + 1]; }
uint32_t Be32(const std::vector<uint8_t>& b, size_t i) { return Be16(b, i) << 16 | Be16(b, i + 2); }

}  // namespace

void NMultiLanguageTextBase::Start() { RegisterWithLanguage(this); }
void NMultiLanguageTextBase::OnDestroy() { RemoveFromLanguage(this); }

void NMultiLanguageTextBase::UpdateInterface() {
    Label* label = gameObject() ? gameObject()->GetComponent<Label>() : nullptr;
    if (!label) return;
    NLANG* lang = NLANG::Instance();
    if (!lang) return;
    // Values starts as one empty string, so by default "{0}" vanishes from the text, while a text
    // using "{1}" fails and blanks the label.
    label->text = lang->GetString(Key, Values).value_or(std::string());
}

// Both members change before the single redraw, so the new key is never formatted with the old
// values.
void NMultiLanguageTextBase::SetMultiLanguageKeyAndValues(std::string key, std::vector<std::string> values) {
    Key = std::move(key);
    Values = std::move(values);
    UpdateInterface();
}

// Keeps the current Values, which must cover each placeholder of the new key's text.
void NMultiLanguageTextBase::SetMultiLanguageKey(std::string key) {
    Key = std::move(key);
    UpdateInterface();
}

void NMultiLanguageTextBase::SetMultiLanguageValues(std::vector<std::string> values) {
    Values = std::move(values);
    UpdateInterface();
}

void NMultiLanguageSprite::Start() { RegisterWithLanguage(this); }
void NMultiLanguageSprite::OnDestroy() { RemoveFromLanguage(this); }

void NMultiLanguageSprite::UpdateInterface() {
    Image* image = gameObject() ? gameObject()->GetComponent<Image>() : nullptr;
    NLANG* lang = NLANG::Instance();
    // A found Image also proves that gameObject() is set, which the resize at the end relies on.
    if (!image || !lang) return;
    switch (lang->CurrentLanguage()) {
        case NLanguage::VN: image->sprite = VietnameseSprite; break;
        case NLanguage::EN: image->sprite = EnglishSprite; break;
        default: break;
    }
    // With no picture for this language the object keeps its previous size.
    if (image->sprite.empty()) return;
    auto bytes = Engine::Get().resources().LoadBytes(image->sprite, ResourceKind::Picture);
    auto size = bytes ? ReadPictureSize(*bytes) : std::nullopt;
    if (!size) {
        log::Warning("[NMultiLanguageSprite] Picture \"{}\" not found or unreadable: size unchanged", image->sprite);
        return;
    }
    // One picture pixel is one layout unit.
    gameObject()->SetSizeDelta({float(size->width), float(size->height)});
}

std::optional<PictureSize> ReadPictureSize(const std::vector<uint8_t>& b) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The signature takes 8 bytes and the chunk length 4, so "IHDR" sits at 12, width at 16 and
    // height at 20; 24 bytes hold them all.
    if (b.size() >= 24 && std::equal(png, png + 8, b.begin()) && std::equal(b.begin() + 12, b.begin() + 16, "IHDR"))
        return PictureSize{int(Be32(b, 16)), int(Be32(b, 20))};
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    // JPEG: walk the segments to the first start-of-frame marker.
    size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) return std::nullopt;
        uint8_t marker = b[i + 1];
        // A marker may be preceded by extra 0xFF fill bytes; step over one at a time.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        // These markers stand alone, with no length field to skip by.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        uint32_t length = Be16(b, i + 2);
        // C4, C8 and CC lie within the start-of-frame range but do not start a frame.
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // Height (i + 5) comes before width (i + 7), so the read ends at i + 8.
            if (i + 9 > b.size()) return std::nullopt;
            return PictureSize{int(Be16(b, i + 7)), int(Be16(b, i + 5))};
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // is followed by one at 20.
        if (length < 2) return std::nullopt;
        i += 2 + length;
    }
    return std::nullopt;
}

}  // namespace kf
