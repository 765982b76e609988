// The Fourier transforms against their definitions: the small cases by hand,
// random data against a direct DFT in long double, the round trip, and the
// bit-reversal permutation against a bit-by-bit reversal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/fft.h"

using vortamel::bitrv2;
using vortamel::cdft;
using vortamel::rdft;
using vortamel::rdft1;
using vortamel::Rdft1Plan;

static const double PI = 3.141592653589793;
// Passed where a transform must not use its angle: NaN spreads through arithmetic and equals
// nothing, so an output computed from it would fail EXPECT_EQ.
static const float NaN = std::numeric_limits<float>::quiet_NaN();

// The seed fixes the sequence, so a failing case repeats with the same samples on the next run.
static std::vector<float> Random(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> a(n);
    for (float &x : a)
        x = u(gen);
    return a;
}

// Direct sums; the table holds exp(2 pi i t / len) for t = 0 .. len - 1.
struct Dft {
    std::vector<long double> c, s;
    explicit Dft(int len) : c(len), s(len)
    {
        // One period is enough: exp(2 pi i t / len) repeats every len steps, so callers reduce the
        // product jk modulo len before they look it up.
        for (int t = 0; t < len; t++) {
            c[t] = std::cos(2 * 3.14159265358979323846264338L * t / len);
            s[t] = std::sin(2 * 3.14159265358979323846264338L * t / len);
        }
    }
};

// X[k] = sum_j x[j] exp(sign 2 pi i jk / N) of the N = n/2 interleaved values.
static std::vector<long double> ComplexDft(const std::vector<float> &a, int sign)
{
    int N = (int)a.size() / 2;
    Dft w(N);
    std::vector<long double> X(a.size());
    for (int k = 0; k < N; k++) {
        long double re = 0, im = 0;
        for (int j = 0; j < N; j++) {
            // For N = 4, j = k = 3 the product 9 becomes index 1, the same angle less two full
            // turns.
            int t = (int)((long)j * k % N);
            // Changing the direction conjugates the factor, so the sign goes on the sine alone.
            long double c = w.c[t], s = sign * w.s[t];
            re += a[2 * j] * c - a[2 * j + 1] * s;
            im += a[2 * j] * s + a[2 * j + 1] * c;
        }
        X[2 * k] = re;
        X[2 * k + 1] = im;
    }
    return X;
}

// Packed spectrum of n real samples: R[0], R[n/2], R[1], I[1], ...
static std::vector<long double> RealDft(const std::vector<float> &a)
{
    int n = (int)a.size();
    Dft w(n);
    std::vector<long double> P(n);
    // Real samples make X[n-k] the conjugate of X[k], so the bins 0 to n/2 hold the whole spectrum
    // and fit in n values.
    for (int k = 0; k <= n / 2; k++) {
        long double re = 0, im = 0;
        for (int j = 0; j < n; j++) {
            int t = (int)((long)j * k % n);
            re += a[j] * w.c[t];
            im += a[j] * w.s[t];
        }
        // At k = 0 and k = n/2 each sine is zero, so these two bins are real; R[n/2] takes slot 1,
        // where the imaginary part of bin 0 would otherwise be.
        if (k == 0)
            P[0] = re;
        else if (k == n / 2)
            P[1] = re;
        else {
            P[2 * k] = re;
            P[2 * k + 1] = im;
        }
    }
    return P;
}

// The samples R[0]/2 + (-1)^j R[n/2]/2 + sum_k (R[k] cos + I[k] sin) of a packed spectrum.
static std::vector<long double> RealInverse(const std::vector<float> &P)
{
    int n = (int)P.size();
    Dft w(n);
    std::vector<long double> a(n);
    for (int j = 0; j < n; j++) {
        // The two end bins occur once in the full spectrum and the others stand for a conjugate
        // pair, hence the halves. The result is n/2 times the samples: {10, -2, -2, -2} gives 5 -
        // 1 - 2 = 2 at j = 0, twice the sample 1.
        long double x = P[0] / 2.0L + (j % 2 ? -1 : 1) * P[1] / 2.0L;
        for (int k = 1; k < n / 2; k++) {
            int t = (int)((long)j * k % n);
            x += P[2 * k] * w.c[t] + P[2 * k + 1] * w.s[t];
        }
        a[j] = x;
    }
    return a;
}

// Largest deviation, relative to the largest reference value.
static double RelativeError(const std::vector<float> &got, const std::vector<long double> &ref)
{
    // Dividing by the largest reference value, not element by element, keeps bins near zero from
    // dominating. The reference needs at least one nonzero value.
    long double err = 0, scale = 0;
    for (size_t i = 0; i < got.size(); i++) {
        err = std::max(err, std::fabs(got[i] - ref[i]));
        scale = std::max(scale, std::fabs(ref[i]));
    }
    return (double)(err / scale);
}

TEST(Cdft, TwoAndFourNeedNoAngle)
{
    float a2[2] = {1.5f, -2.5f};
    cdft(2, NaN, NaN, a2);
    EXPECT_EQ(a2[0], 1.5f);
    EXPECT_EQ(a2[1], -2.5f);

    // Two complex values, 1+2i and 4+8i: their sum is 5+10i and their difference -3-6i, exact in
    // float and the same for either sign of the exponent.
    float a4[4] = {1, 2, 4, 8};
    cdft(4, NaN, NaN, a4);
    const float sumdiff[4] = {5, 10, -3, -6};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(a4[i], sumdiff[i]) << i;
}

TEST(Cdft, EightPointUnitImpulse)
{
    // x[1] = 1: X[k] = exp(+-2 pi i k / 4) = 1, +-i, -1, -+i.
    for (int sign : {+1, -1}) {
        float a[8] = {0, 0, 1, 0, 0, 0, 0, 0};
        // The length counts floats, so 8 means four complex points; the angle is 2 pi / n, half
        // the step between their roots, and the sign of the sine picks the direction.
        cdft(8, (float)std::cos(PI / 4), (float)(sign * std::sin(PI / 4)), a);
        const float expected[8] = {1, 0, 0, (float)sign, -1, 0, 0, (float)-sign};
        for (int i = 0; i < 8; i++)
            EXPECT_NEAR(a[i], expected[i], 1e-6) << "sign " << sign << " element " << i;
    }
}

TEST(Cdft, RandomDataMatchesDirectSum)
{
    // These are 4, 32 and 1024 complex points, both even and odd powers of two.
    for (int n : {8, 64, 2048}) {
        for (int sign : {+1, -1}) {
            std::vector<float> a = Random(n, 7 + n);
            // The reference must be taken first, because cdft overwrites its input.
            std::vector<long double> ref = ComplexDft(a, sign);
            cdft(n, (float)std::cos(2 * PI / n), (float)(sign * std::sin(2 * PI / n)), a.data());
            EXPECT_LT(RelativeError(a, ref), 1e-5) << "n " << n << " sign " << sign;
        }
    }
}

TEST(Bitrv2, ReversesTheComplexIndexBits)
{
    std::vector<float> a(32);
    // Each pair carries q and -q, so a pair torn apart or swapped within itself shows up as well
    // as one in the wrong place.
    for (int q = 0; q < 16; q++)
        a[2 * q] = (float)q, a[2 * q + 1] = (float)-q;
    bitrv2(16, a.data());
    const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int q = 0; q < 8; q++) {
        EXPECT_EQ(a[2 * q], order[q]);
        EXPECT_EQ(a[2 * q + 1], -order[q]);
    }
    for (int q = 8; q < 16; q++)   // beyond n elements nothing is touched
        EXPECT_EQ(a[2 * q], q);

    for (int n = 2; n <= 2048; n *= 2) {
        int bits = 0;
        // Counts the bits of a complex index, log2(n/2): n = 16 gives 3, and n = 2 gives 0, a
        // single pair that stays where it is.
        while ((2 << bits) < n)
            bits++;
        std::vector<float> b(n);
        for (int q = 0; q < n / 2; q++)
            b[2 * q] = (float)q, b[2 * q + 1] = (float)(q + 0.5);
        bitrv2(n, b.data());
        for (int q = 0; q < n / 2; q++) {
            int rev = 0;
            // Bit 0 goes to the top and so on down: with 3 bits, q = 3 (011) lands at 6 (110).
            for (int bit = 0; bit < bits; bit++)
                rev |= ((q >> bit) & 1) << (bits - 1 - bit);
            ASSERT_EQ(b[2 * rev], q) << "n " << n << " q " << q;
            ASSERT_EQ(b[2 * rev + 1], (float)(q + 0.5)) << "n " << n << " q " << q;
        }
    }
}

// A case of length 2 fills only the first two slots, and only n of them are compared. The sign of
// wi selects the direction, positive from samples to packed spectrum.
struct SmallCase {
    int n;
    float wi;
    float in[4], out[4];
};

TEST(Rdft, SmallLengthsExactly)
{
    // Only the sign of wi is read; wr may be anything.
    const SmallCase cases[] = {
        {4, +1, {1, 2, 3, 4}, {10, -2, -2, -2}},
        {4, -1, {10, -2, -2, -2}, {2, 4, 6, 8}},   // n/2 times the samples
        {2, +1, {1, 2}, {3, -1}},
        {2, -1, {3, -1}, {1, 2}},
    };
    for (const SmallCase &c : cases) {
        float a[4];
        std::copy(c.in, c.in + 4, a);
        rdft(c.n, NaN, c.wi, a);
        for (int i = 0; i < c.n; i++)
            EXPECT_EQ(a[i], c.out[i]) << "n " << c.n << " wi " << c.wi << " element " << i;
    }
}

TEST(Rdft, EightPointSignals)
{
    struct Signal {
        const char *name;
        float (*f)(int);
        // In the order R[0], R[4], R[1], I[1], and so on. A unit cosine or sine of one cycle sums
        // to n/2 = 4, the sine with a plus sign because the forward exponent is positive.
        float packed[8];
    };
    const Signal signals[] = {
        {"cos", [](int j) { return (float)std::cos(2 * PI * j / 8); }, {0, 0, 4, 0, 0, 0, 0, 0}},
        {"sin", [](int j) { return (float)std::sin(2 * PI * j / 8); }, {0, 0, 0, 4, 0, 0, 0, 0}},
        {"alternating", [](int j) { return j % 2 ? -1.0f : 1.0f; }, {0, 8, 0, 0, 0, 0, 0, 0}},
        {"ones", [](int) { return 1.0f; }, {8, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Signal &s : signals) {
        float a[8];
        for (int j = 0; j < 8; j++)
            a[j] = s.f(j);
        // The real transform takes the angle pi / n, half of what cdft takes for the same n.
        rdft(8, (float)std::cos(PI / 8), (float)std::sin(PI / 8), a);
        for (int i = 0; i < 8; i++)
            EXPECT_NEAR(a[i], s.packed[i], 1e-6) << s.name << " element " << i;
    }
}

TEST(Rdft, RandomDataMatchesDirectSum)
{
    for (int n : {512, 2048}) {
        const float wr = (float)std::cos(PI / n), wi = (float)std::sin(PI / n);

        std::vector<float> a = Random(n, 1 + n);
        std::vector<long double> spectrum = RealDft(a);
        rdft(n, wr, wi, a.data());
        EXPECT_LT(RelativeError(a, spectrum), 1e-5) << "forward n " << n;

        // The inverse gets a random spectrum of its own, so an error in the forward transform
        // cannot cancel one here.
        std::vector<float> p = Random(n, 2 + n);
        std::vector<long double> samples = RealInverse(p);
        rdft(n, wr, -wi, p.data());
        EXPECT_LT(RelativeError(p, samples), 1e-5) << "inverse n " << n;
    }
}

TEST(Rdft, RoundTripRestoresTheSamples)
{
    for (int n : {512, 2048}) {
        const std::vector<float> in = Random(n, 3 + n);
        std::vector<float> a = in;
        rdft(n, (float)std::cos(PI / n), (float)std::sin(PI / n), a.data());
        rdft(n, (float)std::cos(PI / n), (float)-std::sin(PI / n), a.data());
        double worst = 0;
        for (int j = 0; j < n; j++)
            worst = std::max(worst, std::fabs((double)a[j] * 2 / n - in[j]));
        EXPECT_LT(worst, 2e-6) << "n " << n;
    }
}

TEST(Rdft1, FirstHarmonicIsBitForBitTheFullTransforms)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(-1000, 1000);
    for (int n = 8; n <= 2048; n *= 2) {
        const float wr = (float)std::cos(PI / n), wi = (float)std::sin(PI / n);
        const Rdft1Plan plan(n, wr, wi);   // one plan serves every transform of its length
        for (int trial = 0; trial < 20; trial++) {
            std::vector<float> a(n), b;
            for (float &x : a)
                x = u(gen);
            b = a;
            rdft(n, wr, wi, a.data());
            rdft1(plan, b.data());
            // Only slots 2 and 3, R[1] and I[1], are compared, so nothing is required of the rest
            // of b. Comparing bytes is stricter than ==, which takes 0 and -0 as equal; reordering
            // the arithmetic in either transform can change the rounding and fail this.
            ASSERT_EQ(std::memcmp(&a[2], &b[2], 2 * sizeof(float)), 0)
                << "n " << n << ": " << a[2] << " " << a[3] << " vs " << b[2] << " " << b[3];
        }
    }
}
