/*
 * Turns a label's string into a picture with straight alpha. Text is cut into colour runs, decoded
 * to code points, broken into lines and, when asked, shrunk to its box; lines are then rendered in
 * white and tinted column by column. Font files are read into memory on first use and stay there,
 * since open fonts read from those bytes. Open fonts are shared through a small cache, so a font
 * pointer holds only until a later request evicts it.
 */
#include "engine/sdl/text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/icons.h"
#include "engine/log.h"

namespace kf {

namespace {

// Tried in order: the first file that can be read whole becomes the face, the later ones are
// fallbacks.
const char* const kTextFiles[] = {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
const char* const kBoldFiles[] = {"/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
const char* const kIconFiles[] = {"/usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf"};

// Counts open sizes over all faces together; a best-fit search may open a new size with each
// probe.
constexpr size_t kMaxOpenFonts = 32;
constexpr int kMaxPixelSize = 512;

// The numbers follow the order of the lists in LoadFaces, which is also the order of `faces_`.
const char* FaceName(int face) { return face == 0 ? "text" : face == 1 ? "bold" : "icons"; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A newline is not a space here, as Layout ends paragraphs on it. A no-break space is not one
// either, so it holds its word together.
bool IsSpace(char32_t c) { return c == ' ' || c == '\t'; }

std::string Encode(const std::vector<char32_t>& cps) {
    std::string s;
    for (char32_t c : cps) s += Utf8(c);
    return s;
}

}  // namespace

// Takes a name in any letter case, #RRGGBB or #RRGGBBAA, bare or within a matching pair of quotes.
// An empty result makes ParseRichText show the tag as plain text.
std::optional<Color> ParseTextColor(std::string_view v) {
    if (!v.empty() && (v.front() == '"' || v.front() == '\'') && v.size() >= 2 && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (!v.empty() && v[0] == '#') {
        // The length includes the '#', so the digits come in whole pairs and v[i + 1] below stays
        // in range.
        if (v.size() != 7 && v.size() != 9) return std::nullopt;
        uint8_t c[4] = {0, 0, 0, 255};
        for (size_t i = 1; i < v.size(); i += 2) {
            int hi = HexDigit(v[i]), lo = HexDigit(v[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // i runs 1, 3, 5, 7 and lands in slots 0 to 3. "#ff000080" gives 255, 0, 0, 128; with
            // six digits the alpha keeps its 255.
            c[(i - 1) / 2] = uint8_t(hi * 16 + lo);
        }
        return Color::Rgba8(c[0], c[1], c[2], c[3]);
    }
    static const std::pair<std::string_view, uint32_t> names[] = {
        {"aqua", 0x00ffff},      {"black", 0x000000}, {"blue", 0x0000ff},  {"brown", 0xa52a2a},
        {"cyan", 0x00ffff},      {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff}, {"green", 0x008000},
        {"grey", 0x808080},      {"gray", 0x808080},  {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
        {"magenta", 0xff00ff},   {"maroon", 0x800000}, {"navy", 0x000080},  {"olive", 0x808000},
        {"orange", 0xffa500},    {"purple", 0x800080}, {"red", 0xff0000},   {"silver", 0xc0c0c0},
        {"teal", 0x008080},      {"white", 0xffffff}, {"yellow", 0xffff00},
    };
    std::string lower(v);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    for (auto& [name, rgb] : names)
        if (name == lower) return Color::Rgba8(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    return std::nullopt;
}

// Colours nest on a stack: a closing tag returns to the colour around it, and a tag left open
// lasts to the end of the text. Text outside any tag gets no colour, which Render takes as the
// label's own.
std::vector<TextRun> ParseRichText(std::string_view text) {
    std::vector<TextRun> runs;
    std::vector<Color> stack;
    auto emit = [&](std::string_view piece) {
        if (piece.empty()) return;
        std::optional<Color> c;
        if (!stack.empty()) c = stack.back();
        // Joins pieces of the same colour, so "a<b", emitted as "a", "<" and "b", still comes out
        // as one run.
        if (!runs.empty() && runs.back().color == c)
            runs.back().text += piece;
        else
            runs.push_back({std::string(piece), c});
    };
    size_t i = 0;
    while (i < text.size()) {
        size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) {
            emit(text.substr(i));
            break;
        }
        emit(text.substr(i, lt - i));
        size_t gt = text.find('>', lt);
        // Without a '>' the tag is empty, matches neither branch below, and the '<' is kept as
        // text.
        std::string_view tag = gt == std::string_view::npos ? std::string_view() : text.substr(lt + 1, gt - lt - 1);
        if (tag.starts_with("color=")) {
            if (auto c = ParseTextColor(tag.substr(6))) {
                stack.push_back(*c);
                i = gt + 1;
                continue;
            }
        } else if (tag == "/color" && !stack.empty()) {
            stack.pop_back();
            i = gt + 1;
            continue;
        }
        // Only the '<' is consumed, so a real tag right behind it is still found: in
        // "<<color=red>" the first '<' is text and the second opens the colour.
        emit("<");
        i = lt + 1;
    }
    return runs;
}

// Never fails: a byte that starts no complete sequence becomes U+FFFD and decoding resumes at the
// next byte.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The leading bits give the length; 0 marks a stray continuation byte or an invalid lead
        // byte.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + size_t(len) > s.size()) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        // Keeps the lead byte's payload; each continuation byte adds six bits. E2 82 AC runs 0x2,
        // 0x82, 0x20AC, the euro sign.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cc >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += U'\uFFFD';
            // Skips the lead byte alone, so a good character that interrupted the sequence
            // survives: C3 41 decodes to U+FFFD and 'A'.
            ++i;
            continue;
        }
        out += cp;
        i += size_t(len);
    }
    return out;
}

TextSystem::TextSystem() = default;

void TextSystem::LoadFaces() {
    if (loaded_) return;
    // Set before the work, so a failed start is neither retried nor reported again for later
    // labels.
    loaded_ = true;
    if (TTF_Init() != 0) {
        log::Warning("[Text] SDL_ttf could not start ({}): labels are not drawn", TTF_GetError());
        return;
    }
    ttfReady_ = true;
    const std::pair<const char* const*, size_t> lists[] = {
        {kTextFiles, std::size(kTextFiles)}, {kBoldFiles, std::size(kBoldFiles)}, {kIconFiles, std::size(kIconFiles)}};
    for (int f = 0; f < 3; ++f) {
        for (size_t k = 0; k < lists[f].second; ++k) {
            // Opened at its end, so tellg gives the file's size.
            std::ifstream in(lists[f].first[k], std::ios::binary | std::ios::ate);
            if (!in) continue;
            auto size = std::streamoff(in.tellg());
            if (size <= 0) continue;
            faces_[f].bytes.resize(size_t(size));
            in.seekg(0);
            if (!in.read(reinterpret_cast<char*>(faces_[f].bytes.data()), size)) {
                // Font takes empty bytes as a missing face, so a partial read must not stay
                // behind.
                faces_[f].bytes.clear();
                continue;
            }
            faces_[f].file = lists[f].first[k];
            break;
        }
        if (faces_[f].file.empty())
            log::Warning("[Text] No font file for the {} face: its labels are not drawn", FaceName(f));
    }
}

// Fonts are closed while SDL_ttf is still running and before the members holding their bytes go.
// TTF_Quit pairs only with a TTF_Init that succeeded.
TextSystem::~TextSystem() {
    for (auto& [key, font] : fonts_) TTF_CloseFont(font.first);
    fonts_.clear();
    if (ttfReady_) TTF_Quit();
}

const std::string& TextSystem::FontFile(Label::Font face) {
    LoadFaces();
    return faces_[static_cast<int>(face)].file;
}

// Returns null when the face has no file or cannot be opened. The cache owns the font, and a later
// call for another size may close it, so callers should ask again rather than keep the pointer.
TTF_Font* TextSystem::Font(Label::Font face, int px) {
    LoadFaces();
    Face& f = FaceOf(face);
    if (!ttfReady_ || f.bytes.empty()) return nullptr;
    // Clamped before the key is made, so requests for 600 and 512 px share one entry.
    px = std::clamp(px, 1, kMaxPixelSize);
    auto key = std::make_pair(static_cast<int>(face), px);
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        it->second.second = ++uses_;
        return it->second.first;
    }
    // Room is made before opening, so the limit is never passed. `uses_` grows with each request,
    // so the smallest stamp is the font unused for longest.
    if (fonts_.size() >= kMaxOpenFonts) {
        auto oldest = std::min_element(fonts_.begin(), fonts_.end(),
                                       [](auto& a, auto& b) { return a.second.second < b.second.second; });
        TTF_CloseFont(oldest->second.first);
        fonts_.erase(oldest);
    }
    // At 72 dpi a point is a pixel, so the size asked for is the em height.
    TTF_Font* font = TTF_OpenFontRW(SDL_RWFromConstMem(f.bytes.data(), int(f.bytes.size())), 1, px);
    if (!font) {
        log::Warning("[Text] Cannot open {} at {} px: {}", f.file, px, TTF_GetError());
        return nullptr;
    }
    fonts_[key] = {font, ++uses_};
    return font;
}

// Lists characters in text order, repeats included; without a font, everything but line breaks
// counts as missing.
std::vector<char32_t> TextSystem::MissingGlyphs(Label::Font face, std::string_view text) {
    std::vector<char32_t> missing;
    TTF_Font* font = Font(face, 16);
    for (char32_t c : DecodeUtf8(text)) {
        if (c == '\n' || c == '\r') continue;
        if (!font || !TTF_GlyphIsProvided32(font, c)) missing.push_back(c);
    }
    return missing;
}

// Measures the range as one string instead of adding up single glyphs, so kerning between
// neighbours is counted.
int TextSystem::Width(TTF_Font* font, const std::vector<Glyph>& glyphs, size_t begin, size_t end) {
    if (end <= begin) return 0;
    std::string s;
    for (size_t i = begin; i < end; ++i) s += Utf8(glyphs[i].cp);
    int w = 0, h = 0;
    TTF_SizeUTF8(font, s.c_str(), &w, &h);
    return w;
}

// Lines are half-open index ranges into `g`. Each paragraph gives at least one line, even an empty
// one, and its newline belongs to none. A wrapWidth of 0 or less turns wrapping off.
std::vector<TextSystem::Line> TextSystem::Layout(TTF_Font* font, const std::vector<Glyph>& g, int wrapWidth) {
    std::vector<Line> lines;
    size_t para = 0;
    // The <= lets a trailing newline open one last empty line: "a\n" gives two lines.
    while (para <= g.size()) {
        size_t paraEnd = para;
        while (paraEnd < g.size() && g[paraEnd].cp != '\n') ++paraEnd;
        size_t lineBegin = para;
        size_t i = para;
        // Greedy word wrap: take words while the line still fits; a word
        // wider than the whole line is cut between characters.
        while (true) {
            size_t lineEnd = lineBegin;  // end of the last accepted word
            i = lineBegin;
            while (i < paraEnd) {
                size_t wordStart = i;
                while (wordStart < paraEnd && IsSpace(g[wordStart].cp)) ++wordStart;
                size_t wordEnd = wordStart;
                while (wordEnd < paraEnd && !IsSpace(g[wordEnd].cp)) ++wordEnd;
                // Only spaces are left: the paragraph is finished and they stay out of the line's
                // range and width.
                if (wordStart == paraEnd) {
                    i = paraEnd;
                    break;
                }
                if (wrapWidth <= 0 || Width(font, g, lineBegin, wordEnd) <= wrapWidth) {
                    lineEnd = wordEnd;
                    i = wordEnd;
                    continue;
                }
                if (lineEnd == lineBegin) {
                    // The first word alone is too wide: as many characters as fit, at least one.
                    size_t cut = wordStart + 1;
                    while (cut < wordEnd && Width(font, g, lineBegin, cut + 1) <= wrapWidth) ++cut;
                    // Taking at least one character guarantees progress however narrow the box.
                    // With 10 px characters and a width of 35, "abcdefgh" becomes "abc", "def" and
                    // "gh".
                    lineEnd = cut;
                    i = cut;
                }
                break;
            }
            lines.push_back({lineBegin, lineEnd, Width(font, g, lineBegin, lineEnd)});
            if (i >= paraEnd) break;
            // Spaces at a wrap are dropped, so the new line starts on a word; those at the start
            // of a paragraph stay as its indent.
            lineBegin = i;
            while (lineBegin < paraEnd && IsSpace(g[lineBegin].cp)) ++lineBegin;
            // Reached when a single character too wide for the line is followed only by spaces;
            // they must not add an empty line.
            if (lineBegin >= paraEnd) break;
        }
        para = paraEnd + 1;
    }
    return lines;
}

// Returns a block without a surface when there is nothing to draw or no font. Text of spaces or
// newlines alone still reports its pixel size and line count.
TextBlock TextSystem::Render(std::string_view text, const TextStyle& style) {
    TextBlock block;
    if (text.empty() || !Font(style.font, std::max(1, style.pixelSize))) return block;

    // Entry 0 is the label's own colour; coloured runs append theirs, and glyphs carry the index.
    std::vector<Color> palette{style.color};
    std::vector<Glyph> glyphs;
    auto add = [&](std::string_view piece, uint16_t color) {
        for (char32_t c : DecodeUtf8(piece))
            if (c != '\r') glyphs.push_back({c == '\t' ? U' ' : c, color});
    };
    if (style.richText) {
        for (auto& run : ParseRichText(text)) {
            uint16_t index = 0;
            if (run.color) {
                palette.push_back(*run.color);
                index = uint16_t(palette.size() - 1);
            }
            add(run.text, index);
        }
    } else {
        add(text, 0);
    }
    if (glyphs.empty()) return block;

    int wrapWidth = style.wrap ? style.boxWidth : 0;
    // A box side of 0 or less sets no limit. Each probe lays the text out anew, since line breaks
    // move with the size.
    auto fits = [&](int px) {
        TTF_Font* font = Font(style.font, px);
        if (!font) return false;
        auto lines = Layout(font, glyphs, wrapWidth);
        if (style.boxHeight > 0 && int(lines.size()) * TTF_FontLineSkip(font) > style.boxHeight) return false;
        if (style.boxWidth > 0)
            for (auto& l : lines)
                if (l.width > style.boxWidth) return false;
        return true;
    };
    int px = std::clamp(style.pixelSize, 1, kMaxPixelSize);
    if (style.bestFit && !fits(px)) {
        // Binary search for the largest size that fits, taking it that smaller sizes fit whenever
        // a larger one does. From 40 px with a minimum of 10 and 23 the largest that fits, it
        // tries 24, 16, 20, 22, 23. If none fits, the minimum is used and the text overflows.
        int lo = std::clamp(style.minPixelSize, 1, px), hi = px - 1;
        int best = lo;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            if (fits(mid)) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        px = best;
    }
    TTF_Font* font = Font(style.font, px);
    if (!font) return block;
    auto lines = Layout(font, glyphs, wrapWidth);
    int skip = TTF_FontLineSkip(font);
    int height = std::max(TTF_FontHeight(font), skip);
    int blockW = 0;
    for (auto& l : lines) blockW = std::max(blockW, l.width);
    // Lines advance by `skip`, but the last one needs its full height or its descenders could be
    // cut: three lines with skip 20 and height 24 take 64 pixels.
    int blockH = skip * int(lines.size() - 1) + height;
    block.pixelSize = px;
    block.lines = int(lines.size());
    if (blockW <= 0 || blockH <= 0) return block;

    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, blockW, blockH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return block;
    SDL_FillRect(out, nullptr, 0);
    std::vector<uint32_t> palette8;
    // Packed as ARGB8888, so an entry's low 24 bits can go straight into a pixel.
    for (auto& c : palette) {
        auto ch = [](float v) { return uint32_t(std::lround(Clamp01(v) * 255)); };
        palette8.push_back(ch(c.a) << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b));
    }
    std::vector<uint16_t> columnColor;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        // An empty line draws nothing but keeps its place, as the vertical offset comes from its
        // index.
        if (l.end <= l.begin) continue;
        std::vector<char32_t> cps;
        for (size_t i = l.begin; i < l.end; ++i) cps.push_back(glyphs[i].cp);
        // Rendered in white because only the alpha is used, as coverage; the colour comes from the
        // palette.
        SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, Encode(cps).c_str(), SDL_Color{255, 255, 255, 255});
        if (!rendered) continue;
        SDL_Surface* line = rendered->format->format == SDL_PIXELFORMAT_ARGB8888
                                ? rendered
                                : SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        // After a conversion the first surface is done with, even if the conversion failed; `line`
        // is then the one left to free.
        if (line != rendered) SDL_FreeSurface(rendered);
        if (!line) continue;
        // Colour by column: each run owns the pixels from its start to the next one's.
        columnColor.assign(size_t(line->w), 0);
        size_t i = l.begin;
        while (i < l.end) {
            size_t j = i;
            while (j < l.end && glyphs[j].color == glyphs[i].color) ++j;
            if (glyphs[i].color != 0) {
                int x0 = Width(font, glyphs, l.begin, i);
                // The last run reaches the surface's edge, as glyphs may extend past their
                // measured width.
                int x1 = j == l.end ? line->w : Width(font, glyphs, l.begin, j);
                for (int x = std::max(0, x0); x < std::min(line->w, x1); ++x) columnColor[size_t(x)] = glyphs[i].color;
            }
            i = j;
        }
        // Aligns the line within the block, not the label's box: a 60 px line in a 100 px block at
        // 0.5 starts at 20.
        int ox = int(std::lround((blockW - l.width) * std::clamp(style.hAlign, 0.f, 1.f)));
        int oy = int(li) * skip;
        SDL_LockSurface(line);
        for (int y = 0; y < line->h; ++y) {
            int dy = oy + y;
            if (dy < 0 || dy >= blockH) continue;
            auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(line->pixels) + y * line->pitch);
            auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + dy * out->pitch);
            for (int x = 0; x < line->w; ++x) {
                int dx = ox + x;
                uint32_t a = src[x] >> 24;
                if (a == 0 || dx < 0 || dx >= blockW) continue;
                uint32_t c = palette8[columnColor[size_t(x)]];
                // Scales coverage by the colour's own alpha: 200 under an alpha of 128 gives 100.
                a = a * (c >> 24) / 255;
                // Overlapping lines or runs keep the stronger coverage.
                if (a > (dst[dx] >> 24)) dst[dx] = a << 24 | (c & 0xFFFFFF);
            }
        }
        SDL_UnlockSurface(line);
        SDL_FreeSurface(line);
    }
    block.surface = out;
    return block;
}

}  // namespace kf
