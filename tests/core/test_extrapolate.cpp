// The phase-function extrapolation: ray values against an independent complex
// sum, the coarse correction and the fine step on hand-made rows, and one
// whole run with what it returns and when it reports (what the screen draws of
// it is in tests/test_curves.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <span>
#include <vector>

#include "core/cumulative.h"
#include "core/extrapolate.h"
#include "core/progress.h"
#include "core/scalars.h"

using vortamel::CoarseCorrection;
using vortamel::Cumulate;
using vortamel::CumulForm;
using vortamel::DECAY_FORM;
using vortamel::Extrapolate;
using vortamel::FineExtrapolation;
using vortamel::RayValues;
using vortamel::SURVIVAL_FORM;
using vortamel::rate;

typedef long double ld;
static const ld PIL = 3.141592653589793238462643383279502884L;

// The four rays: coarse at 2h and h, fine at 2h/36 and h/36 above the real axis.
static const float RAYS[] = {-0.12219971f, 0.43890014f, 0.96882778f, 0.98441392f};

// Phase, in units of pi and folded into [0, 1), of sum_j w_j / (k_j - z) over
// j = 0..last at z = k_n e^(i angle); w_j = F_(j+1) - F_j, times k_j for decay.
static ld TransformPhase(const std::vector<float> &F, ld angle, int n, int last, bool decay)
{
    std::complex<ld> z = std::polar((ld)rate(n), angle), G = 0;
    for (int j = 0; j <= last; j++) {
        ld w = (ld)F[j + 1] - F[j];
        if (decay)
            w *= rate(j);
        G += w / ((ld)rate(j) - z);
    }
    ld t = std::arg(G) / PIL;
    return t < 0 ? t + 1 : t;
}

static ld ReferenceRay(const std::vector<float> &F, float y, int c, bool decay)
{
    return TransformPhase(F, (1 - (ld)y) * PIL / 2, c - 24, 413, decay);
}

// A distribution of rate constants: log-normal on the grid around n = 200,
// 30 grid steps wide, F_0 = 0 and F_416 = 1.
static std::vector<float> TrueF()
{
    std::vector<double> e(417);
    for (int n = 0; n <= 416; n++)
        e[n] = 0.5 * std::erfc(-(n - 200) / (30 * std::sqrt(2.0)));
    std::vector<float> F(417);
    for (int n = 0; n <= 416; n++)
        F[n] = (float)((e[n] - e[0]) / (e[416] - e[0]));
    return F;
}

// Its mean lifetime in data bins: the data's rates are twice the grid rates.
static float TrueMeanlife()
{
    std::vector<float> F = TrueF();
    ld ml = 0;
    for (int j = 0; j <= 415; j++)
        ml += ((ld)F[j + 1] - F[j]) / (2 * (ld)rate(j));
    return (float)ml;
}

// Its phase function as the driver hands it over: the survival transform one
// grid step above the real axis, 0 at the first two grid points, 1 above
// k = 0.5; theta_416 = 0.
static std::vector<float> MeasuredPhase()
{
    std::vector<float> F = TrueF(), t(417, 0.0f);
    for (int n = 2; n <= 415; n++)
        t[n] = rate(n) > 0.5f ? 1.0f : (float)TransformPhase(F, 0.881373587019543L / 36, n, 415, false);
    return t;
}

// The grid arrays of the core, over vectors of exactly their size.
static std::span<float, 417> F417(std::vector<float> &v) { return std::span<float, 417>(v.data(), 417); }
static std::span<const float, 417> C417(const std::vector<float> &v)
{
    return std::span<const float, 417>(v.data(), 417);
}
static std::span<const float, 416> C416(const std::vector<float> &v)
{
    return std::span<const float, 416>(v.data(), 416);
}

// The driver's first estimate from that phase.
static std::vector<float> FirstEstimate()
{
    std::vector<float> F(417, 0.0f);
    Cumulate(F417(F), C417(MeasuredPhase()), SURVIVAL_FORM, TrueMeanlife());
    return F;
}

TEST(RayValues, ConstantFGivesOneHalf)
{
    std::vector<float> F(417, 0.3f);
    float row[512];
    for (CumulForm form : {SURVIVAL_FORM, DECAY_FORM})
        for (float y : RAYS) {
            RayValues(row, C417(F), y, form);
            for (int c = 0; c < 512; c++)
                ASSERT_EQ(row[c], 0.5f) << y << " " << c;
        }
}

TEST(RayValues, MatchComplexTransform)
{
    std::vector<float> F = FirstEstimate();
    float row[512];
    for (CumulForm form : {SURVIVAL_FORM, DECAY_FORM})
        for (float y : RAYS) {
            RayValues(row, C417(F), y, form);
            for (int c = 0; c < 512; c += 5)
                ASSERT_NEAR(row[c], ReferenceRay(F, y, c, form == DECAY_FORM), 2e-6)
                    << "form " << form << " y " << y << " c " << c;
        }
}

// Work rows filled with a constant per row.
static vortamel::Rows Filled(float a0, float a1, float a2)
{
    vortamel::Rows a;
    a[0].fill(a0);
    a[1].fill(a1);
    a[2].fill(a2);
    return a;
}

TEST(CoarseCorrection, ResidualTimesTwoPiOverRoot27Clamped)
{
    // Uniform rays a0, a1 leave the residual R = a0 - 2 a1 + P.
    struct {
        float a0, a1, P, expect;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, 0.5f},         {0.5f, 0.5f, 0.25f, 0.0f},   // 0.25 - 0.3023 clamped at 0
        {0.5f, 0.5f, 0.6f, 0.7209199f},                                // 0.6 + 0.1 * 1.2091996
        {0.5f, 0.5f, 0.9f, 1.0f},                                      // clamped at 1
        {0.0f, 0.5f, 0.999f, 0.9977908f},                              // just below 1: corrected like any other
        {0.9f, 0.1f, 0.0f, 0.0f},                                      // exactly 0 and 1 pass unchanged
        {0.1f, 0.9f, 1.0f, 1.0f},
    };
    for (const auto &t : cases) {
        vortamel::Rows a = Filled(t.a0, t.a1, 0);
        std::vector<float> phase(416, t.P);
        CoarseCorrection(a, C416(phase));
        for (int c = 36; c <= 439; c++)
            ASSERT_NEAR(a[2][c], t.expect, 1e-6) << t.a0 << " " << t.a1 << " " << t.P << " c " << c;
    }
}

TEST(CoarseCorrection, StencilNeighboursAre36ColumnsAwayAndEdgesStayZero)
{
    vortamel::Rows a = Filled(0.5f, 0.5f, 0);
    a[1][236] = 0.6f;   // one ray-h value raised by 0.1
    std::vector<float> phase(416, 0.5f);
    CoarseCorrection(a, C416(phase));
    for (int c = 0; c < 512; c++) {
        float expect = 0.5f;
        if (c < 36 || c > 439)
            expect = 0;   // the rebuild sees phase 0 at grid indices 0..11 and 416
        else if (c == 200 || c == 272)
            expect = 0.5f + 0.1f * 1.2091996f;
        else if (c == 236)
            expect = 0.5f - 0.4f * 1.2091996f;
        ASSERT_NEAR(a[2][c], expect, 1e-6) << c;
    }
    // The rays are read only.
    for (int c = 0; c < 512; c++) {
        ASSERT_EQ(a[0][c], 0.5f) << c;
        ASSERT_EQ(a[1][c], c == 236 ? 0.6f : 0.5f) << c;
    }
}

TEST(FineExtrapolation, OneStencilStepClampedBelowTheRay)
{
    struct {
        float a0, a1, y, expect;
    } cases[] = {
        {0.3f, 0.5f, 1.0f, 0.7f},    // 4 a1 - a1 - a1 - a0
        {-0.5f, 0.5f, 1.0f, 1.0f},   // clamped at 1
        {1.5f, 0.5f, 1.0f, 0.0f},    // clamped at 0
        {0.1f, 0.5f, 0.5f, 0.75f},   // clamped at (1 + y) / 2
    };
    for (const auto &t : cases) {
        vortamel::Rows a = Filled(t.a0, t.a1, 7);
        FineExtrapolation(a, t.y);
        EXPECT_EQ(a[2][0], 7);
        EXPECT_EQ(a[2][511], 7);
        for (int c = 1; c <= 510; c++) {
            ASSERT_NEAR(a[2][c], t.expect, 1e-6) << t.a0 << " " << t.y << " " << c;
            // A single step: the rays are not marched on.
            ASSERT_EQ(a[0][c], t.a0);
            ASSERT_EQ(a[1][c], t.a1);
        }
    }
}

// What the progress hook heard, and F as it stood when it was called.
struct Heard {
    std::vector<int> steps;
    std::vector<void *> contexts;
    std::vector<float> cumul_then;
    const std::vector<float> *cumul = nullptr;
};

static void Hear(vortamel::Step step, void *context)
{
    Heard *h = static_cast<Heard *>(context);
    h->steps.push_back(step);
    h->contexts.push_back(context);
    h->cumul_then = *h->cumul;
}

// One whole run, with a progress hook.
class Extrapolation : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Cumul = FirstEstimate();
        phase = MeasuredPhase();
        phase.resize(416);
        heard.cumul = &Cumul;
        vortamel::Progress progress;
        progress.step_done = Hear;
        progress.context = &heard;
        Extrapolate(F417(Cumul), std::span<float, 416>(phase.data(), 416), TrueMeanlife(), &progress);
    }
    static std::vector<float> Cumul, phase;
    static Heard heard;
};
std::vector<float> Extrapolation::Cumul, Extrapolation::phase;
Heard Extrapolation::heard;

TEST_F(Extrapolation, ReturnsTheDistributionBehindThePhase)
{
    EXPECT_EQ(Cumul[0], 0.0f);
    std::vector<float> F = TrueF();
    for (int n = 1; n <= 416; n++)
        ASSERT_NEAR(Cumul[n], F[n], 0.03) << n;
    for (int n = 1; n <= 416; n++) {
        ASSERT_GE(Cumul[n], Cumul[n - 1]) << n;
        ASSERT_LE(Cumul[n], 1.0f) << n;
        if (Cumul[n - 1] == 1) {
            ASSERT_EQ(Cumul[n], 1.0f) << n;
        }
    }
    for (int n = 0; n <= 415; n++) {
        ASSERT_GE(phase[n], 0.0f) << n;
        ASSERT_LE(phase[n], 1.0f) << n;
    }
    // The final F is the decay-form rebuild of the final phase (F_1..F_415 do
    // not depend on theta_416, which is not handed back).
    std::vector<float> theta = phase, G(417, 0.0f);
    theta.push_back(0);
    Cumulate(F417(G), C417(theta), DECAY_FORM, 0);
    for (int n = 1; n <= 415; n++)
        ASSERT_EQ(G[n], Cumul[n]) << n;
}

TEST_F(Extrapolation, ReportsStepTwoOnceBeforeTheFinalRebuild)
{
    EXPECT_EQ(heard.steps, (std::vector<int>{vortamel::PHASE_EXTRAPOLATED}));
    ASSERT_EQ(heard.contexts.size(), 1u);
    EXPECT_EQ(heard.contexts[0], &heard);

    // F when the hook was called: the coarse stage's rebuild, the survival
    // form of the corrected phase on the two coarse rays of the first estimate.
    std::vector<float> first = FirstEstimate(), measured = MeasuredPhase(), G(417, 0.0f);
    measured.resize(416);
    vortamel::Rows a{};
    RayValues(a[0], C417(first), RAYS[0], SURVIVAL_FORM);
    RayValues(a[1], C417(first), RAYS[1], SURVIVAL_FORM);
    CoarseCorrection(a, C416(measured));
    Cumulate(F417(G), std::span<const float, 417>(a[2].data() + 24, 417), SURVIVAL_FORM, TrueMeanlife());
    ASSERT_EQ(heard.cumul_then.size(), 417u);
    for (int n = 0; n <= 416; n++)
        ASSERT_EQ(heard.cumul_then[n], G[n]) << n;
    // and not yet the final F.
    int differ = 0;
    for (int n = 1; n <= 416; n++)
        differ += heard.cumul_then[n] != Cumul[n];
    EXPECT_GT(differ, 100);
}

TEST_F(Extrapolation, NoHookOrAnEmptyOneGivesTheSameResult)
{
    vortamel::Progress empty;   // no function: nothing is called
    empty.context = &heard;
    for (const vortamel::Progress *progress :
         {(const vortamel::Progress *)nullptr, (const vortamel::Progress *)&empty}) {
        std::vector<float> F = FirstEstimate(), p = MeasuredPhase();
        p.resize(416);
        Extrapolate(F417(F), std::span<float, 416>(p.data(), 416), TrueMeanlife(), progress);
        EXPECT_EQ(F, Cumul);
        EXPECT_EQ(p, phase);
    }
    EXPECT_EQ(heard.steps.size(), 1u);
}
