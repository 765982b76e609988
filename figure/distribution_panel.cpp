// Panel b: the distribution of rate constants, F(k) and dF/dln k.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/constants.h"
#include "figure/axes.h"
#include "figure/marks.h"
#include "figure/panels.h"

namespace vortamel {

namespace {

// The rows lie H/36 apart in ln k; error bars are drawn on rows at least
// this far apart on the page, counted from the row of the largest density.
constexpr double ROW_STEP = H / STEPS_PER_H;
constexpr double BAR_SPACING = 6;
constexpr double BAR_DOT = 0.9;

// Rows one beyond the range on each side, so that the lines reach the frame.
int before(const RateRange &r) { return std::max(r.first - 1, 0); }
int after(const RateRange &r) { return std::min(r.last + 1, TABLE_ROWS - 1); }

}   // namespace

double DensityTop(const Refined &refined, const RateRange &range)
{
    double most = 0;
    for (int i = range.first; i <= range.last; i++)
        if (std::isfinite(refined.curve.density[i]))
            most = std::max(most, refined.curve.density[i]);
    return most > 0 && std::isfinite(most) ? RoundUp(most * 1.05) : 0.01;
}

double DensityTop(const Analysis &a, const RateRange &range)
{
    double most = 0;
    for (int i = range.first; i <= range.last; i++)
        if (std::isfinite(a.rows[i].density))
            most = std::max(most, a.rows[i].density + DensityError(a.rows[i]));
    return most > 0 && std::isfinite(most) ? RoundUp(most * 1.05) : 0.01;
}

void DrawDistributionPanel(cairo_t *cr, const FigureInput &input)
{
    const Analysis &a = *input.analysis;
    const Refined *refined = input.refined;
    const Box &box = DISTRIBUTION_BOX;
    const bool physical = input.bin_width_s.has_value();
    const double width = input.bin_width_s.value_or(1);
    const RateRange range = ShownRates(a, width);
    const Scale k{range.lo, range.hi, box.left, box.right, true};
    const Scale F{0, 1, box.bottom, box.top};
    const Scale density{0, refined ? std::max(DensityTop(a, range), DensityTop(*refined, range)) : DensityTop(a, range),
                        box.bottom, box.top};
    // The lifetime 1/k on the top axis, in the SI unit nearest its middle.
    const TimeUnit unit = physical ? TimeUnitAround(1 / std::sqrt(range.lo * range.hi)) : TimeUnit{"bins", 1};
    const Scale tau{1 / (range.lo * unit.seconds), 1 / (range.hi * unit.seconds), box.left, box.right, true};
    auto at = [&](int i, const Scale &y, double value) { return Point{k.at(a.rows[i].k / width), y.at(value)}; };

    ClipTo(cr, box);
    // The band F +/- F_error under everything, as one closed outline over
    // the rows where F is a number; with a refined distribution, the phase
    // function's curves thin beneath it, without their band and bars.
    if (!refined) {
        for (int i = before(range); i <= after(range); i++)
            if (std::isfinite(a.rows[i].F))
                cairo_line_to(cr, at(i, F, 0).x, F.at(a.rows[i].F + a.rows[i].F_error));
        for (int i = after(range); i >= before(range); i--)
            if (std::isfinite(a.rows[i].F))
                cairo_line_to(cr, at(i, F, 0).x, F.at(a.rows[i].F - a.rows[i].F_error));
        cairo_close_path(cr);
        SetColour(cr, F_BAND_RGB);
        cairo_fill(cr);
    }
    // The refined distribution's 90 % bands over its resamples, likewise.
    if (const EstimateBands *b = refined ? input.refined_bands : nullptr) {
        auto band = [&](const std::array<double, TABLE_ROWS> &lo, const std::array<double, TABLE_ROWS> &hi,
                        const Scale &y, int rgb) {
            for (int i = before(range); i <= after(range); i++)
                if (std::isfinite(lo[i]) && std::isfinite(hi[i]))
                    cairo_line_to(cr, at(i, y, 0).x, y.at(hi[i]));
            for (int i = after(range); i >= before(range); i--)
                if (std::isfinite(lo[i]) && std::isfinite(hi[i]))
                    cairo_line_to(cr, at(i, y, 0).x, y.at(lo[i]));
            cairo_close_path(cr);
            SetColour(cr, rgb);
            cairo_fill(cr);
        };
        band(b->rows.density_q05, b->rows.density_q95, density, DENSITY_BAND_RGB);
        band(b->rows.F_q05, b->rows.F_q95, F, F_BAND_RGB);
    }

    std::vector<Point> F_line, density_line;
    for (int i = before(range); i <= after(range); i++) {
        if (std::isfinite(a.rows[i].F))
            F_line.push_back(at(i, F, a.rows[i].F));
        if (std::isfinite(a.rows[i].density))
            density_line.push_back(at(i, density, a.rows[i].density));
    }
    SetColour(cr, F_RGB);
    DrawLine(cr, F_line, refined ? THIN_CURVE_LINE : CURVE_LINE);
    SetColour(cr, DENSITY_RGB);
    DrawLine(cr, density_line, refined ? THIN_CURVE_LINE : CURVE_LINE);
    if (refined) {
        F_line.clear();
        density_line.clear();
        for (int i = before(range); i <= after(range); i++) {
            if (std::isfinite(refined->curve.F[i]))
                F_line.push_back(at(i, F, refined->curve.F[i]));
            if (std::isfinite(refined->curve.density[i]))
                density_line.push_back(at(i, density, refined->curve.density[i]));
        }
        SetColour(cr, F_RGB);
        DrawLine(cr, F_line, CURVE_LINE);
        SetColour(cr, DENSITY_RGB);
        DrawLine(cr, density_line, CURVE_LINE);
    }

    // Error bars: vertical DensityError, across the window's +/-ln k.
    int mode = range.first;
    for (int i = range.first; i <= range.last; i++)
        if (a.rows[i].density > a.rows[mode].density)
            mode = i;
    const double row_width = box.width() * ROW_STEP / std::log(range.hi / range.lo);
    const int every = std::max(1, (int)std::ceil(BAR_SPACING / row_width));
    std::vector<Point> centres;
    cairo_set_line_width(cr, ERROR_BAR_LINE);
    for (int i = range.first; i <= range.last && !refined; i++) {
        const DistributionRow &row = a.rows[i];
        if ((i - mode) % every != 0 || !std::isfinite(row.density))
            continue;
        const Point c = at(i, density, row.density);
        const double err = DensityError(row);
        cairo_move_to(cr, c.x, density.at(row.density - err));
        cairo_line_to(cr, c.x, density.at(row.density + err));
        cairo_move_to(cr, k.at(row.k / width * std::exp(-row.lnk_error)), c.y);
        cairo_line_to(cr, k.at(row.k / width * std::exp(row.lnk_error)), c.y);
        centres.push_back(c);
    }
    cairo_stroke(cr);
    DrawDots(cr, centres, BAR_DOT);
    cairo_restore(cr);

    DrawFrame(cr, box);
    DrawAxis(cr, box, Side::BOTTOM, k, DecadeTicks(range.lo, range.hi, 6),
             Markup(physical ? "rate constant k (s^{\u22121})" : "rate constant k (bin^{\u22121})"));
    const double top_line = DrawAxis(cr, box, Side::TOP, tau, DecadeTicks(tau.hi, tau.lo, 6),
                                     Markup("lifetime \u03c4 = 1/k (" + unit.name + ")"));
    DrawAxis(cr, box, Side::LEFT, F, LinearTicks(0, 1, 6), Markup("F(k)"));
    DrawAxis(cr, box, Side::RIGHT, density, LinearTicks(0, density.hi, 6), Markup("dF/d ln k"));

    // The panel's letter on the line of the lifetime axis's label; the
    // legend strip at the foot of the page.
    DrawPanelLetter(cr, top_line, "b");
    const double y = LEGEND_B_BASELINE, mid = LegendMiddle(y), half = LEGEND_SAMPLE_HEIGHT / 2;
    double x = box.left + 1;
    // A refined curve's sample lies on its band when the figure has one.
    auto band_sample = [&](int rgb) {
        if (!refined || !input.refined_bands)
            return;
        SetColour(cr, rgb);
        cairo_rectangle(cr, x, mid - half, LEGEND_SAMPLE, LEGEND_SAMPLE_HEIGHT);
        cairo_fill(cr);
    };
    band_sample(F_BAND_RGB);
    SetColour(cr, F_RGB);
    DrawLine(cr, {{x, mid}, {x + LEGEND_SAMPLE, mid}}, CURVE_LINE);
    x = LegendEntry(cr, x, y, Markup(refined ? "F(k), refined" : "F(k)"));
    if (refined) {
        band_sample(DENSITY_BAND_RGB);
        SetColour(cr, DENSITY_RGB);
        DrawLine(cr, {{x, mid}, {x + LEGEND_SAMPLE, mid}}, CURVE_LINE);
        x = LegendEntry(cr, x, y, Markup("dF/d ln k, refined"));
        SetColour(cr, F_RGB);
        DrawLine(cr, {{x, mid}, {x + LEGEND_SAMPLE, mid}}, THIN_CURVE_LINE);
        LegendEntry(cr, x, y, Markup("phase function"));
        return;
    }
    SetColour(cr, F_BAND_RGB);
    cairo_rectangle(cr, x, mid - half, LEGEND_SAMPLE, LEGEND_SAMPLE_HEIGHT);
    cairo_fill(cr);
    x = LegendEntry(cr, x, y, Markup("\u00b1 error of F"));
    SetColour(cr, DENSITY_RGB);
    DrawLine(cr, {{x, mid}, {x + LEGEND_SAMPLE, mid}}, CURVE_LINE);
    cairo_set_line_width(cr, ERROR_BAR_LINE);
    cairo_move_to(cr, x + LEGEND_SAMPLE / 2, mid - half);
    cairo_line_to(cr, x + LEGEND_SAMPLE / 2, mid + half);
    cairo_stroke(cr);
    DrawDots(cr, {{x + LEGEND_SAMPLE / 2, mid}}, BAR_DOT);
    LegendEntry(cr, x, y, Markup("dF/d ln k"));
}

}   // namespace vortamel
