// The cumulative recurrence against an independent long-double evaluation of
// its product formula, and its scaling, clamping and F_0 rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "core/cumulative.h"
#include "core/scalars.h"

using namespace vortamel;

// Long double keeps the reference's own rounding far below the 1e-5 relative tolerance the float
// results are held to.
typedef long double ld;
static const ld PIL = 3.141592653589793238462643383279502884L;

// Phase functions on the grid, theta_0 ... theta_416.
static std::vector<float> StepPhase()
{
    // 0 up to n = 150, up to 1 over four grid points, 1 to the end, 0 at 416.
    std::vector<float> t(417, 0.0f);
    // The ramp gives 0.2 at n = 151, 0.8 at 154 and 1 from 155 on.
    for (int n = 151; n <= 415; n++)
        t[n] = n < 155 ? (n - 150) * 0.2f : 1.0f;
    return t;
}

static std::vector<float> SigmoidPhase()
{
    std::vector<float> t(417, 0.0f);
    // Starting at 2 leaves theta_0 = theta_1 = 0, so the first interval adds nothing and F_1
    // equals F_0.
    for (int n = 2; n <= 415; n++)
        t[n] = rate(n) > 0.5f ? 1.0f : (float)(0.5 * (1 + std::tanh((n - 200) / 25.0)));
    return t;
}

static std::vector<float> WavyPhase()
{
    // The sigmoid with ripples: phase jumps of both signs.
    std::vector<float> t = SigmoidPhase();
    // The clamp keeps the rippled phase within 0 and 1; near either end it cuts the ripples flat.
    for (int n = 100; n <= 415; n++)
        t[n] = (float)std::min(1.0, std::max(0.0, t[n] + 0.15 * std::sin(n / 6.0)));
    return t;
}

// F_1 ... F_416 from F_0 by the product over interval midpoints x_m, without
// the clamp at 1.
static std::vector<ld> Reference(const std::vector<float> &theta, ld F0, bool survival, float meanlife)
{
    std::vector<ld> k(417), x(416), F(417);
    for (int n = 0; n <= 416; n++)
        k[n] = rate(n);
    for (int m = 0; m <= 415; m++)
        x[m] = (k[m] + k[m + 1]) / 2;
    F[0] = F0;
    for (int i = 0; i <= 415; i++) {
        ld f = 1;
        // The factor m = 415, the fall to theta_416 = 0, is left out for each i, and the last
        // interval drops m = 414 as well.
        int last = i == 415 ? 413 : 414;
        for (int m = 0; m <= last; m++)
            if (m != i)
                f *= std::pow(std::fabs(1 - x[i] / x[m]), (ld)theta[m] - theta[m + 1]);
        ld q = k[i] / k[i + 1];
        f *= std::pow((1 + std::sqrt(1 - (1 - q) * (1 - q) / 4)) / (1 - q) * 2, (ld)theta[i + 1] - theta[i]);
        ld a = theta[i], b = theta[i + 1];
        // The quotient is 0/0 when one phase is 0 and the other 1; 0.5 is its limit. With a = 0
        // and b = 0.2 it gives 0.588 / pi / 0.96, about 0.195.
        f *= std::fabs(a - b) < 1 ? (std::sin(PIL * a) + std::sin(PIL * b)) / PIL / (1 - (a - b) * (a - b)) : 0.5L;
        if (survival)
            f *= 2 * x[i] * meanlife;
        // The divisor k_i + k_(i+1) is 2 x_i, so in the survival form it cancels the rate and
        // leaves f times the step in k times meanlife.
        F[i + 1] = F[i] + f * (k[i + 1] - k[i]) / (k[i] + k[i + 1]);
    }
    return F;
}

static std::vector<float> Build(const std::vector<float> &theta, float F0, CumulForm form, float meanlife)
{
    // The fill of -7 can't be a valid F, so an entry left unwritten fails the comparisons.
    std::vector<float> F(417, -7.0f);
    F[0] = F0;
    Cumulate(std::span<float, 417>(F.data(), 417), std::span<const float, 417>(theta.data(), 417), form, meanlife);
    return F;
}

struct Case {
    const char *name;
    std::vector<float> theta;
    float meanlife;
};

static std::vector<Case> Cases()
{
    // Mean lifetimes near that of a decay at twice the middle rate, halved so
    // that F stays below 1.
    return {{"step", StepPhase(), 0.5f / (2 * rate(152))},
            {"sigmoid", SigmoidPhase(), 0.5f / (2 * rate(200))},
            {"wavy", WavyPhase(), 0.5f / (2 * rate(200))}};
}

TEST(Cumulate, MatchesProductFormula)
{
    for (const Case &c : Cases())
        for (CumulForm form : {SURVIVAL_FORM, DECAY_FORM}) {
            std::vector<float> F = Build(c.theta, 0, form, c.meanlife);
            std::vector<ld> ref = Reference(c.theta, 0, form == SURVIVAL_FORM, c.meanlife);
            // A reference that stayed near zero would make the relative comparison below say
            // little.
            ASSERT_GT(ref[416], 0.1L) << c.name;
            for (int n = 1; n <= 416; n++) {
                // The reference has no clamp, so it is cut at 1 here. Where it is exactly 0 the
                // tolerance is 0 too, and F must be exactly 0.
                ld expect = std::min(ref[n], 1.0L);
                ASSERT_NEAR(F[n], expect, 1e-5 * expect) << c.name << " form " << form << " n " << n;
            }
        }
}

TEST(Cumulate, FlatZeroPhaseAddsNothingAndRisesOverTheStep)
{
    std::vector<float> theta = StepPhase();
    std::vector<float> F = Build(theta, 0, SURVIVAL_FORM, 0.5f / (2 * rate(152)));
    for (int n = 1; n <= 150; n++)
        EXPECT_EQ(F[n], 0.0f) << n;   // FJ(0, 0) = 0: no mass where the phase is 0
    // These five intervals each have a phase strictly between 0 and 1 at one end or both, so each
    // must add mass.
    for (int n = 151; n <= 155; n++)
        EXPECT_GT(F[n], F[n - 1]) << n;
    // From here both ends are at phase 1 until the last interval, so F may stand still but not
    // fall.
    for (int n = 156; n <= 416; n++)
        EXPECT_GE(F[n], F[n - 1]) << n;
}

TEST(Cumulate, ReadsButNeverWritesF0)
{
    std::vector<float> theta = SigmoidPhase();
    // The small mean lifetime leaves room below 1 above the starting 0.25, since the reference is
    // compared without a clamp.
    float meanlife = 0.1f / (2 * rate(200));
    std::vector<float> F = Build(theta, 0.25f, SURVIVAL_FORM, meanlife);
    std::vector<ld> ref = Reference(theta, 0.25L, true, meanlife);
    EXPECT_EQ(F[0], 0.25f);
    EXPECT_EQ(F[1], 0.25f);   // theta_0 = theta_1 = 0
    for (int n = 2; n <= 416; n++)
        ASSERT_NEAR(F[n], ref[n], 1e-5 * ref[n]) << n;
}

TEST(Cumulate, SurvivalIncrementsAreDecayIncrementsTimesRateAndMeanlife)
{
    for (const Case &c : Cases()) {
        std::vector<float> dec = Build(c.theta, 0, DECAY_FORM, 1);
        std::vector<float> s1 = Build(c.theta, 0, SURVIVAL_FORM, c.meanlife);
        std::vector<float> s2 = Build(c.theta, 0, SURVIVAL_FORM, c.meanlife / 4);
        // Once a curve is clamped its increments no longer follow the proportion, so the
        // comparison ends there. s2 grows a quarter as fast as s1 and needs no check of its own.
        for (int i = 0; i <= 415 && dec[i + 1] < 1 && s1[i + 1] < 1; i++) {
            double d = (double)dec[i + 1] - dec[i];
            double d1 = (double)s1[i + 1] - s1[i], d2 = (double)s2[i + 1] - s2[i];
            // For the sigmoid, meanlife is 0.5 / (2 rate(200)), so the scale near i = 200 is about
            // 0.5.
            double scale = ((double)rate(i) + rate(i + 1)) * c.meanlife;
            double expect = d * scale;
            // F is a float sum: its increments carry the rounding of F itself.
            double tol = 1e-5 * std::fabs(expect) + 1.2e-7 * (dec[i + 1] * scale + s1[i + 1]);
            ASSERT_NEAR(d1, expect, tol) << c.name << " " << i;
            ASSERT_NEAR(d2, expect / 4, tol) << c.name << " " << i;
        }
    }
}

TEST(Cumulate, ClampsAtOneAndStaysThere)
{
    std::vector<float> theta = SigmoidPhase();
    // Eight times the sigmoid's mean lifetime in Cases, to drive the sum past 1 well before the
    // grid ends.
    float meanlife = 4 / (2 * rate(200));
    std::vector<float> F = Build(theta, 0, SURVIVAL_FORM, meanlife);
    std::vector<ld> ref = Reference(theta, 0, true, meanlife);
    int first = 1;
    // The bound on first stops the search at the last entry if F never reaches 1; the assertion
    // after it then fails.
    while (first <= 416 && F[first] < 1)
        first++;
    ASSERT_LT(first, 300);
    for (int n = 1; n < first; n++)
        ASSERT_NEAR(F[n], ref[n], 1e-5 * ref[n]) << n;
    // The float sum may round up to 1 slightly before the exact one does, hence the 1e-6
    // allowance.
    EXPECT_GE(ref[first], 1.0L - 1e-6L);
    for (int n = first; n <= 416; n++)
        EXPECT_EQ(F[n], 1.0f) << n;
}
