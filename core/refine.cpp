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

// An extrapolated weight below zero is set to this: kept above zero, so that
// later updates may still raise it, and far below any weight that matters.
constexpr double EXTRAPOLATED_FLOOR = 1e-12;
constexpr int PARTIAL_SUMS = 8;
constexpr int CLASS_BLOCK = 8;

using Weights = std::vector<double>;

// The classes that take part in the updates, in order (PRUNE_EVENTS).
void Active(const Mixture &m, const Weights &w, std::vector<int> &active)
{
    active.clear();
    for (size_t j = 0; j < w.size(); j++)
        if (w[j] * m.column[j] >= PRUNE_EVENTS)
            active.push_back((int)j);
}

// mu_g = sum_j A_gj w_j over the active classes, each sum over j in order,
// CLASS_BLOCK classes at a time so that mu_g is loaded and stored once a
// block.
void Expected(const Mixture &m, const Weights &w, const std::vector<int> &active, std::vector<double> &mu)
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
void Update(const Mixture &m, std::span<const double> observed, const std::vector<double> &mu,
            const std::vector<int> &active, Weights &w)
{
    std::vector<double> ratio(m.groups);
    for (int i = 0; i < m.groups; i++)
        ratio[i] = mu[i] > 0 ? observed[i] / mu[i] : 0;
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

// Updates of w (mu its expected counts, `active` its classes) until
// `stops(chi2, mu)` says so after one, w and mu then its last; `iterations`
// counts them. SQUAREM (Varadhan and Roland 2008, its third step length):
// two updates w -> w1 -> w2 give the step r = w1 - w and its change
// v = w2 - 2 w1 + w; the point w - 2 a r + a^2 v with a = -|r| / |v|
// extrapolates their path, and one more update from it is taken when it has
// the higher likelihood. The updates needed fall two- to threefold.
template <class Stops>
GroupedChi2 Climb(const Mixture &model, std::span<const double> observed, Weights &w, std::vector<double> &mu,
                  std::vector<int> &active, int &iterations, Stops stops)
{
    auto update = [&](const Weights &from, const std::vector<double> &mu_from, Weights &to,
                      std::vector<double> &mu_to) {
        to = from;
        Update(model, observed, mu_from, active, to);
        iterations++;
        Active(model, to, active);
        Expected(model, to, active, mu_to);
        return PearsonChi2(observed, mu_to);
    };
    const size_t classes = w.size();
    Weights w1, w2, wx(classes), w3;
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
        for (size_t j = 0; j < classes; j++) {
            const double step = w1[j] - w[j], change = w2[j] - 2 * w1[j] + w[j];
            rr += step * step;
            vv += change * change;
        }
        const double a = -std::sqrt(rr / vv);
        if (a < -1) {
            for (size_t j = 0; j < classes; j++) {
                const double step = w1[j] - w[j], change = w2[j] - 2 * w1[j] + w[j];
                wx[j] = std::max(w[j] - 2 * a * step + a * a * change, EXTRAPOLATED_FLOOR);
            }
            Active(model, wx, active);
            Expected(model, wx, active, mux);
            if (LogLikelihood(observed, mux) > LogLikelihood(observed, mu2)) {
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

// The log-likelihood of w over every class that holds weight (none left
// out), its expected counts in mu.
double FullLikelihood(const Mixture &m, std::span<const double> observed, const Weights &w, std::vector<double> &mu)
{
    std::vector<int> holding;
    for (size_t j = 0; j < w.size(); j++)
        if (w[j] > 0)
            holding.push_back((int)j);
    Expected(m, w, holding, mu);
    return LogLikelihood(observed, mu);
}

// One damped, projected Newton step on the log-likelihood L of w >= 0, from
// l = L(w) and mu its expected counts. On the free classes (a weight above
// zero, or one at zero that the gradient would raise; a class of fewer than
// PRUNE_EVENTS events that the gradient would lower is held, as the updates
// hold it) the step d solves (-H + damping) d = g with the gradient
// g_j = sum_g A_gj (y_g / mu_g - 1) and the Hessian
// H_ab = -sum_g A_ga A_gb y_g / mu_g^2, scaled to a unit diagonal, by
// Cholesky; w + d is cut at zero. Neighbouring classes are nearly alike, so
// that the undamped step is huge along their differences and the cut ruins
// it: a step that does not raise L is tried again NEWTON_DAMPING_FACTOR times
// more damped (towards the scaled gradient, which raises L when short
// enough), at most NEWTON_TRIES times, and one that does leaves the next
// step less damped, down to NEWTON_RIDGE. Returns L where the step went, l
// when none raises it.
constexpr double NEWTON_RIDGE = 1e-10;
constexpr int NEWTON_TRIES = 30;
constexpr double NEWTON_DAMPING_FACTOR = 4;

double NewtonStep(const Mixture &m, std::span<const double> observed, Weights &w, std::vector<double> &mu, double l,
                  double &damping)
{
    const int G = m.groups;
    std::vector<double> ratio(G), curvature(G);
    for (int i = 0; i < G; i++) {
        ratio[i] = mu[i] > 0 ? observed[i] / mu[i] : 0;
        curvature[i] = mu[i] > 0 ? ratio[i] / mu[i] : 0;
    }
    std::vector<int> free;
    std::vector<double> g;
    for (size_t j = 0; j < w.size(); j++) {
        const double *a = &m.by_class[j * G];
        double pull = 0;
        for (int i = 0; i < G; i++)
            pull += a[i] * ratio[i];
        const double gj = pull - m.column[j];
        if (gj > 0 || w[j] * m.column[j] >= PRUNE_EVENTS) {
            free.push_back((int)j);
            g.push_back(gj);
        }
    }
    const int F = (int)free.size();
    // -H, scaled: c_ab = s_a s_b sum_g A_ga A_gb y_g / mu_g^2 with s = 1 / sqrt(-H_aa).
    std::vector<double> c((size_t)F * F), scale(F);
    for (int a = 0; a < F; a++) {
        const double *pa = &m.by_class[(size_t)free[a] * G];
        for (int b = 0; b <= a; b++) {
            const double *pb = &m.by_class[(size_t)free[b] * G];
            double sum = 0;
            for (int i = 0; i < G; i++)
                sum += pa[i] * pb[i] * curvature[i];
            c[(size_t)a * F + b] = sum;
        }
    }
    for (int a = 0; a < F; a++) {
        const double d = c[(size_t)a * F + a];
        scale[a] = d > 0 ? 1 / std::sqrt(d) : 0;
    }
    for (int a = 0; a < F; a++)
        for (int b = 0; b <= a; b++)
            c[(size_t)a * F + b] *= scale[a] * scale[b];
    // The Cholesky factor of c + damping I, then the two triangular solves.
    std::vector<double> f((size_t)F * F), d(F);
    Weights trial = w;
    std::vector<double> mu_trial;
    for (int tries = 0; tries < NEWTON_TRIES; tries++, damping *= NEWTON_DAMPING_FACTOR) {
        for (int a = 0; a < F; a++)
            for (int b = 0; b <= a; b++) {
                double sum = c[(size_t)a * F + b] + (a == b ? damping : 0);
                for (int k = 0; k < b; k++)
                    sum -= f[(size_t)a * F + k] * f[(size_t)b * F + k];
                f[(size_t)a * F + b] = a == b ? std::sqrt(std::max(sum, damping)) : sum / f[(size_t)b * F + b];
            }
        for (int a = 0; a < F; a++) {
            double sum = g[a] * scale[a];
            for (int k = 0; k < a; k++)
                sum -= f[(size_t)a * F + k] * d[k];
            d[a] = sum / f[(size_t)a * F + a];
        }
        for (int a = F - 1; a >= 0; a--) {
            double sum = d[a];
            for (int k = a + 1; k < F; k++)
                sum -= f[(size_t)k * F + a] * d[k];
            d[a] = sum / f[(size_t)a * F + a];
        }
        for (int a = 0; a < F; a++)
            trial[free[a]] = std::max(w[free[a]] + d[a] * scale[a], 0.0);
        const double lt = FullLikelihood(m, observed, trial, mu_trial);
        if (lt > l) {
            w = std::move(trial);
            mu = std::move(mu_trial);
            damping = std::max(damping / (NEWTON_DAMPING_FACTOR * NEWTON_DAMPING_FACTOR), NEWTON_RIDGE);
            return lt;
        }
    }
    return l;
}

// The expected counts per unit weight of classes at `rate` over the groups
// of `record`: N e^-(k s) (1 - e^-(k L)) for a group of L bins from bin s.
Mixture ClassMixture(const Record &record, const BinGroups &groups, const std::vector<double> &rate)
{
    const double N = record.values[RECORD_SIZE - 1];
    Mixture model;
    model.groups = (int)groups.first.size();
    model.by_class.resize((size_t)model.groups * J);
    model.column.assign(J, 0.0);
    for (int i = 0; i < model.groups; i++)
        for (int j = 0; j < J; j++) {
            const double a = N * std::exp(-rate[j] * groups.first[i]) * -std::expm1(-rate[j] * groups.length[i]);
            model.by_class[(size_t)j * model.groups + i] = a;
            model.column[j] += a;
        }
    return model;
}

}   // namespace

double BinDeviance(std::span<const double> observed, std::span<const double> expected)
{
    double sum = 0;
    for (size_t n = 0; n < observed.size(); n++) {
        const double y = observed[n], mu = expected[n];
        sum += mu - y + (y > 0 ? y * std::log(y / mu) : 0);
    }
    return 2 * sum;
}

BinGroups GroupBins(const Record &record, int origin)
{
    BinGroups g;
    // The record's highest value before the group: where a record falls
    // (accepted with a warning), its groups count no events until it rises
    // above that again, so that no count is negative and none is counted twice.
    double high = 0;
    for (int s = 0; s < record.size;) {
        // Before the origin the groups shrink towards it as they grow after it.
        const int from = s < origin ? origin - s : s - origin;
        const int L = from < SINGLE_BINS + (s < origin) ? 1 : std::max(1, (int)(from * GROUP_GROWTH));
        const int end = std::min(s + L, s < origin ? origin : record.size);
        const double upto = std::max((double)record.values[end - 1], high);
        g.first.push_back(s);
        g.length.push_back(end - s);
        g.observed.push_back(upto - high);
        high = upto;
        s = end;
    }
    return g;
}

double LogLikelihood(std::span<const double> observed, std::span<const double> mu)
{
    double sum = 0;
    for (size_t i = 0; i < mu.size(); i++)
        sum += (observed[i] > 0 ? observed[i] * std::log(mu[i]) : 0) - mu[i];
    return sum;
}

ClassStart StartClasses(const Analysis &analysis)
{
    const auto &rows = analysis.rows;
    ClassStart c;
    c.rate.resize(J);
    c.weight.resize(J);
    c.rate[0] = rows[0].k;
    c.weight[0] = rows[0].F;
    for (int j = 1; j < TABLE_ROWS; j++) {
        c.rate[j] = std::sqrt(rows[j - 1].k * rows[j].k);
        c.weight[j] = (double)rows[j].F - rows[j - 1].F;
    }
    c.rate[J - 1] = FAST_RATE;
    c.weight[J - 1] = 1.0 - rows[TABLE_ROWS - 1].F;
    for (int j = 0; j < J; j++) {
        if (std::isnan(c.weight[j])) {
            c.error = "the distribution has no value at some rate";
            return c;
        }
        c.weight[j] = std::max(c.weight[j], START_FLOOR);   // a falling F gives no class a negative weight
    }
    return c;
}

MixtureFit FitMixture(const Mixture &model, std::span<const double> observed, std::vector<double> w)
{
    MixtureFit r;
    std::vector<double> mu;
    std::vector<int> active;
    Active(model, w, active);
    Expected(model, w, active, mu);
    GroupedChi2 chi2 = PearsonChi2(observed, mu);
    if (chi2.terms == 0) {
        r.weight = std::move(w);
        return r;
    }

    double stall_from = chi2.chi2;   // the chi-squared when the stall guard last looked
    int stall_at = 0;
    // The rule, the cap and the stall guard, after each update.
    auto stops = [&](const GroupedChi2 &c) {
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
    chi2 = Climb(model, observed, w, mu, active, r.iterations,
                 [&](const GroupedChi2 &c, const std::vector<double> &) { return stops(c); });
    r.chi2 = chi2;
    r.weight = std::move(w);
    return r;
}

Curve CurveOfClasses(const Analysis &analysis, std::span<const double> w)
{
    Curve c;
    double total = 0;
    for (int j = 0; j < J; j++)
        total += w[j];
    double below = 0;
    for (int i = 0; i < TABLE_ROWS; i++) {
        below += w[i];
        c.k[i] = analysis.rows[i].k;
        c.F[i] = below / total;
    }
    for (int i = 0; i < TABLE_ROWS; i++) {
        const int lo = std::max(i - 1, 0), hi = std::min(i + 1, TABLE_ROWS - 1);
        c.density[i] = (c.F[hi] - c.F[lo]) / (hi - lo);
    }
    return c;
}

Refined NoRefinement(const Analysis &analysis, std::string why)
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

std::string TooFewEvents()
{
    return "too few events: no group of bins expects " + std::to_string((int)CHI2_MIN_EXPECTED) + " counts";
}

Refined Refine(const Record &record, const Analysis &analysis)
{
    const ClassStart start = StartClasses(analysis);
    if (!start.error.empty())
        return NoRefinement(analysis, start.error);

    const BinGroups groups = GroupBins(record);
    const MixtureFit fit = FitMixture(ClassMixture(record, groups, start.rate), groups.observed, start.weight);
    if (fit.chi2.terms == 0)
        return NoRefinement(analysis, TooFewEvents());
    Refined r;
    r.method = fit.method;
    r.iterations = fit.iterations;
    r.chi2 = fit.chi2.chi2 / fit.chi2.terms;
    r.curve = CurveOfClasses(analysis, fit.weight);
    r.summary = Summarise(r.curve);
    r.decay = ImplyDecay(record, start.rate, fit.weight);
    r.weight = fit.weight;
    return r;
}

MixtureMaximum ClimbToMaximum(const Mixture &model, std::span<const double> observed, std::vector<double> w,
                              double deviance, const BinDevianceOf &bin_deviance, double enough)
{
    MixtureMaximum m;
    m.deviance = deviance;
    if (m.deviance < enough)
        return m;
    std::vector<double> mu;
    std::vector<int> active;
    Active(model, w, active);
    Expected(model, w, active, mu);

    // The groups' deviance is 2 (sum y ln y - y) less twice their
    // log-likelihood; the bins' exceeds it by the deviance within the groups
    // (never negative), which changes slowly as the weights move: the groups'
    // deviance plus that excess, last measured, says when the bins' may be
    // below `enough`, and only then is it worked out.
    double saturated = 0;
    for (double y : observed)
        saturated += (y > 0 ? y * std::log(y) : 0) - y;
    auto group_deviance = [&](double l) { return 2 * (saturated - l); };
    double within = m.deviance - group_deviance(LogLikelihood(observed, mu));
    auto may_be_low = [&](double l) { return enough > -INFINITY && group_deviance(l) + within < enough; };
    // Whether the bins' deviance is below `enough`, l the groups' likelihood.
    auto low = [&](double l) {
        m.deviance = bin_deviance(w);
        within = m.deviance - group_deviance(l);
        if (m.deviance >= enough)
            return false;
        m.weight = w;
        return true;
    };

    // The updates first, as long as they settle soon (a broad distribution
    // does); true when stopped below `enough`.
    int settle_at = 0;
    double settle_from = LogLikelihood(observed, mu);
    auto climb = [&](int cap) {
        for (;;) {
            bool check = false;
            auto stops = [&](const GroupedChi2 &, const std::vector<double> &mu_now) {
                if (m.iterations >= cap)
                    return true;
                if (may_be_low(LogLikelihood(observed, mu_now)))
                    return check = true;
                if (m.iterations - settle_at < MAXIMUM_WINDOW)
                    return false;
                const double l = LogLikelihood(observed, mu_now);
                m.converged = l - settle_from < MAXIMUM_SETTLED;
                settle_from = l;
                settle_at = m.iterations;
                return m.converged;
            };
            Climb(model, observed, w, mu, active, m.iterations, stops);
            if (!check)
                return false;
            if (low(LogLikelihood(observed, mu)))
                return true;
        }
    };
    if (climb(MAXIMUM_UPDATES))
        return m;
    int holding = 0;
    for (size_t j = 0; j < w.size(); j++)
        holding += w[j] * model.column[j] >= NEWTON_EVENTS;
    const bool sharp = holding <= NEWTON_CLASSES;
    if (!m.converged && !sharp && climb(MAX_UPDATES))
        return m;
    // Then, for a sharp distribution, Newton's steps, where a rate's weight
    // creeps between neighbouring classes and the updates would crawl.
    double l = FullLikelihood(model, observed, w, mu), damping = NEWTON_RIDGE;
    while (sharp && !m.converged && m.steps < MAX_NEWTON_STEPS) {
        const double before = l;
        l = NewtonStep(model, observed, w, mu, l, damping);
        m.steps++;
        m.converged = l - before < NEWTON_SETTLED;
        if (may_be_low(l) && low(l))
            return m;
    }
    m.deviance = bin_deviance(w);
    m.weight = std::move(w);
    return m;
}

MixtureMaximum RefinedMaximum(const Record &record, const Analysis &analysis, const Refined &refined, double enough)
{
    const std::vector<double> rate = StartClasses(analysis).rate;
    const BinGroups groups = GroupBins(record);
    return ClimbToMaximum(
        ClassMixture(record, groups, rate), groups.observed, refined.weight,
        BinDeviance(refined.decay.observed, refined.decay.expected),
        [&](const std::vector<double> &w) {
            const ImpliedDecay decay = ImplyDecay(record, rate, w);
            return BinDeviance(decay.observed, decay.expected);
        },
        enough);
}

}   // namespace vortamel
