#include "driver/cli.h"

#include <CLI/CLI.hpp>
#include <nettle/sha2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/analysis.h"
#include "core/messages.h"
#include "core/record.h"
#include "core/results.h"
#include "core/summary.h"
#include "core/workers.h"
#include "display/graphics.h"
#include "display/screen.h"
#include "io/output_file.h"
#include "report/report.h"

namespace fs = std::filesystem;
using namespace vortamel;

namespace {

struct Options {
    std::vector<std::string> records;
    std::string output = ".";
    bool no_image = false;
    std::string summary;
    int jobs = 0;
    bool quiet = false;
};

// One record of the call, its outputs and what became of it.
struct Job {
    std::string record;                    // as given
    std::string results, image, json;      // output paths
    bool ok = false;
    std::string message;                   // the refusal or the failed write
    std::vector<std::string> warnings;
    Analysis analysis;
    Summary summary;
};

// NAME of a record NAME.EXT or NAME; standard input is "stdin".
std::string stem(const std::string &record)
{
    if (record == "-")
        return "stdin";
    std::string base = fs::path(record).filename().string();
    size_t dot = base.rfind('.');
    return dot != std::string::npos && dot > 0 ? base.substr(0, dot) : base;
}

// The same file, by name or (for files that exist) by device and inode.
std::string identity(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return fs::weakly_canonical(fs::absolute(path)).string();
}

std::string hex(const uint8_t *digest, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += {digits[digest[i] >> 4], digits[digest[i] & 15]};
    return s;
}

bool write_file(const std::string &path, const std::string &bytes, std::string *why)
{
    OutputFile out;
    if (!out.open(path, why))
        return false;
    out.write(bytes);
    return out.commit(why);
}

// Read, analyse and write one record; `workers` share out its analysis.
void run_job(Job &job, bool image, Workers *workers)
{
    sha256_ctx sha;
    sha256_init(&sha);
    const std::string path = job.record == "-" ? "/dev/stdin" : job.record;
    RecordResult read = ReadRecordFile(path, [&](std::string_view bytes) {
        sha256_update(&sha, bytes.size(), (const uint8_t *)bytes.data());
    });
    if (!read.ok()) {
        job.message = job.record == "-" ? "standard input" + read.error.substr(read.error.find("': ") + 1)
                                        : read.error;
        return;
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&sha, sizeof digest, digest);
    job.warnings = read.warnings;
    job.analysis = Analyse(read.record, nullptr, workers);
    job.summary = Summarise(job.analysis);

    RecordSource source{job.record, hex(digest, sizeof digest), read.record.size};
    std::string why;
    if (!write_file(job.results, ResultsText(job.analysis), &why))
        job.message = "results file '" + Shown(job.results) + "' could not be written: " + why;
    else if (!write_file(job.json, AnalysisJson(source, job.analysis, job.summary, job.warnings), &why))
        job.message = "JSON file '" + Shown(job.json) + "' could not be written: " + why;
    else if (image) {
        DrawFinishedScreen(job.analysis);
        if (!graph_savepng(job.image.c_str(), &why))
            job.message = "screen image '" + Shown(job.image) + "' could not be written: " + why;
    }
    job.ok = job.message.empty();
}

// "records done of all, rate, time left", kept up to date on a terminal.
class ProgressLine {
public:
    ProgressLine(int all, bool shown) : all_(all), shown_(shown), start_(clock::now()) {}
    void done()
    {
        int n = ++done_;
        if (!shown_)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        auto now = clock::now();
        if (n < all_ && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        double seconds = std::chrono::duration<double>(now - start_).count();
        double rate = seconds > 0 ? n / seconds : 0;
        std::fprintf(stderr, "\r%d of %d records, %.0f/s, %.0f s left  ", n, all_, rate,
                     rate > 0 ? (all_ - n) / rate : 0.0);
        if (n == all_)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    using clock = std::chrono::steady_clock;
    const int all_;
    const bool shown_;
    const clock::time_point start_;
    clock::time_point last_{};
    std::atomic<int> done_{0};
    std::mutex mutex_;
};

int usage_error(const std::string &message)
{
    std::fprintf(stderr, "vortamel: %s\n", message.c_str());
    return 2;
}

} // namespace

int RunCommandLine(int argc, char **argv)
{
    Options o;
    CLI::App app{"Vortamel: the distribution of rate constants behind each decay record, by the phase function "
                 "method. Without arguments the program asks for its files in a dialog.",
                 "vortamel"};
    app.add_option("records", o.records,
                   "decay records: cumulative counts, one value per line ('-' for standard input); RECORD "
                   "NAME.EXT gives NAME.results.txt, NAME.png and NAME.json")
        ->required();
    app.add_option("-o,--output", o.output, "folder for the outputs (made when missing)")->capture_default_str();
    app.add_flag("--no-image", o.no_image, "write no screen images");
    app.add_option("--summary", o.summary, "also write the summary table as CSV to FILE ('-': standard output)");
    app.add_option("-j,--jobs", o.jobs, "records analysed at once (default: one per core)")
        ->check(CLI::PositiveNumber);
    app.add_flag("-q,--quiet", o.quiet, "no progress line and no warnings");
    app.set_version_flag("--version", "vortamel 0.8");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return app.exit(e) == 0 ? 0 : 2;
    }

    // Every output is known before anything is analysed: none may replace an
    // input or another output of this call.
    std::vector<Job> jobs(o.records.size());
    std::map<std::string, std::string> taken;   // identity -> what has it
    auto claim = [&](const std::string &path, const std::string &what) -> std::string {
        auto [it, fresh] = taken.emplace(identity(path), what);
        return fresh ? "" : it->second;
    };
    int from_stdin = 0;
    for (const std::string &r : o.records)
        if (r == "-")
            from_stdin++;
        else if (!claim(r, "the record '" + Shown(r) + "'").empty())
            return usage_error("record '" + Shown(r) + "' is given twice");
    if (from_stdin > 1)
        return usage_error("standard input ('-') can be read only once");
    for (size_t i = 0; i < jobs.size(); i++) {
        Job &j = jobs[i];
        j.record = o.records[i];
        const std::string base = (fs::path(o.output) / stem(j.record)).string();
        j.results = base + ".results.txt";
        j.image = base + ".png";
        j.json = base + ".json";
        const std::string of = "the output of record '" + Shown(j.record) + "'";
        for (const std::string *out : {&j.results, &j.json, o.no_image ? nullptr : &j.image})
            if (out)
                if (std::string owner = claim(*out, of); !owner.empty())
                    return usage_error("output '" + Shown(*out) + "' of record '" + Shown(j.record) +
                                       "' would replace " + owner);
    }
    if (!o.summary.empty() && o.summary != "-")
        if (std::string owner = claim(o.summary, "the summary"); !owner.empty())
            return usage_error("summary '" + Shown(o.summary) + "' would replace " + owner);
    std::error_code ec;
    fs::create_directories(o.output, ec);
    if (ec || !fs::is_directory(o.output))
        return usage_error("output folder '" + Shown(o.output) + "' cannot be made: " + ec.message());

    // No window and no terminal: each thread draws its screens headless.
    graph_allow_window(false);
    Workers team(o.jobs);
    ProgressLine progress((int)jobs.size(), !o.quiet && jobs.size() > 1 && isatty(STDERR_FILENO));
    if (jobs.size() == 1) {
        run_job(jobs[0], !o.no_image, &team);
    } else {
        team.run((int)jobs.size(), 1, [&](int begin, int end) {
            for (int i = begin; i < end; i++) {
                run_job(jobs[i], !o.no_image, nullptr);
                progress.done();
            }
        });
    }

    bool all_ok = true;
    std::string table = SummaryHeader();
    for (const Job &j : jobs) {
        if (!o.quiet)
            for (const std::string &w : j.warnings)
                std::fprintf(stderr, "vortamel: warning: %s\n", w.c_str());
        if (!j.ok)
            std::fprintf(stderr, "vortamel: %s\n", j.message.c_str());
        all_ok = all_ok && j.ok;
        table += j.ok ? SummaryRow(j.record, &j.analysis, &j.summary, "")
                      : SummaryRow(j.record, nullptr, nullptr, j.message);
    }
    if (o.summary == "-") {
        std::fputs(table.c_str(), stdout);
    } else if (!o.summary.empty()) {
        std::string why;
        if (!write_file(o.summary, table, &why)) {
            std::fprintf(stderr, "vortamel: summary '%s' could not be written: %s\n", Shown(o.summary).c_str(),
                         why.c_str());
            all_ok = false;
        }
    }
    return all_ok ? 0 : 2;
}
