#include "core/refine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace vortamel {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int J = REFINE_CLASSES;
using Weights = std::array<double, J>;

// An extrapolated weight below zero is set to this: kept above zero, so that
// later updates may still raise it, and far below any weight that matters.
constexpr double EXTRAPOLATED_FLOOR = 1e-12;
constexpr int PARTIAL_SUMS = 8;
constexpr int CLASS_BLOCK = 8;

// The groups of bins: first bin, observed count.
struct Groups {
    std::vector<int> first, length;
    std::vector<double> observed;
};

Groups GroupBins(const Record &record)
{
    Groups g;
    // The record's highest value before the group: where a record falls
    // (accepted with a warning), its groups count no events until it rises
    // above that again, so that no count is negative and none is counted twice.
    double high = 0;
    for (int s = 0; s < record.size;) {
        const int L = s < SINGLE_BINS ? 1 : std::max(1, (int)(s * GROUP_GROWTH));
        const int end = std::min(s + L, record.size);
        const double upto = std::max((double)record.values[end - 1], high);
        g.first.push_back(s);
        g.length.push_back(end - s);
        g.observed.push_back(upto - high);
        high = upto;
        s = end;
    }
    return g;
}

// The expected counts per unit weight, A_gj, class by class, and each
// class's sum over the groups.
struct Model {
    int groups = 0;
    std::vector<double> by_class, column;
};

Model MakeModel(const Groups &g, const Weights &rate, double N)
{
    Model m;
    m.groups = (int)g.first.size();
    m.by_class.resize((size_t)m.groups * J);
    m.column.assign(J, 0.0);
    for (int i = 0; i < m.groups; i++)
        for (int j = 0; j < J; j++) {
            const double a = N * std::exp(-rate[j] * g.first[i]) * -std::expm1(-rate[j] * g.length[i]);
            m.by_class[(size_t)j * m.groups + i] = a;
            m.column[j] += a;
        }
    return m;
}

// The classes that take part in the updates, in order (PRUNE_EVENTS).
void Active(const Model &m, const Weights &w, std::vector<int> &active)
{
    active.clear();
    for (int j = 0; j < J; j++)
        if (w[j] * m.column[j] >= PRUNE_EVENTS)
            active.push_back(j);
}

// mu_g = sum_j A_gj w_j over the active classes, each sum over j in order,
// CLASS_BLOCK classes at a time so that mu_g is loaded and stored once a
// block.
void Expected(const Model &m, const Weights &w, const std::vector<int> &active, std::vector<double> &mu)
{
    const int G = m.groups;
    mu.assign(G, 0.0);
    size_t b = 0;
    for (; b + CLASS_BLOCK <= active.size(); b += CLASS_BLOCK) {
        std::array<const double *, CLASS_BLOCK> a;
        std::array<double, CLASS_BLOCK> wb;
        for (int l = 0; l < CLASS_BLOCK; l++) {
            a[l] = &m.by_class[(size_t)active[b + l] * G];
            wb[l] = w[active[b + l]];
        }
        for (int i = 0; i < G; i++) {
            double sum = mu[i];
            for (int l = 0; l < CLASS_BLOCK; l++)
                sum += a[l][i] * wb[l];
            mu[i] = sum;
        }
    }
    for (; b < active.size(); b++) {
        const double *a = &m.by_class[(size_t)active[b] * G];
        const double wj = w[active[b]];
        for (int i = 0; i < G; i++)
            mu[i] += a[i] * wj;
    }
}

// One multiplicative update of the active classes from the expected counts
// of w. A group that expects nothing (every class that reaches it
// underflowed) pulls on none. Each class's pull is summed over the groups in
// PARTIAL_SUMS interleaved sums, added in order at the end: independent
// additions side by side, the same order every time.
void Update(const Model &m, const Groups &g, const std::vector<double> &mu, const std::vector<int> &active, Weights &w)
{
    std::vector<double> ratio(m.groups);
    for (int i = 0; i < m.groups; i++)
        ratio[i] = mu[i] > 0 ? g.observed[i] / mu[i] : 0;
    for (int j : active) {
        const double *a = &m.by_class[(size_t)j * m.groups];
        std::array<double, PARTIAL_SUMS> part{};
        int i = 0;
        for (; i + PARTIAL_SUMS <= m.groups; i += PARTIAL_SUMS)
            for (int l = 0; l < PARTIAL_SUMS; l++)
                part[l] += a[i + l] * ratio[i + l];
        for (int l = 0; i + l < m.groups; l++)
            part[l] += a[i + l] * ratio[i + l];
        double pull = 0;
        for (int l = 0; l < PARTIAL_SUMS; l++)
            pull += part[l];
        w[j] = w[j] * pull / m.column[j];
    }
}

// The Poisson log-likelihood of the groups' counts, but for terms in the
// counts alone: sum_g y_g ln mu_g - mu_g.
double LogLikelihood(const Groups &g, const std::vector<double> &mu)
{
    double sum = 0;
    for (size_t i = 0; i < mu.size(); i++)
        sum += (g.observed[i] > 0 ? g.observed[i] * std::log(mu[i]) : 0) - mu[i];
    return sum;
}

// Updates of w (mu its expected counts, `active` its classes) until
// `stops(chi2, mu)` says so after one, w and mu then its last; `iterations`
// counts them. SQUAREM (Varadhan and Roland 2008, its third step length):
// two updates w -> w1 -> w2 give the step r = w1 - w and its change
// v = w2 - 2 w1 + w; the point w - 2 a r + a^2 v with a = -|r| / |v|
// extrapolates their path, and one more update from it is taken when it has
// the higher likelihood. The updates needed fall two- to threefold.
template <class Stops>
GroupedChi2 Climb(const Model &model, const Groups &groups, Weights &w, std::vector<double> &mu,
                  std::vector<int> &active, int &iterations, Stops stops)
{
    auto update = [&](const Weights &from, const std::vector<double> &mu_from, Weights &to,
                      std::vector<double> &mu_to) {
        to = from;
        Update(model, groups, mu_from, active, to);
        iterations++;
        Active(model, to, active);
        Expected(model, to, active, mu_to);
        return PearsonChi2(groups.observed, mu_to);
    };
    Weights w1, w2, wx, w3;
    std::vector<double> mu1, mu2, mux, mu3;
    // At least one update: the start (the phase function's increments, the
    // floors, the fast class) is not itself a maximum-likelihood step.
    for (;;) {
        const GroupedChi2 c1 = update(w, mu, w1, mu1);
        if (stops(c1, mu1)) {
            w = w1;
            std::swap(mu, mu1);
            return c1;
        }
        const GroupedChi2 c2 = update(w1, mu1, w2, mu2);
        if (stops(c2, mu2)) {
            std::swap(w, w2);
            std::swap(mu, mu2);
            return c2;
        }
        double rr = 0, vv = 0;
        for (int j = 0; j < J; j++) {
            const double step = w1[j] - w[j], change = w2[j] - 2 * w1[j] + w[j];
            rr += step * step;
            vv += change * change;
        }
        const double a = -std::sqrt(rr / vv);
        if (a < -1) {
            for (int j = 0; j < J; j++) {
                const double step = w1[j] - w[j], change = w2[j] - 2 * w1[j] + w[j];
                wx[j] = std::max(w[j] - 2 * a * step + a * a * change, EXTRAPOLATED_FLOOR);
            }
            Active(model, wx, active);
            Expected(model, wx, active, mux);
            if (LogLikelihood(groups, mux) > LogLikelihood(groups, mu2)) {
                const GroupedChi2 c3 = update(wx, mux, w3, mu3);
                std::swap(w, w3);
                std::swap(mu, mu3);
                if (stops(c3, mu))
                    return c3;
                continue;
            }
        }
        std::swap(w, w2);
        std::swap(mu, mu2);
        Active(model, w, active);
    }
}

// The Poisson deviance of a decay's expected counts per bin against its
// record's, 2 sum_n (mu_n - y_n + y_n ln(y_n / mu_n)), in bin order.
double BinDeviance(const ImpliedDecay &decay)
{
    double sum = 0;
    for (size_t n = 0; n < decay.observed.size(); n++) {
        const double y = decay.observed[n], mu = decay.expected[n];
        sum += mu - y + (y > 0 ? y * std::log(y / mu) : 0);
    }
    return 2 * sum;
}

Refined Nothing(const Analysis &analysis, std::string why)
{
    Refined r;
    for (int i = 0; i < TABLE_ROWS; i++) {
        r.curve.k[i] = analysis.rows[i].k;
        r.curve.F[i] = NaN;
        r.curve.density[i] = NaN;
    }
    r.summary = Summarise(r.curve);
    r.method = "none";
    r.error = std::move(why);
    return r;
}

}   // namespace

Refined Refine(const Record &record, const Analysis &analysis, RefineGoal goal)
{
    const auto &rows = analysis.rows;
    Weights rate, w;
    rate[0] = rows[0].k;
    w[0] = rows[0].F;
    for (int j = 1; j < TABLE_ROWS; j++) {
        rate[j] = std::sqrt(rows[j - 1].k * rows[j].k);
        w[j] = (double)rows[j].F - rows[j - 1].F;
    }
    rate[J - 1] = FAST_RATE;
    w[J - 1] = 1.0 - rows[TABLE_ROWS - 1].F;
    for (int j = 0; j < J; j++) {
        if (std::isnan(w[j]))
            return Nothing(analysis, "the distribution has no value at some rate");
        w[j] = std::max(w[j], START_FLOOR);   // a falling F gives no class a negative weight
    }

    const double N = record.values[RECORD_SIZE - 1];
    const Groups groups = GroupBins(record);
    const Model model = MakeModel(groups, rate, N);
    std::vector<double> mu;
    std::vector<int> active;
    Active(model, w, active);
    Expected(model, w, active, mu);
    GroupedChi2 chi2 = PearsonChi2(groups.observed, mu);
    if (chi2.terms == 0)
        return Nothing(analysis, "too few events: no group of bins expects " + std::to_string((int)CHI2_MIN_EXPECTED)
                                     + " counts");

    Refined r;
    double stall_from = chi2.chi2;   // the chi-squared when the stall guard last looked
    int stall_at = 0;
    // The rule, the cap and the stall guard, after each update.
    auto stops = [&](const GroupedChi2 &c, const std::vector<double> &) {
        if (c.chi2 <= c.terms)
            r.method = "chi2";
        else if (r.iterations >= MAX_UPDATES)
            r.method = "cap";
        else if (r.iterations - stall_at >= STALL_UPDATES) {
            if (stall_from - c.chi2 < STALL_FRACTION * std::sqrt(2.0 * c.terms))
                r.method = "stall";
            stall_from = c.chi2;
            stall_at = r.iterations;
        }
        return !r.method.empty();
    };
    chi2 = Climb(model, groups, w, mu, active, r.iterations, stops);
    r.chi2 = chi2.chi2 / chi2.terms;

    if (goal == RefineGoal::AlsoMaximum) {
        // On from where the rule stopped, with the maximum's own stops: the
        // likelihood settled, or the cap.
        int updates = 0, settle_at = 0;
        double settle_from = LogLikelihood(groups, mu);
        auto settled = [&](const GroupedChi2 &, const std::vector<double> &m) {
            if (updates >= MAX_UPDATES)
                return true;
            if (updates - settle_at < MAXIMUM_WINDOW)
                return false;
            const double l = LogLikelihood(groups, m);
            r.maximum.converged = l - settle_from < MAXIMUM_SETTLED;
            settle_from = l;
            settle_at = updates;
            return r.maximum.converged;
        };
        Weights at_maximum = w;
        std::vector<double> mu_maximum = mu;
        Climb(model, groups, at_maximum, mu_maximum, active, updates, settled);
        r.maximum.iterations = updates;
        r.maximum.deviance = BinDeviance(ImplyDecay(record, rate, at_maximum));
    }

    double total = 0;
    for (int j = 0; j < J; j++)
        total += w[j];
    double below = 0;
    for (int i = 0; i < TABLE_ROWS; i++) {
        below += w[i];
        r.curve.k[i] = rows[i].k;
        r.curve.F[i] = below / total;
    }
    for (int i = 0; i < TABLE_ROWS; i++) {
        const int lo = std::max(i - 1, 0), hi = std::min(i + 1, TABLE_ROWS - 1);
        r.curve.density[i] = (r.curve.F[hi] - r.curve.F[lo]) / (hi - lo);
    }
    r.summary = Summarise(r.curve);
    r.decay = ImplyDecay(record, rate, w);
    return r;
}

}   // namespace vortamel
