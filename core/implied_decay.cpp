#include "core/implied_decay.h"

#include <array>
#include <cmath>
#include <utility>

namespace vortamel {

namespace {

// The increments of F and their rates: the mass below the table and the
// 414 steps between rows.
constexpr int COMPONENTS = TABLE_ROWS;
// Interleaved chains of powers: independent multiplications the compiler
// can put side by side in vector lanes.
constexpr int CHAINS = 8;

}   // namespace

ImpliedDecay CompareDecay(std::vector<double> observed, std::vector<double> expected)
{
    ImpliedDecay d;
    d.observed = std::move(observed);
    d.expected = std::move(expected);
    const int n = (int)d.observed.size();
    d.residual.assign(n, NAN);
    for (int i = 0; i < n; i++) {
        const double e = d.expected[i];
        if (std::isnan(e))
            return d;   // a table with NaN in it explains nothing
        d.residual[i] = (d.observed[i] - e) / std::sqrt(std::fmax(e, 1.0));
        if (d.fit.residual_max_bin < 0 || std::fabs(d.residual[i]) > std::fabs(d.fit.residual_max)) {
            d.fit.residual_max = d.residual[i];
            d.fit.residual_max_bin = i;
        }
    }

    const GroupedChi2 pearson = PearsonChi2(d.observed, d.expected);
    if (pearson.terms > 0) {
        d.fit.chi2_terms = pearson.terms;
        d.fit.chi2_per_bin = pearson.chi2 / pearson.terms;
    }
    return d;
}

ImpliedDecay ImplyDecay(const Record &record, const Analysis &analysis)
{
    const auto &rows = analysis.rows;
    std::array<double, COMPONENTS> weight, rate;
    weight[0] = rows[0].F;
    rate[0] = rows[0].k;
    for (int j = 1; j < TABLE_ROWS; j++) {
        weight[j] = (double)rows[j].F - rows[j - 1].F;
        rate[j] = std::sqrt(rows[j - 1].k * rows[j].k);
    }
    return ImplyDecay(record, rate, weight);
}

ImpliedDecay ImplyDecay(const Record &record, std::span<const double> rate, std::span<const double> weight)
{
    const int n = record.size;
    const double N = record.values[RECORD_SIZE - 1];
    ImpliedDecay d;
    d.observed.resize(n);
    d.expected.assign(n, 0.0);
    for (int i = 0; i < n; i++)
        d.observed[i] = i == 0 ? (double)record.values[0] : (double)record.values[i] - record.values[i - 1];

    for (size_t j = 0; j < weight.size(); j++) {
        if (weight[j] == 0)
            continue;
        const double r = std::exp(-rate[j]);
        const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        // p[l] = N dF_j (1 - r) r^(t + l) for the block starting at bin t.
        std::array<double, CHAINS> p;
        p[0] = N * weight[j] * -std::expm1(-rate[j]);
        for (int l = 1; l < CHAINS; l++)
            p[l] = p[l - 1] * r;
        int t = 0;
        for (; t + CHAINS <= n; t += CHAINS)
            for (int l = 0; l < CHAINS; l++) {
                d.expected[t + l] += p[l];
                p[l] *= r8;
            }
        for (int l = 0; t + l < n; l++)
            d.expected[t + l] += p[l];
    }

    return CompareDecay(std::move(d.observed), std::move(d.expected));
}

GroupedChi2 PearsonChi2(std::span<const double> observed, std::span<const double> expected)
{
    // Observed and expected counts of the groups of bins, in order.
    std::vector<std::array<double, 2>> groups;
    double O = 0, E = 0;
    for (size_t i = 0; i < observed.size(); i++) {
        O += observed[i];
        E += expected[i];
        if (E >= CHI2_MIN_EXPECTED) {
            groups.push_back({O, E});
            O = E = 0;
        }
    }
    if (groups.empty())
        return {};
    groups.back()[0] += O;
    groups.back()[1] += E;
    double chi2 = 0;
    for (const auto &[o, e] : groups) {
        if (!(e > 0))
            return {};   // falling F made the last group's expectation vanish
        chi2 += (o - e) * (o - e) / e;
    }
    return {chi2, (int)groups.size()};
}

}   // namespace vortamel
