/*
 * Draws the song cards' pictures and the star and crown marks from plain shapes and icon glyphs,
 * with no image files. A static table gives a card name its colours, motif and icon; Draw looks
 * the name up, clears the host, paints the gradient ground, hands a Painter to the motif's
 * function, then lays the emblem and the number on top. Motif functions work in fractions of the
 * host's shorter side, so one set of figures fits any card size. Star views are built once with
 * both shapes inside and afterwards only switched and recoloured. Hosts and star views both carry
 * a small component holding the name last shown, which lets a repeated request return early.
 */
#include "ui/card_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>

#include "engine/icons.h"
#include "engine/world.h"
#include "ui/menu_look.h"

namespace kf::card_art {

namespace {

using namespace menu_look;

// A new motif needs a paint function and a case in Draw's switch, and perhaps a place in Draw's
// tests for the emblem's height, size and badge.
enum class Motif { Ripples, Equaliser, Waveform, Sunset, Record, Keys, Orbit, NightSky, Halftone, Beams, Glyph,
                   Snowfall, Rain, Faded, Spectrum };

// One row of the picture table. The name is more than a key: it seeds the scattered motifs, and on
// numbered cards it is also the source of the printed number.
struct Spec {
    const char* name;
    Color top, bottom;
    Motif motif;
    // Must not be null, since Draw reads its first character to see whether there is an emblem.
    const char* icon;  // may be empty
    // Sunset, Keys, NightSky, Snowfall, Faded and Spectrum bring their own colours and do not read
    // it.
    Color accent;      // the motif's own colour
    // Set this only where the name is a decimal number, because Draw parses the name to print it.
    bool numbered;
};

// Unpacks 0xRRGGBB; the casts keep the low byte after each shift, so 0x3A7BFF gives 0x3A, 0x7B and
// 0xFF.
constexpr Color C(uint32_t rgb) { return Color::Rgba8(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)); }

// The table is built on the first call and never changed, so pointers into it, such as Find's
// result, stay valid. Names copies the rows in this order, so the numbered cards have to stay
// first.
const std::vector<Spec>& Specs() {
    static const std::vector<Spec> specs = {
        {"0", C(0x3A7BFF), C(0x2B1A6B), Motif::Ripples, "music", C(0xBFD6FF), true},
        {"1", C(0xFF6F61), C(0x6B1F5A), Motif::Equaliser, "", C(0xFFE1D6), true},
        {"2", C(0x19C3B0), C(0x123A6B), Motif::Waveform, "headphones", C(0xC8FFF6), true},
        {"3", C(0xFFB347), C(0xB23A48), Motif::Sunset, "", C(0xFFF1B8), true},
        {"4", C(0x9D6BFF), C(0x1E1B4B), Motif::Record, "", C(0xFF7EB6), true},
        {"5", C(0x5EE6A8), C(0x155E52), Motif::Keys, "leaf", C(0xFFFFFF), true},
        {"6", C(0xFF7EB6), C(0x5B2A86), Motif::Orbit, "", C(0xFFE3F1), true},
        {"7", C(0x6EC6FF), C(0x243C72), Motif::NightSky, "moon", C(0xFFFFFF), true},
        {"8", C(0xB8F35A), C(0x1F7A6B), Motif::Halftone, "bolt", C(0xF4FFD6), true},
        {"9", C(0xE040FB), C(0x311B92), Motif::Beams, "magic", C(0xF6D6FF), true},
        {"10", C(0xFFD166), C(0x8A4B2A), Motif::Ripples, "trophy", C(0xFFF3D1), true},
        {"11", C(0x3DE1FF), C(0x5B3CC4), Motif::Equaliser, "microphone", C(0xE0FAFF), true},
        {"12", C(0xFF8FA3), C(0x7A1E48), Motif::Glyph, "heart", C(0xFFE3E8), true},
        {"13", C(0xFF9F43), C(0xC0392B), Motif::Waveform, "fire", C(0xFFF0D9), true},
        {"14", C(0xB39DFF), C(0x3C3F74), Motif::Keys, "music", C(0xFFFFFF), true},
        {"15", C(0x2EE6D6), C(0x173F73), Motif::Orbit, "rocket", C(0xD6FFFB), true},
        {"16", C(0xFFC3A0), C(0x8E4A7E), Motif::Sunset, "paper-plane", C(0xFFF4EC), true},
        {"17", C(0x8F5BFF), C(0x1A1033), Motif::Record, "", C(0x3DE1FF), true},
        {"18", C(0x43E97B), C(0x1B3A5C), Motif::Halftone, "globe", C(0xDDFFE9), true},
        {"19", C(0xFF5E62), C(0x5F2C82), Motif::Beams, "bolt", C(0xFFE0E1), true},
        {"20", C(0xA1E3FF), C(0x3557C4), Motif::NightSky, "compass", C(0xFFFFFF), true},
        {"card_vesk_alone", C(0x1B2A6B), C(0x050A24), Motif::NightSky, "moon", C(0xFFFFFF), false},
        {"card_vesk_faded", C(0xC9B6E4), C(0x5A4E7C), Motif::Faded, "cloud", C(0xFFFFFF), false},
        {"card_vesk_the_spectre", C(0x2A1446), C(0x0A0614), Motif::Spectrum, "eye", C(0xFFFFFF), false},
        {"card_bad_day", C(0x7484A6), C(0x232B45), Motif::Rain, "umbrella", C(0xDCE6FF), false},
        {"card_best_of_me", C(0xFFB75E), C(0xC8527A), Motif::Sunset, "heart", C(0xFFF6E0), false},
        {"card_christmas_snow", C(0x2E9B6A), C(0x0B3D2E), Motif::Snowfall, "snowflake", C(0xFFFFFF), false},
        {"card_despacito", C(0xFF6A3D), C(0x9A1B5B), Motif::Ripples, "sun", C(0xFFE7C2), false},
    };
    return specs;
}

// A plain scan with exact comparison: "7" is found, "07" is not. Returns null for an unknown name.
const Spec* Find(std::string_view name) {
    for (const Spec& s : Specs())
        if (name == s.name) return &s;
    return nullptr;
}

// A small fixed generator: the same picture always scatters its stars the
// same way.
struct Scatter {
    uint32_t state;
    // Steps a linear congruential generator, whose unsigned arithmetic wraps at 32 bits. The low
    // eight bits, the least random ones, are dropped; the remaining 24 fit a float exactly, so the
    // result is at least 0 and stays below 1.
    float Next() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    }
};

// The 32-bit FNV-1a hash of the name. The cast to uint8_t keeps a negative char from spreading its
// sign over the upper bits.
uint32_t Seed(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

// Who draws: the host's size and helpers placing shapes in units of it,
// (0, 0) at its centre, +y up.
struct Painter {
    GameObject* host;
    // The host's shorter side, the unit for all lengths below. On a square host the visible area
    // runs from -0.5 to 0.5 both ways.
    float s;

    // Scales position and size by s: with s = 200, x = -0.27 becomes -54 and w = 0.4 becomes 80.
    // The turn is in degrees. Shapes made later cover earlier ones, so the order of calls in a
    // motif is its layering.
    GameObject* Put(const char* name, float x, float y, float w, float h, float turn = 0) const {
        GameObject* o = host->CreateChild(name);
        o->SetLocalPosition({x * s, y * s, 0});
        o->SetSizeDelta({w * s, h * s});
        if (turn != 0) o->SetLocalRotationZ(turn);
        return o;
    }
    Image* Disc(float x, float y, float d, Color c) const {
        Image* i = Shape(Put("Disc", x, y, d, d), Image::Shape::Circle, c);
        i->raycastTarget = false;
        return i;
    }
    // A corner radius of half the shorter side gives fully round ends: 0.075 by 0.42 at s = 200 is
    // 15 wide with a radius of 7.5.
    Image* Bar(float x, float y, float w, float h, Color c, float turn = 0) const {
        Image* i = Shape(Put("Bar", x, y, w, h, turn), Image::Shape::RoundedRect, c, std::min(w, h) * s / 2);
        i->raycastTarget = false;
        return i;
    }
    // Unlike Bar, the corners are square unless a radius is given, and that radius is also a
    // fraction of the host.
    Image* Block(float x, float y, float w, float h, Color c, float radius = 0) const {
        Image* i = Shape(Put("Block", x, y, w, h), Image::Shape::RoundedRect, c, radius * s);
        i->raycastTarget = false;
        return i;
    }
    // The box is 1.4 times the icon's size, which leaves a margin round the glyph.
    Label* Glyph(const char* icon, float x, float y, float size, Color c) const {
        Label* l = Icon(Put("Icon", x, y, size * 1.4f, size * 1.4f), icon, size * s, c);
        return l;
    }
};

Color White(float a) { return Color::White().WithAlpha(a); }
Color Ink(float a) { return Color::Rgba8(10, 6, 24).WithAlpha(a); }

// The widest disc, 1.22, is larger than the card and relies on the host's mask to be cut at the
// edge. Four layers add up inside 0.44, one remains beyond 0.94.
void Ripples(const Painter& p, const Spec& spec) {
    // Rings spreading from the middle: translucent discs, each brighter
    // where it overlaps the next.
    for (float d : {1.22f, 0.94f, 0.68f, 0.44f}) p.Disc(0, 0, d, spec.accent.WithAlpha(0.11f));
    p.Disc(0, 0, 0.26f, spec.accent.WithAlpha(0.22f));
}

void Equaliser(const Painter& p, const Spec& spec) {
    static constexpr std::array<float, 7> heights{0.22f, 0.42f, 0.62f, 0.36f, 0.54f, 0.30f, 0.18f};
    const float w = 0.075f, gap = 0.04f, base = -0.3f;
    // Three steps left of the middle, -0.345, so that seven bars end at +0.345 and sit centred.
    // Another number of bars needs another start.
    float x = -3 * (w + gap);
    for (float h : heights) {
        // Shapes are placed by their centre, so adding half the height stands the bars on one base
        // line; the tallest, 0.62, reaches 0.32.
        Image* bar = p.Bar(x, base + h / 2, w, h, spec.accent.WithAlpha(0.9f));
        bar->gradient = true;
        bar->gradientBottom = spec.accent.WithAlpha(0.35f);
        x += w + gap;
    }
    p.Block(0, base - 0.035f, 0.8f, 0.018f, White(0.35f), 0.009f);
}

void Waveform(const Painter& p, const Spec& spec) {
    // A sound's envelope, mirrored about the middle line.
    const int n = 17;
    for (int i = 0; i < n; ++i) {
        float t = float(i) / float(n - 1);
        // A half sine, zero at both ends, times a ripple between 0.55 and 1. In the middle, t =
        // 0.5, it is about 1 * (0.55 + 0.45 * 0.71) = 0.87.
        float env = std::sin(t * 3.14159f) * (0.55f + 0.45f * std::fabs(std::sin(t * 11.f)));
        // The 0.06 keeps the end bars visible where the envelope is zero; the middle bar comes to
        // about 0.51.
        float h = 0.06f + 0.52f * env;
        p.Bar(-0.4f + 0.8f * t, 0, 0.03f, h, spec.accent.WithAlpha(0.85f));
    }
}

// Mixes towards black: the opaque colours of shapes that must cover each
// other without showing a seam.
Color Deeper(Color c, float k) { return {c.r * (1 - k), c.g * (1 - k), c.b * (1 - k), 1}; }

void Sunset(const Painter& p, const Spec& spec) {
    Image* sun = p.Disc(0, 0.08f, 0.54f, Color::Rgba8(255, 240, 190));
    sun->gradient = true;
    sun->gradientBottom = Color::Rgba8(255, 130, 130);
    // The sea hides the sun's lower part: a band with the square's own
    // rounded corners at the bottom, its top squared off by a second band.
    Color sea = Deeper(spec.bottom, 0.35f);
    // Spans -0.5 to -0.04, hiding the sun below that height, as the sun's disc reaches down to
    // -0.19. The 0.17 radius must match the ground's in Draw, or the corners will not line up.
    Image* deep = p.Block(0, -0.27f, 1, 0.46f, sea, 0.17f);
    deep->gradient = true;
    deep->gradientBottom = Deeper(spec.bottom, 0.6f);
    // Shares the first band's top edge at -0.04 and has to reach below -0.21, where the curve of
    // that band's upper corners ends; it goes down to -0.28.
    p.Block(0, -0.16f, 1, 0.24f, sea);
    // The sun's road on the water.
    for (int i = 0; i < 4; ++i) {
        // Streaks get lower, narrower and fainter: the first is 0.46 wide at alpha 0.75, the last
        // 0.19 wide at 0.30.
        float y = -0.1f - 0.075f * float(i), w = 0.46f - 0.09f * float(i);
        p.Bar(0, y, w, 0.022f, Color::Rgba8(255, 210, 170).WithAlpha(0.75f - 0.15f * float(i)));
    }
}

void Record(const Painter& p, const Spec& spec) {
    p.Disc(0, 0, 0.88f, Color::Rgba8(14, 10, 26));
    // Nested faint discs, so the layers add up and the record grows slightly lighter towards its
    // label.
    for (float d : {0.8f, 0.7f, 0.6f, 0.5f}) p.Disc(0, 0, d, White(0.035f));
    // The light catching the grooves on one side.
    p.Bar(0.16f, 0.16f, 0.34f, 0.05f, White(0.10f), -45);
    Image* label = p.Disc(0, 0, 0.32f, spec.accent);
    label->gradient = true;
    label->gradientBottom = spec.bottom;
    // The same colour as the record itself, which makes the dot read as a hole through the label.
    p.Disc(0, 0, 0.05f, Color::Rgba8(14, 10, 26));
}

void Keys(const Painter& p, const Spec& spec) {
    const int white = 7;
    const float left = -0.42f, width = 0.84f, top = -0.02f, bottom = -0.40f;
    // Seven keys of 0.12 each; the 0.012 taken off when drawing leaves the gaps between them.
    const float kw = width / float(white);
    for (int i = 0; i < white; ++i)
        p.Block(left + kw * (float(i) + 0.5f), (top + bottom) / 2, kw - 0.012f, top - bottom, White(0.92f), 0.015f);
    // Black keys sit on the borders between white ones, the first at -0.42 + 0.12 = -0.30. Index 2
    // is left out, as a piano has no black key between E and F. They are drawn after the white
    // keys to lie over them.
    for (int i : {0, 1, 3, 4, 5})
        p.Block(left + kw * float(i + 1), top - 0.11f, kw * 0.58f, 0.22f, Color::Rgba8(20, 14, 40), 0.012f);
}

void Orbit(const Painter& p, const Spec& spec) {
    Image* planet = p.Disc(0, 0, 0.42f, spec.accent);
    planet->gradient = true;
    planet->gradientBottom = spec.bottom;
    // Drawn after the planet, so the ring passes in front of it.
    p.Bar(0, 0, 0.9f, 0.045f, White(0.55f), 18);
    p.Disc(0.34f, 0.2f, 0.07f, White(0.9f));
    p.Disc(-0.3f, -0.26f, 0.045f, White(0.7f));
    p.Disc(-0.22f, 0.3f, 0.03f, White(0.6f));
}

// Stars are seeded by the picture's name, so two night skies differ while each stays the same on
// every draw. The hill is a disc centred far below the card; just its top, up to -0.30, shows
// inside the mask.
void NightSky(const Painter& p, const Spec& spec, std::string_view name) {
    Scatter r{Seed(name)};
    for (int i = 0; i < 18; ++i) {
        // Each star takes four numbers in a fixed order: x, y, size, brightness. An extra Next in
        // the loop would move all the stars after it.
        float x = -0.4f + 0.8f * r.Next(), y = -0.4f + 0.8f * r.Next();
        float d = 0.015f + 0.03f * r.Next();
        p.Disc(x, y, d, White(0.35f + 0.5f * r.Next()));
    }
    // A hill against the sky.
    p.Disc(0, -0.95f, 1.3f, Ink(0.35f));
}

void Halftone(const Painter& p, const Spec& spec) {
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 6; ++col) {
            float x = -0.36f + 0.144f * float(col), y = -0.36f + 0.144f * float(row);
            float k = (float(col) + float(5 - row)) / 10.f;  // larger towards the lower left
            // k is 0 at column 0, row 5, the top left as +y is up, and 1 at column 5, row 0.
            // Diameters go from 0.115 down to 0.03, below the 0.144 spacing, so dots never touch.
            p.Disc(x, y, 0.03f + 0.085f * (1 - k), spec.accent.WithAlpha(0.55f));
        }
}

// Three parallel bars at one angle; where the translucent ones overlap they add up.
void Beams(const Painter& p, const Spec& spec) {
    p.Bar(-0.12f, 0.02f, 0.86f, 0.11f, spec.accent.WithAlpha(0.35f), 38);
    p.Bar(0.1f, -0.04f, 0.86f, 0.07f, spec.accent.WithAlpha(0.5f), 38);
    p.Bar(0.02f, 0.1f, 0.7f, 0.035f, White(0.55f), 38);
}

// Here the row's icon is the motif itself, large and faint, which is why Draw adds no emblem to
// it.
void Glyph(const Painter& p, const Spec& spec) {
    p.Glyph(spec.icon, 0.12f, -0.08f, 0.8f, spec.accent.WithAlpha(0.22f));
    p.Disc(-0.2f, 0.22f, 0.16f, White(0.18f));
}

void Snowfall(const Painter& p, const Spec& spec, std::string_view name) {
    Scatter r{Seed(name)};
    for (int i = 0; i < 22; ++i) {
        // Flakes start at -0.28, just above the top of the settled snow at -0.31.
        float x = -0.4f + 0.8f * r.Next(), y = -0.28f + 0.68f * r.Next();
        p.Disc(x, y, 0.02f + 0.035f * r.Next(), White(0.5f + 0.4f * r.Next()));
    }
    // Snow settled along the bottom, in drifts that keep off the corners.
    p.Disc(0, -0.98f, 1.34f, White(0.9f));
    p.Disc(-0.2f, -0.66f, 0.5f, White(0.9f));
    p.Disc(0.22f, -0.7f, 0.52f, White(0.82f));
}

void Rain(const Painter& p, const Spec& spec, std::string_view name) {
    Scatter r{Seed(name)};
    for (int i = 0; i < 16; ++i) {
        float x = -0.38f + 0.76f * r.Next(), y = -0.34f + 0.5f * r.Next();
        p.Bar(x, y, 0.018f, 0.1f, spec.accent.WithAlpha(0.55f), -14);
    }
    // Drawn after the drops so that it covers those starting inside it. Draw leaves out the emblem
    // for this motif, as the cloud takes its place.
    p.Glyph("cloud", 0, 0.2f, 0.42f, White(0.85f));
}

void Faded(const Painter& p, const Spec& spec) {
    // Strips going down get shorter and fainter, from 0.9 wide at alpha 0.42 to 0.65 at 0.095, so
    // the picture seems to dissolve.
    for (int i = 0; i < 6; ++i) {
        float y = 0.3f - 0.13f * float(i);
        p.Block(0, y, 0.9f - 0.05f * float(i), 0.06f, White(0.42f - 0.065f * float(i)), 0.03f);
    }
}

void Spectrum(const Painter& p, const Spec& spec) {
    static constexpr std::array<uint32_t, 7> colours{0xFF4D6D, 0xFF9F1C, 0xFFE066, 0x5EE6A8,
                                                     0x3DE1FF, 0x6C7BFF, 0xC86BFF};
    // Read with the index of colours, so both arrays must have the same length.
    static constexpr std::array<float, 7> heights{0.34f, 0.56f, 0.44f, 0.68f, 0.5f, 0.38f, 0.26f};
    const float w = 0.08f, gap = 0.035f, base = -0.32f;
    for (size_t i = 0; i < colours.size(); ++i) {
        float x = -3 * (w + gap) + float(i) * (w + gap);
        Image* bar = p.Bar(x, base + heights[i] / 2, w, heights[i], C(colours[i]));
        bar->gradient = true;
        bar->gradientBottom = C(colours[i]).WithAlpha(0.2f);
    }
}

// Remembers which picture a host shows.
class CardPicture : public Component {
public:
    // Empty when the host shows no picture.
    std::string name;
};

// Shown returns a reference, so its "nothing" answer needs a string that outlives the call.
const std::string kNone;

}  // namespace

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Spec& s : Specs()) out.push_back(s.name);
        return out;
    }();
    return names;
}

bool HasPicture(std::string_view cardImage) { return Find(cardImage) != nullptr; }

// Accepts a null host. The reference is to the host's own tag, so a later Draw changes the text
// behind it; copy it to keep it.
const std::string& Shown(const GameObject* host) {
    auto* tag = host ? host->GetComponent<CardPicture>() : nullptr;
    return tag ? tag->name : kNone;
}

// The host must not be null and should have no children of its own, because all of them are
// destroyed here.
bool Draw(GameObject* host, std::string_view picture) {
    auto* tag = host->GetComponent<CardPicture>();
    if (!tag) tag = host->AddComponent<CardPicture>();
    const Spec* spec = Find(picture);
    // Since a repeat stops here, a host that was resized keeps its old picture size until another
    // name is drawn. The test of spec matters for an empty name: it equals the tag of a cleared
    // host but still has to return false.
    if (tag->name == picture && spec) return true;  // already drawn
    tag->name = spec ? std::string(picture) : std::string();
    World& world = host->world();
    // Walking by index counts on Destroy leaving the child list as it is during the loop; if
    // children left it at once, every second one would be skipped.
    for (size_t i = 0; i < host->ChildCount(); ++i) world.Destroy(host->Child(i));
    Image* ground = host->GetComponent<Image>();
    if (!spec) {
        // The image is switched off rather than removed; a later successful Draw switches it on
        // again.
        if (ground) ground->SetEnabled(false);
        return false;
    }
    Vec2 size = host->Size();
    float s = std::min(size.x, size.y);
    ground = Gradient(host, Image::Shape::RoundedRect, spec->top, spec->bottom, s * 0.17f);
    ground->SetEnabled(true);
    // Several motifs reach past the card, such as Ripples with its 1.22 disc, and need this
    // clipping.
    ground->mask = true;
    ground->raycastTarget = false;
    Painter p{host, s};
    // There is no default case, so a compiler that checks enum switches can point out a motif left
    // without one.
    switch (spec->motif) {
        case Motif::Ripples: Ripples(p, *spec); break;
        case Motif::Equaliser: Equaliser(p, *spec); break;
        case Motif::Waveform: Waveform(p, *spec); break;
        case Motif::Sunset: Sunset(p, *spec); break;
        case Motif::Record: Record(p, *spec); break;
        case Motif::Keys: Keys(p, *spec); break;
        case Motif::Orbit: Orbit(p, *spec); break;
        case Motif::NightSky: NightSky(p, *spec, spec->name); break;
        case Motif::Halftone: Halftone(p, *spec); break;
        case Motif::Beams: Beams(p, *spec); break;
        case Motif::Glyph: Glyph(p, *spec); break;
        case Motif::Snowfall: Snowfall(p, *spec, spec->name); break;
        case Motif::Rain: Rain(p, *spec, spec->name); break;
        case Motif::Faded: Faded(p, *spec); break;
        case Motif::Spectrum: Spectrum(p, *spec); break;
    }
    // The motif's emblem, where the motif leaves room for it.
    if (*spec->icon && spec->motif != Motif::Glyph && spec->motif != Motif::Rain) {
        // low and high tell where the emblem has to make room: Keys fill the lower half and push
        // it up to 0.2, NightSky and Faded to 0.12, the rest keep it centred. Card "5" gets y =
        // 0.2 and size 0.24, card "7" y = 0.12 and size 0.3.
        bool low = spec->motif == Motif::Keys;
        bool high = spec->motif == Motif::NightSky || spec->motif == Motif::Faded;
        float y = low ? 0.2f : high ? 0.12f : 0.f;
        float emblem = spec->motif == Motif::Ripples || high ? 0.3f : 0.24f;
        // Over a busy motif the emblem gets a disc of its own to read on.
        bool busy = spec->motif == Motif::Waveform || spec->motif == Motif::Equaliser ||
                    spec->motif == Motif::Halftone || spec->motif == Motif::Beams || spec->motif == Motif::Orbit ||
                    spec->motif == Motif::Spectrum;
        if (busy) {
            // 0.24 * 1.75 = 0.42, just the width of Orbit's planet, which the badge therefore
            // covers. The colours are opaque so the motif does not shine through.
            Image* badge = p.Disc(0, y, emblem * 1.75f, Deeper(spec->bottom, 0.25f));
            badge->gradient = true;
            badge->gradientBottom = Deeper(spec->bottom, 0.45f);
        }
        p.Glyph(spec->icon, 0, y, emblem, Color::White().WithAlpha(0.95f));
    }
    if (spec->numbered) {
        GameObject* tagObject = p.Put("Number", -0.27f, 0.34f, 0.4f, 0.2f);
        Label* number = Line(tagObject, 0.15f * s, White(0.8f), Label::Font::Bold, Label::Align::Left);
        // Pads to two digits: "7" prints as 07, "10" stays 10. A name without leading digits would
        // print 00.
        number->text = fmt::format("{:02}", std::atoi(spec->name));
    }
    return true;
}

namespace {

constexpr Vec2 kStarSize{30, 30};
constexpr Vec2 kCrownSize{34, 28};
// White at low opacity, so an unlit mark is a faint shade of whatever lies under it.
constexpr Color kDarkStar{1, 1, 1, 0.16f};
constexpr Color kJewel = Color::Rgba8(255, 246, 214);

// A crown of three points over a band, each point a turned square whose
// lower half the band hides, with a jewel on its tip.
void BuildCrown(GameObject* crown, float k) {
    const float w = kCrownSize.x * k, h = kCrownSize.y * k;
    // The square is turned by 45 degrees, so its tip lies 0.707 of its side above its centre.
    auto point = [&](float x, float side, float y) {
        GameObject* o = crown->CreateChild("Point");
        o->SetLocalPosition({x, y, 0});
        o->SetSizeDelta({side, side});
        o->SetLocalRotationZ(45);
        Shape(o, Image::Shape::Rect, kGold)->raycastTarget = false;
    };
    point(-w * 0.3f, h * 0.4f, -h * 0.1f);
    point(w * 0.3f, h * 0.4f, -h * 0.1f);
    point(0, h * 0.5f, 0);
    // Made after the points to cover their lower halves. It spans -0.5h to -0.22h, ending at the
    // lower edge of the crown's box.
    GameObject* band = crown->CreateChild("Band");
    band->SetLocalPosition({0, -h * 0.36f, 0});
    band->SetSizeDelta({w * 0.86f, h * 0.28f});
    Shape(band, Image::Shape::RoundedRect, kGoldDeep, h * 0.06f)->raycastTarget = false;
    for (float x : {-w * 0.3f, 0.f, w * 0.3f}) {
        GameObject* jewel = crown->CreateChild("Jewel");
        // The tips' heights: for the middle point 0.5h * 0.707 = 0.354h, for the side ones 0.4h *
        // 0.707 - 0.1h = 0.183h. Change these together with the points above.
        float top = x == 0 ? h * 0.354f : h * 0.183f;
        jewel->SetLocalPosition({x, top, 0});
        jewel->SetSizeDelta({h * 0.2f, h * 0.2f});
        Shape(jewel, Image::Shape::Circle, kJewel)->raycastTarget = false;
    }
}

// Tells the parts apart by the names BuildCrown gave them and treats any other child as a point,
// so a renamed part would get the wrong colour. All children must have an Image. Unlit jewels turn
// clear, leaving the points and band as the faint shape.
void PaintCrown(GameObject* crown, bool lit) {
    for (size_t i = 0; i < crown->ChildCount(); ++i) {
        GameObject* part = crown->Child(i);
        Image* image = part->GetComponent<Image>();
        if (part->Name() == "Jewel")
            image->color = lit ? kJewel : Color::Clear();
        else
            image->color = !lit ? kDarkStar : part->Name() == "Band" ? kGoldDeep : kGold;
    }
}

class StarView : public Component {
public:
    float scale = 1;
    // Empty until the first picture is set, so that first call is not taken for a repeat.
    std::string shown;
};

}  // namespace

GameObject* MakeStarView(GameObject* parent, float scale) {
    GameObject* star = parent->CreateChild("Star");
    star->SetSizeDelta(kStarSize * scale);
    star->AddComponent<StarView>()->scale = scale;
    GameObject* glyph = star->CreateChild("StarGlyph");
    glyph->SetSizeDelta(kStarSize * scale);
    Icon(glyph, "star", kStarSize.y * 0.9f * scale, kGold);
    GameObject* crown = star->CreateChild("CrownShape");
    crown->SetSizeDelta(kCrownSize * scale);
    BuildCrown(crown, scale);
    // Has to come last: it finds both shapes by name, hides the crown and sets the unlit colour in
    // place of the gold they were built with.
    ShowStarPicture(star, kStarDark);
    return star;
}

// Does nothing on an object without a StarView. A name other than the four known ones shows as an
// unlit star, yet is remembered as given.
void ShowStarPicture(GameObject* star, std::string_view picture) {
    auto* view = star->GetComponent<StarView>();
    if (!view || view->shown == picture) return;
    view->shown = std::string(picture);
    bool crown = picture == kCrownLight || picture == kCrownDark;
    bool lit = picture == kCrownLight || picture == kStarLight;
    GameObject* glyph = star->FindChild("StarGlyph");
    GameObject* shape = star->FindChild("CrownShape");
    glyph->SetActive(!crown);
    shape->SetActive(crown);
    // The view takes the size of the visible shape, so layout round it shifts between 30 by 30 and
    // 34 by 28, times the scale.
    star->SetSizeDelta((crown ? kCrownSize : kStarSize) * view->scale);
    if (crown)
        PaintCrown(shape, lit);
    else
        glyph->GetComponent<Label>()->color = lit ? kGold : kDarkStar;
}

// Returns a copy, empty for null or for an object that is not a star view.
std::string StarShown(const GameObject* star) {
    auto* view = star ? star->GetComponent<StarView>() : nullptr;
    return view ? view->shown : std::string();
}

Image* BackCardDefault(GameObject* o) {
    Image* back = Surface(o, kCardRadius);
    back->type = Image::Type::Sliced;
    return back;
}

}  // namespace kf::card_art
