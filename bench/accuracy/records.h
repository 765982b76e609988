// Decay records made from a known survival curve, as the analysis reads
// them: value n is the count of events up to the end of bin n.
#pragma once

#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/accuracy/decays.h"

namespace accuracy {

// S(n) at the bin edges n = 0, 1, ..., bins (S(0) = 1).
std::vector<double> SurvivalAtEdges(const Decay &decay, int bins);

// The expected record of `total` events: D(n) = total (1 - S(n + 1)) for
// n = 0 .. bins - 1 (edges holds bins + 1 values), each rounded to a float
// once. A record that stops before the decay has ended has a last value
// below `total`.
std::vector<float> ExpectedRecord(std::span<const double> edges, double total);

// The same record measured: the count of bin n drawn from a Poisson
// distribution of mean total (S(n) - S(n + 1)) and the counts summed exactly
// in integers, each sum a float (exact to 2^24 events).
std::vector<float> MeasuredRecord(std::span<const double> edges, double total, std::mt19937_64 &rng);

// The mean counts per bin of a decay excited through an instrument
// response: bin n expects
//     total sum_m h(m) P(n - m - i) + background,
// h the response at unit sum, each bin's excitation spread evenly over it
// and shifted by s = i + f bins (0 <= f < 1), and P(d) the chance that an
// event excited at u in (0, 1) within its shifted bin decays in the bin d
// after the bin where the shifted one starts, S(d - f - u) - S(d + 1 - f - u)
// (S = 1 before 0), averaged over u by the midpoint rule on
// CONVOLVED_SUBSTEPS points.
inline constexpr int CONVOLVED_SUBSTEPS = 32;
std::vector<double> ConvolvedCounts(const Decay &decay, std::span<const double> response, double shift, double total,
                                    double background);

// A Gaussian response of `fwhm` bins about bin `centre`, over `bins` bins.
std::vector<double> GaussianResponse(int bins, double centre, double fwhm);

// The cumulative record of Poisson counts of the means per bin, each sum a float.
std::vector<float> DrawnRecord(std::span<const double> mean, std::mt19937_64 &rng);

// A measured response read from `path` (one count per line after any
// header lines, the last number of each line taken; exit status 2 when it
// cannot be read): its baseline, the mean from its first count to
// RESPONSE_BASELINE_GAP bins before its peak, subtracted, and what lies
// before its rise cut as the analysis cuts it (vortamel::ResponseOnset), so
// that records are made from the response the analysis uses.
inline constexpr size_t RESPONSE_BASELINE_GAP = 100;
std::vector<double> ReadMeasuredResponse(const std::string &path);

}   // namespace accuracy
