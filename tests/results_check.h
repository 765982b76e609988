// What every results file must be, whatever the record: 848 lines, the two
// tables complete, every number finite, F(k) non-decreasing in [0, 1], its
// error the one F gives, the density in [0, 1], the phase function in [0, 1]. Shared by the property
// test and the fuzz targets.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// Parse a row of tab-separated "%f" numbers; false unless it holds exactly n.
inline bool results_row(const std::string &line, int n, double *v)
{
    const char *p = line.c_str();
    for (int i = 0; i < n; i++) {
        char *end;
        v[i] = std::strtod(p, &end);
        if (end == p || !std::isfinite(v[i]))
            return false;
        p = end;
        if (i < n - 1) {
            if (*p != '\t')
                return false;
            p++;
        }
    }
    return *p == '\0';
}

// Empty when the text is a sound results file, else what is wrong with it.
inline std::string CheckResults(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);)
        lines.push_back(l);
    char why[160];
    if (lines.size() != 848 || text.empty() || text.back() != '\n') {
        std::snprintf(why, sizeof why, "%zu lines, not 848", lines.size());
        return why;
    }
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].find("nan") != std::string::npos || lines[i].find("inf") != std::string::npos) {
            std::snprintf(why, sizeof why, "line %zu: %.100s", i + 1, lines[i].c_str());
            return why;
        }
    if (lines[14] != "=======Probability Distribution=======" || lines[432] != "=======Phase Function========")
        return "table titles out of place";
    double prev = 0, v[5];
    for (int k = 1; k <= 415; k++) {
        const std::string &l = lines[15 + k];
        const char *bad = nullptr;
        if (!results_row(l, 5, v))
            bad = "not five finite numbers";
        else if (!(v[1] >= 0 && v[1] <= 1))
            bad = "F(k) outside [0, 1]";
        else if (v[1] < prev)
            bad = "F(k) decreases";
        // Both columns are rounded to six decimals: F to within 5e-7.
        else if (v[2] < 0.037 * std::sqrt(std::fmax(0, v[1] - 5e-7)) - 5e-7
                 || v[2] > 0.037 * std::sqrt(v[1] + 5e-7) + 5e-7)
            bad = "+/-F(k) is not 0.037 sqrt(F)";
        else if (!(v[3] >= 0.025 - 1e-9 && v[3] <= 0.9 + 1e-9))
            bad = "+/-lnk outside 0.025 ... 0.9";
        // Half the mass of a window of the smoothed F(k) per window step: a
        // smoothed distribution function never gives more than 1.
        else if (!(v[4] >= 0 && v[4] <= 1))
            bad = "dF(k)/dlnk outside [0, 1]";
        if (bad) {
            std::snprintf(why, sizeof why, "line %d: %s: %.100s", 16 + k, bad, l.c_str());
            return why;
        }
        prev = v[1];
    }
    for (int i = 2; i <= 415; i++) {
        const std::string &l = lines[432 + i];
        if (!results_row(l, 2, v) || !(v[1] >= 0 && v[1] <= 1)) {
            std::snprintf(why, sizeof why, "line %d: phase not in [0, 1]: %.100s", 433 + i, l.c_str());
            return why;
        }
    }
    return "";
}
