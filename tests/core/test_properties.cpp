// Properties of the whole analysis over a few hundred generated records:
// mixtures of exponential decays with random weights and rates, Poisson
// counts or Poisson noise on the cumulative values, short records, a count in
// the first bin, stretches where the count falls, totals from one event to
// 2e9. Every record that the reader accepts must give a complete, sound
// results text (tests/results_check.h), and arrays that hold the same
// properties unrounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/record.h"
#include "core/results.h"
#include "readers/record_file.h"
#include "tests/results_check.h"

using namespace vortamel;

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED 1
#endif
#endif

// How many records: VORTAMEL_PROPERTY_RECORDS if set, else fewer where a run
// of the analysis is slow (sanitizers, no optimisation).
static int RecordCount()
{
    if (const char *e = std::getenv("VORTAMEL_PROPERTY_RECORDS"))
        return std::atoi(e);
#if defined(SANITIZED)
    return 90;
#elif !defined(__OPTIMIZE__)
    return 120;
#else
    return 300;
#endif
}

enum { SHARDS = 6 };   // ctest runs the shards side by side

struct Generated {
    std::string what;   // how the record was made, for the failure message
    std::vector<double> d;
};

// Record number `index`; the same index always gives the same record.
static Generated Generate(int index)
{
    std::mt19937_64 rng(0x5eed0000u + index);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const int kind = index % 6;
    static const char *kinds[] = {"clean mixture",          "Poisson counts per bin", "short record",
                                  "count in the first bin", "noisy, with dips",       "from one event to 2e9"};

    int n = RECORD_SIZE;
    if (kind == 2)
        n = (int)uniform(1, 60);
    else if (kind == 1 || kind == 4)
        n = (int)uniform(100, RECORD_SIZE + 1);
    double total = std::pow(10.0, uniform(1, 6));
    if (kind == 5)
        total = std::pow(10.0, uniform(0, 9.3));
    const double first = kind == 3 ? uniform(0.01, 0.9) : 0;

    const int ncomp = (int)uniform(1, 4);
    double weight[3], lambda[3], wsum = 0;
    for (int c = 0; c < ncomp; c++) {
        weight[c] = uniform(0.05, 1);
        lambda[c] = std::pow(10.0, uniform(-3.7, -0.5));
        wsum += weight[c];
    }
    auto mixture = [&](int i) {
        double v = 0;
        for (int c = 0; c < ncomp; c++)
            v += weight[c] / wsum * (1 - std::exp(-lambda[c] * (i + 1)));
        return total * (first + (1 - first) * v);
    };

    Generated g;
    char buf[200];
    int len = std::snprintf(buf, sizeof buf, "record %d (%s): %d values, total %g, first bin %g, rates", index,
                            kinds[kind], n, total, first);
    for (int c = 0; c < ncomp; c++)
        len += std::snprintf(buf + len, sizeof buf - len, " %g (weight %.2f)", lambda[c], weight[c] / wsum);
    g.what = buf;

    g.d.resize(n);
    double sum = 0, prev = 0;
    for (int i = 0; i < n; i++) {
        const double expected = mixture(i);
        if (kind == 1) {
            // An instrument's record: Poisson counts in each bin, summed.
            sum += (double)std::poisson_distribution<long long>(std::max(expected - prev, 0.0))(rng);
            prev = expected;
            g.d[i] = sum;
        } else if (kind == 4) {
            g.d[i] = expected + std::normal_distribution<double>(0, std::sqrt(expected + 1))(rng);
        } else {
            g.d[i] = kind == 5 ? expected : std::round(expected);
        }
    }
    // Dips: stretches where the count falls and comes back.
    if (kind == 4)
        for (int s = (int)uniform(1, 4); s > 0; s--) {
            const int at = (int)uniform(0, n), len = (int)uniform(2, 800);
            const double drop = uniform(0, 0.3) * total;
            for (int i = at; i < std::min(n, at + len); i++)
                g.d[i] -= drop * (1 - std::fabs(2.0 * (i - at) / len - 1));
        }
    return g;
}

class Properties : public ::testing::TestWithParam<int> {};

TEST_P(Properties, EveryAcceptedRecordGivesSoundResults)
{
    int accepted = 0, tried = 0;
    std::string refused;
    for (int index = GetParam(); index < RecordCount(); index += SHARDS, tried++) {
        Generated g = Generate(index);
        // The text as a script writes it, read as the program reads a file.
        std::string text;
        char buf[32];
        for (double v : g.d) {
            std::snprintf(buf, sizeof buf, "%.9g\n", v);
            text += buf;
        }
        RecordResult read = ParseRecord(text, "record " + std::to_string(index));
        if (!read.ok()) {
            refused += "\n" + g.what + ": " + read.error;
            continue;
        }
        accepted++;

        const Analysis a = Analyse(read.record);
        EXPECT_EQ(CheckResults(ResultsText(a)), "") << g.what;
        // The arrays behind the tables hold the same properties, unrounded.
        EXPECT_EQ(a.cumulative[0], 0) << g.what;
        for (int k = 1; k < CUMUL; k++)
            ASSERT_TRUE(a.cumulative[k] >= a.cumulative[k - 1] && a.cumulative[k] <= 1) << g.what << ": F at " << k;
        for (int k = 0; k < GRID; k++)
            ASSERT_TRUE(a.phase[k] >= 0 && a.phase[k] <= 1) << g.what << ": phase at " << k;
        for (const DistributionRow &r : a.rows)
            ASSERT_TRUE(r.density >= 0 && r.density <= 1 && r.window >= 1 && r.window <= 36)
                << g.what << ": row at k " << r.k;
    }
    // The reader refuses a total count of 0 (short records of slow decays)
    // and a negative mean lifetime (noise or a dip that leaves the last value
    // below the rest, about a third of the noisy records); most go through.
    EXPECT_GE(2 * accepted, tried) << accepted << " of " << tried << " accepted; refused:" << refused;
}

INSTANTIATE_TEST_SUITE_P(Shards, Properties, ::testing::Range(0, (int)SHARDS));
