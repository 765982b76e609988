// Panel a: the record, the decay its distribution implies, the instrument's
// response when there is one, and the residuals between them.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "figure/axes.h"
#include "figure/marks.h"
#include "figure/panels.h"

namespace vortamel {

namespace {

// The smallest range of the residual strip, in Poisson errors: room for the
// +/-2 lines and the scatter of a good fit.
constexpr double RESIDUAL_RANGE_MIN = 3;
// Room above the largest count: a sixth of a decade.
constexpr double COUNTS_MARGIN = 1.5;
// Dots take 60 % of the distance between bins, within sizes that print and
// that leave a dense record's scatter readable.
constexpr double DOT_SHARE = 0.6;
constexpr double DOT_RADIUS_MIN = 0.35;
constexpr double DOT_RADIUS_MAX = 0.9;

// The page height of a count; counts of 0 and below (and the curve where
// it falls under the axis) go just below the box, where the clip hides them
// and a line keeps its direction.
double count_at(const Scale &counts, double value)
{
    return value >= counts.lo ? counts.at(value) : DATA_BOX.bottom + 5;
}

void dashed(cairo_t *cr, bool on)
{
    static const double dash[] = {2, 1.5};
    cairo_set_dash(cr, dash, on ? 2 : 0, 0);
}

}   // namespace

void DrawDataPanel(cairo_t *cr, const FigureInput &input)
{
    const ImpliedDecay &d = input.refined ? input.refined->decay : *input.decay;
    const int n = (int)d.observed.size();
    const bool physical = input.bin_width_s.has_value();
    const TimeUnit unit = physical ? TimeUnitFor(n * *input.bin_width_s) : TimeUnit{"bins", 1};
    const double per_bin = physical ? *input.bin_width_s / unit.seconds : 1;
    const Scale time{0, n * per_bin, DATA_BOX.left, DATA_BOX.right};
    // A bin is drawn at the middle of its time span.
    auto bin_at = [&](int i) { return time.at((i + 0.5) * per_bin); };

    // From the decade below the smallest count shown to the largest count
    // or expectation and a margin, at least one decade.
    double lowest = INFINITY, highest = 0;
    for (int i = 0; i < n; i++) {
        if (d.observed[i] > 0) {
            lowest = std::min(lowest, d.observed[i]);
            highest = std::max(highest, d.observed[i]);
        }
        if (std::isfinite(d.expected[i]))
            highest = std::max(highest, d.expected[i]);
    }
    if (input.discrete)
        for (double e : input.discrete->expected)
            if (std::isfinite(e))
                highest = std::max(highest, e);
    if (!(lowest <= highest))
        lowest = highest = 1;
    const double bottom = std::pow(10.0, std::floor(std::log10(lowest)));
    const Scale counts{bottom, std::max(10 * bottom, COUNTS_MARGIN * highest), DATA_BOX.bottom, DATA_BOX.top, true};

    double reach = RESIDUAL_RANGE_MIN;
    for (double r : d.residual)
        if (std::isfinite(r))
            reach = std::max(reach, std::ceil(std::fabs(r) * 1.05));
    const Scale residual{-reach, reach, RESIDUAL_BOX.bottom, RESIDUAL_BOX.top};

    // The counts, the implied decay over them and the discrete model's
    // dashed over that, where the two often lie within a line's width.
    ClipTo(cr, DATA_BOX);
    std::vector<Point> dots, curve, discrete;
    const bool explained = n > 0 && std::isfinite(d.expected[0]);
    for (int i = 0; i < n; i++) {
        if (d.observed[i] > 0)
            dots.push_back({bin_at(i), counts.at(d.observed[i])});
        if (explained)
            curve.push_back({bin_at(i), count_at(counts, d.expected[i])});
        if (input.discrete)
            discrete.push_back({bin_at(i), count_at(counts, input.discrete->expected[i])});
    }
    const double radius = std::clamp(DOT_SHARE * DATA_BOX.width() / std::max(n, 1), DOT_RADIUS_MIN, DOT_RADIUS_MAX);
    // The response's shape, its peak at the counts': where the decay starts.
    // It spans the record's bins, and is drawn under a decay over them all
    // (a tail's, without a refined decay, is not).
    const Response *response = input.response && (int)input.response->counts.size() == n ? input.response : nullptr;
    if (const Response *r = response) {
        const double peak = *std::max_element(r->counts.begin(), r->counts.end());
        const double observed_peak = *std::max_element(d.observed.begin(), d.observed.end());
        std::vector<Point> shape;
        for (int i = 0; i < n && peak > 0; i++)
            shape.push_back({bin_at(i), count_at(counts, r->counts[i] / peak * observed_peak)});
        SetColour(cr, RESPONSE_RGB);
        DrawLine(cr, shape, CURVE_LINE);
    }
    SetColour(cr, COUNTS_RGB);
    DrawDots(cr, dots, radius);
    SetColour(cr, IMPLIED_RGB);
    DrawLine(cr, curve, CURVE_LINE);
    SetColour(cr, DISCRETE_RGB);
    dashed(cr, true);
    DrawLine(cr, discrete, CURVE_LINE);
    dashed(cr, false);
    cairo_restore(cr);

    // The residuals over their guides: 0, and +/-2 dashed.
    ClipTo(cr, RESIDUAL_BOX);
    SetColour(cr, GUIDE_RGB);
    cairo_set_line_width(cr, GUIDE_LINE);
    for (double at : {-2.0, 0.0, 2.0}) {
        dashed(cr, at != 0);
        cairo_move_to(cr, RESIDUAL_BOX.left, residual.at(at));
        cairo_line_to(cr, RESIDUAL_BOX.right, residual.at(at));
        cairo_stroke(cr);
    }
    dashed(cr, false);
    std::vector<Point> residuals;
    for (int i = 0; i < n && explained; i++)
        if (std::isfinite(d.residual[i]))
            residuals.push_back({bin_at(i), residual.at(d.residual[i])});
    SetColour(cr, RESIDUAL_RGB);
    DrawLine(cr, residuals, GUIDE_LINE);
    cairo_restore(cr);

    DrawFrame(cr, DATA_BOX);
    DrawFrame(cr, RESIDUAL_BOX);
    const std::vector<Tick> time_ticks = LinearTicks(time.lo, time.hi, 6);
    const std::vector<Tick> count_ticks = DecadeTicks(counts.lo, counts.hi, 6), residual_ticks = SymmetricTicks(reach);
    const double numbers = std::max(NumbersWidth(cr, count_ticks), NumbersWidth(cr, residual_ticks));
    DrawAxis(cr, DATA_BOX, Side::LEFT, counts, count_ticks, Markup("counts per bin"), true, numbers);
    DrawAxis(cr, DATA_BOX, Side::BOTTOM, time, time_ticks, {}, false);
    DrawAxis(cr, RESIDUAL_BOX, Side::LEFT, residual, residual_ticks, Markup("(O\u2212E)/\u03c3"), true, numbers);
    const double time_line =
        DrawAxis(cr, RESIDUAL_BOX, Side::BOTTOM, time, time_ticks, Markup("time (" + unit.name + ")"));
    // chi^2 per bin at the end of the time axis's line, clear of its
    // centred label: the legend strip has no room beside three entries.
    DrawText(cr, RESIDUAL_BOX.right, time_line, Markup("\u03c7\u00b2/bin = " + Significant(d.fit.chi2_per_bin, 3)),
             TEXT_SIZE, Align::RIGHT);

    // The legend strip: the panel's letter and the entries.
    DrawPanelLetter(cr, LEGEND_A_BASELINE, "a");
    const double mid = LegendMiddle(LEGEND_A_BASELINE);
    double x = DATA_BOX.left + 1;
    SetColour(cr, COUNTS_RGB);
    DrawDots(cr, {{x + LEGEND_SAMPLE / 2, mid}}, DOT_RADIUS_MAX);
    x = LegendEntry(cr, x, LEGEND_A_BASELINE, Markup("counts"));
    SetColour(cr, IMPLIED_RGB);
    DrawLine(cr, {{x, mid}, {x + LEGEND_SAMPLE, mid}}, CURVE_LINE);
    x = LegendEntry(cr, x, LEGEND_A_BASELINE, Markup("implied decay"));
    if (const DiscreteModel *m = input.discrete) {
        SetColour(cr, DISCRETE_RGB);
        dashed(cr, true);
        DrawLine(cr, {{x, mid}, {x + LEGEND_SAMPLE, mid}}, CURVE_LINE);
        dashed(cr, false);
        x = LegendEntry(cr, x, LEGEND_A_BASELINE, Markup(std::to_string(m->n) + " exp."));
    }
    if (response) {
        SetColour(cr, RESPONSE_RGB);
        DrawLine(cr, {{x, mid}, {x + LEGEND_SAMPLE, mid}}, CURVE_LINE);
        LegendEntry(cr, x, LEGEND_A_BASELINE, Markup("IRF"));
    }
}

}   // namespace vortamel
