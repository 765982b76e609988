// The survival curve of a resampled cumulative record: exact on linear and
// quadratic records, never negative, blind to what the bins held, and safe for
// any binsize.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "core/survival.h"

using vortamel::Survival;

// Arrays of exactly the sizes the routine may touch, on the heap, so that the
// sanitizer build catches any access outside them.
struct SurvivalCurve : testing::Test {
    std::vector<float> data = std::vector<float>(8000);
    std::vector<float> bins = std::vector<float>(2048);
    void Run(float binsize)
    {
        Survival(binsize, std::span<const float, 8000>(data.data(), 8000), std::span<float, 2048>(bins.data(), 2048));
    }
};

TEST_F(SurvivalCurve, LinearRecordAtIntegerPositions)
{
    for (int n = 0; n < 8000; n++)
        data[n] = (float)n;
    // Point i lies at i binsize / 2; beyond index 7999 the record is constant.
    for (int binsize : {2, 10}) {
        Run((float)binsize);
        auto D = [&](int i) { return std::min(i * binsize / 2, 7999); };
        EXPECT_EQ(bins[0], (float)D(2047)) << "binsize " << binsize;
        for (int i = 1; i < 2048; i++)
            ASSERT_EQ(bins[i], (float)(D(2047) - D(i))) << "binsize " << binsize << " i " << i;
    }
    // binsize 10: 7999 - 5 i up to i = 1599, nothing from 1600 (index 8000) on.
    EXPECT_EQ(bins[0], 7999);
    EXPECT_EQ(bins[1599], 4);
    EXPECT_EQ(bins[1600], 0);
}

TEST_F(SurvivalCurve, QuadraticRecordIsInterpolatedExactly)
{
    for (int n = 0; n < 8000; n++)
        data[n] = (float)n * (float)n;
    Run(3);
    // Point 2047 at 3070.5: 3070.5^2 rounds to 9427970; minus 1.5^2 it is 9427968.
    EXPECT_EQ(bins[1], 9427968);
    EXPECT_EQ(bins[0], 9427970);
    for (int i = 1; i < 2048; i++)
        ASSERT_NEAR(bins[i], 3070.5 * 3070.5 - 1.5 * i * 1.5 * i, 1.5) << "i " << i;
}

TEST_F(SurvivalCurve, NoisyRecordGivesNoNegativeEntry)
{
    // Below zero up to index 499, above the final count up to 1999, then 100.
    for (int n = 0; n < 8000; n++)
        data[n] = n < 500 ? -50.0f : n < 2000 ? 300.0f : 100.0f;
    Run(2);
    EXPECT_EQ(bins[0], 100);
    for (int i = 1; i < 2048; i++)
        ASSERT_EQ(bins[i], i < 500 ? 100.0f : 0.0f) << "i " << i;
}

TEST_F(SurvivalCurve, WhatTheBinsHeldHasNoEffect)
{
    // Every bin is written, whatever it held before: NaN, infinities, old results.
    for (int n = 0; n < 8000; n++)
        data[n] = (float)(1000 * (1 - std::exp(-n / 900.0)) + 3 * std::sin(n * 0.7));
    Run(3.7f);
    const std::vector<float> reference = bins;
    const float inf = std::numeric_limits<float>::infinity();
    for (float fill : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, -5.0f, 1e30f}) {
        std::fill(bins.begin(), bins.end(), fill);
        Run(3.7f);
        EXPECT_EQ(std::memcmp(bins.data(), reference.data(), sizeof(float) * 2048), 0) << "bins held " << fill;
    }
}

TEST_F(SurvivalCurve, NonPositiveBinsizeStaysInsideTheRecord)
{
    // Every point then lies at or before index 0 and takes the first value.
    for (int n = 0; n < 8000; n++)
        data[n] = (float)(n + 7);
    const float inf = std::numeric_limits<float>::infinity();
    for (float binsize : {0.0f, -0.0f, -1.0f, -3.7f, -1e30f, -inf}) {
        Run(binsize);
        EXPECT_EQ(bins[0], 7) << "binsize " << binsize;
        for (int i = 1; i < 2048; i++)
            ASSERT_EQ(bins[i], 0) << "binsize " << binsize << " i " << i;
    }
}
