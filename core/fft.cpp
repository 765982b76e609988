#include "core/fft.h"

namespace vortamel {

// Every twiddle is a float produced by a recurrence from the caller's pair and
// every assignment rounds to float; each expression is evaluated in double.

// Butterfly of the complex values at elements j and i: the sum goes to j, the
// difference to i unrotated.
static inline void butterfly(float *a, int j, int i)
{
    float xr = (float)((double)a[j] - (double)a[i]);
    float xi = (float)((double)a[j + 1] - (double)a[i + 1]);
    a[j] = (float)((double)a[j] + (double)a[i]);
    a[j + 1] = (float)((double)a[j + 1] + (double)a[i + 1]);
    a[i] = xr;
    a[i + 1] = xi;
}

// The same with the difference rotated by (c, s).
static inline void butterfly(float *a, int j, int i, float c, float s)
{
    float xr = (float)((double)a[j] - (double)a[i]);
    float xi = (float)((double)a[j + 1] - (double)a[i + 1]);
    a[j] = (float)((double)a[j] + (double)a[i]);
    a[j + 1] = (float)((double)a[j + 1] + (double)a[i + 1]);
    a[i] = (float)((double)c * xr - (double)s * xi);
    a[i + 1] = (float)((double)c * xi + (double)s * xr);
}

// One stage of block length m over the blocks that start at elements
// first, first + step, ... up to last. The stage starts from the double angle
// of the previous stage's pair (wr, wi), which it hands on.
static void stage(int m, float *wr, float *wi, float *a, int first, int step, int last)
{
    int l = m / 2;
    float wkr = 1, wki = 0;
    float wdr = (float)(1 - 2 * (double)*wi * (double)*wi);
    float wdi = (float)(2 * (double)*wi * (double)*wr);
    float ss = (float)(2 * (double)wdi);
    *wr = wdr;
    *wi = wdi;
    // Offsets 0 and 1 of every block: rotations by 1 and by (wdr, wdi).
    for (int j = first; j <= last; j += step) {
        butterfly(a, j, j + l);
        butterfly(a, j + 2, j + l + 2, wdr, wdi);
    }
    // Offsets k/2 and k/2 + 1: both pairs move on by two steps.
    for (int k = 4; k <= l - 4; k += 4) {
        wkr = (float)((double)wkr - (double)ss * (double)wdi);
        wki = (float)((double)wki + (double)ss * (double)wdr);
        wdr = (float)((double)wdr - (double)ss * (double)wki);
        wdi = (float)((double)wdi + (double)ss * (double)wkr);
        for (int j = first + k; j <= last + k; j += step) {
            butterfly(a, j, j + l, wkr, wki);
            butterfly(a, j + 2, j + l + 2, wdr, wdi);
        }
    }
}

// Radix-2 decimation in frequency on n/2 complex values. (wr, wi) is the unit
// step exp(+-2 pi i / n) of the first stage; each stage starts from twice the
// previous stage's angle. Output in natural order after the bit reversal.
void cdft(int n, float wr, float wi, float *a)
{
    int m = n;
    for (; m > 4; m /= 2)
        stage(m, &wr, &wi, a, 0, m, n - m);
    if (m > 2) {
        for (int j = 0; j <= n - 4; j += 4)
            butterfly(a, j, j + 2);
    }
    if (n > 4)
        bitrv2(n, a);
}

static inline void swap(float *a, int j, int k)
{
    float xr = a[j], xi = a[j + 1];
    a[j] = a[k];
    a[j + 1] = a[k + 1];
    a[k] = xr;
    a[k + 1] = xi;
}

// Complex value q goes to rev(q), the reversal of its log2(n/2) bits. j/2 runs
// over the even indices of the lower half and k/2 is its reversal; each pair
// and its mirror pair of odd indices in the upper half are exchanged once, and
// each odd index of the lower half with its partner in the upper half.
void bitrv2(int n, float *a)
{
    int m = n / 4, k = 0;
    for (int j = 0; j <= n / 2 - 4; j += 4) {
        if (j < k)
            swap(a, j, k);
        else if (j > k)
            swap(a, n - 2 - j, n - 2 - k);
        swap(a, j + 2, n / 2 + k);
        int l = m;
        while (k >= l) {
            k -= l;
            l /= 2;
        }
        k += l;
    }
}

// One split of the real transform: the complex values at elements k and j
// (j mirrors k about n/2) combined through the pair (c, s).
static inline void split(float *a, int k, int j, float c, float s)
{
    float xr = (float)((double)a[k] - (double)a[j]);
    float xi = (float)((double)a[k + 1] + (double)a[j + 1]);
    float yr = (float)((double)c * xr - (double)s * xi);
    float yi = (float)((double)c * xi + (double)s * xr);
    a[k] = (float)((double)a[k] - (double)yr);
    a[k + 1] = (float)((double)a[k + 1] - (double)yi);
    a[j] = (float)((double)a[j] + (double)yr);
    a[j + 1] = (float)((double)a[j + 1] - (double)yi);
}

// The split steps for complex index n/4 - 1 down to 2, the pairs moving on by
// their recurrences; with apply false only the pairs move. On return
// (wdr, wdi) is the pair of complex index 1.
static void splits(int n, float *a, float *wdr, float *wdi, float ss, bool apply)
{
    float wkr = 0, wki = 0;
    for (int k = n / 2 - 4; k >= 4; k -= 4) {
        int j = n - k;
        if (apply)
            split(a, k + 2, j - 2, *wdr, *wdi);
        wkr = (float)((double)wkr + (double)ss * (double)*wdi);
        wki = (float)((double)wki + (double)ss * (0.5 - (double)*wdr));
        if (apply)
            split(a, k, j, wkr, wki);
        *wdr = (float)((double)*wdr + (double)ss * (double)wki);
        *wdi = (float)((double)*wdi + (double)ss * (0.5 - (double)wkr));
    }
}

// The n reals as n/2 complex values through cdft, then the split into the
// packed spectrum of the real sequence (forward); the inverse runs the same
// steps backwards. The split pair for complex index p is
// (0.5 - 0.5 sin(2 pi p / n), +-0.5 cos(2 pi p / n)), from p = n/4 - 1 down.
void rdft(int n, float wr, float wi, float *a)
{
    float xi;
    if (n <= 4) {
        if (wi < 0) {
            a[1] = (float)(0.5 * ((double)a[0] - (double)a[1]));
            a[0] = (float)((double)a[0] - (double)a[1]);
        }
        if (n > 2) {
            float xr = (float)((double)a[0] - (double)a[2]);
            xi = (float)((double)a[1] - (double)a[3]);
            a[0] = (float)((double)a[0] + (double)a[2]);
            a[1] = (float)((double)a[1] + (double)a[3]);
            a[2] = xr;
            a[3] = xi;
        }
        if (wi >= 0) {
            xi = (float)((double)a[0] - (double)a[1]);
            a[0] = (float)((double)a[0] + (double)a[1]);
            a[1] = xi;
        }
        return;
    }

    float wdr = (float)((double)wi * (double)wi);
    float wdi = (float)((double)wi * (double)wr);
    float ss = (float)(4 * (double)wdi);
    wr = (float)(1 - 2 * (double)wdr);   // twice the angle: the step for cdft
    wi = (float)(2 * (double)wdi);
    if (wi >= 0) {
        cdft(n, wr, wi, a);
        xi = (float)((double)a[0] - (double)a[1]);
        a[0] = (float)((double)a[0] + (double)a[1]);
        a[1] = xi;
    }
    splits(n, a, &wdr, &wdi, ss, true);
    split(a, 2, n - 2, wdr, wdi);   // complex index 1, with the last (wdr, wdi)
    if (wi < 0) {
        a[1] = (float)(0.5 * ((double)a[0] - (double)a[1]));
        a[0] = (float)((double)a[0] - (double)a[1]);
        cdft(n, wr, wi, a);
    }
}

// The forward transform's first harmonic: a[2] = R[1] and a[3] = I[1] exactly
// as rdft leaves them, the rest of a scratch. R[1] + i I[1] comes from X[1] and
// X[N-1] of the complex transform, which before the bit reversal stand at
// complex positions N/2 and N-1. After the first stage only the upper half
// leads to them, and from the third stage on only the block holding N/2 and
// the one holding N-1: every other block is skipped. The twiddles are the
// ones cdft's recurrences produce, run through all their steps once in the
// plan.
Rdft1Plan::Rdft1Plan(int n, float wr, float wi) : n(n)
{
    float wdr = (float)((double)wi * (double)wi);
    float wdi = (float)((double)wi * (double)wr);
    float ss = (float)(4 * (double)wdi);
    wr = (float)(1 - 2 * (double)wdr);
    wi = (float)(2 * (double)wdi);

    // Each stage of cdft: the pair it starts from and the pairs of its steps.
    for (int m = n; m > 4; m /= 2) {
        int l = m / 2;
        float wkr = 1, wki = 0;
        float sdr = (float)(1 - 2 * (double)wi * (double)wi);
        float sdi = (float)(2 * (double)wi * (double)wr);
        float sss = (float)(2 * (double)sdi);
        wr = sdr;
        wi = sdi;
        twiddles.insert(twiddles.end(), {wkr, wki, sdr, sdi});
        for (int k = 4; k <= l - 4; k += 4) {
            wkr = (float)((double)wkr - (double)sss * (double)sdi);
            wki = (float)((double)wki + (double)sss * (double)sdr);
            sdr = (float)((double)sdr - (double)sss * (double)wki);
            sdi = (float)((double)sdi + (double)sss * (double)wkr);
            twiddles.insert(twiddles.end(), {wkr, wki, sdr, sdi});
        }
    }
    // The split pair of complex index 1, where the recurrences of rdft end.
    float *a = nullptr;
    splits(n, a, &wdr, &wdi, ss, false);
    split_r = wdr;
    split_i = wdi;
}

namespace {

// The sums of a block's two halves, into its lower half (sums are not rotated).
void half_sums(float *a, int first, int l)
{
    for (int j = first; j < first + l; j++)
        a[j] = (float)((double)a[j] + (double)a[j + l]);
}

// The differences of a block's two halves, into its upper half, each complex
// offset rotated by its pair from the stage's twiddles (offset 0 unrotated).
void half_differences(float *a, int first, int l, const float *tw)
{
    for (int k = 0; k < l; k += 4) {
        const int j = first + k, i = j + l;
        float xr = (float)((double)a[j] - (double)a[i]);
        float xi = (float)((double)a[j + 1] - (double)a[i + 1]);
        if (k == 0) {
            a[i] = xr;
            a[i + 1] = xi;
        } else {
            a[i] = (float)((double)tw[k] * xr - (double)tw[k + 1] * xi);
            a[i + 1] = (float)((double)tw[k] * xi + (double)tw[k + 1] * xr);
        }
        xr = (float)((double)a[j + 2] - (double)a[i + 2]);
        xi = (float)((double)a[j + 3] - (double)a[i + 3]);
        a[i + 2] = (float)((double)tw[k + 2] * xr - (double)tw[k + 3] * xi);
        a[i + 3] = (float)((double)tw[k + 2] * xi + (double)tw[k + 3] * xr);
    }
}

}   // namespace

// Of each butterfly only the half that leads to X[N/2] or X[N-1] is formed:
// in the first stage the differences (the upper half), in the second both;
// then in the block holding N/2 the sums, in the block holding N-1 the
// differences.
void rdft1(const Rdft1Plan &plan, float *a)
{
    const int n = plan.n;
    const float *tw = plan.twiddles.data();
    half_differences(a, 0, n / 2, tw);
    tw += n / 2;
    int m = n / 2;
    if (m > 4) {
        // One block, both of whose halves lead on: whole butterflies.
        const int l = m / 2;
        for (int k = 0; k < l; k += 4) {
            const int j = n / 2 + k;
            if (k == 0)
                butterfly(a, j, j + l);
            else
                butterfly(a, j, j + l, tw[k], tw[k + 1]);
            butterfly(a, j + 2, j + l + 2, tw[k + 2], tw[k + 3]);
        }
        tw += m / 2;
        m /= 2;
    }
    for (; m > 4; m /= 2) {
        half_sums(a, n / 2, m / 2);
        half_differences(a, n - m, m / 2, tw);
        tw += m / 2;
    }
    // The last stage, blocks of two complex values (one block when n = 8:
    // its difference is taken before the sum replaces the first value).
    float dr = (float)((double)a[n - 4] - (double)a[n - 2]);
    float di = (float)((double)a[n - 3] - (double)a[n - 1]);
    a[2] = (float)((double)a[n / 2] + (double)a[n / 2 + 2]);
    a[3] = (float)((double)a[n / 2 + 1] + (double)a[n / 2 + 3]);
    a[n - 2] = dr;
    a[n - 1] = di;
    split(a, 2, n - 2, plan.split_r, plan.split_i);
}

}   // namespace vortamel
