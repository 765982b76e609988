#include "driver/cli.h"

#include <getopt.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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
#include "readers/threads.h"
#include "report/report.h"
#include "vortamel/version.h"

namespace fs = std::filesystem;
using namespace vortamel;

namespace {

struct Options {
    std::vector<std::string> records;   // the command line's, then the list's
    std::string from;                   // the list of records (-: standard input); empty: none
    std::string output = ".";
    bool no_image = false;
    Stages stages;            // the stages beside the phase function's (the bin width is each record's)
    bool overwrite = false;   // files at derived names that this program did not write are replaced
    std::string summary;
    std::string plot;   // the figure's name as given; empty: no figure
    FigureFormat plot_format = FigureFormat::SVG;
    FigureEntry draw_figure = nullptr;
    int jobs = 0;
    bool quiet = false;
    ReadingOptions reading;
    std::optional<ResponseFile> response;   // the instrument's response, read before any record
};

// One record of the call (a file, or one column of a table), its outputs
// and what became of it.
struct Job {
    std::string record;                 // as given
    size_t file = 0;                    // its file among the call's
    size_t column = 0;                  // its place among the columns asked for
    std::string suffix;                 // ".colN" when several columns are asked for
    std::string results, image, json;   // output paths
    std::string figure;                 // empty: none asked for
    bool figure_derived = false;        // its name made by the program, not the one given
    bool ok = false;
    std::string message;   // the refusal or the failed write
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

// The same file, by name or (for files that exist) by device and inode. A
// name that cannot be resolved (a component too long, a folder that may not
// be searched) is taken as written: no file can be opened by it, and the
// record or output it names is refused when it is read or written.
std::string identity(const std::string &path, bool follow = true)
{
    struct stat st;
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0)
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return fs::path(path).lexically_normal().string();
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : resolved).string();
}

std::string hex(const uint8_t *digest, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += {digits[digest[i] >> 4], digits[digest[i] & 15]};
    return s;
}

bool write_file(const std::string &path, const std::string &bytes, std::string *why, OutputName name)
{
    OutputFile out;
    if (!out.open(path, why, name))
        return false;
    out.write(bytes);
    return out.commit(why);
}

// The SHA-256 of bytes as a reader reads them.
class Checksum {
public:
    Checksum() { sha256_init(&sha_); }
    ByteHook hook()
    {
        return [this](std::string_view bytes) { sha256_update(&sha_, bytes.size(), (const uint8_t *)bytes.data()); };
    }
    std::string hex()
    {
        uint8_t digest[SHA256_DIGEST_SIZE];
        sha256_digest(&sha_, sizeof digest, digest);
        return ::hex(digest, sizeof digest);
    }

private:
    sha256_ctx sha_;
};

// Read one file, taking the SHA-256 of its bytes as they are read; of a
// series, every file in turn, of the bytes of them all.
FileRead read_file(const std::string &record, const Options &o)
try {
    Checksum sha;
    const std::string path = record == "-" ? "/dev/stdin" : record;
    FileRead f;
    if (o.reading.input.series_last >= 0)
        f.records = {ReadSeries(o.records, o.reading.input, sha.hook())};
    else
        f.records = ReadFileRecords(path, o.reading, sha.hook(), o.response ? &*o.response : nullptr);
    f.sha256 = sha.hex();
    // Standard input is named as such, not as the device it is read through.
    if (record == "-")
        for (PreparedRecord &p : f.records)
            if (!p.result.ok() && p.result.error.rfind("data file '/dev/stdin'", 0) == 0)
                p.result.error = "standard input" + p.result.error.substr(std::string("data file '/dev/stdin'").size());
    return f;
} catch (const std::exception &e) {
    // Running out of memory refuses the file alone.
    FileRead f;
    f.records.resize(1);
    f.records[0].result.error =
        (record == "-" ? "standard input" : "data file '" + Shown(record) + "'") + ": could not be read: " + Failure(e);
    return f;
}

// Why the record's outputs may not take the names the program made for
// them: a link, a pipe, a device or a folder at one, or a file that is not
// this program's own output of that kind (replaced with --overwrite). Empty
// when all may; a record that has one gets none of its outputs.
std::string kept_file(const Job &j, const Options &o)
{
    struct Name {
        const std::string &path;
        const char *what;
        bool (*ours)(const FoundFile &, const Options &);
    };
    std::vector<Name> names = {
        {j.results, "results file", [](const FoundFile &f, const Options &) { return IsResultsText(f.head); }},
        {j.json, "JSON file", [](const FoundFile &f, const Options &) { return IsAnalysisJson(f.head); }},
    };
    if (!o.no_image)
        names.push_back({j.image, "screen image",
                         [](const FoundFile &f, const Options &) { return graph_is_screen_image_head(f.head); }});
    if (j.figure_derived)
        names.push_back({j.figure, "figure", [](const FoundFile &f, const Options &o) {
                             return IsFigureFile(o.plot_format, f.head, f.tail);
                         }});
    for (const Name &n : names) {
        const FoundFile found = LookAt(n.path);
        const std::string name = std::string(n.what) + " '" + Shown(n.path) + "' not written: ";
        if (!found.refusal.empty())
            return name + found.refusal;
        if (found.exists && !o.overwrite && !n.ours(found, o))
            return name + "a file of that name that this program did not write is kept (--overwrite replaces it)";
    }
    return "";
}

// Analyse and write one record; `workers` share out its analysis.
void analyse_job(Job &job, const PreparedRecord &read, const std::string &sha256, const Options &o, Workers *workers)
{
    if (!read.result.ok()) {
        job.message = read.result.error;
        return;
    }
    if (job.message = kept_file(job, o); !job.message.empty())
        return;
    job.analysed = AnalyseRecord(read.result.record, workers, StagesOf(read, o.stages));
    const RecordSource source{job.record, sha256, o.reading.input.columns.size() > 1 ? read.column : 0,
                              o.reading.given};

    std::string why;
    if (!write_file(job.results, ResultsText(job.analysed.analysis), &why, OutputName::Derived))
        job.message = "results file '" + Shown(job.results) + "' could not be written: " + why;
    else if (!write_file(job.json, AnalysisJson(source, read, job.analysed), &why, OutputName::Derived))
        job.message = "JSON file '" + Shown(job.json) + "' could not be written: " + why;
    else if (!o.no_image) {
        DrawFinishedScreen(job.analysed.analysis);
        if (!graph_savepng(job.image.c_str(), &why, OutputName::Derived))
            job.message = "screen image '" + Shown(job.image) + "' could not be written: " + why;
    }
    if (job.message.empty() && !job.figure.empty()) {
        // Titled by the file's name, and the column when one was asked for.
        std::string title = job.record == "-" ? "stdin" : fs::path(job.record).filename().string();
        if (!o.reading.input.columns.empty())
            title +=
                ", column " + (o.reading.input.column_names.empty() ? std::to_string(read.column) : read.column_name);
        const std::optional<Refined> &refined = job.analysed.refined;
        const std::optional<Bands> &bands = job.analysed.bands;
        // With a response and no refined stage the fits are the tail's: not drawn over the whole window.
        const DiscreteModel *best = job.analysed.discrete ? job.analysed.discrete->best_model() : nullptr;
        const FigureInput in{&read.result.record,
                             &job.analysed.analysis,
                             &job.analysed.decay,
                             title,
                             read.bin_width_s,
                             o.plot_format,
                             refined && refined->error.empty() ? &*refined : nullptr,
                             bands && bands->refined ? &*bands->refined : nullptr,
                             best && best->expected.size() == (size_t)read.result.record.size ? best : nullptr,
                             read.response ? &read.response->response : nullptr};
        FigureOutput figure;
        o.draw_figure(&in, &figure);
        if (!figure.error.empty())
            job.message = "figure '" + Shown(job.figure) + "' could not be drawn: " + figure.error;
        else if (!write_file(job.figure, figure.bytes, &why,
                             job.figure_derived ? OutputName::Derived : OutputName::Given))
            job.message = "figure '" + Shown(job.figure) + "' could not be written: " + why;
    }
    job.ok = job.message.empty();
}

// "records done of all, rate, time left", kept up to date on a terminal.
// Its caller takes turns: the records' reports are written one at a time.
class ProgressLine {
public:
    ProgressLine(size_t all, bool shown) : all_(all), shown_(shown), start_(clock::now()) {}
    void done()
    {
        size_t n = ++done_;
        if (!shown_)
            return;
        auto now = clock::now();
        if (n < all_ && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        double seconds = std::chrono::duration<double>(now - start_).count();
        double rate = seconds > 0 ? n / seconds : 0;
        width_ = std::fprintf(stderr, "\r%zu of %zu records, %.0f/s, %.0f s left  ", n, all_, rate,
                              rate > 0 ? (all_ - n) / rate : 0.0)
                 - 1;
        if (n == all_) {
            std::fputc('\n', stderr);
            width_ = 0;
        }
        std::fflush(stderr);
    }
    // Clears the line for other text on the terminal; the next record done draws it again.
    void erase()
    {
        if (width_ > 0)
            std::fprintf(stderr, "\r%*s\r", width_, "");
        width_ = 0;
        last_ = {};
    }

private:
    using clock = std::chrono::steady_clock;
    const size_t all_;
    const bool shown_;
    const clock::time_point start_;
    clock::time_point last_{};
    size_t done_ = 0;
    int width_ = 0;   // of the line on the terminal; 0 when none is there
};

int usage_error(const std::string &message)
{
    std::fprintf(stderr, "vortamel: %s\n", message.c_str());
    return 2;
}

// The options, parsed by getopt_long (POSIX, in the C library): a parser
// that brings in the standard streams would set them up in every run, the
// dialog's too, at half a megabyte of memory and a share of its start-up.
// The manual page is made from this text by help2man (driver/CMakeLists.txt),
// which takes the "Usage:" and "or:" lines for its synopsis.
const char USAGE[] =
    "Usage: vortamel [OPTIONS] RECORD...\n"
    "  or:  vortamel\n"
    "\n"
    "The distribution of rate constants behind each decay record, by the phase function\n"
    "method. A RECORD (a path, or - for standard input) NAME.EXT gives NAME.results.txt,\n"
    "NAME.png and NAME.json. Without arguments the program runs its dialog.\n"
    "\n"
    "      --from FILE        also the records listed in FILE, one path a line (-: standard input)\n"
    "  -o, --output DIR       folder for the outputs (default: the current one; made when missing)\n"
    "      --no-image         write no screen images\n"
    "      --no-refine        leave out the refined distribution (JSON, summary, figure)\n"
    "      --no-discrete      leave out the fits of one to three exponentials (JSON, summary)\n"
    "      --bootstrap N      also bands from N records redrawn under Poisson noise, each analysed\n"
    "                         and refined: quantiles of F, of the density and of every number\n"
    "      --seed S           the resamples' seed (default: a fixed one; the same bits every run)\n"
    "      --summary FILE     also write the summary table as CSV to FILE (-: standard output)\n"
    "      --plot FILE        also draw a figure of the record for a paper, FILE.svg, .pdf or .png;\n"
    "                         of several records NAME.plot.svg (.pdf, .png) in the output folder\n"
    "      --overwrite        replace files at the outputs' NAME.* names that this program did not\n"
    "                         write (a link, a FIFO, a device or a folder there is never replaced)\n"
    "  -j, --jobs N           records analysed at once (default: $VORTAMEL_THREADS, else one per\n"
    "                         core this process may use)\n"
    "  -q, --quiet            no progress line, no warnings and no tally of a batch (\"300 analysed,\n"
    "                         2 refused, 23 with warnings\", on standard error at its end)\n"
    "  -h, --help             this text\n"
    "      --version          the program's version\n"
    "\n"
    "Reading records as instruments write them (in this order: read, window, background,\n"
    "rebin, sum into the cumulative record):\n"
    "      --counts           the record holds counts per bin (a histogram)\n"
    "      --column N         the N-th number of each line of a table; a list 2,5 or a range\n"
    "                         2-65 makes each column a record of its own (outputs NAME.colN.*);\n"
    "                         or the column the header's line of names calls N (--column cts)\n"
    "      --time-column N    the column of the bins' times, which give the bin width; or its name\n"
    "      --time-unit UNIT   unit of the time column: s ms us ns ps fs min h (default s)\n"
    "      --bin-width W      the width of a bin, VALUE[UNIT] (a plain number is seconds)\n"
    "      --background B     counts per bin to subtract, or tail:N (the mean of the last N bins),\n"
    "                         or range:A-B (the mean of bins A to B, from 0)\n"
    "      --start BIN        the first bin analysed (from 0), or peak (the highest bin), or\n"
    "                         peak+N (N bins after it) or peak+DURATION (peak+0.5ns)\n"
    "      --end BIN          the last bin analysed\n"
    "      --rebin N          sum N adjacent bins, or auto (the fewest that fit 8000 bins)\n"
    "      --skip-rows N      the first N lines of the file are header, whatever they hold\n"
    "      --decimal-comma    numbers are written 0,0160; fields apart by blanks, tabs or semicolons\n"
    "      --series A-B       all the records given are one record of counts, a bin per file: the\n"
    "                         sum of its channels A to B (its data's rows, from 0); named after the\n"
    "                         first file; --bin-width is the time per file\n"
    "      --irf FILE         the instrument's response, a histogram over the same channels read\n"
    "                         with the options above: the whole decay, its rise included, is\n"
    "                         fitted as the response convolved with the distribution's decays;\n"
    "                         the window starts before the response's rise unless --start is given\n"
    "      --irf-column N     the response's column, by number or name (default: --column's)\n";

// The records listed in `list`, one path a line, appended to *records: a
// line end "\r\n" counts as "\n", lines of blanks are skipped, and the rest
// of a line is the path as written. Empty, else what is wrong.
std::string read_list(const std::string &list, std::vector<std::string> *records)
{
    auto refused = [&](const std::string &why) { return "--from '" + Shown(list) + "': " + why; };
    FILE *f = list == "-" ? stdin : std::fopen(list.c_str(), "r");
    if (!f)
        return refused(std::string("cannot be read: ") + std::strerror(errno));
    std::string why;
    char *line = nullptr;
    size_t size = 0;
    long number = 0;
    for (ssize_t n; why.empty() && (n = getline(&line, &size, f)) >= 0;) {
        number++;
        std::string_view path(line, (size_t)n);
        if (path.ends_with('\n'))
            path.remove_suffix(1);
        if (path.ends_with('\r'))
            path.remove_suffix(1);
        if (path.find('\0') != std::string_view::npos)
            why = refused("line " + std::to_string(number) + ": a NUL byte, which no path holds");
        else if (path.find_first_not_of(" \t") != std::string_view::npos)
            records->emplace_back(path);
    }
    if (why.empty() && std::ferror(f))
        why = refused(std::string("cannot be read: ") + std::strerror(errno));
    std::free(line);
    if (f != stdin)
        std::fclose(f);
    return why;
}

// The options and the records; an exit status when the call ends here
// (--help, --version, a usage error).
std::optional<int> parse(int argc, char **argv, Options &o)
{
    std::map<std::string, std::string> input;   // the reading options, by name
    enum {
        NO_IMAGE = 256,
        SUMMARY,
        PLOT,
        FROM,
        HELP,
        VERSION,
        OVERWRITE,
        NO_REFINE,
        NO_DISCRETE,
        BOOTSTRAP,
        SEED,
        INPUT
    };
    std::vector<option> options = {
        {"output", required_argument, nullptr, 'o'},
        {"no-image", no_argument, nullptr, NO_IMAGE},
        {"summary", required_argument, nullptr, SUMMARY},
        {"plot", required_argument, nullptr, PLOT},
        {"from", required_argument, nullptr, FROM},
        {"jobs", required_argument, nullptr, 'j'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, HELP},
        {"version", no_argument, nullptr, VERSION},
        {"overwrite", no_argument, nullptr, OVERWRITE},
        {"no-refine", no_argument, nullptr, NO_REFINE},
        {"no-discrete", no_argument, nullptr, NO_DISCRETE},
        {"bootstrap", required_argument, nullptr, BOOTSTRAP},
        {"seed", required_argument, nullptr, SEED},
    };
    for (int i = 0; i < (int)std::size(READING_OPTIONS); i++)
        options.push_back(
            {READING_OPTIONS[i].name, READING_OPTIONS[i].flag ? no_argument : required_argument, nullptr, INPUT + i});
    options.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;   // the messages below name the option
    for (int c; (c = getopt_long(argc, argv, ":o:j:qh", options.data(), nullptr)) != -1;) {
        const std::string value = optarg ? optarg : "";
        long n;
        switch (c) {
        case 'o': o.output = value; break;
        case NO_IMAGE: o.no_image = true; break;
        case SUMMARY: o.summary = value; break;
        case PLOT:
            if (!FigureFormatOf(value, &o.plot_format))
                return usage_error("--plot '" + Shown(value)
                                   + "': the figure's format is taken from its extension: .svg, .pdf or .png");
            o.plot = value;
            break;
        case FROM: o.from = value; break;
        case 'j':
            if (!ParseCount(value, &n) || n < 1 || n > MOST_THREADS)
                return usage_error("--jobs '" + Shown(value) + "': not a number of jobs (1 or more)");
            o.jobs = (int)n;
            break;
        case 'q': o.quiet = true; break;
        case OVERWRITE: o.overwrite = true; break;
        case NO_REFINE: o.stages.refine = false; break;
        case NO_DISCRETE: o.stages.discrete = false; break;
        case BOOTSTRAP:
            if (!ParseCount(value, &n) || n < 1 || n > MAX_RESAMPLES)
                return usage_error("--bootstrap '" + Shown(value) + "': not a number of resamples (1 to "
                                   + std::to_string(MAX_RESAMPLES) + ")");
            o.stages.resamples = (int)n;
            break;
        case SEED: {
            char *end = nullptr;
            errno = 0;
            const unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || !std::isdigit((unsigned char)value[0]) || *end || errno == ERANGE)
                return usage_error("--seed '" + Shown(value) + "': not a seed (a whole number, 0 to 2^64 - 1)");
            o.stages.seed = seed;
            break;
        }
        case 'h':
        case HELP: std::fputs(USAGE, stdout); return 0;
        case VERSION: std::puts("vortamel " VORTAMEL_VERSION); return 0;
        // A short option is named by its letter: in "-qo" or "-Zq" it is not the whole word.
        case ':':
            return usage_error("option '"
                               + Shown(std::string_view(argv[optind - 1]).starts_with("--")
                                           ? std::string(argv[optind - 1])
                                           : std::string("-") + (char)optopt)
                               + "' needs a value");
        case '?':
            if (optopt == 0)
                return usage_error("unknown option '" + Shown(argv[optind - 1]) + "' (see --help)");
            if (optopt >= NO_IMAGE || std::strchr("ojq", optopt))   // "--quiet=1"
                return usage_error("option '" + Shown(argv[optind - 1]) + "' takes no value");
            return usage_error("unknown option '" + Shown(std::string("-") + (char)optopt) + "' (see --help)");
        default: {
            // Columns given again add to the list; any other option given twice is refused.
            const std::string name = READING_OPTIONS[c - INPUT].name;
            const std::string text = optarg ? value : "true";
            auto [at, first] = input.emplace(name, text);
            if (!first && name != "column")
                return usage_error("--" + name + " given twice");
            if (!first)
                at->second += "," + text;
        }
        }
    }
    if (o.stages.resamples > 0 && !o.stages.refine)
        return usage_error(
            "--bootstrap redraws records from the refined distribution's implied decay: it cannot go "
            "with --no-refine");
    for (int i = optind; i < argc; i++)
        o.records.emplace_back(argv[i]);
    if (!o.from.empty())
        if (std::string why = read_list(o.from, &o.records); !why.empty())
            return usage_error(why);
    if (o.records.empty())
        return usage_error("no record given (see --help)");
    if (std::string why = ParseReadingOptions(
            input, [](const std::string &name) { return "--" + name; }, &o.reading);
        !why.empty())
        return usage_error(why);
    return std::nullopt;
}

// The call's records, each a file's column, file by file, or one of a
// series of all the files, named after the first: a record is known by its
// number alone, and its outputs' names are made from it when needed.
struct Plan {
    size_t per_file = 1;   // records of each file: one per column asked for
    size_t records = 0;    // of all files
};

// The record `i` and the names of its outputs.
Job job_of(const Options &o, const Plan &p, size_t i)
{
    Job j;
    j.file = i / p.per_file;
    j.column = i % p.per_file;
    j.record = o.records[j.file];
    j.suffix = ColumnSuffix(o.reading.input, j.column);
    const std::string base = (fs::path(o.output) / stem(j.record)).string() + j.suffix;
    j.results = base + ".results.txt";
    j.image = base + ".png";
    j.json = base + ".json";
    // One record's figure is named as given, like the summary; several
    // are named like their other outputs, with the extension given.
    if (!o.plot.empty()) {
        j.figure_derived = p.records > 1;
        j.figure = j.figure_derived ? base + ".plot" + o.plot.substr(o.plot.rfind('.')) : o.plot;
    }
    return j;
}

// A record's outputs, in the order their names are claimed.
std::vector<const std::string *> outputs_of(const Job &j, const Options &o)
{
    std::vector<const std::string *> out = {&j.results, &j.json};
    if (!o.no_image)
        out.push_back(&j.image);
    if (!o.plot.empty())
        out.push_back(&j.figure);
    return out;
}

// The files a call reads and writes, each claimed in turn: the records, then
// each record's outputs, then the summary. A claim is kept as the hash of
// the file's identity and its place in that order, 16 bytes; the identities
// of claims of equal hash are made again to tell whether they are one file.
class Claims {
public:
    Claims(const Options &o, const Plan &p)
        : o_(o), p_(p), outputs_(outputs_of(Job{}, o).size()), summary_(o.records.size() + p.records * outputs_),
          response_(summary_ + 1)
    {
        claims_.reserve(response_ + 1);
    }

    // The records and the response, the files read.
    void records()
    {
        for (size_t f = 0; f < o_.records.size(); f++)
            if (o_.records[f] != "-")
                add(f, o_.records[f]);
        if (!response().empty())
            add(response_, response());
    }
    void outputs()
    {
        for (size_t i = 0; i < p_.records; i++) {
            const Job j = job_of(o_, p_, i);
            const std::vector<const std::string *> out = outputs_of(j, o_);
            for (size_t k = 0; k < out.size(); k++)
                add(o_.records.size() + i * outputs_ + k, *out[k], follows(j, out[k]));
        }
        if (!o_.summary.empty() && o_.summary != "-")
            add(summary_, o_.summary);
    }

    // The refusal of the first claim, in their order, of a file claimed
    // before; empty when none is.
    std::string first_clash()
    {
        std::sort(claims_.begin(), claims_.end(), [](const Claim &a, const Claim &b) {
            return a.hash != b.hash ? a.hash < b.hash : a.place < b.place;
        });
        size_t clash = SIZE_MAX, owner = 0;
        for (size_t g = 0, end; g < claims_.size(); g = end) {
            end = g + 1;
            while (end < claims_.size() && claims_[end].hash == claims_[g].hash)
                end++;
            if (end - g == 1)
                continue;
            // Equal hashes: the identities tell whether the files are one.
            std::map<std::string, size_t> first;   // identity -> its first claim
            for (size_t c = g; c < end; c++)
                if (auto [it, fresh] =
                        first.emplace(identity(path(claims_[c].place), follows(claims_[c].place)), claims_[c].place);
                    !fresh) {
                    if (claims_[c].place < clash) {
                        clash = claims_[c].place;
                        owner = it->second;
                    }
                    break;
                }
        }
        if (clash == SIZE_MAX)
            return "";
        // The response is claimed last: what it clashes with came first.
        if (clash == response_ && owner < o_.records.size())
            return "response '" + Shown(response()) + "' is the record '" + Shown(o_.records[owner]) + "'";
        if (clash == response_ && owner == summary_)
            return "summary '" + Shown(o_.summary) + "' would replace the response '" + Shown(response()) + "'";
        if (clash == response_)
            return "output '" + Shown(path(owner)) + "' of record '" + Shown(o_.records[job(owner).file])
                   + "' would replace the response '" + Shown(response()) + "'";
        if (clash < o_.records.size())
            return "record '" + Shown(o_.records[clash]) + "' is given twice";
        if (clash == summary_)
            return "summary '" + Shown(o_.summary) + "' would replace " + holder(owner);
        return "output '" + Shown(path(clash)) + "' of record '" + Shown(o_.records[job(clash).file])
               + "' would replace " + holder(owner);
    }

private:
    struct Claim {
        uint64_t hash;
        size_t place;
    };
    void add(size_t place, const std::string &file, bool follow = true)
    {
        claims_.push_back({std::hash<std::string>{}(identity(file, follow)), place});
    }
    // A name the program derives is the entry itself, a link there included
    // (the run refuses a link at such a name); a name the user typed is the
    // file it leads to, as the run writes it.
    static bool follows(const Job &j, const std::string *out) { return out == &j.figure && !j.figure_derived; }
    bool follows(size_t place) const
    {
        if (place < o_.records.size() || place >= summary_)
            return true;
        const Job j = job(place);
        return follows(j, outputs_of(j, o_)[(place - o_.records.size()) % outputs_]);
    }
    Job job(size_t place) const { return job_of(o_, p_, (place - o_.records.size()) / outputs_); }
    std::string path(size_t place) const
    {
        if (place < o_.records.size())
            return o_.records[place];
        if (place == summary_)
            return o_.summary;
        if (place == response_)
            return response();
        const Job j = job(place);
        return *outputs_of(j, o_)[(place - o_.records.size()) % outputs_];
    }
    const std::string &response() const { return o_.reading.response.path; }
    // What holds the file of a claim, as the refusal names it.
    std::string holder(size_t place) const
    {
        if (place < o_.records.size())
            return "the record '" + Shown(o_.records[place]) + "'";
        const Job j = job(place);
        return "the output of record '" + Shown(j.record) + j.suffix + "'";
    }

    const Options &o_;
    const Plan &p_;
    const size_t outputs_;    // of each record
    const size_t summary_;    // the summary's place
    const size_t response_;   // the response's, after all the others
    std::vector<Claim> claims_;
};

// Every output is known before anything is analysed: none may replace an
// input or another output of this call. The figure module loaded and the
// output folder made; an exit status when the call is refused.
std::optional<int> plan(Options &o, Plan *p)
{
    const bool series = o.reading.input.series_last >= 0;
    p->per_file = std::max<size_t>(1, o.reading.input.columns.size());
    p->records = series ? 1 : o.records.size() * p->per_file;
    if (series && std::count(o.records.begin(), o.records.end(), "-"))
        return usage_error("--series: standard input ('-') cannot be one of the series' files");
    {
        Claims claims(o, *p);
        claims.records();
        if (std::string why = claims.first_clash(); !why.empty())
            return usage_error(why);
        if ((o.from == "-") + std::count(o.records.begin(), o.records.end(), "-") > 1)
            return usage_error("standard input ('-') can be read only once");
        claims.outputs();
        if (std::string why = claims.first_clash(); !why.empty())
            return usage_error(why);
    }
    if (!o.reading.response.path.empty()) {
        if (o.reading.response.path == "-")
            return usage_error("--irf '-': the response is read from a file, not standard input");
        Checksum sha;
        o.response = ReadResponseFile(o.reading.response, o.reading.input, sha.hook());
        if (!o.response->ok())
            return usage_error(o.response->error);
        o.response->sha256 = sha.hex();
    }
    // A figure asked for needs its module: without it nothing is done.
    if (!o.plot.empty())
        if (std::string why; !(o.draw_figure = LoadFigureModule(&why)))
            return usage_error(why);
    std::error_code ec;
    fs::create_directories(o.output, ec);
    if (ec || !fs::is_directory(o.output, ec))
        return usage_error("output folder '" + Shown(o.output) + "' cannot be made: " + ec.message());
    return std::nullopt;
}

// The files being analysed: the first record of a file to need it reads it,
// its other columns share it, and it is let go when its last column is done.
class OpenFiles {
public:
    OpenFiles(const Options &o, const Plan &p) : o_(o), p_(p) {}

    const FileRead &take(size_t f)
    {
        Slot *slot;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto [it, fresh] = slots_.try_emplace(f);
            if (fresh)
                it->second.left = p_.per_file;
            slot = &it->second;
        }
        std::call_once(slot->once, [&] { slot->read = read_file(o_.records[f], o_); });
        return slot->read;
    }
    void done(size_t f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = slots_.find(f);
        if (--it->second.left == 0)
            slots_.erase(it);
    }

private:
    struct Slot {
        std::once_flag once;
        FileRead read;
        size_t left = 0;   // its columns not yet done
    };
    const Options &o_;
    const Plan &p_;
    std::mutex mutex_;
    std::map<size_t, Slot> slots_;   // by file; a node stays in place while others come and go
};

// What is kept of a record once it is analysed and written, until it is
// reported: its messages for standard error and its row of the summary.
struct RecordReport {
    bool ok = false;
    bool warned = false;   // its reading gave warnings
    std::string messages;
    std::string row;
};

// Read, analyse and write record `i`; `workers` share out its analysis.
RecordReport analyse_record(size_t i, const Options &o, const Plan &p, OpenFiles &files, Workers *workers)
{
    Job j = job_of(o, p, i);
    const FileRead &f = files.take(j.file);
    // A file refused as a whole gives one record, which every column shares.
    const PreparedRecord &read = f.records[std::min(j.column, f.records.size() - 1)];
    try {
        analyse_job(j, read, f.sha256, o, workers);
    } catch (const std::exception &e) {
        // Running out of memory refuses this record alone: the others go on.
        j.ok = false;
        j.message = "record '" + Shown(j.record + j.suffix) + "' could not be analysed: " + Failure(e);
    }
    RecordReport r;
    r.ok = j.ok;
    std::vector<std::string> warnings = read.result.warnings;
    if (j.ok)
        for (std::string &w : AnalysisWarnings(j.record, j.analysed))
            warnings.push_back(std::move(w));
    r.warned = !warnings.empty();
    if (!o.quiet)
        for (const std::string &w : warnings)
            r.messages += "vortamel: warning: " + std::string(w.c_str()) + "\n";
    if (!j.ok)
        r.messages += "vortamel: " + std::string(j.message.c_str()) + "\n";
    if (!o.summary.empty()) {
        r.row = SummaryRow(j.record + j.suffix, read, j.ok ? &j.analysed : nullptr, j.message);
    }
    files.done(j.file);
    return r;
}

// The summary table, row by row as the records are reported: into its file,
// which takes its name once complete, or onto standard output.
class SummaryTable {
public:
    explicit SummaryTable(const std::string &name) : name_(name)
    {
        if (!name_.empty() && name_ != "-")
            open_ = file_.open(name_, &why_);
        add(SummaryHeader());
    }
    bool on_standard_output() const { return name_ == "-"; }
    void add(const std::string &text)
    {
        if (on_standard_output())
            std::fputs(text.c_str(), stdout);
        else if (open_)
            file_.write(text);
    }
    // The file completed; false, with the reason in *why, when it could
    // not be written.
    bool finish(std::string *why)
    {
        if (name_.empty() || on_standard_output())
            return true;
        if (open_ && file_.commit(&why_))
            return true;
        *why = why_;
        return false;
    }
    const std::string &name() const { return name_; }

private:
    const std::string name_;   // empty: no summary
    OutputFile file_;
    bool open_ = false;
    std::string why_;
};

// The records' reports in the order of the records, each written as soon as
// every record before it is: its messages on standard error, its row in the
// summary. A report that comes early waits here.
class InOrder {
public:
    InOrder(SummaryTable &summary, ProgressLine &progress)
        : summary_(summary), progress_(progress),
          rows_on_terminal_(summary.on_standard_output() && isatty(STDOUT_FILENO))
    {
    }
    void report(size_t i, RecordReport r)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        early_.emplace(i, std::move(r));
        for (auto it = early_.begin(); it != early_.end() && it->first == next_; it = early_.erase(it), next_++) {
            const RecordReport &now = it->second;
            if (!now.messages.empty() || rows_on_terminal_)
                progress_.erase();
            std::fwrite(now.messages.data(), 1, now.messages.size(), stderr);
            summary_.add(now.row);
            (now.ok ? analysed_ : refused_)++;
            warned_ += now.ok && now.warned;
            progress_.done();
        }
    }
    bool all_ok() const { return refused_ == 0; }
    // "300 analysed, 2 refused, 23 with warnings": the records written, those
    // refused or not written, and those of the first with warnings.
    std::string tally() const
    {
        return std::to_string(analysed_) + " analysed, " + std::to_string(refused_) + " refused, "
               + std::to_string(warned_) + " with warnings";
    }

private:
    SummaryTable &summary_;
    ProgressLine &progress_;
    const bool rows_on_terminal_;
    std::mutex mutex_;
    std::map<size_t, RecordReport> early_;   // by record
    size_t next_ = 0;                        // the first record not yet reported
    size_t analysed_ = 0, refused_ = 0, warned_ = 0;
};

// Every record read, analysed, written and reported, one per worker (a
// record alone on the whole team); true when each was.
bool run(const Options &o, const Plan &p, SummaryTable &summary)
{
    // No window and no terminal: each thread draws its screens headless.
    graph_allow_window(false);
    Workers team(o.jobs);
    if (!o.quiet && team.threads() < o.jobs)
        std::fprintf(stderr, "vortamel: warning: %d of %d threads could be started; going on with them\n",
                     team.threads(), o.jobs);
    ProgressLine progress(p.records, !o.quiet && p.records > 1 && isatty(STDERR_FILENO));
    OpenFiles files(o, p);
    InOrder reports(summary, progress);
    if (p.records == 1) {
        reports.report(0, analyse_record(0, o, p, files, &team));
    } else {
        // One record at a time to each worker, in their order: the records
        // waiting to be reported are those that overtook a slower one.
        team.run((int)p.records, 1, [&](int begin, int end) {
            for (int i = begin; i < end; i++)
                reports.report(i, analyse_record(i, o, p, files, nullptr));
        });
        if (!o.quiet)
            std::fprintf(stderr, "vortamel: %s\n", reports.tally().c_str());
    }
    return reports.all_ok();
}

// The exit status: 0 when every record and the summary were written, else
// 2, a summary that could not be written named.
int report(bool records_ok, SummaryTable &summary)
{
    std::string why;
    if (!summary.finish(&why)) {
        std::fprintf(stderr, "vortamel: summary '%s' could not be written: %s\n", Shown(summary.name()).c_str(),
                     why.c_str());
        return 2;
    }
    return records_ok ? 0 : 2;
}

}   // namespace

int RunCommandLine(int argc, char **argv)
{
    Options o;
    if (std::optional<int> status = parse(argc, argv, o))
        return *status;
    if (o.jobs == 0)
        if (std::string why = DefaultThreads(std::getenv(THREADS_VARIABLE), &o.jobs); !why.empty())
            return usage_error(why);
    Plan p;
    if (std::optional<int> status = plan(o, &p))
        return *status;
    SummaryTable summary(o.summary);
    const bool records_ok = run(o, p, summary);
    return report(records_ok, summary);
}
