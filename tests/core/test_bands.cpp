// The resampled bands: the same bits for every team of threads and a
// different draw for another seed, quantiles in order about a spread that is
// there, a single rate's median held by its interval, and the records and
// requests that give no bands said so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench/accuracy/decays.h"
#include "bench/accuracy/records.h"
#include "core/bands.h"
#include "core/record_analysis.h"
#include "core/workers.h"

using namespace vortamel;

namespace {

constexpr double RATE = 0.01;
constexpr int RESAMPLES = 6;

Record Measured(double total, unsigned seed)
{
    std::mt19937_64 rng(seed);
    const std::vector<float> values =
        accuracy::MeasuredRecord(accuracy::SurvivalAtEdges(accuracy::SingleRate(RATE), RECORD_SIZE), total, rng);
    RecordResult r = MakeRecord(values, "record");
    EXPECT_TRUE(r.ok()) << r.error;
    return r.record;
}

bool SameBits(const EstimateBands &a, const EstimateBands &b)
{
    return std::memcmp(&a.rows, &b.rows, sizeof a.rows) == 0 && std::memcmp(&a.sd, &b.sd, sizeof a.sd) == 0
           && std::memcmp(&a.q05, &b.q05, sizeof a.q05) == 0 && std::memcmp(&a.q95, &b.q95, sizeof a.q95) == 0
           && a.resampled.size() == b.resampled.size()
           && std::memcmp(a.resampled.data(), b.resampled.data(), a.resampled.size() * sizeof(Summary)) == 0;
}

// One record of a single rate at 1e5 events, analysed, for every test that
// needs a record with bands.
struct SingleRate : ::testing::Test {
    static void SetUpTestSuite()
    {
        record = new Record(Measured(1e5, 3));
        analysed = new RecordAnalysis(AnalyseRecord(*record));
    }
    static void TearDownTestSuite()
    {
        delete analysed;
        delete record;
    }
    static Record *record;
    static RecordAnalysis *analysed;
};
Record *SingleRate::record = nullptr;
RecordAnalysis *SingleRate::analysed = nullptr;

}   // namespace

TEST_F(SingleRate, SameBitsForEveryTeamAnotherDrawForAnotherSeed)
{
    for (Resampling resampling : {Resampling::Observed, Resampling::Implied}) {
        const Bands alone = ResampleBands(*record, *analysed, RESAMPLES, 5, nullptr, resampling);
        ASSERT_TRUE(alone.error.empty()) << alone.error;
        Workers four(4);
        const Bands team = ResampleBands(*record, *analysed, RESAMPLES, 5, &four, resampling);
        EXPECT_TRUE(SameBits(alone.phase, team.phase));
        EXPECT_TRUE(SameBits(*alone.refined, *team.refined));
        const Bands other = ResampleBands(*record, *analysed, RESAMPLES, 6, &four, resampling);
        EXPECT_FALSE(SameBits(*alone.refined, *other.refined));
    }
}

TEST_F(SingleRate, QuantilesInOrderAboutASpread)
{
    const Bands b = ResampleBands(*record, *analysed, RESAMPLES);
    ASSERT_TRUE(b.error.empty()) << b.error;
    EXPECT_EQ(b.refused, 0);
    for (const EstimateBands *e : {&b.phase, &*b.refined}) {
        ASSERT_EQ((int)e->resampled.size(), RESAMPLES);
        int spread = 0;
        for (int i = 0; i < TABLE_ROWS; i++) {
            const RowBands &r = e->rows;
            EXPECT_LE(r.F_q05[i], r.F_q50[i]) << i;
            EXPECT_LE(r.F_q50[i], r.F_q95[i]) << i;
            EXPECT_LE(r.density_q05[i], r.density_q50[i]) << i;
            EXPECT_LE(r.density_q50[i], r.density_q95[i]) << i;
            spread += r.F_q95[i] > r.F_q05[i];
        }
        // The resamples differ: F spreads on the rows of the step at least.
        EXPECT_GT(spread, 5);
        for (double Summary::*n : {&Summary::k_median, &Summary::k_q10, &Summary::k_q90, &Summary::lnk_mean,
                                   &Summary::lnk_sd, &Summary::tau_amp, &Summary::tau_int}) {
            EXPECT_LT(e->q05.*n, e->q95.*n);
            EXPECT_GT(e->sd.*n, 0);
        }
    }
}

TEST_F(SingleRate, MedianIntervalHoldsTheTruth)
{
    // At 1e5 events the refined median scatters by about 0.4 % between
    // records: its 90 % interval holds 0.01 and is a few per cent wide at
    // most. (How often it holds over many records the coverage benchmark
    // measures; this record's median lies within that scatter.)
    const Bands b = ResampleBands(*record, *analysed, 20);
    ASSERT_TRUE(b.error.empty()) << b.error;
    const EstimateBands &r = *b.refined;
    EXPECT_LE(r.q05.k_median, RATE);
    EXPECT_GE(r.q95.k_median, RATE);
    EXPECT_LT(r.q95.k_median / r.q05.k_median - 1, 0.04);
    EXPECT_LT(r.sd.k_median / RATE, 0.01);
}

// With the bin width the spread of each number in seconds, from each
// resample's own value: a rate in s^-1 spreads as in bins over the width, a
// lifetime's quantiles are those of the reciprocals, in reverse order; the
// spreads in bins are the same bits with and without it.
TEST_F(SingleRate, SpreadsInSecondsWithTheBinWidth)
{
    constexpr double BW = 16e-12;
    const Bands bins = ResampleBands(*record, *analysed, RESAMPLES);
    const Bands b =
        ResampleBands(*record, *analysed, RESAMPLES, DEFAULT_SEED, nullptr, DEFAULT_RESAMPLING, nullptr, false, BW);
    ASSERT_TRUE(b.error.empty()) << b.error;
    for (auto [with, without] : {std::pair{&b.phase, &bins.phase}, {&*b.refined, &*bins.refined}}) {
        EXPECT_FALSE(without->sd_s || without->q05_s || without->q95_s);
        ASSERT_TRUE(with->sd_s && with->q05_s && with->q95_s);
        EXPECT_TRUE(SameBits(*with, *without));
        struct Case {
            const char *what;
            double got, want;
        } cases[] = {
            {"sd of k_median per s", with->sd_s->median.per_s, with->sd.k_median / BW},
            {"q05 of k_q10 per s", with->q05_s->q10.per_s, with->q05.k_q10 / BW},
            {"q95 of k_mode per s", with->q95_s->mode.per_s, with->q95.k_mode / BW},
            {"q05 of tau_median_s", with->q05_s->median.tau_s, BW / with->q95.k_median},
            {"q95 of tau_q90_s", with->q95_s->q90.tau_s, BW / with->q05.k_q90},
            {"sd of tau_amp_s", with->sd_s->tau_amp_s, with->sd.tau_amp * BW},
            {"q95 of tau_int_s", with->q95_s->tau_int_s, with->q95.tau_int * BW},
        };
        for (const Case &c : cases)
            EXPECT_NEAR(c.got / c.want, 1, 1e-3) << c.what;
        EXPECT_LT(with->q05_s->median.tau_s, with->q95_s->median.tau_s);
        EXPECT_GT(with->sd_s->median.tau_s, 0);
    }
}

TEST(Bands, NoBandsSaidSo)
{
    const Record big = Measured(1e5, 3), tiny = Measured(3, 3);
    const RecordAnalysis big_analysed = AnalyseRecord(big), tiny_analysed = AnalyseRecord(tiny);
    const RecordAnalysis unrefined = AnalyseRecord(big, nullptr, Stages{.refine = false});
    struct Case {
        const char *what;
        const Record &record;
        const RecordAnalysis &analysed;
        int resamples;
        Resampling resampling;
        const char *error;   // a part of the message
    };
    const Case cases[] = {
        {"zero resamples", big, big_analysed, 0, Resampling::Implied, "at least 2 resamples"},
        {"one resample", big, big_analysed, 1, Resampling::Observed, "at least 2 resamples"},
        {"too small to refine", tiny, tiny_analysed, 10, Resampling::Implied, "too few events"},
        {"too small to refine, redrawn", tiny, tiny_analysed, 10, Resampling::Observed, "too few events"},
        {"implied without a refined distribution", big, unrefined, 10, Resampling::Implied, "needs the refined"},
    };
    for (const Case &c : cases) {
        const Bands b = ResampleBands(c.record, c.analysed, c.resamples, DEFAULT_SEED, nullptr, c.resampling);
        EXPECT_NE(b.error.find(c.error), std::string::npos) << c.what << ": " << b.error;
        EXPECT_EQ(b.resamples, c.resamples) << c.what;
        EXPECT_TRUE(std::isnan(b.phase.rows.F_q50[200]) && std::isnan(b.phase.q05.k_median)) << c.what;
        EXPECT_EQ(b.refined.has_value(), c.analysed.refined.has_value()) << c.what;
        if (b.refined) {
            EXPECT_TRUE(std::isnan(b.refined->rows.F_q95[0]) && std::isnan(b.refined->sd.lnk_sd)) << c.what;
        }
    }
}

TEST(Bands, EmptyRedrawsRefusedAndCounted)
{
    // One event in a record of one bin: Poisson(1) draws none with
    // probability 0.37, and a record of no event is refused.
    const Record lone = MakeRecord(std::vector<float>{1}, "lone").record;
    const Bands b = ResampleBands(lone, AnalyseRecord(lone, nullptr, Stages{.refine = false}), 20, DEFAULT_SEED,
                                  nullptr, Resampling::Observed);
    ASSERT_TRUE(b.error.empty()) << b.error;
    EXPECT_GT(b.refused, 0);
    EXPECT_LT(b.refused, 15);
    EXPECT_EQ((int)b.phase.resampled.size(), 20 - b.refused);
    EXPECT_FALSE(b.refined.has_value());
}

TEST(Bands, SpreadOfValues)
{
    struct Case {
        std::vector<double> values;
        double sd, q05, q50, q95;
    };
    const Case cases[] = {
        // Ranks 0.2, 2 and 3.8 of five values; sd sqrt(10 / 4).
        {{5, 1, 4, 2, 3}, std::sqrt(2.5), 1.2, 3, 4.8},
        // NaN left out: the same two values either way.
        {{NAN, 2, NAN, 4}, std::sqrt(2.0), 2.1, 3, 3.9},
        {{1, NAN}, NAN, NAN, NAN, NAN},
        {{}, NAN, NAN, NAN, NAN},
    };
    for (const Case &c : cases) {
        const Spread s = SpreadOf(c.values);
        for (auto [got, want] : {std::pair{s.sd, c.sd}, {s.q05, c.q05}, {s.q50, c.q50}, {s.q95, c.q95}}) {
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got));
            else
                EXPECT_NEAR(got, want, 1e-12);
        }
    }
}

TEST(Bands, BiasDominatesButForBroadDistributionsAtModestCounts)
{
    // The refined width of the stretched exponential is 5.2, of a single
    // rate at most 0.46; the phase function result's bias dominates always.
    struct Case {
        accuracy::Decay decay;
        double total;
        bool refined, phase;
    };
    const Case cases[] = {
        {accuracy::Stretched(50), 1e5, false, true},
        {accuracy::Stretched(50), 1e6, true, true},
        {accuracy::SingleRate(RATE), 1e5, true, true},
    };
    for (const Case &c : cases) {
        std::mt19937_64 rng(1);
        const Record r =
            MakeRecord(accuracy::MeasuredRecord(accuracy::SurvivalAtEdges(c.decay, RECORD_SIZE), c.total, rng), "r")
                .record;
        const Bands b = ResampleBands(r, AnalyseRecord(r, nullptr, Stages{.discrete = false}), MIN_RESAMPLES);
        ASSERT_TRUE(b.error.empty()) << b.error;
        EXPECT_EQ(b.refined->bias_dominates, c.refined) << c.total;
        EXPECT_EQ(b.phase.bias_dominates, c.phase) << c.total;
    }
}
