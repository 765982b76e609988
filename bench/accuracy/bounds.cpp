/*
 * Builds the Fisher information of a sum of convolved exponentials, inverts it and takes standard
 * errors from the diagonal of the inverse. For each exponential, ConvolvedCramerRao turns the
 * expected counts from Counts into one derivative vector per parameter, through Difference where
 * no exact form is used. Invert then works in place, and its answer decides between square roots
 * and NaN. The order in which the vectors are pushed fixes the indices read at the end.
 */
#include "bench/accuracy/bounds.h"

#include <cmath>

#include "bench/accuracy/records.h"

namespace accuracy {

namespace {

using Matrix = std::vector<std::vector<double>>;

// The inverse of a symmetric positive definite matrix by Gauss-Jordan
// elimination on its rows scaled to unit diagonal; false when a pivot
// vanishes to rounding (a direction the data do not measure).
bool Invert(Matrix &a)
{
    const size_t dim = a.size();
    std::vector<double> s(dim);
    for (size_t i = 0; i < dim; i++) {
        // Negated so that a NaN diagonal is refused along with zero; on a false return the
        // caller's matrix is still unchanged.
        if (!(a[i][i] > 0))
            return false;
        s[i] = 1 / std::sqrt(a[i][i]);
    }
    Matrix m(dim, std::vector<double>(2 * dim, 0.0));
    for (size_t i = 0; i < dim; i++) {
        for (size_t j = 0; j < dim; j++)
            m[i][j] = a[i][j] * s[i] * s[j];
        m[i][dim + i] = 1;
    }
    for (size_t c = 0; c < dim; c++) {
        // With the diagonal scaled to 1, a pivot is the share of a parameter's information that
        // the earlier ones leave: the matrix with rows (1, 1) and (1, 1) gives 1 - 1 x 1 = 0 at
        // the second.
        if (!(m[c][c] > 1e-12))
            return false;
        const double pivot = m[c][c];
        for (double &v : m[c])
            v /= pivot;
        for (size_t r = 0; r < dim; r++)
            if (r != c) {
                const double factor = m[r][c];
                for (size_t j = 0; j < 2 * dim; j++)
                    m[r][j] -= factor * m[c][j];
            }
    }
    // The inverse of the scaled matrix takes the same factors again, not their reciprocals, to
    // become the inverse of a.
    for (size_t i = 0; i < dim; i++)
        for (size_t j = 0; j < dim; j++)
            a[i][j] = m[i][dim + j] * s[i] * s[j];
    return true;
}

std::vector<double> Counts(const Exponential &e, std::span<const double> response, double shift)
{
    // Zero background keeps the counts proportional to the events, which makes counts / events an
    // exact derivative.
    return ConvolvedCounts(SingleRate(1 / e.lifetime), response, shift, e.events, 0);
}

std::vector<double> Difference(const std::vector<double> &up, const std::vector<double> &down, double step)
{
    std::vector<double> d(up.size());
    for (size_t n = 0; n < d.size(); n++)
        d[n] = (up[n] - down[n]) / (2 * step);
    return d;
}

}   // namespace

ConvolvedBound ConvolvedCramerRao(std::span<const Exponential> exponentials, std::span<const double> response,
                                  double shift, double background)
{
    const size_t m = exponentials.size(), bins = response.size();
    // d mu / d theta for theta = (events_1, lifetime_1, ..., background, shift).
    std::vector<std::vector<double>> d;
    std::vector<double> mu(bins, background), d_shift(bins, 0.0);
    for (const Exponential &e : exponentials) {
        const std::vector<double> counts = Counts(e, response, shift);
        std::vector<double> d_events(bins);
        for (size_t n = 0; n < bins; n++) {
            mu[n] += counts[n];
            d_events[n] = counts[n] / e.events;
        }
        d.push_back(d_events);
        const double step = LIFETIME_STEP * e.lifetime;
        d.push_back(Difference(Counts({e.events, e.lifetime + step}, response, shift),
                               Counts({e.events, e.lifetime - step}, response, shift), step));
        const std::vector<double> ds =
            Difference(Counts(e, response, shift + SHIFT_STEP), Counts(e, response, shift - SHIFT_STEP), SHIFT_STEP);
        for (size_t n = 0; n < bins; n++)
            d_shift[n] += ds[n];
    }
    d.push_back(std::vector<double>(bins, 1.0));
    d.push_back(d_shift);
    const size_t dim = d.size();
    Matrix info(dim, std::vector<double>(dim, 0.0));
    for (size_t a = 0; a < dim; a++)
        for (size_t b = 0; b <= a; b++) {
            double sum = 0;
            for (size_t n = 0; n < bins; n++)
                sum += d[a][n] * d[b][n] / mu[n];
            info[a][b] = info[b][a] = sum;
        }
    const bool informed = Invert(info);
    ConvolvedBound bound;
    // Each exponential pushed its events at 2i and its lifetime at 2i + 1: two of them put the
    // lifetimes at 1 and 3, the background at 4 and the shift at 5.
    for (size_t i = 0; i < m; i++)
        bound.lifetime_sd.push_back(informed ? std::sqrt(info[2 * i + 1][2 * i + 1]) : NAN);
    bound.shift_sd = informed ? std::sqrt(info[dim - 1][dim - 1]) : NAN;
    return bound;
}

}   // namespace accuracy
