/*
 * Text is checked at two levels: the font, markup and icon functions are called directly, and
 * labels are drawn into an offscreen picture. The drawn tests do not compare glyph shapes; they
 * ask where bright or coloured pixels lie and how many there are, so they hold across small
 * rendering differences. Direct calls to TextSystem::Render return a surface that the caller
 * frees, while labels leave their textures to the renderer's cache, whose statistics show when
 * text was rendered anew.
 */
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/components.h"
#include "engine/headless.h"
#include "engine/icons.h"
#include "engine/sdl/offscreen.h"
#include "engine/sdl/text.h"

using namespace kf;

namespace {

struct Canvas {
    // Built before `canvas`, which takes a pointer to this engine's resources, and therefore
    // destroyed after it.
    HeadlessRunner run{[] {
        HeadlessRunner::Options o;
        o.width = 640;
        o.height = 640;
        return o;
    }()};
    OffscreenCanvas canvas{640, 640, &run.engine().resources()};

    // `pos` is the centre of the label's rectangle in world units, with y upwards. The label is
    // returned so that a test can change it further before Draw.
    Label* Text(std::string text, Vec2 pos, Vec2 size, float fontSize = 40) {
        GameObject* o = run.world().Create("label");
        o->SetLocalPosition({pos.x, pos.y});
        o->SetSizeDelta(size);
        auto* l = o->AddComponent<Label>();
        l->text = std::move(text);
        l->fontSize = fontSize;
        return l;
    }
    void Draw() { canvas.Render(run.world()); }

    // Bounds of the pixels brighter than the background, in picture pixels.
    struct Box {
        // The starting values lose to the first matching pixel. With no match they stay as they
        // are and mean nothing, so check `count` before using the bounds.
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
    };
    // Scans `area`, given in picture pixels with y downwards, and gathers the pixels `pred`
    // accepts. The bounds are inclusive.
    template <typename Pred>
    Box Lit(Pred pred, SDL_Rect area = {0, 0, 640, 640}) {
        Box b;
        for (int y = area.y; y < area.y + area.h; ++y)
            for (int x = area.x; x < area.x + area.w; ++x)
                if (pred(canvas.At(x, y))) {
                    b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
                    ++b.count;
                }
        return b;
    }
    Box Lit(SDL_Rect area = {0, 0, 640, 640}) {
        // The sum can reach 765, so 120 drops the faintest edge pixels of white text but keeps
        // most of the glyph.
        return Lit([](Rgba8 p) { return p.r + p.g + p.b > 120; }, area);
    }
};

}  // namespace

TEST(SdlText, VietnameseAndIconsHaveGlyphs) {
    TextSystem text;
    ASSERT_FALSE(text.FontFile(Label::Font::Text).empty());
    for (Label::Font face : {Label::Font::Text, Label::Font::Bold})
        for (const char* s : {"Tiếng Việt", "Chơi lại", "Đường ữ ỹ ậ ở"}) {
            EXPECT_TRUE(text.MissingGlyphs(face, s).empty()) << s;
            TTF_Font* font = text.Font(face, 24);
            ASSERT_NE(font, nullptr);
            // Asks the font itself for each code point, so the result does not rest on
            // MissingGlyphs alone.
            for (char32_t cp : DecodeUtf8(s)) EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp)) << uint32_t(cp);
        }
    EXPECT_EQ(text.MissingGlyphs(Label::Font::Text, "a\xEF\xBF\xBF").size(), 1u) << "U+FFFF is nowhere";

    TTF_Font* icons = text.Font(Label::Font::Icons, 24);
    ASSERT_NE(icons, nullptr);
    for (auto& [name, cp] : IconTable()) EXPECT_TRUE(TTF_GlyphIsProvided32(icons, cp)) << name;
    EXPECT_EQ(IconText("diamond"), "\xEF\x88\x99");
    // An unknown name gives an empty string, not a placeholder.
    EXPECT_EQ(IconText("no such icon"), "");
}

TEST(SdlText, RichTextMarks) {
    const Color red{1, 0, 0, 1}, green = Color::Rgba8(0, 128, 0), half = Color::Rgba8(0x11, 0x22, 0x33, 0x80);
    struct Case {
        const char* in;
        std::vector<TextRun> out;
    };
    // An empty colour means the run has none of its own. Closing an inner tag returns to the outer
    // colour, and an unclosed tag lasts to the end. Unknown tags, a stray </color> and an unknown
    // colour name stay in the text as typed and do not split the run.
    const Case cases[] = {
        {"plain", {{"plain", {}}}},
        {"a<color=red>b</color>c", {{"a", {}}, {"b", red}, {"c", {}}}},
        {"<color=#11223380>x</color>", {{"x", half}}},
        {"<color=red>r<color=green>g</color>r</color>", {{"r", red}, {"g", green}, {"r", red}}},
        {"<color=red>open", {{"open", red}}},
        {"<b>x</b> </color> <color=nope>y", {{"<b>x</b> </color> <color=nope>y", {}}}},
        {"1 < 2 <color=\"red\">z</color>", {{"1 < 2 ", {}}, {"z", red}}},
    };
    for (auto& k : cases) EXPECT_EQ(ParseRichText(k.in), k.out) << k.in;
    EXPECT_EQ(ParseTextColor("#00FF00"), Color::Rgba8(0, 255, 0));
    // Names match whatever their case. Five hex digits, below, fit no accepted form and give no
    // value.
    EXPECT_EQ(ParseTextColor("Orange"), Color::Rgba8(255, 165, 0));
    EXPECT_FALSE(ParseTextColor("#12345").has_value());
}

TEST(SdlText, LabelsDrawColouredRunsWhereTheyAre) {
    Canvas c;
    c.Text("<color=red>AAAA</color><color=#0000ff>BBBB</color>", {0, 0}, {600, 100}, 60);
    c.Draw();
    // The strict limits on the other channels keep white text, and any mix of the two colours, out
    // of both counts.
    auto red = c.Lit([](Rgba8 p) { return p.r > 150 && p.g < 60 && p.b < 60; });
    auto blue = c.Lit([](Rgba8 p) { return p.b > 150 && p.r < 60 && p.g < 60; });
    ASSERT_GT(red.count, 50);
    ASSERT_GT(blue.count, 50);
    EXPECT_LT(red.x1, blue.x0) << "the red run comes first";
    // Neither red nor blue has any green, so a single pixel here would mean text drawn without its
    // colour.
    EXPECT_EQ(c.Lit([](Rgba8 p) { return p.g > 100; }).count, 0) << "no unmarked (white) text";
}

TEST(SdlText, AlignmentPlacesTheTextInItsRectangle) {
    struct Case {
        Label::Align align;
        bool left, top;  // which half of the rectangle holds the text
    };
    // For Left the `top` value is not used: that case checks for the middle row instead.
    for (auto k : {Case{Label::Align::TopLeft, true, true}, Case{Label::Align::BottomRight, false, false},
                   Case{Label::Align::Left, true, true}}) {
        Canvas c;
        Label* l = c.Text("Hi", {0, 0}, {400, 300}, 40);
        l->align = k.align;
        c.Draw();
        // The label's rectangle in picture pixels: 400x300 around (320, 320) starts at (120, 170).
        auto b = c.Lit({120, 170, 400, 300});
        ASSERT_GT(b.count, 0);
        int cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
        EXPECT_EQ(cx < 320, k.left) << int(k.align);
        if (k.align == Label::Align::Left)
            EXPECT_NEAR(cy, 320, 15) << "middle row";
        else
            EXPECT_EQ(cy < 320, k.top) << int(k.align);
    }
}

TEST(SdlText, ATurnedLabelTurnsItsTextWithIt) {
    Canvas c;
    Label* l = c.Text("Tiếng Việt", {0, 0}, {400, 80});
    l->align = Label::Align::Left;
    l->gameObject()->SetLocalRotationZ(90);  // the line now reads upwards
    c.Draw();
    auto b = c.Lit();
    ASSERT_GT(b.count, 50);
    EXPECT_GT(b.y1 - b.y0, 2 * (b.x1 - b.x0)) << "taller than wide";
    // Rows are counted downwards, so a centre beyond 320 is in the lower half.
    EXPECT_GT((b.y0 + b.y1) / 2, 320) << "the start of a left-aligned line sits at the bottom";
}

TEST(SdlText, WrappingAndBestFit) {
    TextSystem text;
    TextStyle style;
    style.pixelSize = 30;
    style.boxWidth = 200;
    const char* words = "Chơi lại bài này thêm một lần nữa nhé";
    // Each block's surface belongs to the test, which frees it once the checks are done.
    TextBlock wrapped = text.Render(words, style);
    ASSERT_NE(wrapped.surface, nullptr);
    EXPECT_GT(wrapped.lines, 1);
    EXPECT_LE(wrapped.surface->w, 200);
    SDL_FreeSurface(wrapped.surface);

    // Without wrapping the box width no longer limits the line. Explicit line breaks still count,
    // as the three lines further down show.
    style.wrap = false;
    TextBlock oneLine = text.Render(words, style);
    EXPECT_EQ(oneLine.lines, 1);
    EXPECT_GT(oneLine.surface->w, 200);
    SDL_FreeSurface(oneLine.surface);

    TextBlock lines = text.Render("one\ntwo\n", style);
    EXPECT_EQ(lines.lines, 3) << "a trailing line break ends in an empty line";
    SDL_FreeSurface(lines.surface);

    style.wrap = true;
    // Uses a style of its own; the wrap setting above is for the best-fit calls that follow.
    TextBlock word = text.Render("Supercalifragilistic", TextStyle{.pixelSize = 30, .boxWidth = 80});
    EXPECT_GT(word.lines, 1) << "a word wider than the box is cut";
    EXPECT_LE(word.surface->w, 80);
    SDL_FreeSurface(word.surface);

    // Best fit starts from the 30 pixels set above and shrinks until the wrapped text fits 200x60,
    // but not below the minimum of 8.
    style.bestFit = true;
    style.minPixelSize = 8;
    style.boxHeight = 60;
    TextBlock fit = text.Render(words, style);
    EXPECT_LT(fit.pixelSize, 30);
    EXPECT_GE(fit.pixelSize, 8);
    EXPECT_LE(fit.surface->h, 60);
    EXPECT_LE(fit.surface->w, 200);
    SDL_FreeSurface(fit.surface);

    style.minPixelSize = 20;
    TextBlock floor = text.Render(words, style);
    EXPECT_EQ(floor.pixelSize, 20) << "never below the minimum, even when it does not fit";
    SDL_FreeSurface(floor.surface);
}

TEST(SdlText, TextTexturesAreCachedAndEvicted) {
    Canvas c;
    Label* l = c.Text("Tiếng Việt", {0, 100}, {400, 80});
    // The font is set before the first Draw, since the icon characters need the icon face.
    c.Text(IconText("music") + IconText("star"), {0, -100}, {400, 80})->font = Label::Font::Icons;
    c.Draw();
    EXPECT_EQ(c.canvas.Renderer().LastStats().textRenders, 2);
    // The label at y = 100 is centred on row 220 and fills rows 180 to 259; the icons at y = -100
    // fill rows 380 to 459.
    EXPECT_GT(c.Lit({120, 180, 400, 80}).count, 50) << "the Vietnamese label";
    EXPECT_GT(c.Lit({120, 380, 400, 80}).count, 50) << "the icons";
    c.Draw();
    EXPECT_EQ(c.canvas.Renderer().LastStats().textRenders, 0);
    // Alpha never renders the text again; a fade keeps a few faded copies.
    auto bright = c.Lit({120, 180, 400, 80});
    size_t bytes = c.canvas.Renderer().TextCacheBytes();
    for (int i = 0; i <= 50; ++i) {
        // Alpha goes from 1 down to 0.5 in 51 frames. One copy for each step would far exceed the
        // limit of three times the size measured before the fade.
        l->color.a = 1 - float(i) / 100.f;
        c.Draw();
        EXPECT_EQ(c.canvas.Renderer().LastStats().textRenders, 0);
    }
    // At half alpha a pixel needs twice its former brightness to pass 120, so the soft edges drop
    // out while full strokes, at about 384, remain.
    EXPECT_LT(c.Lit({120, 180, 400, 80}).count, bright.count) << "half as bright, fewer pixels pass";
    EXPECT_GT(c.Lit([](Rgba8 p) { return p.r > 20; }, {120, 180, 400, 80}).count, 50) << "still drawn";
    EXPECT_LE(c.canvas.Renderer().TextCacheBytes(), 3 * bytes);

    // Each new score needs a new texture. With next to no budget the old ones must go, leaving one
    // for each of the two labels.
    c.canvas.Renderer().SetTextCacheBudget(1);
    for (int i = 0; i < 5; ++i) {
        l->text = "score " + std::to_string(i);
        c.Draw();
    }
    EXPECT_LE(c.canvas.Renderer().TextCacheEntries(), 2u) << "only what this frame drew stays";
}

// Every face, marks, best fit and the icon table on one screen; with
// KF_SHOWCASE_DIR set it is written there to be looked at.
TEST(SdlText, ShowcaseHasNoMissingGlyphs) {
    Canvas s;
    std::string icons;
    // The spaces give the long row of icons places to wrap.
    for (auto& [name, cp] : IconTable()) icons += Utf8(cp) + " ";
    struct Line {
        std::string text;
        Label::Font font;
        Vec2 pos, size;
        float fontSize;
    };
    const Line lines[] = {
        {"Tiếng Việt — Chơi lại", Label::Font::Text, {0, 250}, {620, 60}, 44},
        {"Điểm cao <color=orange>1250</color> <color=#40c0ff>Mới</color>", Label::Font::Bold, {0, 180}, {620, 60}, 36},
        {icons, Label::Font::Icons, {0, 20}, {600, 220}, 40},
        {"A long sentence that has to shrink to fit into a small box", Label::Font::Text, {0, -180}, {300, 60}, 40},
    };
    for (auto& l : lines) {
        Label* label = s.Text(l.text, l.pos, l.size, l.fontSize);
        label->font = l.font;
        label->bestFit = true;
        // Checked run by run after parsing, because the colour tags are never drawn.
        for (auto& run : ParseRichText(l.text))
            EXPECT_TRUE(s.canvas.Renderer().Text().MissingGlyphs(l.font, run.text).empty()) << run.text;
    }
    s.Draw();
    EXPECT_EQ(s.canvas.Renderer().LastStats().labels, 4);
    // Without the variable nothing is written and the checks above are the whole test.
    if (const char* dir = std::getenv("KF_SHOWCASE_DIR")) {
        EXPECT_TRUE(s.canvas.SavePng(std::filesystem::path(dir) / "text_showcase.png"));
    }
}
