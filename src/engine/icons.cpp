/*
 * Looks up icons by name in a fixed table and turns the codepoint found into UTF-8 text, with an
 * unknown name ending as an empty string rather than an error.
 */
#include "engine/icons.h"

#include "engine/text.h"

namespace kf {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The names are views of string literals and own no memory; an entry made from a temporary string
// would dangle.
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
        {"moon", 0xF186},        {"sun", 0xF185},         {"snowflake", 0xF2DC},   {"leaf", 0xF06C},
        {"cloud", 0xF0C2},       {"tree", 0xF1BB},        {"rocket", 0xF135},      {"magic", 0xF0D0},
        {"microphone", 0xF130},  {"umbrella", 0xF0E9},    {"paper-plane", 0xF1D8}, {"compass", 0xF14E},
        {"eye", 0xF06E},         {"tint", 0xF043},        {"sliders", 0xF1DE},     {"sign-out", 0xF08B},
        {"th-list", 0xF00B},     {"tachometer", 0xF0E4},  {"lightbulb", 0xF0EB},   {"random", 0xF074},
        {"flag", 0xF024},        {"hourglass", 0xF254},   {"shield", 0xF132},      {"level-up", 0xF148},
        {"circle", 0xF111},      {"anchor", 0xF13D},      {"volume-down", 0xF027},    {"keyboard", 0xF11C},
    };
    return table;
}

// Scans from the front and compares exactly, case included. If a name were listed twice, only the
// first entry would ever be found.
std::optional<char32_t> IconCodepoint(std::string_view name) {
    for (auto& [n, cp] : IconTable())
        if (n == name) return cp;
    return std::nullopt;
}

// For example, "music" is 0xF001, which becomes the three bytes EF 80 81.
std::string Utf8(char32_t c) {
    std::string out;
    Utf8Append(out, c);
    return out;
}

// A codepoint is encoded only when the lookup found one, so callers can test the result with
// empty().
std::string IconText(std::string_view name) {
    auto cp = IconCodepoint(name);
    return cp ? Utf8(*cp) : std::string();
}

}  // namespace kf
