// The refined distribution against known truths: Poisson records of known
// decays refined to their rates, the events kept, the stop where the noise
// is, the same bits for every team of threads, and the records it cannot
// refine said so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/accuracy/decays.h"
#include "bench/accuracy/measures.h"
#include "bench/accuracy/records.h"
#include "core/record_analysis.h"
#include "core/refine.h"
#include "core/workers.h"

using namespace vortamel;

namespace {

Record Measured(const accuracy::Decay &decay, double total, unsigned seed)
{
    std::mt19937_64 rng(seed);
    const std::vector<float> values =
        accuracy::MeasuredRecord(accuracy::SurvivalAtEdges(decay, RECORD_SIZE), total, rng);
    RecordResult r = MakeRecord(values, "record");
    EXPECT_TRUE(r.ok()) << r.error;
    return r.record;
}

// The refined curve as a table, for the benchmark's measures.
Analysis AsTable(const Analysis &analysis, const Refined &refined)
{
    Analysis a = analysis;
    for (int i = 0; i < TABLE_ROWS; i++) {
        a.rows[i].F = (float)refined.curve.F[i];
        a.rows[i].density = (float)refined.curve.density[i];
    }
    return a;
}

struct Case {
    const char *name;
    accuracy::Decay decay;
    double total;
    double median_tol;   // |k_median / truth - 1|
    double width_max;    // ln(q90 / q10) at most this; the truth's own for broad ones
};

}   // namespace

TEST(Refine, RecoversKnownDistributions)
{
    // The phase function result of one rate is 5 % high and 0.68 wide at
    // any count; refined, the median is within 1 % and the width shrinks.
    const Case cases[] = {
        {"one rate at 1e6", accuracy::SingleRate(0.01), 1e6, 0.01, 0.4},
        {"one rate 1e-3 at 1e5", accuracy::SingleRate(1e-3), 1e5, 0.01, 0.5},
        {"log-normal 0.5 at 1e6", accuracy::LogNormal(0.01, 0.5), 1e6, 0.01, 1.40},
        {"stretched at 1e5", accuracy::Stretched(50), 1e5, 0.08, 5.6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Record rec = Measured(c.decay, c.total, 20261225);
        const RecordAnalysis r = AnalyseRecord(rec);
        ASSERT_TRUE(r.refined);
        const Refined &f = *r.refined;
        ASSERT_TRUE(f.error.empty()) << f.error;
        const accuracy::Accuracy refined = accuracy::Measure(AsTable(r.analysis, f), c.decay);
        const accuracy::Accuracy start = accuracy::Measure(r.analysis, c.decay);
        EXPECT_LT(std::fabs(refined.median_error), c.median_tol);
        EXPECT_LT(refined.step_width, c.width_max);
        EXPECT_LT(refined.l1, 0.6 * start.l1);
        // The decay it implies explains the record as its noise allows.
        EXPECT_GT(f.decay.fit.chi2_per_bin, 0.9);
        EXPECT_LT(f.decay.fit.chi2_per_bin, 1.2);
        EXPECT_LT(f.decay.fit.chi2_per_bin, r.decay.fit.chi2_per_bin);
        EXPECT_TRUE(f.method == "chi2" ? f.chi2 <= 1 : f.chi2 > 1) << f.method;
        EXPECT_GT(f.iterations, 0);
        // An update keeps the expected events equal to the observed ones,
        // but for the classes too small to take part.
        double expected = 0;
        for (double e : f.decay.expected)
            expected += e;
        EXPECT_NEAR(expected, rec.values[RECORD_SIZE - 1], REFINE_CLASSES * PRUNE_EVENTS);
        // F rises to at most 1, the density is its slope.
        for (int i = 1; i < TABLE_ROWS; i++)
            ASSERT_GE(f.curve.F[i], f.curve.F[i - 1]) << "row " << i + 1;
        EXPECT_LE(f.curve.F[TABLE_ROWS - 1], 1.0);
        EXPECT_DOUBLE_EQ(f.summary.F_high, 1 - f.curve.F[TABLE_ROWS - 1]);
    }
}

TEST(Refine, TwoRatesComeApart)
{
    // Equal parts at 0.00316 and 0.0316: F holds 1/2 over the gap between them.
    const accuracy::Decay two = accuracy::TwoRates(0.01 / std::sqrt(10.0), 0.01 * std::sqrt(10.0));
    const Refined f = *AnalyseRecord(Measured(two, 1e6, 7)).refined;
    for (int i = 0; i < TABLE_ROWS; i++) {
        const double k = f.curve.k[i];
        if (k > 0.0045 && k < 0.022) {
            EXPECT_NEAR(f.curve.F[i], 0.5, 0.03) << "k " << k;
        } else if (k < 0.0022 || k > 0.045) {
            EXPECT_NEAR(f.curve.F[i], k < 0.0022 ? 0 : 1, 0.03) << "k " << k;
        }
    }
}

TEST(Refine, EveryTeamGivesTheSameBits)
{
    const Record rec = Measured(accuracy::LogNormal(0.01, 1), 1e5, 3);
    const Refined alone = *AnalyseRecord(rec).refined;
    for (int threads : {2, 5}) {
        Workers team(threads);
        const Refined shared = *AnalyseRecord(rec, &team).refined;
        EXPECT_EQ(shared.iterations, alone.iterations);
        for (int i = 0; i < TABLE_ROWS; i++) {
            ASSERT_EQ(std::memcmp(&shared.curve.F[i], &alone.curve.F[i], sizeof(double)), 0) << "row " << i + 1;
            ASSERT_EQ(std::memcmp(&shared.curve.density[i], &alone.curve.density[i], sizeof(double)), 0);
        }
    }
}

TEST(Refine, SaysWhatItCannotRefine)
{
    // Three events: no group of bins expects five counts.
    const std::vector<float> few = {1, 2, 2, 3};
    const RecordResult read = MakeRecord(few, "few");
    ASSERT_TRUE(read.ok());
    const RecordAnalysis r = AnalyseRecord(read.record);
    ASSERT_TRUE(r.refined);
    EXPECT_EQ(r.refined->method, "none");
    EXPECT_NE(r.refined->error.find("too few events"), std::string::npos) << r.refined->error;
    EXPECT_TRUE(std::isnan(r.refined->curve.F[0]) && std::isnan(r.refined->summary.k_median));

    // A table with a NaN in it.
    Analysis broken = r.analysis;
    broken.rows[100].F = NAN;
    const Refined nan = Refine(read.record, broken);
    EXPECT_EQ(nan.method, "none");
    EXPECT_FALSE(nan.error.empty());

    EXPECT_FALSE(AnalyseRecord(read.record, nullptr, Stages{.refine = false}).refined);
}

TEST(Refine, AFallingRecordStaysADistribution)
{
    // A record that falls for a stretch (accepted with a warning): those
    // bins hold no events, and F still rises from 0 to at most 1.
    std::vector<float> values;
    for (int n = 0; n < 2000; n++)
        values.push_back((float)(1e5 * (1 - std::exp(-0.01 * (n + 1)))) - (n >= 300 && n < 320 ? 5000.0f : 0.0f));
    const RecordResult read = MakeRecord(values, "falling");
    ASSERT_TRUE(read.ok() && !read.warnings.empty());
    const Refined f = *AnalyseRecord(read.record).refined;
    ASSERT_TRUE(f.error.empty()) << f.error;
    EXPECT_GE(f.curve.F[0], 0);
    for (int i = 1; i < TABLE_ROWS; i++)
        ASSERT_GE(f.curve.F[i], f.curve.F[i - 1]) << "row " << i + 1;
    EXPECT_LE(f.curve.F[TABLE_ROWS - 1], 1);
    EXPECT_NEAR(f.summary.k_median, 0.01, 0.001);
}
