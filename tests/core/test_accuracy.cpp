// The truth of the accuracy benchmark (bench/accuracy): each known decay's
// F(k) against its survival curve and the closed forms of its moments, the
// records made from it, the Poisson generator's distribution, and the
// measures on tables whose distance from the truth is known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/accuracy/bounds.h"
#include "bench/accuracy/decays.h"
#include "bench/accuracy/measures.h"
#include "bench/accuracy/records.h"
#include "core/analysis.h"
#include "core/poisson.h"

using namespace accuracy;
using vortamel::Poisson;

namespace {

constexpr double EULER_GAMMA = 0.5772156649015329;
constexpr double PI = 3.141592653589793;

struct KnownCase {
    const char *name;
    Decay decay;
    double mean_lifetime;   // E[1/k] = integral of S(t) dt, in closed form
    double laplace_tol;     // a step in F costs the trapezoidal rule O(h)
};

std::vector<KnownCase> KnownCases()
{
    return {
        {"one rate", SingleRate(0.01), 100, 1e-3},
        {"two rates", TwoRates(0.003, 0.03), 0.5 * (1 / 0.003 + 1 / 0.03), 1e-3},
        // E[1/k] = E[exp(-ln k)] = exp(-ln median + width^2 / 2).
        {"log-normal", LogNormal(0.01, 0.5), 100 * std::exp(0.125), 1e-9},
        // integral of exp(-sqrt(t / tau)) dt = 2 tau.
        {"stretched", Stretched(50), 100, 1e-9},
    };
}

std::string Name(const KnownCase &c) { return c.name; }

// F by the trapezoidal rule in x = ln k from -30 to 8, step 1e-3.
template <class Integrand>
double OverLnK(Integrand f)
{
    constexpr double LO = -30, HI = 8, STEP = 1e-3;
    const int n = (int)std::lround((HI - LO) / STEP);
    double sum = 0.5 * (f(LO) + f(HI));
    for (int i = 1; i < n; i++)
        sum += f(LO + STEP * i);
    return sum * STEP;
}

}   // namespace

// S(t) = integral exp(-k t) dF(k) = t integral exp(-k t) F(k) dk (by parts,
// F(0) = 0): the Laplace transform of F itself, with no density needed. For
// the stretched exponential this is the check of F(k) = erfc(1 / (2
// sqrt(k tau))) against exp(-sqrt(t / tau)); for the log-normal, of the
// quadrature behind its S(t) against its closed-form F.
TEST(KnownDecays, FIsTheLaplaceInverseOfTheSurvival)
{
    for (const KnownCase &c : KnownCases())
        for (double t : {0.5, 5.0, 50.0, 500.0}) {
            double laplace = OverLnK([&](double x) {
                double k = std::exp(x);
                return t * std::exp(-k * t) * TrueF(c.decay, k) * k;
            });
            EXPECT_NEAR(laplace, Survival(c.decay, t), c.laplace_tol) << Name(c) << " at t = " << t;
        }
}

// The mean lifetime, by the trapezoidal rule in ln t, against E[1/k].
TEST(KnownDecays, SurvivalIntegratesToTheMeanLifetime)
{
    for (const KnownCase &c : KnownCases()) {
        EXPECT_EQ(Survival(c.decay, 0), 1.0) << Name(c);
        constexpr double LO = -20, HI = 20, STEP = 5e-3;
        double sum = 0;
        for (int i = 0; i <= (int)std::lround((HI - LO) / STEP); i++) {
            double t = std::exp(LO + STEP * i);
            sum += Survival(c.decay, t) * t * (i == 0 ? 0.5 : 1);
        }
        EXPECT_NEAR(sum * STEP / c.mean_lifetime, 1.0, 1e-6) << Name(c);
    }
}

// The median and quantiles reach their F; the spread of ln k from F on a
// fine grid matches TrueLnkSd, and the mean of ln k its closed form (the
// stretched exponential's ln(k tau) has mean Euler's gamma and variance
// pi^2 / 2, a check of its F that the code does not use).
TEST(KnownDecays, QuantilesAndMomentsOfLnK)
{
    const Decay log_normal = LogNormal(0.01, 0.5), stretched = Stretched(50);
    for (const Decay &d : {log_normal, stretched}) {
        EXPECT_NEAR(TrueF(d, TrueMedian(d)), 0.5, 1e-12);
        for (double p : {0.1, 0.25, 0.9})
            EXPECT_NEAR(TrueF(d, TrueQuantile(d, p)), p, 1e-11);
    }
    EXPECT_NEAR(TrueMedian(stretched) * 50, 1.0990, 1e-4);   // 1 / (4 erfc^-1(1/2)^2)
    const Decay two = TwoRates(0.003, 0.03);
    EXPECT_NEAR(TrueMedian(two), std::sqrt(0.003 * 0.03), 1e-15);
    EXPECT_NEAR(TrueQuantile(two, 0.1), 0.003, 1e-12 * 0.003);
    EXPECT_NEAR(TrueQuantile(two, 0.9), 0.03, 1e-12 * 0.03);

    // The grid puts a step's mass at the middle of its cell: within STEP / 2.
    struct Moments {
        Decay decay;
        double lnk_mean, tol;
    };
    for (const Moments &m :
         {Moments{log_normal, std::log(0.01), 1e-5}, Moments{stretched, EULER_GAMMA - std::log(50.0), 1e-5},
          Moments{two, 0.5 * std::log(0.003 * 0.03), 1e-3}}) {
        constexpr double LO = -30, HI = 60, STEP = 1e-3;
        const int n = (int)std::lround((HI - LO) / STEP);
        double mass = 0, first = 0, second = 0;
        for (int i = 0; i < n; i++) {
            double x0 = LO + STEP * i, x = x0 + 0.5 * STEP;
            double dF = TrueF(m.decay, std::exp(x0 + STEP)) - TrueF(m.decay, std::exp(x0));
            mass += dF;
            first += dF * x;
            second += dF * x * x;
        }
        const double mean = first / mass;
        EXPECT_NEAR(mass, 1.0, 1e-9);
        EXPECT_NEAR(mean, m.lnk_mean, m.tol);
        EXPECT_NEAR(std::sqrt(second / mass - mean * mean), TrueLnkSd(m.decay), 10 * m.tol);
    }
    EXPECT_NEAR(TrueLnkSd(stretched), PI / std::sqrt(2.0), 1e-15);
}

// Value n is the count up to the end of bin n: N (1 - exp(-k (n + 1))).
TEST(Records, ExpectedValueNCountsToTheEndOfBinN)
{
    const std::vector<double> edges = SurvivalAtEdges(SingleRate(0.01), 300);
    ASSERT_EQ(edges.size(), 301u);
    const std::vector<float> v = ExpectedRecord(edges, 1e4);
    ASSERT_EQ(v.size(), 300u);
    EXPECT_FLOAT_EQ(v[0], 99.50166f);      // 1e4 (1 - e^-0.01)
    EXPECT_FLOAT_EQ(v[99], 6321.2056f);    // 1e4 (1 - e^-1): one lifetime
    EXPECT_FLOAT_EQ(v[299], 9502.1293f);   // cut after three lifetimes, below the total
}

// Counts per bin summed: whole numbers, never falling, and on average the expected record.
TEST(Records, MeasuredRecordIsPoissonAboutTheExpected)
{
    const std::vector<double> edges = SurvivalAtEdges(SingleRate(0.02), 200);
    const std::vector<float> expected = ExpectedRecord(edges, 1000);
    constexpr int RECORDS = 400;
    std::mt19937_64 rng(7);
    double sum_half = 0, sum_last = 0;
    for (int r = 0; r < RECORDS; r++) {
        const std::vector<float> v = MeasuredRecord(edges, 1000, rng);
        for (size_t n = 0; n < v.size(); n++) {
            ASSERT_EQ(v[n], std::floor(v[n]));
            if (n > 0) {
                ASSERT_GE(v[n], v[n - 1]);
            }
        }
        sum_half += v[49];
        sum_last += v[199];
    }
    // A sum of Poisson counts is Poisson: its mean's spread is sqrt(mean / RECORDS).
    for (auto [sum, mean] : {std::pair{sum_half, (double)expected[49]}, std::pair{sum_last, (double)expected[199]}})
        EXPECT_NEAR(sum / RECORDS, mean, 5 * std::sqrt(mean / RECORDS));
}

// Mean and variance equal lambda on both sides of the piece size (30) and of
// the switch to the normal approximation (1000), and the small-count
// probabilities are Poisson's.
TEST(PoissonDraws, MeanVarianceAndProbabilities)
{
    constexpr int DRAWS = 20000;
    for (double lambda : {0.2, 3.0, 30.0, 31.0, 250.0, 999.5, 1000.0, 40000.0}) {
        std::mt19937_64 rng(11);
        double sum = 0, square = 0;
        std::vector<int> small(8, 0);
        for (int i = 0; i < DRAWS; i++) {
            const std::int64_t x = Poisson(lambda, rng);
            ASSERT_GE(x, 0);
            sum += (double)x;
            square += (double)x * (double)x;
            if (x < 8)
                small[x]++;
        }
        const double mean = sum / DRAWS, variance = square / DRAWS - mean * mean;
        EXPECT_NEAR(mean, lambda, 5 * std::sqrt(lambda / DRAWS)) << "lambda " << lambda;
        // The sample variance spreads by sqrt((2 lambda^2 + lambda) / DRAWS).
        EXPECT_NEAR(variance, lambda, 5 * std::sqrt((2 * lambda * lambda + lambda) / DRAWS)) << "lambda " << lambda;
        if (lambda <= 3)
            for (int k = 0; k < 8; k++) {
                const double p = std::exp(-lambda + k * std::log(lambda) - std::lgamma(k + 1.0));
                EXPECT_NEAR((double)small[k] / DRAWS, p, 5 * std::sqrt(p * (1 - p) / DRAWS) + 1e-9)
                    << "lambda " << lambda << ", P(" << k << ")";
            }
    }
    std::mt19937_64 rng(1);
    EXPECT_EQ(Poisson(0, rng), 0);
}

namespace {

// A table of rates e^(x0 + i step) whose F is the truth's own, read at
// k e^-shift: the true curve moved up in k by the factor e^shift, and the
// density a Gaussian in ln k of the log-normal's width about the moved median.
vortamel::Analysis ShiftedTable(const Decay &truth, double shift, double F_error, double lnk_error)
{
    constexpr double X0 = -9.2, STEP = 0.0245;
    vortamel::Analysis a;
    for (int i = 0; i < vortamel::TABLE_ROWS; i++) {
        vortamel::DistributionRow &row = a.rows[i];
        row.k = std::exp(X0 + STEP * i);
        row.F = (float)TrueF(truth, row.k * std::exp(-shift));
        const double z = (std::log(row.k / TrueMedian(truth)) - shift) / 0.5;
        row.density = (float)std::exp(-0.5 * z * z);
        row.F_error = F_error;
        row.lnk_error = lnk_error;
    }
    return a;
}

}   // namespace

// A curve moved by `shift` in ln k lies |shift| away in L1 (the area between
// two translates of a CDF is the translation) and its median e^shift - 1;
// the bars cover it only when the lnk bar spans the shift or the F bar the
// whole difference.
TEST(Measures, OnAKnownShift)
{
    const Decay truth = LogNormal(0.01, 0.5);
    struct Bars {
        double F_error, lnk_error, cover_F, cover_box;
    };
    for (double shift : {0.1, -0.1})
        for (const Bars &b : {Bars{0, 0.2, 0, 1}, Bars{0, 0.05, 0, 0}, Bars{1, 0, 1, 1}}) {
            const Accuracy m = Measure(ShiftedTable(truth, shift, b.F_error, b.lnk_error), truth);
            EXPECT_NEAR(m.l1, 0.1, 1e-3);
            EXPECT_NEAR(m.median_error, std::exp(shift) - 1, 1e-4);
            EXPECT_NEAR(m.step_width, 2 * 1.2815515655446004 * 0.5, 1e-3);   // 2 z_0.9 width
            EXPECT_NEAR(m.lnk_sd, 0.5, 1e-3);
            EXPECT_NEAR(m.dip, std::exp(-0.5 * 0.2 * 0.2), 0.015);   // the true median at z = -shift / 0.5
            EXPECT_EQ(m.cover_F, b.cover_F) << "shift " << shift;
            EXPECT_EQ(m.cover_box, b.cover_box) << "shift " << shift;
        }
    // A sharp step recovered e^0.3 too high, as one table row rounds it.
    const Decay one = SingleRate(0.01);
    const Accuracy step = Measure(ShiftedTable(one, 0.3, 0, 0), one);
    EXPECT_NEAR(step.l1, 0.3, 0.0245);
    EXPECT_NEAR(step.median_error, std::exp(0.3) - 1, 0.03);
}

// One exponential of N events, sampled finely (a lifetime of 250 bins) and
// to its end (15 lifetimes), through a one-bin response and with next to no
// background: its lifetime's bound is the continuous one, tau / sqrt(N), the
// events and the shift free beside it (the rise fixes the shift, and the
// events are orthogonal to the lifetime when the window holds the whole
// decay).
TEST(Bounds, OneExponentialWithoutResponseIsTauOverRootN)
{
    constexpr int BINS = 4096;
    constexpr double TAU = 250, ONSET = 300;
    std::vector<double> delta(BINS, 0.0);
    delta[(int)ONSET] = 1;
    for (double events : {1e5, 1e6})
        for (double shift : {0.0, 0.3, -2.0}) {
            const Exponential one[] = {{events, TAU}};
            const ConvolvedBound b = ConvolvedCramerRao(one, delta, shift, 1e-6);
            ASSERT_EQ(b.lifetime_sd.size(), 1u);
            EXPECT_NEAR(b.lifetime_sd[0] / (TAU / std::sqrt(events)), 1, 0.01) << events << " events, shift " << shift;
            EXPECT_GT(b.shift_sd, 0) << events << " events, shift " << shift;
            EXPECT_LT(b.shift_sd, 1) << events << " events, shift " << shift;
        }
}
