// The rate grid and the scalar helpers, with their tie, signed-zero and NaN rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/scalars.h"

using namespace vortamel;

static const float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(Rate, GridValues)
{
    EXPECT_EQ(rate(0), 5e-05f);
    // Thirty-six steps multiply the rate by 1 + sqrt(2), so 72 apply it twice and one step is its
    // 36th root, 1.0247848.
    EXPECT_FLOAT_EQ(rate(36), (float)(5e-05 * (1 + std::sqrt(2.0))));
    EXPECT_FLOAT_EQ(rate(72), (float)(5e-05 * (1 + std::sqrt(2.0)) * (1 + std::sqrt(2.0))));
    EXPECT_NEAR(rate(415), 1.2927753f, 2e-7);
    EXPECT_NEAR(rate(-48), 1.5438405e-05f, 2e-12);
    EXPECT_NEAR(rate(1) / rate(0), 1.0247848f, 1e-6);
}

TEST(Abs, SignsAndZeros)
{
    EXPECT_EQ(Abs(-2.5f), 2.5f);
    EXPECT_EQ(Abs(2.5f), 2.5f);
    // x > 0 ? x : -x taken literally flips both zeros.
    EXPECT_TRUE(std::signbit(Abs(+0.0f)));
    EXPECT_FALSE(std::signbit(Abs(-0.0f)));
}

struct TieCase {
    float a, b, max, min;
};

TEST(MaxMin, TiesSignedZerosAndNaN)
{
    const TieCase cases[] = {
        {2, 1, 2, 1},
        {1, 2, 2, 1},
        {+0.0f, -0.0f, -0.0f, -0.0f},   // equal: both return b
        {-0.0f, +0.0f, +0.0f, +0.0f},
    };
    for (const TieCase &c : cases) {
        float mx = Max(c.a, c.b), mn = Min(c.a, c.b);
        EXPECT_EQ(mx, c.max);
        // Equality holds between the two zeros, so only the sign bit shows which argument came
        // back.
        EXPECT_EQ(std::signbit(mx), std::signbit(c.max)) << c.a << " " << c.b;
        EXPECT_EQ(mn, c.min);
        EXPECT_EQ(std::signbit(mn), std::signbit(c.min)) << c.a << " " << c.b;
    }
    // A comparison with NaN fails: Max gives b, Min gives a.
    EXPECT_EQ(Max(NaN, 1), 1);
    EXPECT_TRUE(std::isnan(Max(1, NaN)));
    // With b returned on a tie but a on NaN, Min can't be a < b ? a : b, which would give b for
    // both.
    EXPECT_TRUE(std::isnan(Min(NaN, 1)));
    EXPECT_EQ(Min(1, NaN), 1);
}

TEST(ClearMat, ClearsExactlyNWithPositiveZeros)
{
    float a[5] = {-0.0f, 1, 2, 3, 4};
    ClearMat(0, a);
    ClearMat(-3, a);
    // The sign survives only if counts of zero and below write nothing; comparing with 0 would not
    // show it.
    EXPECT_TRUE(std::signbit(a[0]));
    EXPECT_EQ(a[1], 1);
    ClearMat(4, a);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(a[i], 0);
        EXPECT_FALSE(std::signbit(a[i]));
    }
    EXPECT_EQ(a[4], 4);
}

TEST(Phi, Directions)
{
    // The result is the angle over pi, folded so that opposite directions agree: for (3, -4),
    // atan(-0.75) / pi is -0.204833, and adding 1 gives 0.795167.
    struct {
        float s, c, want;
    } cases[] = {
        {0, 0, 0.5f},  {1, 0, 0.5f},    {-1, 0, 0.5f},  {0, 1, 0},      {0, -1, 0},
        {1, 1, 0.25f}, {-1, -1, 0.25f}, {1, -1, 0.75f}, {-1, 1, 0.75f}, {3, -4, 0.795167f},
    };
    for (auto &c : cases)
        EXPECT_NEAR(phi(c.s, c.c), c.want, 1e-6) << c.s << " " << c.c;
    EXPECT_EQ(phi(0, 1), 0.0f);
}

TEST(Phi, ThresholdIsStrict)
{
    // Just below 1e-20 counts as vertical, just above takes the atan branch.
    float below = std::nextafter((float)1e-20, 0.0f), above = std::nextafter((float)1e-20, 1.0f);
    // Rounding 1e-20 to float moves it, so first make sure the two neighbours lie on either side
    // of the double.
    ASSERT_LT(below, 1e-20);
    ASSERT_GT(above, 1e-20);
    // With s at 0 the branches differ plainly: 0.5 for vertical, 0 from the atan.
    EXPECT_EQ(phi(0, below), 0.5f);
    EXPECT_EQ(phi(0, -below), 0.5f);
    EXPECT_EQ(phi(0, above), 0.0f);
}

TEST(FJ, KernelValues)
{
    // Where x and y differ by less than 1, the kernel is (sin(pi x) + sin(pi y)) / pi / (1 - (x -
    // y)^2). At a difference of 1 that is 0/0 with limit 0.5; at (0, 1.5) it would give 0.2546,
    // yet 0.5 is wanted.
    const double pi = 3.141592653589793;
    struct {
        float x, y;
        double want;
    } cases[] = {
        {0, 0, 0},
        {0.5f, 0.5f, 2 / pi},
        {0.25f, 0.75f, 0.6002109},
        {0, 1, 0.5},
        {1, 0, 0.5},
        {0, 1.5f, 0.5},
        {0.3f, 0.6f, (std::sin(pi * 0.3f) + std::sin(pi * 0.6f)) / pi / (1 - 0.09)},
    };
    for (auto &c : cases)
        EXPECT_NEAR(FJ(c.x, c.y), c.want, 2e-7) << c.x << " " << c.y;
}
