/*
 * Makes synthetic decay records and the instrument responses that shape them. Without a response,
 * SurvivalAtEdges supplies the edges for ExpectedRecord or MeasuredRecord; with one,
 * GaussianResponse or ReadMeasuredResponse can give the shape, ConvolvedCounts spreads the decay
 * over it, and DrawnRecord draws the counts. The draws advance the caller's generator, so the
 * order of calls decides the records.
 */
#include "bench/accuracy/records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/poisson.h"
#include "core/reconvolve.h"

namespace accuracy {

std::vector<double> SurvivalAtEdges(const Decay &decay, int bins)
{
    std::vector<double> edges(bins + 1);
    for (int n = 0; n <= bins; n++)
        edges[n] = Survival(decay, n);
    return edges;
}

std::vector<float> ExpectedRecord(std::span<const double> edges, double total)
{
    std::vector<float> values(edges.size() - 1);
    for (size_t n = 0; n < values.size(); n++)
        values[n] = (float)(total * (1 - edges[n + 1]));
    return values;
}

std::vector<float> MeasuredRecord(std::span<const double> edges, double total, std::mt19937_64 &rng)
{
    std::vector<float> values(edges.size() - 1);
    std::int64_t sum = 0;
    for (size_t n = 0; n < values.size(); n++) {
        sum += vortamel::Poisson(total * (edges[n] - edges[n + 1]), rng);
        values[n] = (float)sum;
    }
    return values;
}

std::vector<double> ConvolvedCounts(const Decay &decay, std::span<const double> response, double shift, double total,
                                    double background)
{
    const int bins = (int)response.size();
    // floor keeps f in [0, 1) for negative shifts too: -0.3 gives i = -1 and f = 0.7.
    const double whole = std::floor(shift), f = shift - whole;
    const int i = (int)whole;
    // S at d - f - u for every d and substep, then P(d).
    constexpr int Q = CONVOLVED_SUBSTEPS;
    auto survival = [&](double t) { return t <= 0 ? 1.0 : Survival(decay, t); };
    // The largest index used is bins - 1 - i, at n = bins - 1 and m = 0, so a negative i needs the
    // extra |i| entries.
    std::vector<double> P(bins + std::abs(i) + 2, 0.0);
    std::vector<double> before(Q);
    for (int q = 0; q < Q; q++)
        before[q] = survival(0 - f - (q + 0.5) / Q);
    for (int d = 0; d < (int)P.size(); d++) {
        double sum = 0;
        for (int q = 0; q < Q; q++) {
            // Each bin's end is the next bin's start, so S is evaluated once per edge and substep.
            const double next = survival(d + 1 - f - (q + 0.5) / Q);
            sum += before[q] - next;
            before[q] = next;
        }
        P[d] = sum / Q;
    }
    double h_total = 0;
    for (double v : response)
        h_total += v;
    std::vector<double> mean(bins, background);
    for (int m = 0; m < bins; m++) {
        // Skipping zeros also lets an all-zero response return the bare background without
        // dividing by h_total = 0.
        if (response[m] == 0)
            continue;
        const double events = total * response[m] / h_total;
        // Excitation shifted to before bin 0 still contributes its later decay: n is clipped at 0,
        // and P's index then starts above 0.
        for (int n = std::max(0, m + i); n < bins; n++)
            mean[n] += events * P[n - m - i];
    }
    return mean;
}

std::vector<double> GaussianResponse(int bins, double centre, double fwhm)
{
    const double sigma = fwhm / std::sqrt(8 * std::log(2.0));
    std::vector<double> h(bins);
    for (int m = 0; m < bins; m++)
        h[m] = std::exp(-0.5 * std::pow((m - centre) / sigma, 2));
    return h;
}

std::vector<float> DrawnRecord(std::span<const double> mean, std::mt19937_64 &rng)
{
    std::vector<float> values(mean.size());
    std::int64_t sum = 0;
    for (size_t n = 0; n < mean.size(); n++) {
        sum += vortamel::Poisson(mean[n], rng);
        values[n] = (float)sum;
    }
    return values;
}

std::vector<double> ReadMeasuredResponse(const std::string &path)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        std::exit(2);
    }
    std::vector<double> v;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, last;
        while (words >> word)
            last = word;
        char *end = nullptr;
        const double x = std::strtod(last.c_str(), &end);
        // Until a value is stored, a line must also begin with a digit, which keeps out a header
        // such as "Bins 4096".
        if (!last.empty() && end && *end == 0 && (v.size() > 0 || line.find_first_of("0123456789") == 0))
            v.push_back(x);
    }
    size_t first = 0, peak = 0;
    while (first < v.size() && v[first] == 0)
        first++;
    for (size_t m = 0; m < v.size(); m++)
        if (v[m] > v[peak])
            peak = m;
    double base = 0;
    // Adding the gap here avoids unsigned wraparound for an early peak, which leaves base at 0.
    // With first = 10 and peak = 250, bins 10 to 149 are averaged, 140 values.
    if (peak > first + RESPONSE_BASELINE_GAP) {
        for (size_t m = first; m < peak - RESPONSE_BASELINE_GAP; m++)
            base += v[m];
        base /= (double)(peak - RESPONSE_BASELINE_GAP - first);
    }
    for (double &x : v)
        x = std::max(x - base, 0.0);
    const size_t onset = vortamel::ResponseOnset(v);
    std::fill(v.begin(), v.begin() + onset, 0.0);
    return v;
}

}   // namespace accuracy
