// Text for labels: font faces found on the system (Noto Sans, which covers
// Vietnamese, else DejaVu Sans; Fork Awesome for icons), rich-text colour
// marks, word wrapping, alignment and best fit, rendered with SDL2_ttf into
// one picture per label.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components.h"
#include "engine/geometry.h"

namespace kf {

struct TextRun {
    std::string text;
    std::optional<Color> color;  // none: the label's own colour
    bool operator==(const TextRun&) const = default;
};

// Splits rich text into runs. Marks are <color=NAME>, <color=#RRGGBB> and
// <color=#RRGGBBAA>, closed by </color> and nestable; anything else that
// looks like a mark stays literal text.
std::vector<TextRun> ParseRichText(std::string_view text);
// A named colour ("red", "orange", ...) or #RRGGBB / #RRGGBBAA.
std::optional<Color> ParseTextColor(std::string_view value);
// Invalid bytes decode as U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

struct TextStyle {
    Label::Font font = Label::Font::Text;
    int pixelSize = 32;
    bool bestFit = false;
    int minPixelSize = 10;
    bool wrap = true;
    bool richText = true;
    // The label's rectangle in pixels: the wrap width and, for best fit, the
    // height to fit in. 0 means unbounded.
    int boxWidth = 0;
    int boxHeight = 0;
    float hAlign = 0.5f;  // each line within the block: 0 left, 0.5 centred, 1 right
    Color color = Color::White();  // unmarked text; its alpha is left to the caller
};

struct TextBlock {
    SDL_Surface* surface = nullptr;  // ARGB8888, straight alpha; the caller frees it
    int pixelSize = 0;               // after best fit
    int lines = 0;
};

class TextSystem {
public:
    TextSystem();
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // The font file in use for a face; empty when none was found. Fonts
    // load on first use.
    const std::string& FontFile(Label::Font face);
    // The face at a pixel size (em height), opened on first use; null when
    // the face has no file.
    TTF_Font* Font(Label::Font face, int pixelSize);
    // Codepoints of `text` the face has no glyph for (line breaks excepted).
    std::vector<char32_t> MissingGlyphs(Label::Font face, std::string_view text);

    // Lays the text out and renders it; a null surface when nothing shows.
    TextBlock Render(std::string_view text, const TextStyle& style);

private:
    struct Face {
        std::string file;
        std::vector<uint8_t> bytes;
    };
    struct Glyph {
        char32_t cp;
        uint16_t color;  // index into the palette; 0 is the unmarked colour
    };
    struct Line {
        size_t begin, end;  // glyph range, trailing spaces excluded
        int width;
    };

    void LoadFaces();
    Face& FaceOf(Label::Font face) { return faces_[static_cast<int>(face)]; }
    int Width(TTF_Font* font, const std::vector<Glyph>& glyphs, size_t begin, size_t end);
    std::vector<Line> Layout(TTF_Font* font, const std::vector<Glyph>& glyphs, int wrapWidth);

    Face faces_[3];
    std::map<std::pair<int, int>, std::pair<TTF_Font*, uint64_t>> fonts_;  // (face, px) -> font, last use
    uint64_t uses_ = 0;
    bool loaded_ = false;
    bool ttfReady_ = false;
};

}  // namespace kf
