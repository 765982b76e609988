// The accuracy benchmark: records made from known distributions of rates,
// expected and with Poisson noise, analysed, and the recovered distribution
// measured against the true one (bench/accuracy/measures.h). Prints
// markdown tables on standard output, the same on every run and for every
// thread count (each record is made from its own seed and analysed whole on
// one thread), and the time taken on standard error.
//
//     vortamel_accuracy [--threads N] [--peer SCRIPT]     (default: one per core)
//
// The last table sets the refined distribution beside the phase function
// result and a conventional inversion (the peer: a Python script, some
// fifty times slower than the analysis). The peer's measures on the
// table's records are kept in bench/accuracy/peer_answers.tsv with a hash
// of each record; a run uses them only when every record it makes hashes
// the same, and fails otherwise. `--peer SCRIPT` runs the script on every
// record again and writes that file anew.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/accuracy/decays.h"
#include "bench/accuracy/measures.h"
#include "bench/accuracy/records.h"
#include "bench/accuracy/table.h"
#include "core/analysis.h"
#include "core/constants.h"
#include "core/implied_decay.h"
#include "core/record.h"
#include "core/refine.h"
#include "core/scalars.h"
#include "core/workers.h"

using namespace accuracy;

namespace {

// Run and the last table both size their job lists by this number. The peer's answers are kept one
// line per seed, so raising it calls for a new run with --peer.
constexpr int SEEDS = 20;                     // Poisson records per setting
constexpr double RATE = 0.01;                 // the single rate: a lifetime of 100 bins
constexpr int LIFETIME = 100;                 // 1 / RATE, in bins
constexpr int FULL = vortamel::RECORD_SIZE;   // the longest record: 80 lifetimes of RATE
constexpr double STRETCHED_TAU = 50;          // S(8000) = exp(-sqrt(160)) = 3e-6
constexpr double LOG_NORMAL_WIDTH = 0.5;
// "Near" an end of the table: this fraction of its ln-range inside it.
constexpr double NEAR_END = 0.03;

// Row i (1..415) of the table has k = k_i + k_(i+1) on the grid of core/scalars.h.
double TableRate(int row) { return (double)vortamel::rate(row) + vortamel::rate(row + 1); }

// A case is known by its index in the list that holds it: settings refer to it by that index, and
// the index is also part of the seed of its Poisson records.
struct Case {
    std::string name;
    Decay decay;
    int bins;
    std::string rates;   // the rates in words, for the legend
};

// A case at one total, analysed once expected and SEEDS times measured.
struct Setting {
    int case_index;
    double total;
};

// Both parts come from one setting: the noise-free record gives a single Accuracy, the Poisson
// records give SEEDS of them in seed order.
struct Outcome {
    Accuracy expected;
    std::vector<Accuracy> measured;
};

// The settings the tables need, each once however many tables show it.
struct Plan {
    // Run returns its outcomes in this order, so a position in this list is also the position of
    // the outcome.
    std::vector<Setting> settings;
    // The total is compared as an exact double, so a table must ask for the same literal that was
    // planned; 1e5 finds 1e5, but a computed value one bit away would not.
    std::map<std::pair<int, double>, int> index;

    void Need(int case_index, double total)
    {
        // The size is read before the push, so the stored index is the place the new setting is
        // about to take. When the pair is already there, emplace leaves the map alone and returns
        // false, and nothing is pushed.
        if (index.emplace(std::pair{case_index, total}, (int)settings.size()).second)
            settings.push_back({case_index, total});
    }
    // Throws std::out_of_range for a pair that was never passed to Need, so each total a table
    // reads has to be planned before Run.
    int At(int case_index, double total) const { return index.at({case_index, total}); }
};

// --- The run ----------------------------------------------------------------

std::vector<Outcome> Run(const std::vector<Case> &cases, const std::vector<Setting> &settings, vortamel::Workers &team)
{
    // Worked out once per case and afterwards only read, so the jobs of all settings of a case can
    // share it between threads without a lock.
    std::vector<std::vector<double>> edges(cases.size());
    team.run((int)cases.size(), 1, [&](int begin, int end) {
        for (int c = begin; c < end; c++)
            edges[c] = SurvivalAtEdges(cases[c].decay, cases[c].bins);
    });

    // Jobs are numbered setting by setting, 21 to each. Job 43, for instance, is setting 43 / 21 =
    // 2 with seed 43 % 21 = 1, its first Poisson record.
    const int per_setting = SEEDS + 1;   // the expected record, then the seeds
    std::vector<Accuracy> results(settings.size() * per_setting);
    // A worker leaves its message in its own slot rather than ending the program. The slots are
    // searched in job order after the run, so the message printed does not depend on which thread
    // failed first.
    std::vector<std::string> errors(results.size());
    team.run((int)results.size(), 1, [&](int begin, int end) {
        for (int job = begin; job < end; job++) {
            const Setting &s = settings[job / per_setting];
            const int seed = job % per_setting;   // 0: the expected record
            const Case &c = cases[s.case_index];
            std::vector<float> values;
            if (seed == 0) {
                values = ExpectedRecord(edges[s.case_index], s.total);
            } else {
                // Each record its own generator: std::seed_seq's mixing is fixed by the standard.
                std::seed_seq seq{(unsigned)s.case_index, (unsigned)s.total, (unsigned)seed};
                std::mt19937_64 rng(seq);
                values = MeasuredRecord(edges[s.case_index], s.total, rng);
            }
            const vortamel::RecordResult read = vortamel::MakeRecord(values, c.name);
            if (read.ok()) {
                const vortamel::Analysis a = vortamel::Analyse(read.record);
                results[job] = Measure(a, c.decay);
                // Must follow the assignment above, which replaces the whole Accuracy and would
                // wipe out a chi2 set earlier.
                results[job].chi2 = vortamel::ImplyDecay(read.record, a).fit.chi2_per_bin;
            } else {
                errors[job] = read.error;
            }
        }
    });
    for (const std::string &e : errors)
        if (!e.empty()) {
            std::fprintf(stderr, "vortamel_accuracy: a generated record was refused: %s\n", e.c_str());
            std::exit(1);
        }

    std::vector<Outcome> outcomes(settings.size());
    for (size_t i = 0; i < settings.size(); i++) {
        // The first of the setting's block is the expected record; the remaining per_setting - 1 =
        // 20 are the seeds, copied in order.
        auto first = results.begin() + (long)(i * per_setting);
        outcomes[i].expected = *first;
        outcomes[i].measured.assign(first + 1, first + per_setting);
    }
    return outcomes;
}

// --- Formatting -------------------------------------------------------------

std::string Format(const char *format, double x)
{
    // A measure that has no value is carried as NaN through the whole program, and turns into text
    // only here.
    if (std::isnan(x))
        return "n/a";
    char text[64];
    // The format has to take exactly one double, since x is the only argument. Text longer than 63
    // characters would be cut off.
    std::snprintf(text, sizeof text, format, x);
    return text;
}

// A measure as a column shows it: `scale` times it in `format` (its spread
// over the seeds in `spread`), then `unit`.
struct Column {
    const char *title;
    // A pointer to a member of Accuracy, so that one pair of Cell functions serves each measure
    // and a new column needs only a new constant.
    double Accuracy::*field;
    const char *format, *spread;
    double scale;
    const char *unit;
};

const Column L1 = {"L1", &Accuracy::l1, "%.3f", "%.3f", 1, ""};
const Column MEDIAN = {"median error", &Accuracy::median_error, "%+.1f", "%.1f", 100, " %"};
const Column WIDTH = {"ln(q90/q10)", &Accuracy::step_width, "%.3f", "%.3f", 1, ""};
const Column COVER_F = {"cover ±F", &Accuracy::cover_F, "%.0f", "%.0f", 100, " %"};
const Column COVER_BOX = {"cover ±F,±lnk", &Accuracy::cover_box, "%.0f", "%.0f", 100, " %"};
const Column LNK_SD = {"lnk_sd", &Accuracy::lnk_sd, "%.3f", "%.3f", 1, ""};
const Column F_LOW = {"F_low", &Accuracy::F_low, "%.3f", "%.3f", 1, ""};
const Column F_HIGH = {"F_high", &Accuracy::F_high, "%.3f", "%.3f", 1, ""};
const Column DIP = {"dip", &Accuracy::dip, "%.2f", "%.2f", 1, ""};
const Column CHI2 = {"chi2_per_bin", &Accuracy::chi2, "%.2f", "%.2f", 1, ""};

std::string Cell(const Column &c, const Accuracy &a) { return Format(c.format, c.scale * (a.*c.field)) + c.unit; }

// The mean ± the standard deviation over the seeds (the spread unsigned),
// and how many seeds gave no value.
std::string Cell(const Column &c, const std::vector<Accuracy> &all)
{
    // Two passes, the mean first and then the squared deviations from it, both skipping NaN.
    // Values 1, 2 and 3 give a mean of 2, a sum of squares of 2 and a spread of sqrt(2 / 2) = 1.
    double sum = 0, square = 0;
    int n = 0;
    for (const Accuracy &a : all)
        if (!std::isnan(a.*c.field)) {
            sum += a.*c.field;
            n++;
        }
    // With no value at all the mean is NaN, which Format prints as "n/a"; the second loop then
    // adds nothing.
    const double mean = n ? sum / n : NAN;
    for (const Accuracy &a : all)
        if (!std::isnan(a.*c.field))
            square += (a.*c.field - mean) * (a.*c.field - mean);
    std::string text = Format(c.format, c.scale * mean);
    // The spread divides by n - 1, so a single value has none and is shown alone.
    if (n > 1)
        text += " ± " + Format(c.spread, c.scale * std::sqrt(square / (n - 1)));
    text += c.unit;
    if (n < (int)all.size())
        text += " (" + std::to_string(all.size() - n) + " n/a)";
    return text;
}

std::string Events(double total)
{
    // The small addend keeps a power of ten from falling to the exponent below when its logarithm
    // comes out a hair under the whole number.
    const int e = (int)std::floor(std::log10(total) + 1e-9);
    // For 3e4 the exponent is 4 and m is 3, giving "3·10^4". For 1e5 m is about 1, below the 1.5
    // threshold, so the factor is dropped and "10^5" is left.
    const double m = total / std::pow(10.0, e);
    return (m > 1.5 ? Format("%.0f", m) + "·" : std::string()) + "10^" + std::to_string(e);
}

// The second line is the markdown rule that makes the first a heading. It has one cell per title,
// and the rows printed after it need that same number of cells.
void Header(const std::vector<std::string> &titles)
{
    Line(titles);
    Line(std::vector<std::string>(titles.size(), "---"));
}

struct Options {
    // Zero means the option was not given, which ParseOptions can rely on because it refuses any
    // number below 1.
    int threads = 0;
    std::string peer;   // the peer's script, to run again; empty: its kept answers
};

Options ParseOptions(int argc, char **argv)
{
    Options o;
    // Options come in pairs of name and value, so the loop moves by two and stops where no value
    // would follow.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--threads") == 0) {
            char *end = nullptr;
            const long n = std::strtol(argv[i + 1], &end, 10);
            // The whole text has to be a number: an empty value and trailing characters, as in
            // "4x", are refused. A number too large for long comes back as LONG_MAX and fails the
            // upper limit.
            if (!*argv[i + 1] || *end || n < 1 || n > 1024) {
                std::fprintf(stderr, "vortamel_accuracy: --threads '%s': not a whole number from 1 to 1024\n",
                             argv[i + 1]);
                std::exit(2);
            }
            o.threads = (int)n;
        } else if (std::strcmp(argv[i], "--peer") == 0) {
            o.peer = argv[i + 1];
        } else {
            break;
        }
    }
    // argc counts the program's name too, so an even argc means an option was left without its
    // value.
    if (argc % 2 == 0 || (argc > 1 && o.threads == 0 && o.peer.empty())) {
        std::fprintf(stderr, "usage: vortamel_accuracy [--threads N] [--peer SCRIPT]\n");
        std::exit(2);
    }
    return o;
}

// --- The refined distribution beside the peer --------------------------------

// The file of the peer's kept answers (bench/CMakeLists.txt names it).
const char *const PEER_ANSWERS = VORTAMEL_PEER_ANSWERS;
// Seeds of the comparison's records, apart from the other tables'.
constexpr unsigned COMPARISON_STREAM = 1000003;

// Holds the three answers to one record, so that the columns of the last table compare methods on
// identical noise. The hash ties the peer's answer to that record.
struct Compared {
    Accuracy phase, refined, peer;
    std::uint64_t hash = 0;   // of the record's values
};

// FNV-1a over the bytes of the values: the record the peer was given.
std::uint64_t RecordHash(const std::vector<float> &values)
{
    // The hash covers the exact bits of each float in memory order, so a change in the last bit of
    // one value gives another hash. Any change to the steps here would disown the hashes already
    // kept in the answers file.
    std::uint64_t h = 14695981039346656037ull;
    for (float v : values) {
        unsigned char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        for (unsigned char b : bytes)
            h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

// The chi-squared per bin of the decay a curve implies, its increments at
// the centres of the rows' intervals and the mass below the table at its
// lowest rate, as the phase function result's is made.
double CurveChi2(const vortamel::Record &record, const vortamel::Curve &c)
{
    std::vector<double> rate(vortamel::TABLE_ROWS), weight(vortamel::TABLE_ROWS);
    // The first row has no row below it, so it carries all the mass up to the lowest rate. The
    // increments that follow bring the sum of the weights to F of the last row; mass above the
    // table is not included.
    rate[0] = c.k[0];
    weight[0] = c.F[0];
    for (int j = 1; j < vortamel::TABLE_ROWS; j++) {
        // The geometric mean is the midpoint in ln k: between 0.01 and 0.04 it gives 0.02.
        rate[j] = std::sqrt(c.k[j - 1] * c.k[j]);
        weight[j] = c.F[j] - c.F[j - 1];
    }
    return vortamel::ImplyDecay(record, rate, weight).fit.chi2_per_bin;
}

// The peer's F on the table's rates for one record, run through `script`
// in `folder`; an empty message when it answered.
std::string RunPeer(const std::string &script, const std::string &folder, int job, const std::vector<float> &values,
                    const Decay &decay, const vortamel::Record &record, Accuracy &out)
{
    // The job number makes the names unique, so peers running at once on several threads do not
    // overwrite each other's files in the shared folder.
    const std::string input = folder + "/" + std::to_string(job) + ".txt", output = input + ".peer";
    {
        std::ofstream f(input);
        // Nine significant digits are enough to read back the same float, so the peer works on the
        // record that was hashed.
        for (float v : values)
            f << Format("%.9g", v) << "\n";
    }
    // The peer is asked for as many rates as the table has rows, between the same ends, so its
    // lines can be matched to rows by position. Its own messages are thrown away; only the exit
    // status is looked at.
    const std::string command = "/usr/bin/python3 '" + script + "' '" + input + "' -o '" + output
                                + "' --density --nout " + std::to_string(vortamel::TABLE_ROWS) + " --kmin "
                                + Format("%.17g", TableRate(1)) + " --kmax "
                                + Format("%.17g", TableRate(vortamel::TABLE_ROWS)) + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return "the peer failed on " + input;
    vortamel::Curve c;
    std::ifstream f(output);
    std::string line;
    int row = 0;
    // Reading goes on for one data line beyond the last row, so that an answer with too many lines
    // is refused rather than silently cut.
    while (std::getline(f, line) && row <= vortamel::TABLE_ROWS) {
        if (line.empty() || line[0] == '#')
            continue;
        double k, F, density;
        // The row count is tested first: a surplus line is rejected before anything is written
        // past the end of the curve's arrays.
        if (row == vortamel::TABLE_ROWS || std::sscanf(line.c_str(), "%lf %lf %lf", &k, &F, &density) != 3)
            return "unexpected output of the peer in " + output;
        // row counts from 0 here while TableRate counts from 1.
        c.k[row] = TableRate(row + 1);   // its rates are the table's, printed to six digits
        c.F[row] = F;
        c.density[row] = density;
        row++;
    }
    if (row != vortamel::TABLE_ROWS)
        return "the peer's answer " + output + " is short";
    // Reached only on success. After a failure both files stay, and the message names the one
    // concerned.
    std::remove(input.c_str());
    std::remove(output.c_str());
    out = Measure(c, decay);
    out.chi2 = CurveChi2(record, c);
    return "";
}

// The kept answers, one line per record: case, events, seed, the record's
// hash, then the peer's L1, median error, ln(q90/q10) and chi2_per_bin.
using PeerKey = std::tuple<std::string, long, int>;
// Only the four measures written by PeerLine are kept. Showing another measure of the peer in the
// last table would mean adding it to the line, to the reader and to the file.
struct PeerAnswer {
    std::uint64_t hash;
    Accuracy peer;
};

std::string PeerLine(const PeerKey &key, const PeerAnswer &a)
{
    char text[256];
    // Seventeen digits bring back the same doubles, so a run on kept answers prints the same table
    // as the run that made them. Tabs separate the fields because the case names contain spaces.
    std::snprintf(text, sizeof text, "%s\t%ld\t%d\t%016" PRIx64 "\t%.17g\t%.17g\t%.17g\t%.17g\n",
                  std::get<0>(key).c_str(), std::get<1>(key), std::get<2>(key), a.hash, a.peer.l1, a.peer.median_error,
                  a.peer.step_width, a.peer.chi2);
    return text;
}

std::map<PeerKey, PeerAnswer> ReadPeerAnswers(const char *path)
{
    // A file that cannot be opened gives an empty map rather than an error here; the comparison
    // then fails on its records because no answer is held for them.
    std::map<PeerKey, PeerAnswer> answers;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // The name is taken up to the first tab, spaces included, and the rest is scanned from
        // there, the numeric conversions skipping the tabs. "nan" is read as a number too, so a
        // measure without a value survives the file.
        const size_t tab = line.find('\t');
        long total;
        int seed;
        PeerAnswer a;
        if (tab == std::string::npos
            || std::sscanf(line.c_str() + tab, "%ld %d %" SCNx64 " %lf %lf %lf %lf", &total, &seed, &a.hash, &a.peer.l1,
                           &a.peer.median_error, &a.peer.step_width, &a.peer.chi2)
                   != 7) {
            std::fprintf(stderr, "vortamel_accuracy: %s: a line that is not an answer: %s\n", path, line.c_str());
            std::exit(1);
        }
        // If a key occurs twice, the later line wins.
        answers[{line.substr(0, tab), total, seed}] = a;
    }
    return answers;
}

}   // namespace

// Cases are listed and their settings planned first, then Run analyses them in one go, and the
// tables only look results up. The comparison runs after the earlier tables are printed, so a
// failure in it returns 1 with those tables already on standard output.
int main(int argc, char **argv)
{
    const auto start = std::chrono::steady_clock::now();
    const Options options = ParseOptions(argc, argv);
    vortamel::Workers team(options.threads);

    const double table_low = TableRate(1), table_high = TableRate(vortamel::TABLE_ROWS);
    const double range = std::log(table_high / table_low);
    // Both ends are moved inwards by the same distance in ln k, so low_end is table_low times
    // (table_high / table_low) to the power 0.03.
    const double low_end = table_low * std::exp(NEAR_END * range);
    const double high_end = table_high * std::exp(-NEAR_END * range);

    // --- What is analysed: each case at the totals its tables need ---
    std::vector<Case> cases;
    // The index returned is also part of the seed in Run, so a case inserted before others shifts
    // their indices and changes their Poisson figures; one added after them leaves them alone.
    auto add_case = [&](const std::string &name, const Decay &d, int bins, const std::string &rates) {
        cases.push_back({name, d, bins, rates});
        return (int)cases.size() - 1;
    };
    const int one_rate = add_case("one rate", SingleRate(RATE), FULL, "0.01");
    const int log_normal =
        add_case("log-normal", LogNormal(RATE, LOG_NORMAL_WIDTH), FULL, "ln k normal, median 0.01, sd 0.5");
    // The calls inside the braces are evaluated from left to right, which fixes the index of each
    // case and with it its seeds.
    const std::vector<int> known = {
        one_rate,
        add_case("two rates ×3", TwoRates(RATE / std::sqrt(3.0), RATE * std::sqrt(3.0)), FULL,
                 "0.00577 and 0.01732, equal parts"),
        add_case("two rates ×10", TwoRates(RATE / std::sqrt(10.0), RATE * std::sqrt(10.0)), FULL,
                 "0.00316 and 0.03162, equal parts"),
        log_normal,
        add_case("stretched", Stretched(STRETCHED_TAU), FULL, "S(t) = exp(-sqrt(t/50)), F(k) = erfc(1/(2 sqrt(50 k)))"),
        add_case("low end", SingleRate(low_end), FULL,
                 Format("%.4g", low_end) + " (3 % of the table's ln-range above its lowest rate)"),
        add_case("high end", SingleRate(high_end), FULL, Format("%.4g", high_end) + " (3 % below its highest rate)"),
    };
    // In lifetimes of 100 bins: 1.5 gives a record of 150 bins, 20 one of 2000.
    const std::vector<double> cut_lifetimes = {1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7, 7.5, 8, 10, 15, 20};
    std::vector<int> cut;
    for (double lifetimes : cut_lifetimes)
        cut.push_back(add_case("cut at " + Format("%g", lifetimes) + " τ", SingleRate(RATE),
                               (int)std::lround(lifetimes * LIFETIME), "0.01"));
    std::vector<int> every_case = known;   // the first table: the known cases and four cut lengths
    for (size_t i = 0; i < cut_lifetimes.size(); i++)
        for (double shown : {1.0, 2.0, 5.0, 10.0})
            if (cut_lifetimes[i] == shown)
                every_case.push_back(cut[i]);
    // The ratios 3 and 10 are also among the known cases, but as cases of their own they have
    // other indices, so their Poisson records differ between the two tables.
    const std::vector<double> pair_ratios = {3, 4, 5, 6, 7, 8, 10};
    std::vector<int> pairs;
    for (double ratio : pair_ratios)
        pairs.push_back(
            add_case("×" + Format("%g", ratio), TwoRates(RATE / std::sqrt(ratio), RATE * std::sqrt(ratio)), FULL, ""));
    const std::vector<double> scan_rates = {5e-5, low_end, 3e-4, 5e-4, 1.25e-3, 0.01,    0.1,
                                            0.3,  0.5,     0.7,  1.0,  1.3,     high_end};
    std::vector<int> scan;
    // No rates in words are needed, as the legend covers only the known cases and one line for the
    // cut ones.
    for (double k : scan_rates)
        scan.push_back(add_case("k = " + Format("%.4g", k), SingleRate(k), FULL, ""));

    const std::vector<double> totals = {1e4, 1e5, 1e6};
    const std::vector<double> event_totals = {1e3, 3e3, 1e4, 3e4, 1e5, 3e5, 1e6};
    constexpr double SCAN_TOTAL = 1e5;
    // The loops below must cover each pair of case and total that a table reads. They overlap
    // freely, as with one_rate at 1e4, because Need keeps a pair once.
    Plan plan;
    for (int c : every_case)
        for (double t : totals)
            plan.Need(c, t);
    for (int c : cut)
        for (double t : totals)
            plan.Need(c, t);
    for (double t : event_totals) {
        plan.Need(one_rate, t);
        plan.Need(log_normal, t);
    }
    for (int c : pairs)
        for (double t : totals)
            plan.Need(c, t);
    for (int c : scan)
        plan.Need(c, SCAN_TOTAL);

    const std::vector<Outcome> out = Run(cases, plan.settings, team);
    // Returns a reference into out, which is constant from here on, so the tables can hold on to
    // it.
    auto at = [&](int c, double total) -> const Outcome & { return out[plan.At(c, total)]; };

    // --- The tables ---
    std::printf("### The cases\n\n");
    std::printf(
        "The table's rates run from %.5g to %.5g per bin (ln-range %.3f, step %.5f in ln k).\n"
        "Records of %d bins unless cut; τ = 100 bins, the lifetime of the rate 0.01. Noise \"none\": the\n"
        "expected cumulative counts as floats; \"Poisson\": each bin's count drawn, then summed, %d seeds\n"
        "(mean ± standard deviation over them).\n\n",
        table_low, table_high, range, range / (vortamel::TABLE_ROWS - 1), FULL, SEEDS);
    Header({"case", "rates per bin", "true median", "true ln(q90/q10)", "true lnk_sd", "true F_low", "true F_high"});
    auto legend = [&](const std::string &name, const std::string &rates, const Decay &d) {
        Line({name, rates, Format("%.5g", TrueMedian(d)),
              Format("%.3f", std::log(TrueQuantile(d, 0.9) / TrueQuantile(d, 0.1))), Format("%.3f", TrueLnkSd(d)),
              Format("%.3f", TrueF(d, table_low)), Format("%.3f", 1 - TrueF(d, table_high))});
    };
    for (int c : known)
        legend(cases[c].name, cases[c].rates, cases[c].decay);
    // The cut cases share one line, since they have the same true distribution and differ only in
    // record length.
    legend("cut at L τ", "0.01, the record L × 100 bins long", SingleRate(RATE));

    std::printf("\n### Every case\n\n");
    // The titles and both rows are built from this one list, which keeps headings and cells in
    // step.
    const std::vector<const Column *> columns = {&L1,     &MEDIAN, &WIDTH,  &COVER_F, &COVER_BOX,
                                                 &LNK_SD, &F_LOW,  &F_HIGH, &CHI2};
    std::vector<std::string> titles = {"case", "events", "noise"};
    for (const Column *col : columns)
        titles.push_back(col->title);
    Header(titles);
    for (int c : every_case)
        for (double t : totals) {
            const Outcome &o = at(c, t);
            std::vector<std::string> expected = {cases[c].name, Events(t), "none"};
            std::vector<std::string> measured = {cases[c].name, Events(t), "Poisson"};
            for (const Column *col : columns) {
                expected.push_back(Cell(*col, o.expected));
                measured.push_back(Cell(*col, o.measured));
            }
            Line(expected);
            Line(measured);
        }

    std::printf(
        "\n### A record that stops early\n\n"
        "One rate 0.01 (τ = 100 bins), the record cut after L lifetimes: its last value is N (1 - e^-L).\n"
        "Median error against the true rate, and against the median of the whole record (%d bins);\n"
        "\"none\" at 10^6 events.\n\n",
        FULL);
    Header({"L (τ)", "events recorded", "median error, none", "vs whole record, none", "Poisson 10^4", "Poisson 10^5",
            "Poisson 10^6"});
    // The error of the uncut record without noise, the reference for the third numeric column.
    const double whole = at(one_rate, 1e6).expected.median_error;
    for (size_t i = 0; i < cut.size(); i++) {
        const Accuracy &expected = at(cut[i], 1e6).expected;
        // The share of events before the cut: 1 - e^-1 = 63.2 % for one lifetime. The next cell
        // divides the two recovered medians, each 1 + error times the true one: errors of 0.05 and
        // 0.02 give 1.05 / 1.02 - 1 = +2.9 %.
        Line({Format("%g", cut_lifetimes[i]), Format("%.1f %%", 100 * (1 - std::exp(-cut_lifetimes[i]))),
              Cell(MEDIAN, expected), Format("%+.1f %%", 100 * ((1 + expected.median_error) / (1 + whole) - 1)),
              Cell(MEDIAN, at(cut[i], 1e4).measured), Cell(MEDIAN, at(cut[i], 1e5).measured),
              Cell(MEDIAN, at(cut[i], 1e6).measured)});
    }

    std::printf(
        "\n### How many events\n\n"
        "One rate 0.01 and the log-normal, whole records, Poisson noise (%d seeds); the first row\n"
        "without noise (the same at every total).\n\n",
        SEEDS);
    Header({"events", "one rate: ln(q90/q10)", "median error", "L1", "chi2_per_bin", "log-normal: L1", "median error",
            "cover ±F", "cover ±F,±lnk", "chi2_per_bin"});
    const Accuracy &one_clean = at(one_rate, 1e6).expected, &broad_clean = at(log_normal, 1e6).expected;
    Line({"no noise", Cell(WIDTH, one_clean), Cell(MEDIAN, one_clean), Cell(L1, one_clean), Cell(CHI2, one_clean),
          Cell(L1, broad_clean), Cell(MEDIAN, broad_clean), Cell(COVER_F, broad_clean), Cell(COVER_BOX, broad_clean),
          Cell(CHI2, broad_clean)});
    for (double t : event_totals) {
        const std::vector<Accuracy> &one = at(one_rate, t).measured, &broad = at(log_normal, t).measured;
        Line({Events(t), Cell(WIDTH, one), Cell(MEDIAN, one), Cell(L1, one), Cell(CHI2, one), Cell(L1, broad),
              Cell(MEDIAN, broad), Cell(COVER_F, broad), Cell(COVER_BOX, broad), Cell(CHI2, broad)});
    }

    std::printf(
        "\n### Two rates told apart\n\n"
        "Equal parts at 0.01 / sqrt(r) and 0.01 sqrt(r), whole records. \"dip\": the density at the row\n"
        "nearest 0.01 over the largest density; 1 when the two come out as one peak, near 0 when a valley\n"
        "parts them. ln(q90/q10): the true value is ln r.\n\n");
    Header({"r", "dip, none", "Poisson 10^4", "Poisson 10^5", "Poisson 10^6", "ln(q90/q10), none", "ln r"});
    for (size_t i = 0; i < pairs.size(); i++)
        Line({Format("%g", pair_ratios[i]), Cell(DIP, at(pairs[i], 1e6).expected),
              Cell(DIP, at(pairs[i], 1e4).measured), Cell(DIP, at(pairs[i], 1e5).measured),
              Cell(DIP, at(pairs[i], 1e6).measured), Cell(WIDTH, at(pairs[i], 1e6).expected),
              Format("%.3f", std::log(pair_ratios[i]))});

    std::printf(
        "\n### One rate across the table\n\n"
        "Records of %d bins, %s events; \"lifetimes\" is how many the record holds (%d k).\n\n",
        FULL, Events(SCAN_TOTAL).c_str(), FULL);
    Header({"k", "lifetimes", "median error, none", "Poisson", "ln(q90/q10), none", "F_low", "F_high"});
    for (size_t i = 0; i < scan.size(); i++) {
        const Outcome &o = at(scan[i], SCAN_TOTAL);
        const double lifetimes = FULL * scan_rates[i];
        // From 100 lifetimes up whole numbers are printed, because "%.3g" would turn 8000 into
        // 8e+03.
        Line({Format("%.4g", scan_rates[i]), Format(lifetimes < 100 ? "%.3g" : "%.0f", lifetimes),
              Cell(MEDIAN, o.expected), Cell(MEDIAN, o.measured), Cell(WIDTH, o.expected), Cell(F_LOW, o.expected),
              Cell(F_HIGH, o.expected)});
    }

    // --- The refined distribution beside the phase function and the peer ---
    const std::vector<Case> compared = {
        {"one rate 0.001", SingleRate(1e-3), FULL, ""},
        {"one rate 0.01", SingleRate(RATE), FULL, ""},
        {"one rate 0.1", SingleRate(0.1), FULL, ""},
        {"two rates ×3", TwoRates(RATE / std::sqrt(3.0), RATE * std::sqrt(3.0)), FULL, ""},
        {"two rates ×10", TwoRates(RATE / std::sqrt(10.0), RATE * std::sqrt(10.0)), FULL, ""},
        {"log-normal 0.25", LogNormal(RATE, 0.25), FULL, ""},
        {"log-normal 0.5", LogNormal(RATE, 0.5), FULL, ""},
        {"log-normal 1", LogNormal(RATE, 1), FULL, ""},
        {"stretched", Stretched(STRETCHED_TAU), FULL, ""},
    };
    std::vector<std::vector<double>> compared_edges(compared.size());
    for (size_t c = 0; c < compared.size(); c++)
        compared_edges[c] = SurvivalAtEdges(compared[c].decay, compared[c].bins);
    // 3 totals × 20 seeds = 60 jobs per case, 540 for the nine cases.
    const int per_case = (int)totals.size() * SEEDS;
    const int comparisons = (int)compared.size() * per_case;
    auto key = [&](int job) {
        // Job 87, for example, is case 87 / 60 = 1; 87 % 60 = 27 and 27 / 20 = 1 give the total
        // 1e5; 87 % 20 + 1 = 8 is the seed. The worker below splits the job the same way, and the
        // two must agree.
        return PeerKey{compared[job / per_case].name, std::lround(totals[job % per_case / SEEDS]), job % SEEDS + 1};
    };
    const std::map<PeerKey, PeerAnswer> kept =
        options.peer.empty() ? ReadPeerAnswers(PEER_ANSWERS) : std::map<PeerKey, PeerAnswer>{};
    // A writable array, not a pointer to a literal, because mkdtemp replaces the six X's in place.
    // The folder is made only when the peer is to run.
    char folder[] = "/tmp/vortamel_peer_XXXXXX";
    if (!options.peer.empty() && !mkdtemp(folder)) {
        std::fprintf(stderr, "vortamel_accuracy: no folder for the peer's files: %s\n", std::strerror(errno));
        return 1;
    }
    std::vector<Compared> comparison(comparisons);
    std::vector<int> updates(comparisons);
    std::vector<std::string> failures(comparisons);
    // Each job writes only to its own elements of comparison, updates and failures. The edges and
    // the kept answers are just read, so no lock is needed.
    team.run(comparisons, 1, [&](int begin, int end) {
        for (int job = begin; job < end; job++) {
            const int c = job / per_case, seed = job % SEEDS + 1;
            const double total = totals[job % per_case / SEEDS];
            std::seed_seq seq{COMPARISON_STREAM, (unsigned)c, (unsigned)total, (unsigned)seed};
            std::mt19937_64 rng(seq);
            const std::vector<float> values = MeasuredRecord(compared_edges[c], total, rng);
            const vortamel::RecordResult read = vortamel::MakeRecord(values, compared[c].name);
            if (!read.ok()) {
                failures[job] = read.error;
                continue;
            }
            // Hides the outer out, the results of Run, for the rest of this body.
            Compared &out = comparison[job];
            const vortamel::Analysis a = vortamel::Analyse(read.record);
            out.phase = Measure(a, compared[c].decay);
            out.phase.chi2 = vortamel::ImplyDecay(read.record, a).fit.chi2_per_bin;
            // Refinement starts from the phase function analysis, so Analyse has to come first.
            const vortamel::Refined refined = vortamel::Refine(read.record, a);
            out.refined = Measure(refined.curve, compared[c].decay);
            out.refined.chi2 = refined.decay.fit.chi2_per_bin;
            updates[job] = refined.iterations;
            out.hash = RecordHash(values);
            if (!options.peer.empty()) {
                failures[job] = RunPeer(options.peer, folder, job, values, compared[c].decay, read.record, out.peer);
                continue;
            }
            const auto answer = kept.find(key(job));
            // The key alone is not enough: a changed record generator would keep the key but alter
            // the values, and the peer's measures would then belong to another record.
            if (answer == kept.end() || answer->second.hash != out.hash)
                failures[job] = std::string(PEER_ANSWERS) + " holds no answer for this record of " + compared[c].name
                                + ": run with --peer SCRIPT to make them again";
            else
                out.peer = answer->second.peer;
        }
    });
    // rmdir removes only an empty folder, so the files of a failed job stay behind where its
    // message says they are.
    if (!options.peer.empty())
        rmdir(folder);
    // One failure stops the program before the answers file is touched, so that file is never
    // replaced by an incomplete set.
    for (const std::string &e : failures)
        if (!e.empty()) {
            std::fprintf(stderr, "vortamel_accuracy: %s\n", e.c_str());
            return 1;
        }
    if (!options.peer.empty()) {
        // Written beside the old file and renamed over it at the end, so a write that fails
        // halfway leaves the old answers in place.
        const std::string temporary = std::string(PEER_ANSWERS) + ".new";
        std::FILE *f = std::fopen(temporary.c_str(), "w");
        bool written = f
                       && std::fprintf(f,
                                       "# %s on the records of vortamel_accuracy's last table: case, events, seed, "
                                       "hash of the record, L1, median error, ln(q90/q10), chi2_per_bin\n",
                                       options.peer.substr(options.peer.rfind('/') + 1).c_str())
                              > 0;
        for (int job = 0; written && job < comparisons; job++)
            written = std::fputs(PeerLine(key(job), {comparison[job].hash, comparison[job].peer}).c_str(), f) >= 0;
        // The order matters: fclose flushes what is still buffered and can be the first to report
        // a full disk, and it runs even when a write has failed. The rename happens only if all
        // before it succeeded.
        if (!f || std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), PEER_ANSWERS) != 0) {
            std::fprintf(stderr, "vortamel_accuracy: %s: not written\n", PEER_ANSWERS);
            return 1;
        }
    }

    std::printf(
        "\n### The refined distribution and a conventional inversion\n\n"
        "Whole records (%d bins), Poisson noise, %d seeds (mean ± standard deviation). \"phase\": the phase\n"
        "function result; \"refined\": the refined distribution; \"peer\": Tikhonov-regularised non-negative\n"
        "least squares, its weight chosen by the chi-squared rule, on the same records. chi2_per_bin: of the\n"
        "decay each implies against its record (the peer's F read on the table's rates as the phase\n"
        "function's is); \"updates\": the refined distribution's EM updates, their mean.\n\n",
        FULL, SEEDS);
    Header({"case", "events", "L1 phase", "L1 refined", "L1 peer", "median phase", "median refined", "median peer",
            "ln(q90/q10) phase", "refined", "peer", "true", "chi2 phase", "chi2 refined", "chi2 peer", "updates"});
    for (size_t c = 0; c < compared.size(); c++)
        for (size_t t = 0; t < totals.size(); t++) {
            std::vector<Accuracy> phase, refined, peer;
            double mean_updates = 0;
            for (int seed = 0; seed < SEEDS; seed++) {
                // The inverse of the split in key, with the seed counted from 0 here and from 1
                // there.
                const int job = (int)(c * per_case + t * SEEDS + seed);
                phase.push_back(comparison[job].phase);
                refined.push_back(comparison[job].refined);
                peer.push_back(comparison[job].peer);
                mean_updates += (double)updates[job] / SEEDS;
            }
            const Decay &d = compared[c].decay;
            Line({compared[c].name, Events(totals[t]), Cell(L1, phase), Cell(L1, refined), Cell(L1, peer),
                  Cell(MEDIAN, phase), Cell(MEDIAN, refined), Cell(MEDIAN, peer), Cell(WIDTH, phase),
                  Cell(WIDTH, refined), Cell(WIDTH, peer),
                  Format("%.3f", std::log(TrueQuantile(d, 0.9) / TrueQuantile(d, 0.1))), Cell(CHI2, phase),
                  Cell(CHI2, refined), Cell(CHI2, peer), Format("%.0f", mean_updates)});
        }

    // Each planned setting counts its noise-free record as well as its seeds. The time goes to
    // standard error because it varies from run to run, while standard output must not.
    std::fprintf(stderr, "vortamel_accuracy: %zu analyses on %d threads in %.1f s\n",
                 plan.settings.size() * (SEEDS + 1) + comparisons, team.threads(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
