// Shapes drawn on the CPU into pictures that the renderer keeps as textures
// and then only copies: the corner pieces of rounded rectangles, and whole
// rectangles, rounded rectangles and ellipses, with antialiased curves, a
// vertical colour run and the fill cuts. Pixels are ARGB8888 with straight
// alpha, so a copy blended over the screen looks as the shape drawn there.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace kf {

enum class ShapeKind : uint8_t {
    // The quarter of a rounded rectangle at that corner: `w` x `h` pixels
    // whose outer edges are the rectangle's, holding the curve of radii
    // (rx, ry); everything beyond the curve's reach is inside.
    CornerTopLeft,
    CornerTopRight,
    CornerBottomLeft,
    CornerBottomRight,
    Rect,
    Rounded,  // corners of radii (rx, ry)
    Ellipse,  // the ellipse inscribed in the rectangle
};

enum class ShapeCut : uint8_t {
    None,
    Radial,      // clockwise from `origin` (twelve o'clock at 0), `amount` of a turn
    Horizontal,  // from the left edge, `amount` of the width
    Vertical,    // from the bottom edge, `amount` of the height
};

struct ShapeSpec {
    ShapeKind kind = ShapeKind::Rect;
    int w = 0, h = 0;
    float rx = 0, ry = 0;
    // Colours of the first and the last row; the rows between run evenly
    // from one to the other (a vertical gradient, or one colour).
    SDL_Color first{255, 255, 255, 255}, last{255, 255, 255, 255};
    ShapeCut cut = ShapeCut::None;  // whole shapes only
    float amount = 1;
    float origin = 0;  // of a radial cut, in turns clockwise from twelve o'clock
    // Only this part of the w x h shape is drawn, in its pixels from the top
    // left; empty: all of it.
    SDL_Rect part{0, 0, 0, 0};
};

// The shape (or its part) as a new surface (the caller frees it); null for
// an empty size.
SDL_Surface* RasterShape(const ShapeSpec& spec);

// The pixels of a w x h ellipse that a radial cut of `amount` from `origin`
// can touch: the box round the sector, a pixel wider for the antialiased
// edge. A thin slice of a large disc is a small picture.
SDL_Rect SectorPart(int w, int h, float amount, float origin);

}  // namespace kf
