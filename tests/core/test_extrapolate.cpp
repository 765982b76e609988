// The phase-function extrapolation: ray values against an independent complex
// sum, the coarse correction and the fine step on hand-made rows, and one
// whole run with what it returns and draws.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "display/graphics.h"
#include "numerics/cumulative.h"
#include "numerics/extrapolate.h"
#include "numerics/plotmap.h"
#include "numerics/scalars.h"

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

// The driver's first estimate from that phase.
static std::vector<float> FirstEstimate()
{
    std::vector<float> F(417, 0.0f);
    Cumulate(F.data(), MeasuredPhase().data(), SURVIVAL_FORM, TrueMeanlife());
    return F;
}

TEST(RayValues, ConstantFGivesOneHalf)
{
    std::vector<float> F(417, 0.3f);
    float row[512];
    for (CumulForm form : {SURVIVAL_FORM, DECAY_FORM})
        for (float y : RAYS) {
            RayValues(row, F.data(), y, form);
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
            RayValues(row, F.data(), y, form);
            for (int c = 0; c < 512; c += 5)
                ASSERT_NEAR(row[c], ReferenceRay(F, y, c, form == DECAY_FORM), 2e-6)
                    << "form " << form << " y " << y << " c " << c;
        }
}

// Work rows filled with a constant per row.
static std::vector<float> Rows(float a0, float a1, float a2)
{
    std::vector<float> a(1536);
    for (int c = 0; c < 512; c++) {
        a[c] = a0;
        a[512 + c] = a1;
        a[1024 + c] = a2;
    }
    return a;
}

TEST(CoarseCorrection, ResidualTimesTwoPiOverRoot27Clamped)
{
    // Uniform rays a0, a1 leave the residual R = a0 - 2 a1 + P.
    struct { float a0, a1, P, expect; } cases[] = {
        {0.5f, 0.5f, 0.5f, 0.5f},
        {0.5f, 0.5f, 0.25f, 0.0f},           // 0.25 - 0.3023 clamped at 0
        {0.5f, 0.5f, 0.6f, 0.7209199f},      // 0.6 + 0.1 * 1.2091996
        {0.5f, 0.5f, 0.9f, 1.0f},            // clamped at 1
        {0.0f, 0.5f, 0.999f, 0.9977908f},    // just below 1: corrected like any other
        {0.9f, 0.1f, 0.0f, 0.0f},            // exactly 0 and 1 pass unchanged
        {0.1f, 0.9f, 1.0f, 1.0f},
    };
    for (const auto &t : cases) {
        std::vector<float> a = Rows(t.a0, t.a1, 0);
        std::vector<float> phase(416, t.P);
        CoarseCorrection(a.data(), phase.data());
        for (int c = 36; c <= 439; c++)
            ASSERT_NEAR(a[1024 + c], t.expect, 1e-6) << t.a0 << " " << t.a1 << " " << t.P << " c " << c;
    }
}

TEST(CoarseCorrection, StencilNeighboursAre36ColumnsAwayAndEdgesStayZero)
{
    std::vector<float> a = Rows(0.5f, 0.5f, 0);
    a[512 + 236] = 0.6f;    // one ray-h value raised by 0.1
    std::vector<float> phase(416, 0.5f);
    CoarseCorrection(a.data(), phase.data());
    for (int c = 0; c < 512; c++) {
        float expect = 0.5f;
        if (c < 36 || c > 439)
            expect = 0;    // the rebuild sees phase 0 at grid indices 0..11 and 416
        else if (c == 200 || c == 272)
            expect = 0.5f + 0.1f * 1.2091996f;
        else if (c == 236)
            expect = 0.5f - 0.4f * 1.2091996f;
        ASSERT_NEAR(a[1024 + c], expect, 1e-6) << c;
    }
}

TEST(FineExtrapolation, OneStencilStepClampedBelowTheRay)
{
    struct { float a0, a1, y, expect; } cases[] = {
        {0.3f, 0.5f, 1.0f, 0.7f},    // 4 a1 - a1 - a1 - a0
        {-0.5f, 0.5f, 1.0f, 1.0f},   // clamped at 1
        {1.5f, 0.5f, 1.0f, 0.0f},    // clamped at 0
        {0.1f, 0.5f, 0.5f, 0.75f},   // clamped at (1 + y) / 2
    };
    for (const auto &t : cases) {
        std::vector<float> a = Rows(t.a0, t.a1, 7);
        FineExtrapolation(a.data(), t.y);
        EXPECT_EQ(a[1024], 7);
        EXPECT_EQ(a[1024 + 511], 7);
        for (int c = 1; c <= 510; c++) {
            ASSERT_NEAR(a[1024 + c], t.expect, 1e-6) << t.a0 << " " << t.y << " " << c;
            // A single step: the rays are not marched on.
            ASSERT_EQ(a[c], t.a0);
            ASSERT_EQ(a[512 + c], t.a1);
        }
    }
}

// One whole run, recorded.
class Finephi : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        int gd = 9, gm = 2;
        graph_allow_window(false);
        initgraph(&gd, &gm, "");
        Cumul = FirstEstimate();
        phase = MeasuredPhase();
        phase.resize(416);
        graph_record(&calls);
        result = finephi(Cumul.data(), phase.data(), TrueMeanlife());
        graph_record(nullptr);
    }
    static std::vector<float> Cumul, phase;
    static std::vector<GraphCall> calls;
    static float *result;
};
std::vector<float> Finephi::Cumul, Finephi::phase;
std::vector<GraphCall> Finephi::calls;
float *Finephi::result;

TEST_F(Finephi, ReturnsTheDistributionBehindThePhase)
{
    EXPECT_EQ(result, Cumul.data());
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
    Cumulate(G.data(), theta.data(), DECAY_FORM, 0);
    for (int n = 1; n <= 415; n++)
        ASSERT_EQ(G[n], Cumul[n]) << n;
}

static void ExpectCall(const GraphCall &g, GraphCall::Op op, std::vector<int> args, const char *what)
{
    EXPECT_EQ(g.op, op) << what;
    for (size_t i = 0; i < args.size(); i++)
        EXPECT_EQ(g.arg[i], args[i]) << what << " argument " << i;
}

TEST_F(Finephi, DrawsCheckMarkThenPhaseThenCumulativeCurve)
{
    ASSERT_EQ(calls.size(), 5u + 2 * 414 + 1 + 416);
    ExpectCall(calls[0], GraphCall::SETVIEWPORT, {400, 10, 630, 470, 1}, "panel");
    ExpectCall(calls[1], GraphCall::SETCOLOR, {14}, "mark colour");
    ExpectCall(calls[2], GraphCall::LINE, {25, 285, 30, 290}, "mark stroke 1");
    ExpectCall(calls[3], GraphCall::LINE, {30, 290, 40, 275}, "mark stroke 2");
    ExpectCall(calls[4], GraphCall::SETVIEWPORT, {10, 10, 400, 470, 1}, "plot area");

    // 414 yellow circles, each at the abscissa of the grid index below its own.
    size_t p = 5;
    for (int n = 2; n <= 415; n++, p += 2) {
        ExpectCall(calls[p], GraphCall::SETCOLOR, {14}, "circle colour");
        ExpectCall(calls[p + 1], GraphCall::CIRCLE, {PlotX(rate(n - 1)), PlotY(phase[n], 10), 1}, "circle");
        ASSERT_FALSE(HasFailure()) << "n = " << n;
    }
    EXPECT_EQ(calls[6].arg[0], -18);

    // 416 cyan segments of the final F.
    ExpectCall(calls[p++], GraphCall::SETCOLOR, {3}, "curve colour");
    EXPECT_EQ(calls[p].arg[0], -19);
    EXPECT_EQ(calls[p].arg[1], 430);
    for (int i = 0; i <= 415; i++, p++) {
        ExpectCall(calls[p], GraphCall::LINE,
                   {PlotX(rate(i)), PlotY(Cumul[i], 10), PlotX(rate(i + 1)), PlotY(Cumul[i + 1], 10)}, "segment");
        ASSERT_FALSE(HasFailure()) << "i = " << i;
    }

    // Left behind for the density plot: the plot area in colour 3.
    const GraphCall &last = calls.back();
    EXPECT_EQ(last.colour, 3);
    EXPECT_EQ(std::vector<int>(last.vp, last.vp + 4), (std::vector<int>{10, 10, 400, 470}));
}
