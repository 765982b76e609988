// The spectral smoothing: what it leaves alone, how it weighs a single
// frequency, and the moving-average plateau it makes of a single sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "core/smooth.h"

// The 512 samples of a vector, smoothed in place.
static void SmoothOut(std::vector<float> &a, int option)
{
    vortamel::SmoothOut(std::span<float, 512>(a.data(), 512), option);
}

static const double PI = 3.141592653589793;

// H(p) = sin(t)/t with t = pi p / c: the response of a centred moving average.
static double H(int option, int p)
{
    double t = PI * p / (option == 1 ? 14.22 : 21.33);
    return std::sin(t) / t;
}

static double MaxDeviation(const std::vector<float> &a, const std::vector<double> &ref)
{
    double worst = 0;
    for (size_t j = 0; j < a.size(); j++)
        worst = std::max(worst, std::fabs(a[j] - ref[j]));
    return worst;
}

TEST(SmoothOut, PreservesTheSum)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(0, 1);
    for (int option : {1, 3, 0}) {
        std::vector<float> a(512);
        double before = 0, after = 0;
        for (float &x : a)
            before += x = u(gen);
        SmoothOut(a, option);
        for (float x : a)
            after += x;
        EXPECT_NEAR(after, before, 1e-4) << "option " << option;
    }
}

TEST(SmoothOut, ConstantAndAlternatingCurvesPassForEveryOption)
{
    for (int option : {-1, 0, 1, 2, 3, 4, 100}) {
        for (int alternating : {0, 1}) {
            std::vector<float> a(512);
            std::vector<double> ref(512);
            for (int j = 0; j < 512; j++)
                a[j] = (float)(ref[j] = alternating && j % 2 ? -0.37 : 0.37);
            SmoothOut(a, option);
            EXPECT_LT(MaxDeviation(a, ref), 1e-6) << "option " << option << " alternating " << alternating;
        }
    }
}

TEST(SmoothOut, OtherOptionsApplyNoTaper)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int option : {0, 2, -3, 4, 1000}) {
        std::vector<float> a(512);
        std::vector<double> ref(512);
        for (int j = 0; j < 512; j++)
            ref[j] = a[j] = u(gen);
        SmoothOut(a, option);
        EXPECT_LT(MaxDeviation(a, ref), 1e-6) << "option " << option;
    }
}

TEST(SmoothOut, FrequencyComesBackScaledByTheTaper)
{
    // A phase of 0.3 rad puts the frequency in both the real and the imaginary part.
    struct Case {
        int option, p;
    };
    const Case cases[] = {{1, 1}, {1, 7}, {1, 14}, {1, 15}, {1, 20}, {1, 255}, {3, 5}, {3, 21}, {3, 22}, {3, 100}};
    for (const Case &c : cases) {
        std::vector<float> a(512);
        std::vector<double> ref(512);
        for (int j = 0; j < 512; j++) {
            double x = std::cos(2 * PI * c.p * j / 512 + 0.3);
            a[j] = (float)x;
            ref[j] = H(c.option, c.p) * x;
        }
        SmoothOut(a, c.option);
        EXPECT_LT(MaxDeviation(a, ref), 2e-6) << "option " << c.option << " p " << c.p;
    }

    // Beyond the first zero the taper inverts: p = 20 comes back at about -0.22.
    std::vector<float> a(512);
    for (int j = 0; j < 512; j++)
        a[j] = (float)std::cos(2 * PI * 20 * j / 512);
    SmoothOut(a, 1);
    EXPECT_NEAR(a[0], -0.22, 0.01);
}

TEST(SmoothOut, SingleSampleSpreadsIntoAPlateau)
{
    // The plateau covers the elements less than `half` away from the spike
    // (cyclically), with half its level at distance `half`. The alternating
    // component of the spike passes untouched: a ripple of +-1/512 everywhere.
    struct Case {
        int option, spike, half;
        double level;
    };
    const Case cases[] = {
        {1, 256, 18, 1.0 / 36},   // 239..273, half at 238 and 274
        {3, 256, 12, 1.0 / 24},   // 245..267, half at 244 and 268
        {1, 0, 18, 1.0 / 36},     // 0..17 and 495..511, half at 18 and 494
    };
    for (const Case &c : cases) {
        std::vector<float> a(512, 0.0f);
        a[c.spike] = 1;
        SmoothOut(a, c.option);
        double sum = 0;
        for (int j = 0; j < 512; j++) {
            sum += a[j];
            int d = std::abs(j - c.spike);
            d = std::min(d, 512 - d);
            double r = (a[j] - (j % 2 ? -1.0 : 1.0) / 512) / c.level;
            SCOPED_TRACE(testing::Message() << "option " << c.option << " spike " << c.spike << " element " << j);
            if (d < c.half)
                EXPECT_NEAR(r, 1, 0.1);
            else if (d == c.half)
                EXPECT_NEAR(r, 0.5, 0.01);
            else
                EXPECT_NEAR(r, 0, 0.1);
        }
        EXPECT_NEAR(sum, 1, 1e-6);
    }
}
