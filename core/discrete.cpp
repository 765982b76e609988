#include "core/discrete.h"

// The optimiser: NLopt's low-storage BFGS (Luksan's, NLOPT_LD_LBFGS), with
// the analytic gradient and bound constraints. It is a maintained Debian
// package with a plain C interface, no threads and no random numbers in its
// local methods (the same bits on every run), and its bounds let an
// amplitude or the background stop at their floor instead of driving a
// logarithm towards minus infinity. GSL's minimisers have no bounds; Ceres brings
// Eigen, glog and threads for a problem of at most seven parameters.
#include <nlopt.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "core/implied_decay.h"
#include "core/reconvolve.h"

namespace vortamel {

namespace {

// A model's 2n + 1 parameters, and the response's shift beside them where
// its information is described.
constexpr int MAX_PARAMETERS = 2 * DISCRETE_MAX_COMPONENTS + 2;
using Parameters = std::array<double, MAX_PARAMETERS>;

// The background's lower bound, in counts a bin: every bin expects at
// least this, so that a bin with counts that the exponentials leave empty
// costs y ln(y / 1e-10), about 23 y, a finite and smooth push back rather
// than an infinite deviance the line search cannot weigh. A background at
// this bound is reported as 0.
constexpr double B_LOW = 1e-10;
// Bounds of ln c: a component of 1e-3 events is empty (it is flagged below
// one event); one of 100 times the record's events is beyond any whose
// rate lies in the table's range (c (1 - r^bins) is what the record holds).
constexpr double EMPTY_EVENTS = 1;
constexpr double C_LOW = 1e-3, C_HIGH_PER_EVENT = 100;
// Two rates are told apart when their ln k differ by two standard errors of
// the difference: 95 % of normal scatter stays within it.
constexpr double RESOLVE_SIGMAS = 2;
// A start's component split in two: rates a factor 2 above and below it,
// half its events each.
constexpr double SPLIT = 2;
// The background's start: the mean count of this last part of the record.
constexpr double TAIL_PART = 0.1;
// The optimiser's stopping rule: the half-deviance, about half the number of
// groups at the optimum, settled to a relative 1e-12, or the parameters to
// 1e-10 (Newton's steps take it from there); at most this many evaluations.
constexpr double FTOL_REL = 1e-12, XTOL_REL = 1e-10;
constexpr int MAX_EVALUATIONS = 4000;
constexpr int RESTARTS = 3;

using Matrix = std::array<Parameters, MAX_PARAMETERS>;

// The optimiser works on the counts of groups of bins: a bin is joined with
// the next ones until the group holds CHI2_MIN_EXPECTED counts, as the
// chi-squared groups them, so that the long thin tail of a record costs a
// logarithm and a division a group instead of a bin (an 8000-bin record of
// 1e5 events falls to some 600 groups). The grouped optimum is then
// polished on the counts of every bin (Polish), so the fit is the maximum
// of the likelihood of the bins.
struct Counts {
    std::vector<double> y;     // counts per bin
    std::vector<double> lny;   // ln y, 0 where y is 0
    double total = 0;
    std::vector<int> group_end;   // one past each group's last bin
    std::vector<double> group_y, group_lny;
    // With an instrument response: the response, shifted and at unit sum,
    // bin by bin, that excites every component (empty: none).
    std::vector<double> response;
};

// x = (ln c_1 .. ln c_n, ln k_1 .. ln k_n, b).
struct Component {
    double c, k;
};

// A group's or a bin's term of the half deviance, y counts (ln y: lny)
// against mu, added to f; returns d f / d mu = 1 - y / mu.
double AddDevianceTerm(double y, double lny, double mu, double &f)
{
    if (y > 0) {
        f += mu - y + y * (lny - std::log(mu));
        return 1 - y / mu;
    }
    f += mu;
    return 1;
}

// The bases the objective is summed over: each component's expected counts
// in bin j and their derivatives, bin after bin from bin 0, through
//   Bin(j, d):             d[i] = p_i(j) = d mu_j / d ln c_i, d[n + i] = d mu_j / d ln k_i;
//   Group(j, sp, sq):      p_i(j) into sp[i], and into sq[i] the part q_i(j)
//                          whose weighted sum gives the gradient in ln k_i
//                          (LnkGradient, from the weighted sums of p and q);
//   AddCurvature(j, w, H): w d2 mu_j into H's lower triangle;
//   Next():                on to bin j + 1.
// Each is compiled for its number of components, so that the sums stay in
// registers.
//
// The plain components: p_i(j) = c_i (1 - r_i) r_i^j, r_i = exp(-k_i), the
// powers built by one multiplication a bin, and
//     d mu / d ln k_i = p_i (h_i - j k_i),   h_i = k_i r_i / (1 - r_i),
//     d2 mu / d ln c_i d ln k_i = p_i (h_i - j k_i),
//     d2 mu / d ln k_i^2 = p_i ((h_i - j k_i)^2 + dh_i - j k_i),   dh_i = d h_i / d ln k_i;
// the gradient in ln k_i is h_i sum w p_i - k_i sum w p_i j (q = p j).
template <int n>
struct Exponentials {
    static constexpr int N = n;
    std::array<double, n> p, r, h, k, dh;

    explicit Exponentials(const double *x)
    {
        for (int i = 0; i < n; i++) {
            k[i] = std::exp(x[n + i]);
            r[i] = std::exp(-k[i]);
            const double one_minus_r = -std::expm1(-k[i]);
            p[i] = std::exp(x[i]) * one_minus_r;
            h[i] = k[i] * r[i] / one_minus_r;
            dh[i] = h[i] * (1 - k[i] / one_minus_r);
        }
    }
    void Bin(int j, Parameters &d) const
    {
        for (int i = 0; i < n; i++) {
            d[i] = p[i];
            d[n + i] = p[i] * (h[i] - j * k[i]);
        }
    }
    void Group(int j, std::array<double, n> &sp, std::array<double, n> &sq) const
    {
        for (int i = 0; i < n; i++) {
            sp[i] += p[i];
            sq[i] += p[i] * j;
        }
    }
    double LnkGradient(int i, double sum_wp, double sum_wq) const { return h[i] * sum_wp - k[i] * sum_wq; }
    void AddCurvature(int j, double w, Matrix &H) const
    {
        for (int i = 0; i < n; i++) {
            const double q = h[i] - j * k[i];
            H[i][i] += w * p[i];
            H[n + i][i] += w * p[i] * q;
            H[n + i][n + i] += w * p[i] * (q * q + dh[i] - j * k[i]);
        }
    }
    void Next()
    {
        for (int i = 0; i < n; i++)
            p[i] *= r[i];
    }
};

// The components through a response: p_i(j) = c_i (h (*) g_k)(j)
// (core/reconvolve.h: g(0) = 1 - q / k, g(d) = (q^2 / k) e^-(k (d - 1)),
// q = 1 - e^-k, summed by S_j = r S_(j-1) + h_(j-1)) and their first and
// (when `second`) second derivatives in ln k, bin by bin: the recursion
// differentiated in k (dS_j = r (dS_(j-1) - S_(j-1)), d2S_j = r (S_(j-1) -
// 2 dS_(j-1) + d2S_(j-1))), with
//     g0' = (q - r k) / k^2,             g1' = q (2 r k - q) / k^2,
//     g0'' = (r k^2 + 2 r k - 2 q) / k^3,  g1'' = 2 (r^2 k^2 - q r k^2 - 2 q r k + q^2) / k^3,
// and d / d ln k = k d / dk; the gradient in ln k_i is sum w dp_i (q = dp).
template <int n>
struct ConvolvedExponentials {
    static constexpr int N = n;
    std::array<std::vector<double>, n> p, dp, d2p;

    ConvolvedExponentials(std::span<const double> h, size_t bins, const double *x, bool second)
    {
        for (int i = 0; i < n; i++) {
            const double c = std::exp(x[i]), k = std::exp(x[n + i]);
            const double r = std::exp(-k), q = -std::expm1(-k);
            const double g0 = 1 - q / k, g1 = q * q / k;
            const double g0d = (q - r * k) / (k * k), g1d = q * (2 * r * k - q) / (k * k);
            const double g0dd = (r * k * k + 2 * r * k - 2 * q) / (k * k * k);
            const double g1dd = 2 * (r * r * k * k - q * r * k * k - 2 * q * r * k + q * q) / (k * k * k);
            p[i].resize(bins);
            dp[i].resize(bins);
            if (second)
                d2p[i].resize(bins);
            double S = 0, S1 = 0, S2 = 0;
            for (size_t j = 0; j < bins; j++) {
                const double hj = j < h.size() ? h[j] : 0;
                const double A = g0 * hj + g1 * S;
                const double A1 = g0d * hj + g1d * S + g1 * S1;
                p[i][j] = c * A;
                dp[i][j] = c * k * A1;
                if (second) {
                    const double A2 = g0dd * hj + g1dd * S + 2 * g1d * S1 + g1 * S2;
                    d2p[i][j] = c * (k * A1 + k * k * A2);
                    S2 = r * (S - 2 * S1 + S2);
                }
                S1 = r * (S1 - S);
                S = r * S + hj;
            }
        }
    }
    void Bin(int j, Parameters &d) const
    {
        for (int i = 0; i < n; i++) {
            d[i] = p[i][j];
            d[n + i] = dp[i][j];
        }
    }
    void Group(int j, std::array<double, n> &sp, std::array<double, n> &sq) const
    {
        for (int i = 0; i < n; i++) {
            sp[i] += p[i][j];
            sq[i] += dp[i][j];
        }
    }
    double LnkGradient(int, double, double sum_wq) const { return sum_wq; }
    void AddCurvature(int j, double w, Matrix &H) const
    {
        for (int i = 0; i < n; i++) {
            H[i][i] += w * p[i][j];
            H[n + i][i] += w * dp[i][j];
            H[n + i][n + i] += w * d2p[i][j];
        }
    }
    void Next() {}
};

// The basis of x's components, plain or through the record's response,
// handed to `use` with the number of components as a constant.
template <class Use>
auto WithBasis(const Counts &counts, int n, const double *x, bool second, Use use)
{
    static_assert(DISCRETE_MAX_COMPONENTS == 3);
    auto of = [&]<int m>(std::integral_constant<int, m>) {
        return counts.response.empty() ? use(Exponentials<m>(x))
                                       : use(ConvolvedExponentials<m>(counts.response, counts.y.size(), x, second));
    };
    switch (n) {
    case 1: return of(std::integral_constant<int, 1>{});
    case 2: return of(std::integral_constant<int, 2>{});
    default: return of(std::integral_constant<int, 3>{});
    }
}

// Half the Poisson deviance of the groups, sum of mu - y + y ln(y / mu) over
// them, and its gradient into grad (when not null); d mu / d b = 1.
template <int n, class Basis>
double HalfDevianceOver(const Counts &counts, Basis basis, double b, double *grad)
{
    std::array<double, n> sum_wp{}, sum_wq{};
    double f = 0, sum_w = 0;
    int j = 0;
    for (size_t g = 0; g < counts.group_end.size(); g++) {
        std::array<double, n> sp{}, sq{};
        const int first = j;
        for (; j < counts.group_end[g]; j++) {
            basis.Group(j, sp, sq);
            basis.Next();
        }
        const double width = j - first;
        double mu = b * width;
        for (int i = 0; i < n; i++)
            mu += sp[i];
        const double w = AddDevianceTerm(counts.group_y[g], counts.group_lny[g], mu, f);
        sum_w += w * width;
        for (int i = 0; i < n; i++) {
            sum_wp[i] += w * sp[i];
            sum_wq[i] += w * sq[i];
        }
    }
    if (grad) {
        for (int i = 0; i < n; i++) {
            grad[i] = sum_wp[i];
            grad[n + i] = basis.LnkGradient(i, sum_wp[i], sum_wq[i]);
        }
        grad[2 * n] = sum_w;
    }
    return f;
}

double HalfDeviance(const Counts &counts, int n, const double *x, double *grad)
{
    return WithBasis(counts, n, x, false, [&]<class Basis>(Basis basis) {
        return HalfDevianceOver<Basis::N>(counts, std::move(basis), x[2 * n], grad);
    });
}
// The half-deviance of the bins with its gradient and Hessian:
//     d2 f = sum_j (y / mu^2) (d mu)(d mu)^T + (1 - y / mu) d2 mu.
struct Local {
    double f = 0;
    Parameters g{};
    Matrix H{};
};

template <int n, class Basis>
Local LocalModelOver(const Counts &counts, Basis basis, double b)
{
    constexpr int dim = 2 * n + 1;
    const int bins = (int)counts.y.size();
    Local m;
    for (int j = 0; j < bins; j++) {
        Parameters d{};
        basis.Bin(j, d);
        double mu = b;
        for (int i = 0; i < n; i++)
            mu += d[i];
        d[2 * n] = 1;
        const double y = counts.y[j];
        const double w = AddDevianceTerm(y, counts.lny[j], mu, m.f), v = y > 0 ? y / mu / mu : 0;
        for (int a = 0; a < dim; a++) {
            m.g[a] += w * d[a];
            for (int c = 0; c <= a; c++)
                m.H[a][c] += v * d[a] * d[c];
        }
        basis.AddCurvature(j, w, m.H);
        basis.Next();
    }
    for (int a = 0; a < dim; a++)
        for (int c = a + 1; c < dim; c++)
            m.H[a][c] = m.H[c][a];
    return m;
}

Local LocalModel(const Counts &counts, int n, const Parameters &x)
{
    return WithBasis(counts, n, x.data(), true, [&]<class Basis>(Basis basis) {
        return LocalModelOver<Basis::N>(counts, std::move(basis), x[2 * n]);
    });
}

struct Problem {
    const Counts *counts;
    int n;
};

double Objective(unsigned, const double *x, double *grad, void *data)
{
    const auto *problem = static_cast<const Problem *>(data);
    return HalfDeviance(*problem->counts, problem->n, x, grad);
}

struct Optimum {
    Parameters x{};
    double half_deviance = INFINITY;   // of the groups, then (Polish) of the bins
    bool converged = false;
};

struct Bounds {
    Parameters low{}, high{};
};

Bounds ParameterBounds(int n, double total, double k_low, double k_high)
{
    Bounds b;
    for (int i = 0; i < n; i++) {
        b.low[i] = std::log(C_LOW);
        b.high[i] = std::log(C_HIGH_PER_EVENT * total);
        b.low[n + i] = std::log(k_low);
        b.high[n + i] = std::log(k_high);
    }
    b.low[2 * n] = B_LOW;
    b.high[2 * n] = INFINITY;
    return b;
}

// Inverse of the symmetric positive definite matrix a (dim x dim) by
// Cholesky's factorisation, scaled to unit diagonal first; false where it is
// not positive definite to rounding.
bool InvertSymmetric(int dim, Matrix &a)
{
    Parameters s{};
    for (int i = 0; i < dim; i++) {
        if (!(a[i][i] > 0))
            return false;
        s[i] = 1 / std::sqrt(a[i][i]);
    }
    Matrix l{};
    for (int i = 0; i < dim; i++)
        for (int j = 0; j <= i; j++) {
            double sum = a[i][j] * s[i] * s[j];
            for (int m = 0; m < j; m++)
                sum -= l[i][m] * l[j][m];
            if (i == j) {
                // A pivot lost to rounding: the information leaves a direction unmeasured.
                if (!(sum > 1e-12))
                    return false;
                l[i][i] = std::sqrt(sum);
            } else {
                l[i][j] = sum / l[j][j];
            }
        }
    // inverse of L, then (L L^T)^-1 = L^-T L^-1.
    Matrix li{};
    for (int i = 0; i < dim; i++) {
        li[i][i] = 1 / l[i][i];
        for (int j = 0; j < i; j++) {
            double sum = 0;
            for (int m = j; m < i; m++)
                sum -= l[i][m] * li[m][j];
            li[i][j] = sum / l[i][i];
        }
    }
    for (int i = 0; i < dim; i++)
        for (int j = 0; j < dim; j++) {
            double sum = 0;
            for (int m = std::max(i, j); m < dim; m++)
                sum += li[m][i] * li[m][j];
            a[i][j] = sum * s[i] * s[j];
        }
    return true;
}

// Newton's steps on the likelihood of the bins from the grouped optimum, the
// parameters at a bound that the gradient pushes against held there. The
// quasi-Newton optimiser ends where its tolerance stops it on the grouped
// counts; Newton's method with the exact Hessian converges quadratically
// from there, so that a few steps (up to some twenty halved ones for a model
// that fits the record poorly) reach the maximum of the bins' own
// likelihood to rounding, whatever path the optimiser took. A step that does
// not lower the deviance is halved; one that still does not after a few
// halvings, or a Hessian that is not positive definite (a degenerate
// model), ends the polishing where it stands. The fit has converged when the
// optimiser met its tolerance or Newton's decrement fell below rounding.
constexpr int NEWTON_STEPS = 30, NEWTON_HALVINGS = 4;
// The half-deviance of 8000 bins, some 4000 at most at the optimum, is
// summed with a rounding error of up to about 1e-12 of it: a decrement of
// 1e-8 is a few times that, and moves the parameters by 1e-4 of their
// standard errors.
constexpr double NEWTON_DECREMENT = 1e-8;

Optimum Polish(const Counts &counts, int n, Optimum o, const Bounds &bounds)
{
    const int dim = 2 * n + 1;
    Local m = LocalModel(counts, n, o.x);
    o.half_deviance = m.f;
    for (int step = 0; step < NEWTON_STEPS; step++) {
        // The Newton point of the free parameters, those held at a bound
        // moved there: a parameter whose step would cross its bound is held
        // at it and the others solved again.
        Parameters target = o.x;
        std::array<bool, MAX_PARAMETERS> held{};
        for (int a = 0; a < dim; a++)
            held[a] = (o.x[a] <= bounds.low[a] && m.g[a] > 0) || (o.x[a] >= bounds.high[a] && m.g[a] < 0);
        bool crossed = true;
        for (int pass = 0; pass < dim && crossed; pass++) {
            std::array<int, MAX_PARAMETERS> free{};
            int nfree = 0;
            for (int a = 0; a < dim; a++)
                if (!held[a])
                    free[nfree++] = a;
            Matrix H{};
            for (int a = 0; a < nfree; a++)
                for (int b = 0; b < nfree; b++)
                    H[a][b] = m.H[free[a]][free[b]];
            if (nfree == 0 || !InvertSymmetric(nfree, H))
                return o;
            // H_ff delta_f = -(g_f + H_fh (target_h - x_h)).
            Parameters rhs{};
            for (int a = 0; a < nfree; a++) {
                rhs[a] = -m.g[free[a]];
                for (int h = 0; h < dim; h++)
                    if (held[h])
                        rhs[a] -= m.H[free[a]][h] * (target[h] - o.x[h]);
            }
            crossed = false;
            for (int a = 0; a < nfree; a++) {
                double delta = 0;
                for (int b = 0; b < nfree; b++)
                    delta += H[a][b] * rhs[b];
                const int p = free[a];
                target[p] = o.x[p] + delta;
                if (target[p] < bounds.low[p] || target[p] > bounds.high[p]) {
                    target[p] = std::clamp(target[p], bounds.low[p], bounds.high[p]);
                    held[p] = crossed = true;
                }
            }
        }
        // Newton's decrement, -g (target - x): twice what the quadratic model
        // expects the step to gain; below rounding the optimum is reached.
        double decrement = 0;
        for (int a = 0; a < dim; a++)
            decrement -= m.g[a] * (target[a] - o.x[a]);
        if (decrement < NEWTON_DECREMENT) {
            o.converged = true;
            return o;
        }
        // The full step, or halved until it lowers the deviance.
        Parameters x;
        Local next;
        bool lower = false;
        for (int halving = 0; halving < NEWTON_HALVINGS && !lower; halving++) {
            for (int a = 0; a < dim; a++)
                x[a] = o.x[a] + std::ldexp(target[a] - o.x[a], -halving);
            next = LocalModel(counts, n, x);
            lower = next.f <= m.f;
        }
        if (!lower)
            return o;
        o.x = x;
        o.half_deviance = next.f;
        m = next;
    }
    return o;
}

Optimum Minimise(const Counts &counts, int n, const std::vector<Component> &start, double background,
                 const Bounds &bounds)
{
    const int dim = 2 * n + 1;
    Optimum o;
    for (int i = 0; i < n; i++) {
        o.x[i] = std::clamp(std::log(start[i].c), bounds.low[i], bounds.high[i]);
        o.x[n + i] = std::clamp(std::log(start[i].k), bounds.low[n + i], bounds.high[n + i]);
    }
    o.x[2 * n] = std::fmax(background, B_LOW);

    std::unique_ptr<nlopt_opt_s, decltype(&nlopt_destroy)> opt(nlopt_create(NLOPT_LD_LBFGS, dim), nlopt_destroy);
    Problem problem{&counts, n};
    nlopt_set_lower_bounds(opt.get(), bounds.low.data());
    nlopt_set_upper_bounds(opt.get(), bounds.high.data());
    nlopt_set_min_objective(opt.get(), Objective, &problem);
    nlopt_set_ftol_rel(opt.get(), FTOL_REL);
    nlopt_set_xtol_rel(opt.get(), XTOL_REL);
    nlopt_set_maxeval(opt.get(), MAX_EVALUATIONS);
    // A failed line search (NLOPT_FAILURE) is taken up again from where it
    // stopped: it is the optimiser's memory of curvature that went wrong.
    nlopt_result result = NLOPT_FAILURE;
    for (int attempt = 0; attempt < RESTARTS && result == NLOPT_FAILURE; attempt++) {
        double f = INFINITY;
        Parameters x = o.x;
        result = nlopt_optimize(opt.get(), x.data(), &f);
        if (std::isfinite(f)) {
            o.x = x;
            o.half_deviance = f;
        }
    }
    // Stopped by rounding at the tolerance asked for is at the optimum too.
    o.converged = (result > 0 && result != NLOPT_MAXEVAL_REACHED && result != NLOPT_MAXTIME_REACHED)
                  || result == NLOPT_ROUNDOFF_LIMITED;
    return o;
}

// The density's local maxima (the first row of a plateau), each with the
// mass of F between the lowest rows of density on either side of it, the
// largest mass first.
struct Peak {
    double k, mass;
};

std::vector<Peak> Peaks(const Analysis &analysis)
{
    const auto &rows = analysis.rows;
    std::vector<int> top;
    for (int j = 0; j < TABLE_ROWS; j++) {
        if (!(rows[j].density > 0) || (j > 0 && !(rows[j].density > rows[j - 1].density)))
            continue;
        int e = j;
        while (e + 1 < TABLE_ROWS && rows[e + 1].density == rows[j].density)
            e++;
        if (e + 1 == TABLE_ROWS || rows[e + 1].density < rows[j].density)
            top.push_back(j);
    }
    std::vector<Peak> peaks;
    double F_left = 0;
    for (size_t p = 0; p < top.size(); p++) {
        int right = TABLE_ROWS - 1;
        if (p + 1 < top.size()) {
            right = top[p];
            for (int j = top[p]; j < top[p + 1]; j++)
                if (rows[j].density < rows[right].density)
                    right = j;
        }
        peaks.push_back({rows[top[p]].k, (double)rows[right].F - F_left});
        F_left = rows[right].F;
    }
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak &a, const Peak &b) { return a.mass > b.mass; });
    return peaks;
}

// The start's largest component split in two, until it has n.
std::vector<Component> SplitTo(std::vector<Component> start, int n)
{
    while ((int)start.size() < n) {
        auto largest = std::max_element(start.begin(), start.end(),
                                        [](const Component &a, const Component &b) { return a.c < b.c; });
        const Component c = *largest;
        *largest = {c.c / 2, c.k / SPLIT};
        start.push_back({c.c / 2, c.k * SPLIT});
    }
    return start;
}

// g^T C g, the delta method's variance.
double Variance(int dim, const Matrix &cov, const Parameters &g)
{
    double v = 0;
    for (int i = 0; i < dim; i++)
        for (int j = 0; j < dim; j++)
            v += g[i] * cov[i][j] * g[j];
    return v;
}

// d mu_j / d s, the shift's derivative: each component convolved with
// the slope of the shifted response in s.
template <int n>
std::vector<double> ShiftDerivativeOf(std::span<const double> slope, size_t bins, const double *x)
{
    const ConvolvedExponentials<n> basis(slope, bins, x, false);
    std::vector<double> d(bins, 0.0);
    for (size_t j = 0; j < bins; j++)
        for (int i = 0; i < n; i++)
            d[j] += basis.p[i][j];
    return d;
}

// The model's description; with the response's `slope` in its shift (the
// shift fitted), the information has the shift beside the 2n + 1
// parameters, so that every error allows for it.
DiscreteModel Describe(const Counts &counts, int n, const Optimum &o, const Bounds &bounds,
                       std::span<const double> slope)
{
    const int bins = (int)counts.y.size();
    const bool shifted = !slope.empty();
    const int dim = 2 * n + 1 + (shifted ? 1 : 0);
    // Components by rate, slowest first.
    std::array<int, DISCRETE_MAX_COMPONENTS> order{};
    for (int i = 0; i < n; i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.begin() + n, [&](int a, int b) { return o.x[n + a] < o.x[n + b]; });
    Parameters x{};
    for (int i = 0; i < n; i++) {
        x[i] = o.x[order[i]];
        x[n + i] = o.x[n + order[i]];
    }
    x[2 * n] = o.x[2 * n];
    std::vector<double> d_shift;
    if (shifted) {
        static_assert(DISCRETE_MAX_COMPONENTS == 3);
        d_shift = n == 1   ? ShiftDerivativeOf<1>(slope, bins, x.data())
                  : n == 2 ? ShiftDerivativeOf<2>(slope, bins, x.data())
                           : ShiftDerivativeOf<3>(slope, bins, x.data());
    }

    // The expectations per bin, the likelihood and the Fisher information
    // sum_j (d mu_j / d x_a)(d mu_j / d x_b) / mu_j.
    std::vector<double> expected(bins);
    Matrix info{};
    double log_likelihood = 0, deviance = 0;
    WithBasis(counts, n, x.data(), false, [&]<class Basis>(Basis basis) {
        for (int j = 0; j < bins; j++) {
            Parameters d{};
            basis.Bin(j, d);
            basis.Next();
            double mu = x[2 * n];
            for (int i = 0; i < n; i++)
                mu += d[i];
            d[2 * n] = 1;
            if (shifted)
                d[2 * n + 1] = d_shift[j];
            expected[j] = mu;
            const double y = counts.y[j];
            log_likelihood += (y > 0 ? y * std::log(mu) : 0) - mu - std::lgamma(y + 1);
            AddDevianceTerm(y, counts.lny[j], mu, deviance);
            for (int a = 0; a < dim; a++)
                for (int b = 0; b <= a; b++)
                    info[a][b] += d[a] * d[b] / mu;
        }
        return 0;
    });
    for (int a = 0; a < dim; a++)
        for (int b = a + 1; b < dim; b++)
            info[a][b] = info[b][a];
    const bool informed = InvertSymmetric(dim, info);
    const auto &cov = info;
    auto error = [&](const Parameters &g) { return informed ? std::sqrt(Variance(dim, cov, g)) : NAN; };

    DiscreteModel m;
    m.n = n;
    m.converged = o.converged;
    m.log_likelihood = log_likelihood;
    m.deviance = 2 * deviance;
    const int parameters = dim;
    m.aic = -2 * log_likelihood + 2 * parameters;
    m.bic = -2 * log_likelihood + parameters * std::log((double)bins);
    const GroupedChi2 pearson = PearsonChi2(counts.y, expected);
    m.dof = pearson.terms - parameters;
    if (m.dof > 0)
        m.chi2_per_dof = pearson.chi2 / m.dof;
    m.background_at_zero = x[2 * n] <= B_LOW;
    m.background = m.background_at_zero ? 0 : x[2 * n];
    m.background_error = informed ? std::sqrt(cov[2 * n][2 * n]) : NAN;
    if (shifted)
        m.shift_error = informed ? std::sqrt(cov[2 * n + 1][2 * n + 1]) : NAN;

    double C = 0, A = 0, T = 0;   // sum c, sum c k, sum c / k
    std::array<double, DISCRETE_MAX_COMPONENTS> c{}, k{};
    for (int i = 0; i < n; i++) {
        c[i] = std::exp(x[i]);
        k[i] = std::exp(x[n + i]);
        C += c[i];
        A += c[i] * k[i];
        T += c[i] / k[i];
        m.empty_component = m.empty_component || c[i] < EMPTY_EVENTS;
        m.rate_at_limit = m.rate_at_limit || x[n + i] <= bounds.low[n + i] || x[n + i] >= bounds.high[n + i];
    }
    for (int i = 0; i < n; i++) {
        DiscreteComponent comp;
        comp.tau = 1 / k[i];
        comp.fraction = c[i] / C;
        comp.amplitude = c[i] * k[i] / A;
        Parameters g{};
        g[n + i] = -comp.tau;   // d tau / d ln k
        comp.tau_error = error(g);
        // d f_i / d ln c_j = f_i (delta_ij - f_j); d a_i / d ln c_j = d a_i / d ln k_j = a_i (delta_ij - a_j).
        Parameters gf{}, ga{};
        for (int j = 0; j < n; j++) {
            gf[j] = comp.fraction * ((i == j) - c[j] / C);
            ga[j] = ga[n + j] = comp.amplitude * ((i == j) - c[j] * k[j] / A);
        }
        comp.fraction_error = error(gf);
        comp.amplitude_error = error(ga);
        m.components.push_back(comp);
    }
    // tau_amp = C / A and tau_int = T / C, with
    //   d tau_amp / d ln c_j = tau_amp (f_j - a_j),   d tau_amp / d ln k_j = -tau_amp a_j,
    //   d tau_int / d ln c_j = f_j (tau_j - tau_int), d tau_int / d ln k_j = -f_j tau_j.
    m.tau_amp = C / A;
    m.tau_int = T / C;
    Parameters g_amp{}, g_int{};
    for (int j = 0; j < n; j++) {
        const double f = c[j] / C, a = c[j] * k[j] / A, tau = 1 / k[j];
        g_amp[j] = m.tau_amp * (f - a);
        g_amp[n + j] = -m.tau_amp * a;
        g_int[j] = f * (tau - m.tau_int);
        g_int[n + j] = -f * tau;
    }
    m.tau_amp_error = error(g_amp);
    m.tau_int_error = error(g_int);

    // Neighbouring rates the information cannot tell apart.
    for (int i = 0; i + 1 < n; i++) {
        Parameters g{};
        g[n + i] = 1;
        g[n + i + 1] = -1;
        const double sd = error(g);
        m.unresolved = m.unresolved || !(x[n + i + 1] - x[n + i] >= RESOLVE_SIGMAS * sd);
    }
    m.expected = std::move(expected);
    return m;
}

// The shift that maximises a model's likelihood: its half-deviance
// profiled over the response's shift, each point polished from the optimum
// at `start` (Newton's steps from a nearby optimum), the minimum sought by
// parabolas through three shifts PROFILE_DELTA, / 5 and / 25 apart about
// `start` and then about each vertex; the least deviance of the shifts
// tried is taken. The profile is smooth within each whole bin of shift and
// its minimum within a few tenths of a bin of the refined stage's shift, so
// three rounds place it to about 0.01 bin, inside the shift's standard
// error (0.02-0.2 bin in bench/irf_accuracy.cpp). `counts` is a copy, its
// response shifted at each point.
constexpr double PROFILE_DELTA = 0.25, PROFILE_SHRINK = 5;
constexpr int PROFILE_ROUNDS = 3;

double FitShift(Counts counts, int n, const Optimum &at_start, const Bounds &bounds, const Response &response,
                double start)
{
    double best = at_start.half_deviance, shift = start;
    auto deviance = [&](double s) {
        counts.response = ShiftedResponse(response, s);
        const double f = Polish(counts, n, at_start, bounds).half_deviance;
        if (f < best) {
            best = f;
            shift = s;
        }
        return f;
    };
    double s = start, delta = PROFILE_DELTA, mid = at_start.half_deviance;
    for (int round = 0; round < PROFILE_ROUNDS; round++, delta /= PROFILE_SHRINK) {
        const double lo = deviance(s - delta), hi = deviance(s + delta);
        const double curvature = hi - 2 * mid + lo;
        s += curvature > 0 ? std::clamp(0.5 * delta * (lo - hi) / curvature, -2 * delta, 2 * delta)
                           : (lo < hi ? -delta : delta);
        mid = deviance(s);
    }
    return shift;
}

// The model of least BIC among those taken (converged, resolved, no empty
// component); -1: none.
int BestModel(const std::vector<DiscreteModel> &models)
{
    int best = -1;
    for (int i = 0; i < (int)models.size(); i++) {
        const DiscreteModel &m = models[i];
        if (m.converged && !m.unresolved && !m.empty_component && (best < 0 || m.bic < models[best].bic))
            best = i;
    }
    return best;
}

// The fits, with what a fit of the shift starts from: the counts, each
// model's optimum (in the optimiser's order) and the rates' bounds.
struct Fitted {
    DiscreteFits fits;
    Counts counts;
    std::vector<Optimum> optima;
    double k_low = NAN, k_high = NAN;
};

Fitted Fit(const Record &record, const Analysis &analysis, std::span<const double> response,
           std::span<const double> slope = {})
{
    Fitted fitted;
    DiscreteFits &fits = fitted.fits;
    Counts &counts = fitted.counts;
    const int bins = record.size;
    counts.response.assign(response.begin(), response.end());
    counts.y.resize(bins);
    counts.lny.resize(bins);
    for (int j = 0; j < bins; j++) {
        const double y = j == 0 ? (double)record.values[0] : (double)record.values[j] - record.values[j - 1];
        if (y < 0) {
            fits.error = "bin " + std::to_string(j + 1) + " counts fewer events than none (the record falls there)";
            return fitted;
        }
        counts.y[j] = y;
        counts.lny[j] = y > 0 ? std::log(y) : 0;
        counts.total += y;
    }
    double group_y = 0;
    for (int j = 0; j < bins; j++) {
        group_y += counts.y[j];
        if (group_y >= CHI2_MIN_EXPECTED || j == bins - 1) {
            counts.group_end.push_back(j + 1);
            counts.group_y.push_back(group_y);
            counts.group_lny.push_back(group_y > 0 ? std::log(group_y) : 0);
            group_y = 0;
        }
    }
    // A model of n exponentials needs a degree of freedom beside its 2n + 1
    // parameters: 2n + 2 bins, and as many groups of CHI2_MIN_EXPECTED counts.
    auto bins_needed = [](int n) { return 2 * n + 2; };
    auto events_needed = [&](int n) { return bins_needed(n) * CHI2_MIN_EXPECTED; };
    if (bins < bins_needed(1)) {
        fits.error = "too few bins for a discrete fit: " + std::to_string(bins) + ", at least "
                     + std::to_string(bins_needed(1)) + " needed";
        return fitted;
    }
    if (!(counts.total >= events_needed(1))) {
        fits.error = "too few events for a discrete fit: " + std::to_string((long long)counts.total)
                     + " counted, at least " + std::to_string((int)events_needed(1)) + " needed";
        return fitted;
    }

    const double k_low = fitted.k_low = analysis.rows.front().k, k_high = fitted.k_high = analysis.rows.back().k;
    const int tail = std::max(1, (int)(TAIL_PART * bins));
    double tail_counts = 0;
    for (int j = bins - tail; j < bins; j++)
        tail_counts += counts.y[j];
    const double background = tail_counts / tail;
    const double decay_events = std::fmax(counts.total - background * bins, counts.total / 2);

    std::vector<Peak> peaks = Peaks(analysis);
    if (peaks.empty())
        peaks.push_back({1 / std::fmax((double)analysis.meanlife, 1.0), 1});
    std::vector<Component> previous;
    for (int n = 1; n <= DISCRETE_MAX_COMPONENTS && bins >= bins_needed(n) && counts.total >= events_needed(n); n++) {
        const Bounds bounds = ParameterBounds(n, counts.total, k_low, k_high);
        // From the peaks: the n largest, their events in proportion to their masses.
        std::vector<Component> from_peaks;
        double mass = 0;
        for (int i = 0; i < n && i < (int)peaks.size(); i++)
            mass += peaks[i].mass;
        for (int i = 0; i < n && i < (int)peaks.size(); i++)
            from_peaks.push_back({decay_events * (mass > 0 ? peaks[i].mass / mass : 1.0 / n), peaks[i].k});
        Optimum best = Minimise(counts, n, SplitTo(from_peaks, n), background, bounds);
        // From the fit of one exponential fewer (for one: the mean lifetime).
        std::vector<Component> nested = previous;
        if (nested.empty())
            nested.push_back({decay_events, 1 / std::fmax((double)analysis.meanlife, 1.0)});
        const Optimum other = Minimise(counts, n, SplitTo(nested, n), background, bounds);
        if (other.half_deviance < best.half_deviance)
            best = other;
        best = Polish(counts, n, best, bounds);
        fitted.optima.push_back(best);
        previous.clear();
        for (int i = 0; i < n; i++)
            previous.push_back({std::exp(best.x[i]), std::exp(best.x[n + i])});
        fits.models.push_back(Describe(counts, n, best, bounds, slope));
    }

    fits.best = BestModel(fits.models);
    return fitted;
}

}   // namespace

DiscreteFits FitDiscrete(const Record &record, const Analysis &analysis, std::span<const double> response)
{
    return Fit(record, analysis, response).fits;
}

// The shift is that of the best model (or of one exponential, when none is
// taken), and every model is fitted at it, polished from its optimum at the
// start (Newton's steps from nearby; a fit from the starts again costs as
// much as the first and measured the same in bench/irf_accuracy.cpp): a
// model of more exponentials than the record holds would trade its surplus
// fast component with a shift of its own.
DiscreteFits FitDiscrete(const Record &record, const Analysis &analysis, const Response &response, double shift)
{
    Fitted start = Fit(record, analysis, ShiftedResponse(response, shift));
    if (!start.fits.ok())
        return start.fits;
    const int n = std::max(start.fits.best, 0) + 1;
    const Bounds bounds = ParameterBounds(n, start.counts.total, start.k_low, start.k_high);
    const double fitted = FitShift(start.counts, n, start.optima[(size_t)n - 1], bounds, response, shift);
    // The shifted response is linear in the shift between whole bins.
    const std::vector<double> below = ShiftedResponse(response, std::floor(fitted)),
                              above = ShiftedResponse(response, std::floor(fitted) + 1);
    std::vector<double> slope(below.size());
    for (size_t m = 0; m < slope.size(); m++)
        slope[m] = above[m] - below[m];
    Counts &counts = start.counts;
    counts.response = ShiftedResponse(response, fitted);
    DiscreteFits fits;
    for (int m = 1; m <= (int)start.optima.size(); m++) {
        const Bounds at = ParameterBounds(m, counts.total, start.k_low, start.k_high);
        fits.models.push_back(Describe(counts, m, Polish(counts, m, start.optima[(size_t)m - 1], at), at, slope));
        fits.models.back().shift_bins = fitted;
    }
    fits.best = BestModel(fits.models);
    return fits;
}

}   // namespace vortamel
