#include "engine/icons.h"

#include "engine/text.h"

namespace kf {

const std::vector<std::pair<std::string_view, char32_t>>& IconTable() {
    // Codepoints of the Fork Awesome font shipped by Debian. It has no crown:
    // "crown" shows the trophy.
    static const std::vector<std::pair<std::string_view, char32_t>> table{
        {"diamond", 0xF219},     {"music", 0xF001},       {"star", 0xF005},        {"star-o", 0xF006},
        {"star-half", 0xF089},   {"trophy", 0xF091},      {"crown", 0xF091},       {"heart", 0xF004},
        {"heart-o", 0xF08A},     {"play", 0xF04B},        {"play-circle", 0xF144}, {"pause", 0xF04C},
        {"stop", 0xF04D},        {"repeat", 0xF01E},      {"refresh", 0xF021},     {"headphones", 0xF025},
        {"gear", 0xF013},        {"home", 0xF015},        {"list", 0xF03A},        {"bars", 0xF0C9},
        {"shop", 0xF290},        {"cart", 0xF07A},        {"gift", 0xF06B},        {"lock", 0xF023},
        {"unlock", 0xF09C},      {"close", 0xF00D},       {"check", 0xF00C},       {"plus", 0xF067},
        {"minus", 0xF068},       {"volume-up", 0xF028},   {"volume-off", 0xF026},  {"user", 0xF007},
        {"users", 0xF0C0},       {"clock", 0xF017},       {"bolt", 0xF0E7},        {"fire", 0xF06D},
        {"globe", 0xF0AC},       {"info", 0xF05A},        {"question", 0xF059},    {"video", 0xF03D},
        {"search", 0xF002},      {"share", 0xF1E0},       {"bell", 0xF0F3},        {"spinner", 0xF110},
        {"chevron-left", 0xF053}, {"chevron-right", 0xF054}, {"arrow-left", 0xF060}, {"thumbs-up", 0xF164},
    };
    return table;
}

std::optional<char32_t> IconCodepoint(std::string_view name) {
    for (auto& [n, cp] : IconTable())
        if (n == name) return cp;
    return std::nullopt;
}

std::string Utf8(char32_t c) {
    std::string out;
    Utf8Append(out, c);
    return out;
}

std::string IconText(std::string_view name) {
    auto cp = IconCodepoint(name);
    return cp ? Utf8(*cp) : std::string();
}

}  // namespace kf
