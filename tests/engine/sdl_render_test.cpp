/*
 * Small scenes are drawn into an offscreen picture and judged by single pixels read back from it.
 * Canvas joins a headless engine, which owns the world, to the picture: a test builds boxes, sets
 * their Image fields, calls Draw and only then reads pixels, because a change shows up at the next
 * Draw. Expected colours go through Near, which allows for rounding. Some tests also read the
 * renderer's statistics and cache sizes to prove that work was saved. The screenshot test drives
 * static settings shared by the whole process and switches them off at its end.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/components.h"
#include "engine/headless.h"
#include "engine/screenshot.h"
#include "engine/sdl/offscreen.h"

using namespace kf;

namespace {

// A 640x640 screen: one layout unit per pixel, world (x, y) at pixel
// (320 + x, 320 - y).
struct Canvas {
    // The options must be complete before the runner is constructed, so a lambda fills them inside
    // the initializer.
    HeadlessRunner run{[] {
        HeadlessRunner::Options o;
        o.width = 640;
        o.height = 640;
        return o;
    }()};
    // Declared after `run` on purpose: it takes a pointer to the engine's resources, and members
    // are destroyed in reverse order, so the engine outlives the canvas.
    OffscreenCanvas canvas{640, 640, &run.engine().resources()};

    World& world() { return run.world(); }
    // `pos` is the centre of the box, relative to the parent if there is one. Boxes are drawn in
    // the order they are created, so a later sibling covers an earlier one.
    GameObject* Box(Vec2 pos, Vec2 size, Color c, GameObject* parent = nullptr) {
        GameObject* o = parent ? parent->CreateChild("box") : world().Create("box");
        o->SetLocalPosition({pos.x, pos.y});
        o->SetSizeDelta(size);
        o->AddComponent<Image>()->color = c;
        return o;
    }
    Image* ImageOf(GameObject* o) { return o->GetComponent<Image>(); }
    void Draw() { canvas.Render(world()); }
    // The pixel whose top-left corner is world (x, y).
    Rgba8 At(float x, float y) { return canvas.At(int(320 + x), int(320 - y)); }
};

::testing::AssertionResult Near(Rgba8 p, int r, int g, int b, int tol = 2) {
    // Alpha is not compared. The default tolerance of 2 absorbs rounding in blends, where half of
    // 255 may come out as 127 or 128; tests with gradients or scaled pictures pass a wider one.
    if (std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(p.r) << ", " << int(p.g) << ", " << int(p.b)
                                         << ") expected (" << r << ", " << g << ", " << b << ")";
}

const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};

// Returns the path of the PNG it writes. The name is fixed, so a second call with the same
// directory replaces the first picture. For 30x30 with a border of 10 the blue centre is the 10x10
// square that starts at (10, 10).
std::filesystem::path WritePicture(const std::filesystem::path& dir, int w, int h, int border) {
    // Red frame `border` pixels wide around a blue centre.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    SDL_Rect inner{border, border, w - 2 * border, h - 2 * border};
    SDL_FillRect(s, &inner, SDL_MapRGBA(s->format, 0, 0, 255, 255));
    auto file = dir / "frame.png";
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    return file;
}

}  // namespace

TEST(SdlRender, SolidRectangleLandsOnExactPixelsAndBlends) {
    Canvas c;
    c.Box({-100, 100}, {100, 50}, kRed);  // pixels x 170..269, y 195..244
    c.Draw();
    // Each edge is probed twice, on the last pixel inside and on the first one outside, so a shift
    // of a single pixel in either direction fails.
    EXPECT_TRUE(Near(c.canvas.At(170, 220), 255, 0, 0));
    EXPECT_TRUE(Near(c.canvas.At(269, 220), 255, 0, 0));
    EXPECT_TRUE(Near(c.canvas.At(220, 195), 255, 0, 0));
    EXPECT_TRUE(Near(c.canvas.At(220, 244), 255, 0, 0));
    EXPECT_TRUE(Near(c.canvas.At(169, 220), 0, 0, 0));
    EXPECT_TRUE(Near(c.canvas.At(270, 220), 0, 0, 0));
    EXPECT_TRUE(Near(c.canvas.At(220, 194), 0, 0, 0));
    EXPECT_TRUE(Near(c.canvas.At(220, 245), 0, 0, 0));

    // Half-transparent white on top of the red, drawn as a later sibling.
    c.Box({-100, 100}, {40, 40}, Color{1, 1, 1, 0.5f});
    c.Draw();
    // White at alpha 0.5 over red: red stays 255, green and blue become 0.5 * 255, about 128.
    EXPECT_TRUE(Near(c.At(-100, 100), 255, 128, 128));
}

TEST(SdlRender, TreeOrderActivityAndEnabledDecideWhatShows) {
    Canvas c;
    GameObject* parent = c.Box({0, 0}, {100, 100}, kRed);
    c.Box({0, 0}, {50, 50}, kBlue, parent);  // a child draws over its parent
    GameObject* hidden = c.Box({150, 0}, {50, 50}, kBlue);
    hidden->SetActive(false);
    GameObject* off = c.Box({-150, 0}, {50, 50}, kBlue);
    c.ImageOf(off)->SetEnabled(false);
    c.Draw();
    EXPECT_TRUE(Near(c.At(0, 0), 0, 0, 255));
    // Inside the parent, which reaches 50, but outside the child, which reaches 25.
    EXPECT_TRUE(Near(c.At(40, 40), 255, 0, 0));
    EXPECT_TRUE(Near(c.At(150, 0), 0, 0, 0));
    EXPECT_TRUE(Near(c.At(-150, 0), 0, 0, 0));
    // Only the parent and its child count; the inactive object and the disabled image are skipped,
    // not drawn invisibly.
    EXPECT_EQ(c.canvas.Renderer().LastStats().images, 2);
}

TEST(SdlRender, ShapesAndFills) {
    struct Case {
        const char* name;
        Image::Shape shape;
        Image::Type type;
        Image::Fill fill;
        float amount;
        std::vector<Vec2> lit, dark;  // offsets from the centre of a 200x200 image
    };
    // The points sit close to the edges they test. With a radius of 40 a rounded corner curves
    // around (-60, 60): (-70, 70) is 14 units away and lit, (-99, 99) is 55 away and dark. A
    // horizontal fill of 0.3 covers 60 of 200 units from the left, so it ends at x = -40, between
    // -45 and -35. Vertical fills rise from the bottom, and radial ones run clockwise from twelve
    // o'clock.
    const Case cases[] = {
        {"circle", Image::Shape::Circle, Image::Type::Simple, Image::Fill::Radial360, 1,
         {{0, 0}, {0, 95}, {-95, -1}}, {{-90, 90}, {90, -90}}},
        {"rounded", Image::Shape::RoundedRect, Image::Type::Simple, Image::Fill::Radial360, 1,
         {{0, 0}, {0, 99}, {99, 0}, {-70, 70}}, {{-99, 99}, {98, -98}}},
        {"radial quarter", Image::Shape::Rect, Image::Type::Filled, Image::Fill::Radial360, 0.25f,
         {{50, 50}, {5, 95}, {95, 5}}, {{-50, 50}, {50, -50}, {-50, -50}}},
        {"radial circle 0.75", Image::Shape::Circle, Image::Type::Filled, Image::Fill::Radial360, 0.75f,
         {{50, 50}, {50, -50}, {-50, -50}}, {{-50, 50}, {80, 80}}},
        {"horizontal half", Image::Shape::Rect, Image::Type::Filled, Image::Fill::Horizontal, 0.5f,
         {{-50, 0}, {-5, 90}}, {{50, 0}, {5, -90}}},
        {"vertical quarter", Image::Shape::Rect, Image::Type::Filled, Image::Fill::Vertical, 0.25f,
         {{0, -80}, {90, -55}}, {{0, 0}, {0, 80}}},
        {"nothing filled", Image::Shape::Rect, Image::Type::Filled, Image::Fill::Radial360, 0, {}, {{0, 0}, {50, 50}}},
        {"rounded horizontal 0.3", Image::Shape::RoundedRect, Image::Type::Filled, Image::Fill::Horizontal, 0.3f,
         {{-80, 0}, {-45, 90}}, {{-35, 0}, {0, 0}, {-99, 99}}},
        {"circle vertical half", Image::Shape::Circle, Image::Type::Filled, Image::Fill::Vertical, 0.5f,
         {{0, -50}, {0, -95}}, {{0, 50}, {-90, -90}}},
        {"rounded radial half", Image::Shape::RoundedRect, Image::Type::Filled, Image::Fill::Radial360, 0.5f,
         {{50, 50}, {50, -50}}, {{-50, 50}, {-50, -50}, {98, -98}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new canvas for each case, so that no earlier box or cached shape can light a pixel.
        Canvas c;
        Image* img = c.ImageOf(c.Box({0, 0}, {200, 200}, kRed));
        img->shape = k.shape;
        img->type = k.type;
        img->fillMethod = k.fill;
        img->fillAmount = k.amount;
        img->cornerRadius = 40;
        c.Draw();
        for (Vec2 p : k.lit) EXPECT_TRUE(Near(c.At(p.x, p.y), 255, 0, 0)) << p.x << ", " << p.y;
        for (Vec2 p : k.dark) EXPECT_TRUE(Near(c.At(p.x, p.y), 0, 0, 0)) << p.x << ", " << p.y;
    }
}

TEST(SdlRender, ARadialFillStartsAtItsOriginAndAThinSliceIsASmallPicture) {
    // `origin` and `amount` are fractions of a full turn, clockwise from twelve o'clock; `turn` is
    // a rotation of the object in degrees, counter-clockwise.
    struct Case {
        const char* name;
        Image::Shape shape;
        float origin, amount, turn;
        std::vector<Vec2> lit, dark;  // offsets from the centre of a 200x200 image
    };
    // An origin of 0.25 is three o'clock. 0.9375 with 0.125 runs from 337.5 to 382.5 degrees, 22.5
    // to each side of twelve: (25, 80) lies at about 17 degrees and is lit, (60, 60) at 45 and is
    // dark. 1.75 wraps to 0.75, nine o'clock, and half a turn from there fills the upper half.
    const Case cases[] = {
        {"circle, lower right quarter", Image::Shape::Circle, 0.25f, 0.25f, 0,
         {{50, -50}, {90, -5}, {5, -90}}, {{50, 50}, {-50, -50}, {-50, 50}}},
        {"circle, an eighth across twelve", Image::Shape::Circle, 0.9375f, 0.125f, 0,
         {{0, 80}, {-25, 80}, {25, 80}}, {{60, 60}, {-60, 60}, {0, -80}, {80, 0}}},
        {"circle, past a full turn", Image::Shape::Circle, 1.75f, 0.5f, 0,
         {{-50, 50}, {50, 50}}, {{-50, -50}, {50, -50}}},
        {"rectangle, left half", Image::Shape::Rect, 0.5f, 0.5f, 0,
         {{-50, 50}, {-50, -50}, {-95, 95}}, {{50, 50}, {50, -50}}},
        // A quarter turn counter-clockwise: the lower right quarter goes to
        // the upper right.
        {"turned circle", Image::Shape::Circle, 0.25f, 0.25f, 90, {{50, 50}}, {{50, -50}, {-50, 50}, {-50, -50}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c;
        GameObject* o = c.Box({0, 0}, {200, 200}, kRed);
        o->SetLocalRotationZ(k.turn);
        Image* img = c.ImageOf(o);
        img->shape = k.shape;
        img->type = Image::Type::Filled;
        img->fillAmount = k.amount;
        img->fillOrigin = k.origin;
        c.Draw();
        for (Vec2 p : k.lit) EXPECT_TRUE(Near(c.At(p.x, p.y), 255, 0, 0)) << p.x << ", " << p.y;
        for (Vec2 p : k.dark) EXPECT_TRUE(Near(c.At(p.x, p.y), 0, 0, 0)) << p.x << ", " << p.y;
    }

    // A thin slice of a large disc keeps only the pixels round it.
    Canvas c;
    // 1/32 of a turn is 11.25 degrees, here just below three o'clock. The box around such a slice
    // is about 300x59 pixels, some 71,000 bytes, while the whole 600x600 disc would take
    // 1,440,000; the limit below is an eighth of that.
    Image* slice = c.ImageOf(c.Box({0, 0}, {600, 600}, kRed));
    slice->shape = Image::Shape::Circle;
    slice->type = Image::Type::Filled;
    slice->fillAmount = 1.f / 32;
    slice->fillOrigin = 0.25f;
    c.Draw();
    EXPECT_LT(c.canvas.Renderer().ShapeCacheBytes(), 600u * 600 * 4 / 8);
    // (250, -20) lies about 4.6 degrees below the axis, inside the slice; (200, -70) lies about 19
    // degrees below it, past the end.
    EXPECT_TRUE(Near(c.At(250, -20), 255, 0, 0));
    EXPECT_TRUE(Near(c.At(250, 20), 0, 0, 0));
    EXPECT_TRUE(Near(c.At(200, -70), 0, 0, 0));

    // A picture cut the same way (drawn as triangles): red frame, blue centre.
    Image* picture = c.ImageOf(c.Box({0, 0}, {200, 200}, Color::White()));
    picture->sprite = WritePicture(c.run.DataDir(), 30, 30, 10).string();
    picture->type = Image::Type::Filled;
    picture->fillAmount = 0.25f;
    picture->fillOrigin = 0.5f;
    // With the slice hidden, the points below depend on the picture alone.
    slice->gameObject()->SetActive(false);
    c.Draw();
    // The 30-pixel picture is stretched to 200 units, so its blue centre reaches about 33 units
    // from the middle: (-20, -20) is blue and (-90, -90) is frame. Scaling softens the edges,
    // hence the tolerance of 10.
    EXPECT_TRUE(Near(c.At(-20, -20), 0, 0, 255, 10)) << "the lower left quarter";
    EXPECT_TRUE(Near(c.At(-90, -90), 255, 0, 0, 10));
    for (Vec2 p : {Vec2{20, -20}, Vec2{-20, 20}, Vec2{20, 20}}) EXPECT_TRUE(Near(c.At(p.x, p.y), 0, 0, 0)) << p.x << ", " << p.y;
}

TEST(SdlRender, GradientRunsFromBottomColourToTopColour) {
    Canvas c;
    Image* img = c.ImageOf(c.Box({0, 0}, {100, 200}, kBlue));  // top blue
    // With a gradient the image's `color` is the top colour and `gradientBottom` the other end.
    img->gradient = true;
    img->gradientBottom = kRed;
    c.Draw();
    Rgba8 top = c.At(0, 99), mid = c.At(0, 0), bottom = c.At(0, -99);
    // The row read here is the second from the top, where the mix has already moved by 1.5 / 200
    // of 255, about 2, so the default tolerance would be tight.
    EXPECT_TRUE(Near(top, 0, 0, 255, 4));
    EXPECT_TRUE(Near(bottom, 255, 0, 0, 4));
    EXPECT_TRUE(Near(mid, 128, 0, 128, 4));
}

TEST(SdlRender, GradientRoundedRectangleKeepsItsColoursIntoTheCorners) {
    Canvas c;
    Image* img = c.ImageOf(c.Box({0, 0}, {200, 200}, kBlue));
    img->shape = Image::Shape::RoundedRect;
    img->cornerRadius = 40;
    img->gradient = true;
    img->gradientBottom = kRed;
    c.Draw();
    // Inside a corner's curve, beside its straight edge and in the middle:
    // the same mix at the same height.
    EXPECT_TRUE(Near(c.At(-85, 80), 26, 0, 229, 4));
    EXPECT_TRUE(Near(c.At(0, 80), 26, 0, 229, 4));
    EXPECT_TRUE(Near(c.At(85, -80), 229, 0, 26, 4));
    EXPECT_TRUE(Near(c.At(0, 0), 128, 0, 128, 4));
    EXPECT_TRUE(Near(c.At(-99, 99), 0, 0, 0));
}

TEST(SdlRender, RotationTurnsTheShape) {
    Canvas c;
    GameObject* o = c.Box({0, 0}, {100, 100}, kRed);
    o->SetLocalRotationZ(45);
    GameObject* half = c.Box({-200, 0}, {100, 100}, kBlue);
    half->SetLocalRotationZ(90);
    c.ImageOf(half)->type = Image::Type::Filled;
    c.ImageOf(half)->fillMethod = Image::Fill::Horizontal;
    c.ImageOf(half)->fillAmount = 0.5f;
    c.Draw();
    // Both probes would give the opposite result without the rotation: x = 65 is outside the
    // unturned half width of 50, and (45, 45) is inside it.
    EXPECT_TRUE(Near(c.At(65, 0), 255, 0, 0)) << "the diamond reaches 70.7 units along the axes";
    EXPECT_TRUE(Near(c.At(45, 45), 0, 0, 0)) << "its corners are gone";
    // A quarter turn counter-clockwise: its left half is now its lower half.
    EXPECT_TRUE(Near(c.At(-200, -25), 0, 0, 255));
    EXPECT_TRUE(Near(c.At(-200, 25), 0, 0, 0));
}

TEST(SdlRender, ShapesAreDrawnOnceAndKeptWithinTheirBudget) {
    Canvas c;
    Image* bar = c.ImageOf(c.Box({0, 0}, {300, 40}, kBlue));
    bar->shape = Image::Shape::RoundedRect;
    bar->cornerRadius = 12;
    Image* dot = c.ImageOf(c.Box({0, 200}, {60, 60}, kRed));
    dot->shape = Image::Shape::Circle;
    c.Draw();
    // The first frame has to make the shapes; the second finds them in the cache and renders none.
    EXPECT_GT(c.canvas.Renderer().LastStats().shapeRenders, 0);
    c.Draw();
    EXPECT_EQ(c.canvas.Renderer().LastStats().shapeRenders, 0);

    // A bar that grows every frame keeps its corner pieces.
    for (int i = 1; i <= 5; ++i) {
        // Only the height changes, from 65 up to 165, while the radius stays 12. If the cache were
        // keyed by the full size, each step would cost a new render.
        bar->gameObject()->SetSizeDelta({300, 40.f + 25.f * float(i)});
        c.Draw();
        EXPECT_EQ(c.canvas.Renderer().LastStats().shapeRenders, 0) << i;
    }
    EXPECT_TRUE(Near(c.At(0, 80), 0, 0, 255)) << "the grown bar";

    // A budget too small to hold anything forces eviction, while each new dot size asks for a new
    // shape. What the current frame uses must survive, or the dot read below would be missing.
    c.canvas.Renderer().SetShapeCacheBudget(1);
    for (int i = 0; i < 5; ++i) {
        dot->gameObject()->SetSizeDelta({40.f + 10.f * float(i), 40.f + 10.f * float(i)});
        c.Draw();
    }
    EXPECT_LE(c.canvas.Renderer().ShapeCacheEntries(), 5u) << "only what this frame drew stays";
    EXPECT_TRUE(Near(c.At(0, 200), 255, 0, 0));
}

TEST(SdlRender, MaskClipsChildrenToItsRectangle) {
    Canvas c;
    // The mask's own image has alpha 0 and still clips: being invisible does not switch a mask
    // off. Masks intersect down the tree, so `wide` is cut to x -50..50 and the blue bar, which
    // would span -20..80, to the 10 units of `inner`.
    GameObject* area = c.Box({0, 0}, {100, 100}, Color{1, 1, 1, 0});
    c.ImageOf(area)->mask = true;
    GameObject* wide = c.Box({0, 0}, {300, 40}, kRed, area);
    GameObject* inner = c.Box({0, 0}, {10, 10}, Color{1, 1, 1, 0}, wide);
    c.ImageOf(inner)->mask = true;
    c.Box({30, 0}, {100, 10}, kBlue, inner);  // masked twice: only x -5..5 shows
    c.Box({200, 0}, {40, 40}, kBlue);           // a sibling of the mask is not clipped
    c.Draw();
    EXPECT_TRUE(Near(c.At(40, 0), 255, 0, 0));
    EXPECT_TRUE(Near(c.At(49, 0), 255, 0, 0));
    EXPECT_TRUE(Near(c.At(51, 0), 0, 0, 0));
    EXPECT_TRUE(Near(c.At(-120, 0), 0, 0, 0));
    // The blue bar would cover this point if the inner mask were ignored.
    EXPECT_TRUE(Near(c.At(30, 0), 255, 0, 0));
    EXPECT_TRUE(Near(c.At(0, 0), 0, 0, 255));
    EXPECT_TRUE(Near(c.At(200, 0), 0, 0, 255));
}

TEST(SdlRender, PicturesTintAndNineSliceKeepsTheirBorder) {
    Canvas c;
    auto dir = c.run.DataDir();
    std::string file = WritePicture(dir, 30, 30, 10).string();

    GameObject* simple = c.Box({-150, 0}, {200, 100}, Color::White());
    c.ImageOf(simple)->sprite = file;
    GameObject* sliced = c.Box({150, 0}, {200, 100}, Color::White());
    c.ImageOf(sliced)->sprite = file;
    c.ImageOf(sliced)->type = Image::Type::Sliced;
    c.ImageOf(sliced)->sliceBorder = 10;
    GameObject* tinted = c.Box({0, 200}, {30, 30}, Color{1, 1, 1, 0.5f});
    c.ImageOf(tinted)->sprite = file;
    c.Draw();

    // 30 units in from the left edge: inside a border scaled up 6.7 times,
    // but past the 10-unit border of the sliced one.
    EXPECT_TRUE(Near(c.At(-250 + 30, 0), 255, 0, 0, 10));
    EXPECT_TRUE(Near(c.At(50 + 30, 0), 0, 0, 255, 10));
    EXPECT_TRUE(Near(c.At(50 + 4, 0), 255, 0, 0, 10));
    // 5 units below the top edge, within the 10-unit border, which keeps its size in height as
    // well.
    EXPECT_TRUE(Near(c.At(150, 45), 255, 0, 0, 10));
    EXPECT_TRUE(Near(c.At(150, 0), 0, 0, 255, 10));
    EXPECT_TRUE(Near(c.At(0, 200), 0, 0, 128, 10)) << "half alpha over black";

    // A missing picture draws as a plain shape, with one warning.
    LogCapture log;
    GameObject* missing = c.Box({0, -200}, {20, 20}, kRed);
    c.ImageOf(missing)->sprite = "Pictures/none";
    c.Draw();
    c.Draw();
    EXPECT_TRUE(Near(c.At(0, -200), 255, 0, 0));
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
}

TEST(SdlRender, ScreenshotsWriteTheRequestedAndPeriodicFrames) {
    Canvas c;
    c.Box({0, 0}, {640, 640}, kBlue);
    auto dir = c.run.DataDir() / "shots";
    // Nothing is configured yet, so this request is dropped, not kept for later.
    Screenshots::Request("ignored while off");
    Screenshots::Configure(dir, 3);
    Screenshots::Request("dialog two/buttons");
    auto due = Screenshots::TakeDue(2);
    // Frame 2 is no multiple of 3, so only the request is due. The space and the slash in its name
    // both become underscores, which keeps the file directly in `dir`.
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0], dir / "dialog_two_buttons.png");
    // The request was used up by the call before, and 4 is no multiple of 3 either.
    EXPECT_TRUE(Screenshots::TakeDue(4).empty());
    due = Screenshots::TakeDue(6);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0], dir / "frame_000006.png");

    // TakeDue only hands out paths; drawing and saving are left to the caller.
    c.Draw();
    ASSERT_TRUE(c.canvas.SavePng(due[0]));
    SDL_Surface* back = IMG_Load(due[0].c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->w, 640);
    // Converted to a known layout, so that the pixel can be read as one 32-bit number whatever
    // format the file was loaded in.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(back, SDL_PIXELFORMAT_ARGB8888, 0);
    // `pitch` is in bytes and a pixel takes 4, so this is row 320, column 320. The mask on the
    // next line leaves out alpha.
    uint32_t p = static_cast<uint32_t*>(argb->pixels)[320 * argb->pitch / 4 + 320];
    EXPECT_EQ(p & 0xFFFFFF, 0x0000FFu);
    SDL_FreeSurface(argb);
    SDL_FreeSurface(back);
    Screenshots::Disable();
    Screenshots::Request("after");
    // 9 is a multiple of 3, so an empty result shows that the periodic frames have stopped along
    // with the requests.
    EXPECT_TRUE(Screenshots::TakeDue(9).empty());
}
