// Axes in numbers: where a value goes on the page, which ticks an axis
// gets and how they read, and the unit of time an axis is written in.
// Labels are markup for figure/text.h: "10^{-3}" raises the exponent.
#pragma once

#include <string>
#include <vector>

namespace vortamel {

// A value's place along one page direction: lo at `from`, hi at `to`
// (points), linear or logarithmic (lo, hi > 0).
struct Scale {
    double lo, hi;
    double from, to;
    bool log = false;
    double at(double value) const;
};

struct Tick {
    double value;
    std::string label;   // empty: a minor tick, without a number
};

// Ticks at a round step (1, 2 or 5 times a power of ten) from lo to hi,
// the smallest such step that gives at most `most` ticks (at least 2 when
// hi > lo); labels with the decimals the step needs ("0.005", "1500") and a
// true minus sign. A tick within a millionth of a step of 0 reads "0".
std::vector<Tick> LinearTicks(double lo, double hi, int most);

// Three ticks for an axis from -reach to reach (reach > 0): 0 and +/-v, v
// the largest round number (1, 2 or 5 times a power of ten) within
// 0.8 reach, so that no number sits on the ends, where a neighbouring
// plot's numbers are.
std::vector<Tick> SymmetricTicks(double reach);

// Ticks of a logarithmic axis from lo to hi (both > 0): each decade 10^n
// labelled "10^{n}", every second or fifth one when more than `most` would
// be, and minor ticks at 2..9 times the decades while there are at most 12
// decades.
std::vector<Tick> DecadeTicks(double lo, double hi, int most);

// The smallest round number (1, 2, 2.5 or 5 times a power of ten) at or
// above x > 0.
double RoundUp(double x);

// A number in `digits` significant figures, as a reader expects it:
// "1.07", "0.0877", "1234", "1.2e+06" only past a million.
std::string Significant(double x, int digits);

}   // namespace vortamel
