// The discrete fits measured: one rate and two rates a factor 3 and 10
// apart, 1e5 events in 8000 bins, over 20 Poisson seeds. Each fit of the
// true number of exponentials is held against the truth (one rate: tau
// within 0.5 %), against an independent Poisson maximum-likelihood fit of
// the same model to the same record (bench/discrete_peer.py, scipy: tau
// within 0.5 %, fraction within 0.02), and its stated errors against the
// scatter of the truth (the share of seeds whose truth lies within one and
// two standard errors: 68 % and 95 % if the errors are right). Then the cost
// of the fits of one record, one core, by Google Benchmark, beside the cost
// of the analysis they start from.
//
//   vortamel_discrete_accuracy [benchmark options] [--table-only]
//
// The table is markdown, docs/accuracy.md's; --table-only prints it alone,
// without the timings.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/accuracy/decays.h"
#include "bench/accuracy/records.h"
#include "core/analysis.h"
#include "core/discrete.h"

using namespace vortamel;

namespace {

constexpr int BINS = 8000, SEEDS = 20;
constexpr double EVENTS = 1e5;
// The tau limit is relative and serves twice, against the truth and against the peer; the fraction
// limit is an absolute difference.
constexpr double TAU_AGREE = 0.005, FRACTION_AGREE = 0.02;
// A deviance this far above the peer's is printed: not the same optimum.
constexpr double DEVIANCE_AGREE = 1e-3;

// The name becomes a field of a whitespace-separated line that PeerFits parses back with >>, so it
// must hold no blank. n is the true number of exponentials and picks the model to be judged.
struct Case {
    const char *name;
    accuracy::Decay decay;
    int n;
};

const std::vector<Case> &Cases()
{
    // Static, so that each case keeps one address for the whole run: Accuracy stores pointers to
    // these elements and later compares them to sort the fits by case.
    static const std::vector<Case> cases = {
        {"one_rate", accuracy::SingleRate(0.01), 1},
        {"two_rates_x3", accuracy::TwoRates(0.01, 0.03), 2},
        {"two_rates_x10", accuracy::TwoRates(0.003, 0.03), 2},
    };
    return cases;
}

Record Measured(const accuracy::Decay &decay, unsigned seed)
{
    // The generator is seeded afresh on each call, so a seed stands for the same random sequence
    // in the table and in the timings.
    std::mt19937_64 rng(seed);
    const std::vector<float> values = accuracy::MeasuredRecord(accuracy::SurvivalAtEdges(decay, BINS), EVENTS, rng);
    return MakeRecord(values, "measured").record;
}

struct PeerFit {
    double deviance = NAN;
    std::vector<double> tau, fraction;
};

// The peer's fits of every record written to a scratch file, one line each.
std::map<std::string, PeerFit> PeerFits(const std::vector<std::string> &lines)
{
    std::map<std::string, PeerFit> fits;
    // A writable array, since mkstemp replaces the six X in place; the resulting name then goes
    // into the command and to std::remove.
    char path[] = "/tmp/vortamel_discrete_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::fprintf(stderr, "discrete accuracy: no scratch file for the peer's records\n");
        return fits;
    }
    FILE *out = fdopen(fd, "w");
    for (const std::string &l : lines)
        std::fprintf(out, "%s\n", l.c_str());
    // fdopen took over the descriptor, so this closes it too. It must come before popen: the
    // buffered lines are flushed here, and the script would otherwise find an incomplete file.
    std::fclose(out);
    // VORTAMEL_SOURCE_DIR has to be a string literal, as it is joined to its neighbours at compile
    // time.
    const std::string command = "/usr/bin/python3 " VORTAMEL_SOURCE_DIR "/bench/discrete_peer.py " + std::string(path);
    FILE *in = popen(command.c_str(), "r");
    char buffer[4096];
    while (in && std::fgets(buffer, sizeof buffer, in)) {
        std::istringstream s(buffer);
        std::string name, seed;
        int n = 0;
        double background;
        PeerFit f;
        // A reply reads name, seed, n, deviance, background, then n pairs of tau and fraction. The
        // background is read only to step over it. A line that ends before the count leaves n at 0
        // and the vectors empty, and Accuracy then leaves that record out of the comparison.
        s >> name >> seed >> n >> f.deviance >> background;
        f.tau.resize(n);
        f.fraction.resize(n);
        for (int i = 0; i < n; i++)
            s >> f.tau[i] >> f.fraction[i];
        // Accuracy builds the same key, name, blank and decimal seed, to look the fit up.
        fits[name + " " + seed] = f;
    }
    // pclose waits for the script and returns its exit status; it is skipped when popen gave no
    // stream. Fits read before a failure are still returned.
    if (!in || pclose(in) != 0)
        std::fprintf(stderr, "discrete accuracy: %s failed\n", command.c_str());
    std::remove(path);
    return fits;
}

// Works in two passes: all records are fitted and collected as text first, so that the peer is
// started once for the whole batch, and then the table is built case by case from the stored fits.
void Accuracy()
{
    struct Fitted {
        const Case *c;
        unsigned seed;
        DiscreteModel model;
        int best_n;
    };
    std::vector<Fitted> fitted;
    std::vector<std::string> lines;
    for (const Case &c : Cases())
        for (unsigned seed = 1; seed <= SEEDS; seed++) {
            const Record record = Measured(c.decay, seed);
            const DiscreteFits fits = FitDiscrete(record, Analyse(record));
            // The size test guards the index c.n - 1 below. A seed dropped here is missing from
            // the denominators too: two failures make BIC_ok a count out of 18.
            if (!fits.ok() || (int)fits.models.size() < c.n) {
                std::printf("%s seed %u: no fit (%s)\n", c.name, seed, fits.error.c_str());
                continue;
            }
            // Without a best model best_n is 0, which matches no case and so counts as a wrong
            // choice.
            fitted.push_back({&c, seed, fits.models[c.n - 1], fits.best >= 0 ? fits.models[fits.best].n : 0});
            std::ostringstream line;
            line << c.name << ' ' << seed << ' ' << c.n;
            // The record is cumulative and the peer gets counts per bin: values 5, 9, 9 are
            // written as 5 4 0. Whole numbers near 1e5 are far below 2^24, so float holds them
            // exactly.
            for (int j = 0; j < BINS; j++)
                line << ' ' << (std::int64_t)(j == 0 ? record.values[0] : record.values[j] - record.values[j - 1]);
            lines.push_back(line.str());
        }
    const std::map<std::string, PeerFit> peer = PeerFits(lines);

    std::printf("#### Discrete fits: %g events in %d bins, %d seeds; the fit of the true number of exponentials\n\n",
                EVENTS, BINS, SEEDS);
    std::printf(
        "| case | BIC_ok | tau_bias%% | tau_sd%% | truth0.5%% | peer_tau%% | peer_frac | agree | dev-peer | "
        "cov1_tau | cov2_tau | cov1_frac | cov2_frac |\n");
    std::printf("| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |\n");
    std::string disagreements;
    for (const Case &c : Cases()) {
        int runs = 0, bic_right = 0, agree = 0, compared = 0, near_truth = 0;
        int cover1_tau = 0, cover2_tau = 0, cover1_frac = 0, cover2_frac = 0, taus = 0, fracs = 0;
        // The gap starts at minus infinity because a negative maximum is a valid result; zero
        // would hide it. With nothing compared the row shows -inf beside an agree of 0/0.
        double tau_dev_max = 0, frac_dev_max = 0, deviance_gap = -INFINITY, bias = 0, sq = 0;
        // The low rate comes first, so component 0 is held against the longest lifetime: 100 bins,
        // then 33.3, for rates 0.01 and 0.03. Fitted components and the peer's pairs must follow
        // the same order.
        const double rates[] = {c.decay.rate_low, c.decay.rate_high};
        for (const Fitted &f : fitted) {
            if (f.c != &c)
                continue;
            runs++;
            bic_right += f.best_n == c.n;
            bool near = true;
            for (int i = 0; i < c.n; i++) {
                const DiscreteComponent &comp = f.model.components[i];
                const double tau = 1 / rates[i];
                // For a true tau of 100, a fit of 100.6 with error 0.5 gives z = 1.2, inside two
                // errors but not one, and its 0.6 % deviation also fails the limit below. A NaN
                // error fails both comparisons but still counts in taus.
                const double z = std::fabs(comp.tau - tau) / comp.tau_error;
                cover1_tau += z <= 1;
                cover2_tau += z <= 2;
                taus++;
                const double rel = comp.tau / tau - 1;
                near = near && std::fabs(rel) <= TAU_AGREE;
                bias += rel;
                sq += rel * rel;
                if (c.n > 1) {
                    // The true fraction is taken as 0.5 for both components; a case with unequal
                    // shares would need its own truth here. A single rate has no fraction to test,
                    // so fracs stays 0 and its columns read n/a.
                    const double zf = std::fabs(comp.fraction - 0.5) / comp.fraction_error;
                    cover1_frac += zf <= 1;
                    cover2_frac += zf <= 2;
                    fracs++;
                }
            }
            near_truth += near;
            const auto p = peer.find(std::string(c.name) + " " + std::to_string(f.seed));
            // A record without a usable peer fit still counts in runs and in the coverage, but not
            // in compared.
            if (p == peer.end() || (int)p->second.tau.size() != c.n)
                continue;
            compared++;
            bool ok = true;
            for (int i = 0; i < c.n; i++) {
                const double dt = std::fabs(f.model.components[i].tau / p->second.tau[i] - 1);
                const double df = std::fabs(f.model.components[i].fraction - p->second.fraction[i]);
                // Taken before the verdict, so the maxima include the seeds that disagree.
                tau_dev_max = std::max(tau_dev_max, dt);
                frac_dev_max = std::max(frac_dev_max, df);
                ok = ok && dt <= TAU_AGREE && df <= FRACTION_AGREE;
            }
            agree += ok;
            // One-sided: a seed is listed when our deviance is the higher by more than the limit,
            // even if tau and fraction agree, but not for a lower one.
            if (!ok || f.model.deviance - p->second.deviance > DEVIANCE_AGREE) {
                char text[160];
                std::snprintf(text, sizeof text, "%s seed %u: deviance %.3f, the peer's %.3f; tau, fraction:", c.name,
                              f.seed, f.model.deviance, p->second.deviance);
                disagreements += text;
                for (int i = 0; i < c.n; i++) {
                    std::snprintf(text, sizeof text, " %.4g %.4f (peer %.4g %.4f)", f.model.components[i].tau,
                                  f.model.components[i].fraction, p->second.tau[i], p->second.fraction[i]);
                    disagreements += text;
                }
                disagreements += "\n";
            }
            deviance_gap = std::max(deviance_gap, f.model.deviance - p->second.deviance);
        }
        const double mean = taus ? bias / taus : NAN;
        // Sample spread about the mean, not about the truth. Deviations 0.002 and 0.004 give mean
        // 0.003 and sq 2e-5, hence sqrt(2e-6) = 0.00141, printed as 0.141.
        const double sd = taus > 1 ? std::sqrt((sq - taus * mean * mean) / (taus - 1)) : NAN;
        // Rounds halves up: 27 of 40 is 67.5 and prints as 68%.
        auto share = [](int k, int of) { return of ? std::to_string((int)std::lround(100.0 * k / of)) + "%" : "n/a"; };
        std::printf("| %s | %d/%d | %.3f | %.3f | %d/%d | %.4f | %.5f | %d/%d | %.2g | %s | %s | %s | %s |\n", c.name,
                    bic_right, runs, 100 * mean, 100 * sd, near_truth, runs, 100 * tau_dev_max, frac_dev_max, agree,
                    compared, deviance_gap, share(cover1_tau, taus).c_str(), share(cover2_tau, taus).c_str(),
                    share(cover1_frac, fracs).c_str(), share(cover2_frac, fracs).c_str());
    }
    std::printf("\n%s", disagreements.c_str());
    std::printf(
        "BIC_ok: seeds whose least-BIC model has the true number; tau_bias%%, tau_sd%%: mean and spread\n"
        "of tau / truth - 1 over seeds and components; truth0.5%%: seeds with every tau within 0.5 %% of\n"
        "the truth; peer_tau%%, peer_frac: the largest difference from the independent fit (agree: seeds\n"
        "within %.1f %% in every tau and %.2f in every fraction); dev-peer: the largest deviance above the\n"
        "peer's (negative: ours lower); cov1, cov2: truth within 1 and 2 stated standard errors (68 %%,\n"
        "95 %% expected).\n",
        100 * TAU_AGREE, FRACTION_AGREE);
}

// The fits of one record, the records of the seeds in turn; the analyses
// they start from are made beforehand.
void BM_FitDiscrete(benchmark::State &state, const accuracy::Decay &decay)
{
    // Both vectors share one index, since a fit needs the analysis of its own record.
    std::vector<Record> records;
    std::vector<Analysis> analyses;
    for (unsigned seed = 1; seed <= SEEDS; seed++) {
        records.push_back(Measured(decay, seed));
        analyses.push_back(Analyse(records.back()));
    }
    // Starts at the first seed on each call, so a run of fewer than 20 iterations times only the
    // first seeds.
    size_t next = 0;
    for (auto _ : state) {
        DiscreteFits fits = FitDiscrete(records[next], analyses[next]);
        benchmark::DoNotOptimize(fits.models.data());
        next = (next + 1) % records.size();
    }
}

// The baseline: the analysis of the same record on one core.
void BM_Analyse(benchmark::State &state, const accuracy::Decay &decay)
{
    // Only seed 1 is timed here, while the fits go round all the seeds.
    const Record record = Measured(decay, 1);
    for (auto _ : state) {
        Analysis a = Analyse(record);
        benchmark::DoNotOptimize(a.rows.data());
    }
}

}   // namespace

int main(int argc, char **argv)
{
    // Takes the library's own options out of argc and argv, so that whatever is left can be
    // checked below.
    benchmark::Initialize(&argc, argv);
    Accuracy();
    if (argc == 2 && std::string(argv[1]) == "--table-only")
        return 0;
    if (argc > 1) {
        std::fprintf(stderr, "vortamel_discrete_accuracy: unknown argument '%s'\n", argv[1]);
        return 2;
    }
    std::printf("\n");
    for (const Case &c : Cases()) {
        // Registered at run time because the names come from Cases(); this has to precede
        // RunSpecifiedBenchmarks.
        benchmark::RegisterBenchmark((std::string("FitDiscrete/") + c.name).c_str(), BM_FitDiscrete, c.decay)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Analyse/") + c.name).c_str(), BM_Analyse, c.decay)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
