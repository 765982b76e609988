// The benchmarks' tables in Markdown, as the documentation quotes them.
#pragma once

#include <string>
#include <vector>

namespace accuracy {

// One row, "| a | b |", on standard output.
void Line(const std::vector<std::string> &cells);

// x with `digits` after the point; "n/a" for NaN.
std::string Fixed(double x, int digits);

}   // namespace accuracy
