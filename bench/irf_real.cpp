// Real photon-counting records analysed with their measured responses as a
// user would: the whole histogram from before the rise, read with the
// project's readers (counts per bin, the window, the response's baseline
// subtracted), beside the same record's tail as its conversion cut it: the
// refined median lifetime against the tail's refined median and its
// one-exponential fit, and the reconvolved one-exponential fit against the
// latter.
//
//   vortamel_irf_real DIR [CAP]   (DIR: the real records' folder, with orig/ and converted/;
//                                  CAP: the rate cap in response widths, RATE_CAP_WIDTHS unless given)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/reconvolve.h"
#include "core/record_analysis.h"
#include "readers/input.h"

using namespace vortamel;

namespace {

struct RealCase {
    const char *name;
    const char *record, *response;        // under orig/
    int column;                           // 0: the file's one column of numbers
    long start, end;                      // the window, 0-based channels of the file
    long baseline_first, baseline_last;   // the response's channels before its rise
    const char *tail;                     // under converted/: the tail as the conversion cut it
    double ns_per_bin;
};

Record Read(const std::string &path, InputOptions options)
{
    std::vector<PreparedRecord> read = ReadRecords(path, options);
    if (read.empty() || !read[0].result.ok()) {
        std::fprintf(stderr, "%s\n", read.empty() ? path.c_str() : read[0].result.error.c_str());
        std::exit(2);
    }
    return read[0].result.record;
}

std::vector<double> Increments(const Record &r)
{
    std::vector<double> v(r.size);
    for (int i = 0; i < r.size; i++)
        v[i] = i == 0 ? (double)r.values[0] : (double)r.values[i] - r.values[i - 1];
    return v;
}

}   // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: vortamel_irf_real DIR [CAP]\n");
        return 2;
    }
    const double cap = argc == 3 ? std::atof(argv[2]) : RATE_CAP_WIDTHS;
    const std::string dir = argv[1];
    const RealCase cases[] = {
        {"nile_red", "fluorophore-data/nr_etoh_1MHz_16ps_631nm.txt", "fluorophore-data/IRF_1MHz_16ps.txt", 0, 700, 2944,
         0, 700, "tcspc_nilered_etoh.txt", 0.016},
        {"atto550", "lifefit/Atto550_DNA.txt", "lifefit/irf.txt", 2, 900, 2968, 202, 900, "tcspc_atto550_dna.txt",
         0.02743484},
    };
    std::printf("%-9s %6s %6s %6s %7s %7s %7s | %9s %9s %7s | %9s %9s %7s %7s | %8s %6s\n", "record", "tail", "fwhm",
                "shift", "b", "chi2", "method", "tau_med", "tail_med", "diff", "tail_1exp", "diff", "1exp", "diff",
                "ms", "iters");
    for (const RealCase &c : cases) {
        InputOptions options;
        options.counts = true;
        if (c.column)
            options.columns = {c.column};
        options.start = c.start;
        options.end = c.end;
        const Record record = Read(dir + "/orig/" + c.record, options);
        options.background_first = c.baseline_first;
        options.background_last = c.baseline_last;
        const Record response_record = Read(dir + "/orig/" + c.response, options);
        const Response response{Increments(response_record)};

        const auto t0 = std::chrono::steady_clock::now();
        Stages stages;
        stages.response = &response;
        RecordAnalysis a = AnalyseRecord(record, nullptr, stages);
        if (cap != RATE_CAP_WIDTHS) {   // the same refinement with another cap
            Reconvolution re = RefineWithResponse(record, response, a.analysis, a.response->tail_start, false, cap);
            a.refined = re.refined;
            a.response = re.fit;
        }
        const double ms = 1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!a.response->ok() || !a.refined->error.empty()) {
            std::printf("%-9s refused: %s %s\n", c.name, a.response->error.c_str(), a.refined->error.c_str());
            continue;
        }

        const PreparedRecord tail_read = ReadPlainRecord(dir + "/converted/" + c.tail);
        const RecordAnalysis tail = AnalyseRecord(tail_read.result.record);
        const double tau = 1 / a.refined->summary.k_median, tau_tail = 1 / tail.refined->summary.k_median;
        const double tau_1exp = tail.discrete->models[0].components[0].tau;
        const double tau_fit = a.discrete->models[0].components[0].tau;
        std::printf(
            "%-9s %6ld %6.2f %6.2f %7.3f %7.3f %7s | %7.3fns %7.3fns %+6.2f%% | %7.3fns %+6.2f%% %5.3fns "
            "%+6.2f%% | %8.1f %6d\n",
            c.name, a.response->tail_start, a.response->fwhm_bins, a.response->shift_bins, a.response->background,
            a.refined->decay.fit.chi2_per_bin, a.refined->method.c_str(), tau * c.ns_per_bin, tau_tail * c.ns_per_bin,
            100 * (tau / tau_tail - 1), tau_1exp * c.ns_per_bin, 100 * (tau / tau_1exp - 1), tau_fit * c.ns_per_bin,
            100 * (tau_fit / tau_1exp - 1), ms, a.refined->iterations);
    }
    return 0;
}
