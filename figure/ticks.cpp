/*
 * Maps values to page positions and picks round tick values with their labels. LinearTicks() tries
 * growing steps until few enough ticks fit; SymmetricTicks() chooses a round end value and leaves
 * the ticks to it, while DecadeTicks() works in powers of ten. All three can return an empty list,
 * as for an empty range.
 */
#include "figure/ticks.h"

#include <cmath>
#include <cstdio>

namespace vortamel {

namespace {

// Ticks land on the ends of an axis within this share of a step, so that
// 0.1 + 0.2 > 0.3 keeps its tick at 0.3.
constexpr double TICK_SLACK = 1e-9;

std::string printed(const char *format, double x)
{
    char text[64];
    std::snprintf(text, sizeof text, format, x);
    return text;
}

std::string printed(const char *format, int decimals, double x)
{
    char text[64];
    std::snprintf(text, sizeof text, format, decimals, x);
    return text;
}

// "10^{n}" with a true minus sign.
std::string decade_label(int n)
{
    std::string e = std::to_string(std::abs(n));
    return "10^{" + (n < 0 ? "\u2212" + e : e) + "}";
}

}   // namespace

// Nothing is clamped: a value beyond lo or hi lands beyond `from` or `to`. `from` may be the
// larger, for an axis that grows up the page.
double Scale::at(double value) const
{
    const double share = log ? std::log(value / lo) / std::log(hi / lo) : (value - lo) / (hi - lo);
    return from + share * (to - from);
}

std::vector<Tick> LinearTicks(double lo, double hi, int most)
{
    std::vector<Tick> ticks;
    if (!(hi > lo) || !std::isfinite(hi - lo) || most < 2)
        return ticks;
    static const double steps[] = {1, 2, 5};
    // Starts below the step needed, so the first that fits is the smallest. For 0 to 1 and most =
    // 5 the power is 0.01; step 0.2 would give 6 ticks, so 0.5 is taken.
    double power = std::pow(10.0, std::floor(std::log10((hi - lo) / most)) - 1);
    for (;; power *= 10)
        for (double s : steps) {
            const double step = s * power;
            const double first = std::ceil(lo / step - TICK_SLACK), last = std::floor(hi / step + TICK_SLACK);
            if (last - first + 1 > most)
                continue;
            // Step 0.5 needs 1 decimal, 0.005 needs 3 and 20 none; the slack absorbs rounding in
            // the logarithm of an exact power of ten.
            const int decimals = (int)std::fmax(0, -std::floor(std::log10(step) + TICK_SLACK));
            // Multiplying a whole number by the step keeps rounding errors from adding up along
            // the axis.
            for (long long i = (long long)first; i <= (long long)last; i++) {
                const double v = (double)i * step;
                std::string label = std::fabs(v) < step * 1e-6 ? "0" : printed("%.*f", decimals, v);
                if (label[0] == '-')
                    label.replace(0, 1, "\u2212");   // a true minus sign
                ticks.push_back({v, label});
            }
            return ticks;
        }
}

std::vector<Tick> SymmetricTicks(double reach)
{
    double v = std::pow(10.0, std::floor(std::log10(0.8 * reach)));
    // Reach 3 allows 2.4: 5 is too large, 2 fits, and the ticks are -2, 0 and 2. If neither fits,
    // v stays the power of ten.
    for (double s : {5.0, 2.0})
        if (s * v <= 0.8 * reach) {
            v *= s;
            break;
        }
    std::vector<Tick> ticks = LinearTicks(-v, v, 3);
    return ticks.size() == 3 ? ticks : std::vector<Tick>{};
}

std::vector<Tick> DecadeTicks(double lo, double hi, int most)
{
    std::vector<Tick> ticks;
    if (!(lo > 0) || !(hi > lo) || !std::isfinite(hi))
        return ticks;
    const int first = (int)std::ceil(std::log10(lo) - TICK_SLACK);
    const int last = (int)std::floor(std::log10(hi) + TICK_SLACK);
    int every = 1;
    for (int e : {1, 2, 5, 10, 20, 50})
        if (every = e; (last - first) / e + 1 <= most)
            break;
    // Starts from the decade at or below lo, whose multiples may be in range though it isn't: from
    // 0.05, the ticks 0.06 to 0.09 belong to 0.01.
    const int below = (int)std::floor(std::log10(lo)), above = (int)std::floor(std::log10(hi));
    const bool minor = above - below <= 12;
    for (int n = below; n <= above; n++) {
        const double decade = std::pow(10.0, n);
        if (n >= first && n <= last)
            ticks.push_back({decade, n % every == 0 ? decade_label(n) : ""});
        for (int m = 2; minor && m <= 9; m++)
            if (m * decade >= lo && m * decade <= hi)
                ticks.push_back({m * decade, ""});
    }
    return ticks;
}

double RoundUp(double x)
{
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    // The 10 serves values between 5 and 10 times the power: 7 gives 10, while 0.023 gives 0.025.
    for (double s : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (s * power >= x)
            return s * power;
    return 10 * power;
}

std::string Significant(double x, int digits)
{
    if (std::isnan(x))
        return "undefined";
    // With 3 digits, %g would turn 1234 into 1.23e+03; here it stays "1234".
    if (std::fabs(x) >= std::pow(10.0, digits) && std::fabs(x) < 1e6)
        return printed("%.0f", x);
    return printed("%.*g", digits, x);
}

}   // namespace vortamel
