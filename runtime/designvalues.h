// SPDX-License-Identifier: MIT
#pragma once

// The types the design tables are written in: places and sizes in twips, fonts, the lines and
// shapes drawn on a window's surface, and text alignment. Standard C++ only: a table reads
// without Qt, and the toolkit layer (runtime/controls.h) turns these values into Qt's in one
// place. Colours are runtime::Colour, from the conversions.

#include "runtime/numtext/numtext.h"

namespace runtime {

constexpr int TwipsPerPixel = 15;

// The most characters any text field holds. A score, weight or level needs a few dozen; the
// bound keeps repeated pastes (and the undo history of each) from growing without end.
inline constexpr int MaxTextLength = 1000;

// Twips to device-independent pixels, rounded to nearest.
constexpr int Px(int twips)
{
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel
                      : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}

// A rectangle given as left, top, width, height in twips.
struct TwipRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A font of the design: face name, size in points at 96 dpi, weight. The size becomes a pixel
// size, so text scales with the geometry whatever dpi the display reports.
struct DesignFont
{
    const char *face = "";
    double points = 9;
    bool bold = false;
    double letterSpacing = 0; // pixels added to each character; negative tightens a long caption
};

enum class Align { Left, Centre, Right };

// Lines and shapes are drawn on the window surface itself: a press on them is a press on the
// window.
struct Line
{
    int x1, y1, x2, y2; // twips
    Colour colour;
    int width; // pixels
    bool dotted = false;
};

struct Shape
{
    TwipRect rect;
    Colour border;
    int borderWidth; // pixels
    bool rounded = false;
    bool filled = false;
    Colour fill{};
};

} // namespace runtime
