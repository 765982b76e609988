#include "figure/axes.h"

#include <algorithm>
#include <cmath>

namespace vortamel {

namespace {

// The top of a raised exponent above the baseline of a line of numbers.
constexpr double RAISED_TOP = SUPERSCRIPT_RISE + CAP_HEIGHT * SUPERSCRIPT_SIZE;
constexpr double CAP = CAP_HEIGHT * TEXT_SIZE;
// Below the baseline: the tails of p, q and the parentheses.
constexpr double DESCENT = 0.24 * TEXT_SIZE;

}   // namespace

void SetColour(cairo_t *cr, int rgb)
{
    const Colour c = Rgb(rgb);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

void DrawFrame(cairo_t *cr, const Box &box)
{
    SetColour(cr, TEXT_RGB);
    cairo_set_line_width(cr, FRAME_LINE);
    cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
    cairo_stroke(cr);
}

void ClipTo(cairo_t *cr, const Box &box)
{
    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
    cairo_clip(cr);
}

double LegendEntry(cairo_t *cr, double x, double baseline, const Text &text)
{
    x += LEGEND_SAMPLE + LEGEND_SAMPLE_GAP;
    SetColour(cr, TEXT_RGB);
    DrawText(cr, x, baseline, text, TEXT_SIZE, Align::LEFT);
    return x + TextWidth(cr, text, TEXT_SIZE) + LEGEND_ENTRY_GAP;
}

double LegendMiddle(double baseline) { return baseline - CAP / 2; }

void DrawPanelLetter(cairo_t *cr, double baseline, const char *letter)
{
    SetColour(cr, TEXT_RGB);
    SetFont(cr, true);
    DrawText(cr, PANEL_LETTER_X, baseline, Markup(letter), TITLE_SIZE, Align::LEFT);
    SetFont(cr);
}

double NumbersWidth(cairo_t *cr, const std::vector<Tick> &ticks)
{
    double widest = 0;
    for (const Tick &t : ticks)
        widest = std::max(widest, TextWidth(cr, Markup(t.label), TEXT_SIZE));
    return widest;
}

double DrawAxis(cairo_t *cr, const Box &box, Side side, const Scale &scale, const std::vector<Tick> &ticks,
                const Text &label, bool numbered, double numbers_width)
{
    const bool across = side == Side::BOTTOM || side == Side::TOP;
    const double lo = std::min(scale.from, scale.to), hi = std::max(scale.from, scale.to);
    const double edge = side == Side::LEFT     ? box.left
                        : side == Side::RIGHT  ? box.right
                        : side == Side::BOTTOM ? box.bottom
                                               : box.top;
    const double inward = side == Side::LEFT || side == Side::TOP ? 1 : -1;   // from the frame into the box
    // A line of numbers with exponents stands taller: the gaps are kept
    // from its top.
    bool raised = false;
    for (const Tick &t : ticks)
        raised = raised || t.label.find("^{") != std::string::npos;
    const double height = raised ? RAISED_TOP : CAP;
    SetColour(cr, TEXT_RGB);
    cairo_set_line_width(cr, FRAME_LINE);
    // The ticks as one path, then their numbers.
    std::vector<const Tick *> shown;
    for (const Tick &t : ticks) {
        const double p = scale.at(t.value);
        // Ticks a hair beyond the ends of an axis still count as on it.
        if (!std::isfinite(p) || p < lo - 1e-6 || p > hi + 1e-6)
            continue;
        const double length = t.label.empty() ? TICK_MINOR : TICK_MAJOR;
        if (across) {
            cairo_move_to(cr, p, edge);
            cairo_line_to(cr, p, edge + inward * length);
        } else {
            cairo_move_to(cr, edge, p);
            cairo_line_to(cr, edge + inward * length, p);
        }
        if (numbered && !t.label.empty())
            shown.push_back(&t);
    }
    cairo_stroke(cr);
    double widest = numbers_width;
    for (const Tick *t : shown) {
        const double p = scale.at(t->value);
        const Text number = Markup(t->label);
        widest = std::max(widest, TextWidth(cr, number, TEXT_SIZE));
        switch (side) {
        case Side::BOTTOM: DrawText(cr, p, edge + NUMBER_GAP + height, number, TEXT_SIZE, Align::CENTRE); break;
        case Side::TOP: DrawText(cr, p, edge - TOP_NUMBER_GAP, number, TEXT_SIZE, Align::CENTRE); break;
        case Side::LEFT: DrawText(cr, edge - NUMBER_GAP, p + CAP / 2, number, TEXT_SIZE, Align::RIGHT); break;
        case Side::RIGHT: DrawText(cr, edge + NUMBER_GAP, p + CAP / 2, number, TEXT_SIZE, Align::LEFT); break;
        }
    }
    const double middle = (lo + hi) / 2;
    // The room the numbers take from the frame outward.
    const double gap = side == Side::TOP ? TOP_NUMBER_GAP : NUMBER_GAP;
    const double numbers = numbered ? gap + (across ? height + DESCENT : widest) : 0;
    // The label's baseline beyond them; below or right of the frame, its
    // letters' height further.
    const double at = inward < 0 ? edge + numbers + LABEL_GAP + CAP : edge - numbers - LABEL_GAP;
    if (across)
        DrawText(cr, middle, at, label, TEXT_SIZE, Align::CENTRE);
    else
        DrawTextUpward(cr, at, middle, label, TEXT_SIZE);
    return at;
}

}   // namespace vortamel
