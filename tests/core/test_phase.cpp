// Phase extraction: the transform rays against the closed-form transform of a
// single exponential, their clamp bounds, the march to y = 1, and the steps the
// analysis reports around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "core/analysis.h"
#include "core/phase.h"
#include "core/progress.h"
#include "core/record.h"
#include "core/scalars.h"

using vortamel::MeasurePhase;
using vortamel::TransformRay;
using vortamel::rate;

static const double PI = 3.141592653589793;
static const float NaN = std::numeric_limits<float>::quiet_NaN();

// y of transform ray 0 or 1, and of stencil ray 2 ... 5: y_r = 1 - 2h/pi -
// (5 - r) 2h/(3 pi), h = ln(1 + sqrt(2)), as the floats the rays are formed in.
static const float RAY_Y[6] = {-0.496266246f, -0.30923298f, -0.122199692f, 0.0648335889f, 0.251866877f, 0.438900143f};
static float RayY(int ray) { return RAY_Y[ray]; }

TEST(PhaseRays, AreTwelveGridStepsApartInAngle)
{
    // The angular step pi/2 (y_(r+1) - y_r) is h/3, twelve steps of h/36 in
    // ln k; ray 5 lies h above the real axis, so three more steps reach it.
    const long double h = std::log(1 + std::sqrt(2.0L)), pi = 3.14159265358979323846264338L;
    for (int r = 0; r < 6; r++)
        EXPECT_NEAR(RAY_Y[r], (double)(1 - 2 * h / pi - (5 - r) * 2 * h / (3 * pi)), 6e-8) << r;
}

static float Big(int ray) { return (float)((double)RayY(ray) / 2 + 0.5); }

// Cumulative record of one exponential decay of 10000 events; returns the total count.
static int Exponential(double lambda, float *d)
{
    for (int n = 0; n < 8000; n++)
        d[n] = (float)(10000 * (1 - std::exp(-lambda * (n + 1))));
    return (int)d[7999];
}

static std::span<const float, 8000> Span(const std::vector<float> &r)
{
    return std::span<const float, 8000>(r.data(), 8000);
}

class Phase : public ::testing::Test {
protected:
    float d[8000];
    // The measured phase, every position NaN before the call so that the
    // margins are seen to be written.
    std::array<float, 512> f;
    const float *measure(int total, std::span<const float, 8000> record)
    {
        f.fill(NaN);
        MeasurePhase(total, record, f);
        return f.data();
    }
};

// The transform of s(t) = N exp(-lambda (t + 1)) at the rate 2k (sin a + J cos a)
// is N exp(-lambda) / (lambda - 2k sin a - J 2k cos a): its phase in units of pi.
TEST_F(Phase, RaysFollowTheClosedFormTransformOfOneExponential)
{
    struct Case {
        double lambda;
        int ray;
    };
    const Case cases[] = {{0.01, 0}, {0.01, 1}, {0.1, 0}, {0.1, 1}};
    for (const Case &c : cases) {
        int N = Exponential(c.lambda, d);
        float row[512];
        TransformRay(N, d, RayY(c.ray), 0, 511, row);
        double alpha = (double)RayY(c.ray) * PI / 2;
        double worst = 0;
        for (int i = 0; i < 512; i++) {
            double k2 = 2.0 * rate(i - 48);
            double ref = std::atan(k2 * std::cos(alpha) / (c.lambda - k2 * std::sin(alpha))) / PI;
            worst = std::max(worst, std::fabs(row[i] - ref));
        }
        // The sums step binsize / 2 = pi / (2048 k cos a) in time: about 5e-4 off.
        EXPECT_LT(worst, 1e-3) << "lambda " << c.lambda << " ray " << c.ray;
    }
}

// Records far from a clean decay: no events, one step at the very end, noise.
static std::vector<std::vector<float>> OddRecords()
{
    std::vector<std::vector<float>> records(3, std::vector<float>(8000, 0.0f));
    records[1][7999] = 5000;
    for (int n = 0; n < 8000; n++)
        records[2][n] = (float)(3000 * (1 - std::exp(-0.003 * n)) + 40 * std::sin(0.7 * n * n));
    return records;
}

TEST_F(Phase, RaysStayInsideTheirClampBounds)
{
    const std::vector<std::vector<float>> records = OddRecords();
    for (size_t r = 0; r < records.size(); r++) {
        for (int ray = 0; ray < 2; ray++) {
            float row[512];
            std::fill(row, row + 512, NaN);
            TransformRay((int)records[r][7999], Span(records[r]), RayY(ray), 12, 499, row);
            for (int i = 0; i < 512; i++) {
                if (i < 12 || i > 499) {
                    EXPECT_TRUE(std::isnan(row[i])) << "position " << i << " written";
                } else if (r == 0) {
                    // No events: the transform is 0, its direction 1/2 lowered to the bound.
                    EXPECT_EQ(row[i], Big(ray)) << "ray " << ray << " position " << i;
                } else {
                    EXPECT_GE(row[i], 0.0f) << "record " << r << " ray " << ray << " position " << i;
                    EXPECT_LE(row[i], Big(ray)) << "record " << r << " ray " << ray << " position " << i;
                }
            }
        }
    }
}

// Rays 2 and 5 are clamped to [0, y/2 + 1/2], so the last stencil cannot
// leave [-(2 big5 + big2), 4 big5] whatever the record.
TEST_F(Phase, ResultStaysWithinWhatTheClampedRaysAllow)
{
    for (const std::vector<float> &r : OddRecords()) {
        const float *f = measure((int)r[7999], Span(r));
        for (int i = 48; i <= 463; i++) {
            EXPECT_GE(f[i], -(2.0 * Big(5) + Big(2)) - 1e-6) << "position " << i;
            EXPECT_LE(f[i], 4.0 * Big(5) + 1e-6) << "position " << i;
        }
    }
}

// The phase rises through 1/2 where the grid rate passes lambda / 2.
TEST_F(Phase, OneExponentialPassesOneHalfAtHalfItsRate)
{
    struct Case {
        double lambda;
        int below;
    };
    const Case cases[] = {{0.01, 188}, {0.1, 282}};
    for (const Case &c : cases) {
        int N = Exponential(c.lambda, d);
        const float *f = measure(N, d);
        for (int i = 0; i < 48; i++)
            EXPECT_EQ(f[i], 0.0f) << "position " << i;
        for (int i = 464; i < 512; i++)
            EXPECT_EQ(f[i], 0.0f) << "position " << i;
        int first = -1;
        for (int n = 0; n <= 415 && first < 0; n++)
            if (f[n + 48] >= 0.5f)
                first = n;
        EXPECT_EQ(first, c.below + 1) << "lambda " << c.lambda;
        for (int n = 0; n <= 415; n++) {
            EXPECT_GT(f[n + 48], -0.03f) << "lambda " << c.lambda << " n " << n;
            EXPECT_LT(f[n + 48], 1.04f) << "lambda " << c.lambda << " n " << n;
        }
        EXPECT_LT(f[48], 0.05f);
        EXPECT_GT(f[463], 0.95f);
    }
}

// With no events every ray sits at its upper bound y/2 + 1/2, a field linear in y
// that the stencils carry to 1 at y = 1; where the spacing-36 stencil reaches
// below grid index 0 it reads the lower bound 0 in place of ray 5.
TEST_F(Phase, EmptyRecordExtrapolatesTheUpperBoundsToOne)
{
    std::fill(d, d + 8000, 0.0f);
    const float *f = measure(0, d);
    for (int i = 0; i < 512; i++) {
        double want = 0;
        if (i >= 48 && i < 84)
            want = 3.0 * Big(5) - Big(2);
        else if (i >= 84 && i <= 463)
            want = 1;
        EXPECT_NEAR(f[i], want, 2e-6) << "position " << i;
    }
}

// MeasurePhase reports nothing itself: it is handed no progress hook, so the
// report of step 1 is Analyse's, made when MeasurePhase has returned. That
// Analyse reports steps 1 and 2 once each, in order, is checked in
// test_analysis.cpp (AnalysisProgress), and the check marks those reports draw
// on the screen in tests/test_curves.cpp.
static_assert(std::is_same_v<decltype(&MeasurePhase),
                             void (*)(int, std::span<const float, 8000>, std::span<float, 512>, vortamel::Workers *)>,
              "MeasurePhase takes no progress hook");
static_assert(std::is_same_v<decltype(&TransformRay), void (*)(int, std::span<const float, 8000>, float, int, int,
                                                               std::span<float, 512>, vortamel::Workers *)>,
              "TransformRay takes no progress hook");

struct Heard {
    std::vector<int> steps;
    std::vector<void *> contexts;
};

static void Hear(vortamel::Step step, void *context)
{
    Heard *h = static_cast<Heard *>(context);
    h->steps.push_back(step);
    h->contexts.push_back(context);
}

// What Analyse hands back as the measured phase is MeasurePhase's, bit for
// bit, whether it has a hook to report to or not.
TEST_F(Phase, AnalyseMeasuresThePhaseTheSameWithOrWithoutAHook)
{
    Exponential(0.01, d);
    vortamel::RecordResult r = vortamel::MakeRecord(std::span<const float>(d, 8000), "exponential");
    ASSERT_TRUE(r.ok()) << r.error;

    Heard heard;
    vortamel::Progress progress;
    progress.step_done = Hear;
    progress.context = &heard;
    vortamel::Analysis with = vortamel::Analyse(r.record, &progress);
    ASSERT_EQ(heard.steps.size(), 2u);
    for (void *c : heard.contexts)
        EXPECT_EQ(c, &heard) << "the context is handed back unchanged";

    // No hook, or a hook without a function (which is not called), changes nothing.
    vortamel::Progress silent;
    silent.context = &heard;
    vortamel::Analysis without = vortamel::Analyse(r.record), quiet = vortamel::Analyse(r.record, &silent);
    EXPECT_EQ(heard.steps.size(), 2u);
    measure(r.record.total(), r.record.values);
    for (int i = 0; i < 512; i++) {
        ASSERT_EQ(with.measured_phase[i], f[i]) << "position " << i;
        ASSERT_EQ(without.measured_phase[i], f[i]) << "position " << i;
        ASSERT_EQ(quiet.measured_phase[i], f[i]) << "position " << i;
    }
    EXPECT_EQ(with.phase, without.phase);
    EXPECT_EQ(with.cumulative, without.cumulative);
    EXPECT_EQ(quiet.phase, without.phase);
    EXPECT_EQ(quiet.cumulative, without.cumulative);
}
