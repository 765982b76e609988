/*
 * Assembles Markdown table rows and prints them, and turns numbers into cell text with a fixed
 * count of decimals.
 */
#include "bench/accuracy/table.h"

#include <cmath>
#include <cstdio>

namespace accuracy {

void Line(const std::vector<std::string> &cells)
{
    std::string line = "|";
    for (const std::string &c : cells)
        line += " " + c + " |";
    std::printf("%s\n", line.c_str());
}

std::string Fixed(double x, int digits)
{
    if (std::isnan(x))
        return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, x);
    return text;
}

}   // namespace accuracy
