// Text on the figure: labels with raised exponents, and outside text (a
// record's name) made safe to draw.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

namespace vortamel {

// The height of DejaVu Sans's digits and capitals, in ems: what centres a
// number on a tick.
inline constexpr double CAP_HEIGHT = 0.73;

enum class Align { LEFT, CENTRE, RIGHT };

// Pieces of a line of text, each on the baseline or raised as an exponent.
struct TextRun {
    std::string text;
    bool raised = false;
};
using Text = std::vector<TextRun>;

// A label written with exponents in braces: "10^{-3}", "k (s^{\u22121})".
// A '^' not followed by '{' is kept as it is; an unclosed brace raises to
// the end.
Text Markup(std::string_view markup);

// Outside text as one run, taken literally: invalid UTF-8 and control
// characters become U+FFFD, so that cairo, which refuses invalid UTF-8,
// draws every name.
Text Literal(std::string_view bytes);

// The context's type: DejaVu Sans (fontconfig's nearest when missing),
// upright, the weight asked for, no hinting, so that the text lies where
// it is measured in every format.
void SetFont(cairo_t *cr, bool bold = false);

// The advance of `text` at `size` points (exponents at SUPERSCRIPT_SIZE).
double TextWidth(cairo_t *cr, const Text &text, double size);

// Draw `text` with its baseline at y, its left end, centre or right end at x.
void DrawText(cairo_t *cr, double x, double y, const Text &text, double size, Align align);

// The same turned a quarter left (reading upward), centred on y, its
// baseline on x and the letters to the left of it.
void DrawTextUpward(cairo_t *cr, double x, double y, const Text &text, double size);

// `bytes` as Literal() makes it, cut in the middle with an ellipsis at a
// character boundary when wider than `width` at `size`.
Text FittedLiteral(cairo_t *cr, std::string_view bytes, double size, double width);

}   // namespace vortamel
