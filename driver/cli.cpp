#include "driver/cli.h"

#include <getopt.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/record_analysis.h"
#include "core/results.h"
#include "core/workers.h"
#include "display/graphics.h"
#include "display/screen.h"
#include "driver/figure_module.h"
#include "figure/figure.h"
#include "io/messages.h"
#include "io/output_file.h"
#include "readers/options.h"
#include "report/report.h"
#include "vortamel/version.h"

namespace fs = std::filesystem;
using namespace vortamel;

namespace {

struct Options {
    std::vector<std::string> records;
    std::string output = ".";
    bool no_image = false;
    std::string summary;
    std::string plot;                 // the figure's name as given; empty: no figure
    FigureFormat plot_format = FigureFormat::SVG;
    FigureEntry draw_figure = nullptr;
    int jobs = 0;
    bool quiet = false;
    ReadingOptions reading;
};

// One record of the call (a file, or one column of a table), its outputs
// and what became of it.
struct Job {
    std::string record;                    // as given
    size_t file = 0;                       // its file among the call's
    size_t column = 0;                     // its place among the columns asked for
    std::string suffix;                    // ".colN" when several columns are asked for
    std::string results, image, json;      // output paths
    std::string figure;                    // empty: none asked for
    bool ok = false;
    std::string message;                   // the refusal or the failed write
    RecordAnalysis analysed;
};

// What reading one file gave: a record per column asked for.
struct FileRead {
    std::string sha256;
    std::vector<PreparedRecord> records;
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

bool parse_count(const std::string &text, long *n)
{
    try {
        size_t used;
        *n = std::stol(text, &used);
        return used == text.size() && *n >= 0;
    } catch (const std::exception &) {
        return false;
    }
}

bool write_file(const std::string &path, const std::string &bytes, std::string *why)
{
    OutputFile out;
    if (!out.open(path, why))
        return false;
    out.write(bytes);
    return out.commit(why);
}

// Read one file, taking the SHA-256 of its bytes as they are read.
FileRead read_file(const std::string &record, const Options &o)
{
    sha256_ctx sha;
    sha256_init(&sha);
    auto hash = [&](std::string_view bytes) { sha256_update(&sha, bytes.size(), (const uint8_t *)bytes.data()); };
    const std::string path = record == "-" ? "/dev/stdin" : record;
    FileRead f;
    f.records = ReadFileRecords(path, o.reading, hash);
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&sha, sizeof digest, digest);
    f.sha256 = hex(digest, sizeof digest);
    // Standard input is named as such, not as the device it is read through.
    if (record == "-")
        for (PreparedRecord &p : f.records)
            if (!p.result.ok() && p.result.error.rfind("data file '/dev/stdin'", 0) == 0)
                p.result.error = "standard input" + p.result.error.substr(std::string("data file '/dev/stdin'").size());
    return f;
}

// Analyse and write one record; `workers` share out its analysis.
void analyse_job(Job &job, const PreparedRecord &read, const std::string &sha256, const Options &o,
                 Workers *workers)
{
    if (!read.result.ok()) {
        job.message = read.result.error;
        return;
    }
    job.analysed = AnalyseRecord(read.result.record, workers);
    const std::vector<int> &columns = o.reading.input.columns;
    const RecordSource source{job.record, sha256, columns.size() > 1 ? columns[job.column] : 0, o.reading.given};

    std::string why;
    if (!write_file(job.results, ResultsText(job.analysed.analysis), &why))
        job.message = "results file '" + Shown(job.results) + "' could not be written: " + why;
    else if (!write_file(job.json, AnalysisJson(source, read, job.analysed), &why))
        job.message = "JSON file '" + Shown(job.json) + "' could not be written: " + why;
    else if (!o.no_image) {
        DrawFinishedScreen(job.analysed.analysis);
        if (!graph_savepng(job.image.c_str(), &why))
            job.message = "screen image '" + Shown(job.image) + "' could not be written: " + why;
    }
    if (job.message.empty() && !job.figure.empty()) {
        // Titled by the file's name, and the column when one was asked for.
        std::string title = job.record == "-" ? "stdin" : fs::path(job.record).filename().string();
        if (!columns.empty())
            title += ", column " + std::to_string(columns[job.column]);
        const FigureInput in{&read.result.record, &job.analysed.analysis, &job.analysed.decay, title, read.bin_width_s,
                             o.plot_format};
        FigureOutput figure;
        o.draw_figure(&in, &figure);
        if (!figure.error.empty())
            job.message = "figure '" + Shown(job.figure) + "' could not be drawn: " + figure.error;
        else if (!write_file(job.figure, figure.bytes, &why))
            job.message = "figure '" + Shown(job.figure) + "' could not be written: " + why;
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

// The options, parsed by getopt_long (POSIX, in the C library): a parser
// that brings in the standard streams would set them up in every run, the
// dialog's too, at half a megabyte of memory and a share of its start-up.
const char USAGE[] =
    "usage: vortamel [OPTIONS] RECORD...\n"
    "       vortamel                      (the dialog)\n"
    "\n"
    "The distribution of rate constants behind each decay record, by the phase function\n"
    "method. A RECORD (a path, or - for standard input) NAME.EXT gives NAME.results.txt,\n"
    "NAME.png and NAME.json.\n"
    "\n"
    "  -o, --output DIR       folder for the outputs (default: the current one; made when missing)\n"
    "      --no-image         write no screen images\n"
    "      --summary FILE     also write the summary table as CSV to FILE (-: standard output)\n"
    "      --plot FILE        also draw a figure of the record for a paper, FILE.svg, .pdf or .png;\n"
    "                         of several records NAME.plot.svg (.pdf, .png) in the output folder\n"
    "  -j, --jobs N           records analysed at once (default: one per core)\n"
    "  -q, --quiet            no progress line and no warnings\n"
    "      --help             this text\n"
    "      --version          the program's version\n"
    "\n"
    "Reading records as instruments write them (in this order: read, window, background,\n"
    "rebin, sum into the cumulative record):\n"
    "      --counts           the record holds counts per bin (a histogram)\n"
    "      --column N         the N-th number of each line of a table; a list 2,5 or a range\n"
    "                         2-65 makes each column a record of its own (outputs NAME.colN.*)\n"
    "      --time-column N    the column of the bins' times, which give the bin width\n"
    "      --time-unit UNIT   unit of the time column: s ms us ns ps fs min h (default s)\n"
    "      --bin-width W      the width of a bin, VALUE[UNIT] (a plain number is seconds)\n"
    "      --background B     counts per bin to subtract, or tail:N (the mean of the last N bins)\n"
    "      --start BIN        the first bin analysed (from 0), or peak (the highest bin)\n"
    "      --end BIN          the last bin analysed\n"
    "      --rebin N          sum N adjacent bins, or auto (the fewest that fit 8000 bins)\n";

} // namespace

int RunCommandLine(int argc, char **argv)
{
    Options o;
    std::map<std::string, std::string> input;   // the reading options, by name
    enum { NO_IMAGE = 256, SUMMARY, PLOT, HELP, VERSION, INPUT };
    std::vector<option> options = {
        {"output", required_argument, nullptr, 'o'}, {"no-image", no_argument, nullptr, NO_IMAGE},
        {"summary", required_argument, nullptr, SUMMARY}, {"plot", required_argument, nullptr, PLOT},
        {"jobs", required_argument, nullptr, 'j'},
        {"quiet", no_argument, nullptr, 'q'}, {"help", no_argument, nullptr, HELP},
        {"version", no_argument, nullptr, VERSION},
    };
    for (int i = 0; i < (int)std::size(READING_OPTIONS); i++)
        options.push_back({READING_OPTIONS[i].name, READING_OPTIONS[i].flag ? no_argument : required_argument, nullptr,
                           INPUT + i});
    options.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;   // the messages below name the option
    for (int c; (c = getopt_long(argc, argv, ":o:j:q", options.data(), nullptr)) != -1;) {
        const std::string value = optarg ? optarg : "";
        long n;
        switch (c) {
        case 'o': o.output = value; break;
        case NO_IMAGE: o.no_image = true; break;
        case SUMMARY: o.summary = value; break;
        case PLOT:
            if (!FigureFormatOf(value, &o.plot_format))
                return usage_error("--plot '" + Shown(value) +
                                   "': the figure's format is taken from its extension: .svg, .pdf or .png");
            o.plot = value;
            break;
        case 'j':
            if (!parse_count(value, &n) || n < 1 || n > 4096)
                return usage_error("--jobs '" + Shown(value) + "': not a number of jobs (1 or more)");
            o.jobs = (int)n;
            break;
        case 'q': o.quiet = true; break;
        case HELP: std::fputs(USAGE, stdout); return 0;
        case VERSION: std::puts("vortamel " VORTAMEL_VERSION); return 0;
        case ':':
            return usage_error(std::string("option '") + Shown(argv[optind - 1]) + "' needs a value");
        case '?':
            return usage_error(std::string("unknown option '") + Shown(argv[optind - 1]) + "' (see --help)");
        default:
            input[READING_OPTIONS[c - INPUT].name] = optarg ? value : "true";
        }
    }
    for (int i = optind; i < argc; i++)
        o.records.emplace_back(argv[i]);
    if (o.records.empty())
        return usage_error("no record given (see --help)");
    if (std::string why = ParseReadingOptions(
            input, [](const std::string &name) { return "--" + name; }, &o.reading);
        !why.empty())
        return usage_error(why);
    const size_t per_file = std::max<size_t>(1, o.reading.input.columns.size());

    // Every output is known before anything is analysed: none may replace an
    // input or another output of this call.
    std::vector<Job> jobs;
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
    for (size_t f = 0; f < o.records.size(); f++)
        for (size_t c = 0; c < per_file; c++) {
            Job j;
            j.record = o.records[f];
            j.file = f;
            j.column = c;
            j.suffix = ColumnSuffix(o.reading.input, c);
            jobs.push_back(std::move(j));
        }
    for (Job &j : jobs) {
        const std::string base = (fs::path(o.output) / stem(j.record)).string() + j.suffix;
        j.results = base + ".results.txt";
        j.image = base + ".png";
        j.json = base + ".json";
        // One record's figure is named as given, like the summary; several
        // are named like their other outputs, with the extension given.
        if (!o.plot.empty())
            j.figure = jobs.size() == 1 ? o.plot : base + ".plot" + o.plot.substr(o.plot.rfind('.'));
        const std::string of = "the output of record '" + Shown(j.record) + j.suffix + "'";
        for (const std::string *out : {&j.results, &j.json, o.no_image ? nullptr : &j.image,
                                       o.plot.empty() ? nullptr : &j.figure})
            if (out)
                if (std::string owner = claim(*out, of); !owner.empty())
                    return usage_error("output '" + Shown(*out) + "' of record '" + Shown(j.record) +
                                       "' would replace " + owner);
    }
    if (!o.summary.empty() && o.summary != "-")
        if (std::string owner = claim(o.summary, "the summary"); !owner.empty())
            return usage_error("summary '" + Shown(o.summary) + "' would replace " + owner);
    // A figure asked for needs its module: without it nothing is done.
    if (!o.plot.empty())
        if (std::string why; !(o.draw_figure = LoadFigureModule(&why)))
            return usage_error(why);
    std::error_code ec;
    fs::create_directories(o.output, ec);
    if (ec || !fs::is_directory(o.output))
        return usage_error("output folder '" + Shown(o.output) + "' cannot be made: " + ec.message());

    // No window and no terminal: each thread draws its screens headless.
    graph_allow_window(false);
    Workers team(o.jobs);
    ProgressLine progress((int)jobs.size(), !o.quiet && jobs.size() > 1 && isatty(STDERR_FILENO));
    // The files first, then their records: a table's columns are read once.
    std::vector<FileRead> files(o.records.size());
    team.run((int)files.size(), 1, [&](int begin, int end) {
        for (int f = begin; f < end; f++)
            files[f] = read_file(o.records[f], o);
    });
    // A file refused as a whole gives one record, which every column shares.
    auto read_of = [&](const Job &j) -> const PreparedRecord & {
        const FileRead &f = files[j.file];
        return f.records[std::min(j.column, f.records.size() - 1)];
    };
    auto analyse = [&](Job &j, Workers *w) { analyse_job(j, read_of(j), files[j.file].sha256, o, w); };
    if (jobs.size() == 1) {
        analyse(jobs[0], &team);
    } else {
        team.run((int)jobs.size(), 1, [&](int begin, int end) {
            for (int i = begin; i < end; i++) {
                analyse(jobs[i], nullptr);
                progress.done();
            }
        });
    }

    bool all_ok = true;
    std::string table = SummaryHeader();
    for (const Job &j : jobs) {
        const PreparedRecord &read = read_of(j);
        if (!o.quiet)
            for (const std::string &w : read.result.warnings)
                std::fprintf(stderr, "vortamel: warning: %s\n", w.c_str());
        if (!j.ok)
            std::fprintf(stderr, "vortamel: %s\n", j.message.c_str());
        all_ok = all_ok && j.ok;
        const std::string name = j.record + j.suffix;
        const RecordOutcome outcome{j.analysed, read.bin_width_s};
        table += SummaryRow(name, j.ok ? &outcome : nullptr, j.message, read.bin_width_s, read.bin_width_source);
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
