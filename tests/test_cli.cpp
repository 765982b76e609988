// The command line: records in, results files, screen images, JSON
// documents and the summary out, byte for byte what the dialog writes, the
// same for every number of jobs; refusals, usage errors, inputs never
// replaced, standard input, no window and no key wait.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "core/analysis.h"
#include "core/record.h"
#include "readers/record_file.h"
#include "tests/scratch_dir.h"
#include "vortamel/version.h"

namespace {

class Cli : public ScratchDir {
protected:
    std::string out, errtext;

    // Every file below dir (but the run's own stdout and stderr) and its bytes.
    std::map<std::string, std::string> files(const std::string &sub = "")
    {
        std::map<std::string, std::string> f;
        if (DIR *d = opendir(at(sub).c_str())) {
            while (dirent *e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != ".." && n[0] != '~')
                    f[n] = slurp(sub.empty() ? n : sub + "/" + n);
            }
            closedir(d);
        }
        return f;
    }
    // The program with `args` in dir; its exit status.
    int run(const std::string &args, const std::string &input = "/dev/null")
    {
        std::string cmd =
            "cd '" + dir + "' && timeout 120 '" VORTAMEL_BIN "' " + args + " < " + input + " > ~stdout 2> ~stderr";
        int status = std::system(cmd.c_str());
        out = slurp("~stdout");
        errtext = slurp("~stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

std::string exponential(double lambda, int n, double total = 10000)
{
    std::string text;
    char buf[64];
    for (int i = 0; i < n; i++) {
        std::snprintf(buf, sizeof buf, "%.6f\n", total * (1 - std::exp(-lambda * (i + 1))));
        text += buf;
    }
    return text;
}

TEST_F(Cli, Help)
{
    EXPECT_EQ(run("--help"), 0);
    for (const char *option :
         {"--from", "--output", "--no-image", "--summary", "--plot", "--jobs", "--quiet", "--version", "RECORD"})
        EXPECT_NE(out.find(option), std::string::npos) << option << " missing from:\n" << out;
    const std::string help = out;
    EXPECT_EQ(run("-h"), 0);
    EXPECT_EQ(out, help);
    EXPECT_EQ(run("-qh"), 0);
    EXPECT_EQ(out, help);
}

// The version of project() in CMakeLists.txt is the one --version prints,
// the JSON's and the screen image's mark's.
TEST_F(Cli, OneVersionEverywhere)
{
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(out, "vortamel " VORTAMEL_VERSION "\n");
    write("a.txt", exponential(0.01, 300));
    ASSERT_EQ(run("-o out a.txt"), 0) << errtext;
    const nlohmann::json doc = nlohmann::json::parse(slurp("out/a.json"));
    EXPECT_EQ(doc["program"], (nlohmann::json{{"name", "vortamel"}, {"version", VORTAMEL_VERSION}}));
    // The PNG's text chunk whole: its length, its type, key and text.
    const std::string text = std::string("Software") + '\0' + "Vortamel " VORTAMEL_VERSION " screen image";
    const std::string chunk = std::string(3, '\0') + (char)text.size() + "tEXt" + text;
    EXPECT_NE(slurp("out/a.png").find(chunk), std::string::npos);
}

TEST_F(Cli, UsageErrorsDoNothing)
{
    write("a.txt", exponential(0.01, 300));
    write("x.png", exponential(0.01, 300));
    std::system(("mkdir '" + at("p") + "' '" + at("q") + "' && cp '" + at("a.txt") + "' '" + at("p/a.txt") + "' && cp '"
                 + at("a.txt") + "' '" + at("q/a.txt") + "'")
                    .c_str());
    const std::map<std::string, std::string> before = files();
    struct {
        std::string args, message;
    } cases[] = {
        {"-q", "no record given"},
        {"--frobnicate a.txt", "frobnicate"},
        {"-j 0 a.txt", "jobs"},
        {"x.png", "would replace the record 'x.png'"},
        {"p/a.txt q/a.txt", "would replace the output of record 'p/a.txt'"},
        {"a.txt a.txt", "given twice"},
        {"- -", "standard input"},
        {"--summary a.txt a.txt", "summary 'a.txt' would replace the record 'a.txt'"},
        {"-o a.txt/out p/a.txt", "cannot be made"},
        {"--bootstrap 0 a.txt", "--bootstrap '0': not a number of resamples (1 to 10000)"},
        {"--bootstrap 10001 a.txt", "--bootstrap '10001'"},
        {"--bootstrap 20 --no-refine a.txt", "it cannot go with --no-refine"},
        {"--seed -1 a.txt", "--seed '-1': not a seed"},
        {"--seed 18446744073709551616 a.txt", "--seed '18446744073709551616'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.args), 2) << c.args;
        EXPECT_NE(errtext.find(c.message), std::string::npos) << c.args << ": " << errtext;
        EXPECT_EQ(files(), before) << c.args << ": something was written";
    }
}

// Each output is what the dialog writes for the record: the results file
// byte for byte, the image pixel for pixel (the golden files were written by
// the dialog); the same files for one job and for eight.
TEST_F(Cli, OutputsAreTheDialogsForEveryNumberOfJobs)
{
    const std::string golden = VORTAMEL_SOURCE_DIR "/tests/golden";
    const std::vector<std::string> names = {"two_step", "short", "poisson_noise", "single_value", "lognormal_broad"};
    std::string args;
    for (const std::string &n : names)
        args += " '" + golden + "/records/" + n + ".txt'";
    ASSERT_EQ(run("-q -j 1 -o one --summary one.csv" + args), 0) << errtext;
    ASSERT_EQ(run("-q -j 8 -o eight --summary eight.csv" + args), 0) << errtext;
    EXPECT_EQ(errtext, "");
    std::map<std::string, std::string> one = files("one"), eight = files("eight");
    EXPECT_EQ(one.size(), 3 * names.size());
    EXPECT_TRUE(one == eight) << "-j 1 and -j 8 differ";
    EXPECT_EQ(slurp("one.csv"), slurp("eight.csv"));
    for (const std::string &n : names) {
        std::ifstream f(golden + "/expected/" + n + ".txt", std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        EXPECT_TRUE(one[n + ".results.txt"] == s.str()) << n;
        std::string cmp = "compare -metric AE '" + at("one/" + n + ".png") + "' '" + golden + "/expected/" + n
                          + ".png' null: 2> '" + at("~ae") + "'";
        std::system(cmp.c_str());
        EXPECT_EQ(slurp("~ae"), "0") << n << ": pixels differ";
    }
}

TEST_F(Cli, OneRefusalAmongGoodRecords)
{
    write("good.txt", exponential(0.01, 500));
    write("bad.txt", "1\n2\nfoo\n");
    write("also.txt", exponential(0.1, 200));
    EXPECT_EQ(run("good.txt bad.txt also.txt --summary -"), 2);
    EXPECT_EQ(errtext,
              "vortamel: data file 'bad.txt': line 3: 'foo' is not a number\n"
              "vortamel: 2 analysed, 1 refused, 0 with warnings\n");
    for (const std::string n : {"good", "also"})
        for (const std::string ext : {".results.txt", ".png", ".json"})
            EXPECT_TRUE(exists(n + ext)) << n + ext;
    EXPECT_FALSE(exists("bad.results.txt"));
    // The summary keeps the order of the command line.
    std::vector<std::string> rows;
    std::stringstream s(out);
    for (std::string l; std::getline(s, l);)
        rows.push_back(l);
    ASSERT_EQ(rows.size(), 4u) << out;
    EXPECT_EQ(rows[0].substr(0, 37), "record,status,message,total,meanlife,");
    EXPECT_EQ(rows[1].substr(0, 13), "good.txt,ok,,");
    // Every column of the header, empty for a refused record but the bin width's source.
    const std::string refused = "bad.txt,refused,data file 'bad.txt': line 3: 'foo' is not a number,";
    const auto commas = [](const std::string &t) { return std::count(t.begin(), t.end(), ','); };
    EXPECT_EQ(rows[2],
              refused + std::string(13, ',') + "none" + std::string(commas(rows[0]) - commas(refused) - 13, ','));
    EXPECT_EQ(rows[3].substr(0, 13), "also.txt,ok,,");
}

// The rows of a summary (no field quoted), each by its header's names.
std::vector<std::map<std::string, std::string>> summary_cells(const std::string &csv)
{
    std::vector<std::vector<std::string>> lines;
    std::stringstream s(csv);
    for (std::string l; std::getline(s, l);) {
        lines.emplace_back();
        std::stringstream f(l + ",");
        for (std::string field; std::getline(f, field, ',');)
            lines.back().push_back(field);
    }
    std::vector<std::map<std::string, std::string>> rows;
    for (size_t r = 1; r < lines.size(); r++) {
        EXPECT_EQ(lines[r].size(), lines[0].size()) << "row " << r << " of\n" << csv;
        rows.emplace_back();
        for (size_t c = 0; c < lines[0].size() && c < lines[r].size(); c++)
            rows.back()[lines[0][c]] = lines[r][c];
    }
    return rows;
}

// Per line of `text`, its first comma-separated field.
std::vector<std::string> first_fields(const std::string &text)
{
    std::vector<std::string> fields;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);)
        fields.push_back(l.substr(0, l.find(',')));
    return fields;
}

// Counts per bin at three rates, a record per column; `short_line` (from 1)
// lacks the last column.
std::string three_columns(int bins, int short_line = 0)
{
    std::string text = "time a b c\n";
    char buf[128];
    for (int i = 0; i < bins; i++) {
        std::snprintf(buf, sizeof buf, "%d %.0f %.0f", i, 1000 * std::exp(-0.02 * i), 20 * std::exp(-0.05 * i));
        text += buf;
        if (i + 2 != short_line) {
            std::snprintf(buf, sizeof buf, " %.0f", 500 * std::exp(-0.1 * i));
            text += buf;
        }
        text += '\n';
    }
    return text;
}

// Several columns of one file, a file refused as a whole after a slow one,
// warnings and refusals: every output, the summary and standard error the
// same for one job and for eight, the rows and the messages in the records'
// order though the refused records are done first.
TEST_F(Cli, BatchInTheRecordsOrderForEveryNumberOfJobs)
{
    write("t1.csv", three_columns(3000, 300));
    write("broken.txt", "1\n2\nfoo\n");
    write("t2.csv", three_columns(400));
    const std::string args = " --no-image --counts --column 2-4 t1.csv broken.txt t2.csv";
    ASSERT_EQ(run("-j 1 -o one --summary one.csv" + args), 2);
    const std::string errors = errtext;
    ASSERT_EQ(run("-j 8 -o eight --summary eight.csv" + args), 2);
    EXPECT_EQ(errtext, errors);
    EXPECT_EQ(slurp("one.csv"), slurp("eight.csv"));
    const std::map<std::string, std::string> one = files("one");
    EXPECT_EQ(one.size(), 2u * 5);
    EXPECT_TRUE(one == files("eight")) << "-j 1 and -j 8 differ";

    EXPECT_EQ(
        first_fields(slurp("one.csv")),
        (std::vector<std::string>{"record", "t1.csv.col2", "t1.csv.col3", "t1.csv.col4", "broken.txt.col2",
                                  "broken.txt.col3", "broken.txt.col4", "t2.csv.col2", "t2.csv.col3", "t2.csv.col4"}));
    const std::vector<std::string> expected = {
        "vortamel: warning: data file 't1.csv': column 3: the record holds ",
        "vortamel: data file 't1.csv': column 4: line 300: column 4 is beyond the line's 3 numbers",
        "vortamel: data file 'broken.txt': column 2: line 1: column 2 is beyond the line's 1 numbers",
        "vortamel: data file 'broken.txt': column 3: line 1: column 3 is beyond the line's 1 numbers",
        "vortamel: data file 'broken.txt': column 4: line 1: column 4 is beyond the line's 1 numbers",
        "vortamel: warning: data file 't2.csv': column 3: the record holds ",
        "vortamel: 5 analysed, 4 refused, 2 with warnings",
    };
    std::vector<std::string> lines;
    std::stringstream s(errors);
    for (std::string l; std::getline(s, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), expected.size()) << errors;
    for (size_t i = 0; i < lines.size(); i++)
        EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]) << "line " << i + 1 << " of\n" << errors;
}

// The summary's columns of the reading, after the columns it had before
// them: the bins analysed (rebinning leaves out an incomplete group), the
// background, and the table's column, a refused record's too. The tally
// of a batch ends standard error; -q leaves it out, as a single record does.
TEST_F(Cli, SummaryOfTheReadingAndTheTally)
{
    write("t.csv", three_columns(400, 300));
    write("broken.txt", "1\n2\nfoo\n");
    ASSERT_EQ(run("--no-image --counts --column 2-4 --start 3 --end 299 --rebin 2 --background 0.5 --summary s.csv "
                  "t.csv broken.txt"),
              2);
    EXPECT_TRUE(errtext.ends_with("\nvortamel: 2 analysed, 4 refused, 1 with warnings\n")) << errtext;
    const std::string csv = slurp("s.csv");
    const std::string header = csv.substr(0, csv.find('\n') + 1);
    // The refined distribution's columns after the earlier table's, `column` last of those.
    EXPECT_NE(header.find(",bin_width_s,bin_width_source,meanlife_s,k_median_per_s,k_q10_per_s,k_q25_per_s,"
                          "k_q75_per_s,k_q90_per_s,k_mode_per_s,tau_median_s,tau_q10_s,tau_q25_s,tau_q75_s,"
                          "tau_q90_s,tau_mode_s,chi2_per_bin,residual_max,residual_max_bin,first_bin,last_bin,"
                          "background_per_bin,column,refined_k_median,"),
              std::string::npos)
        << header;
    // Then the best discrete model's, the mean lifetimes, the verdict, and the response's last.
    EXPECT_NE(header.find(",refined_chi2_per_bin,refined_residual_max,refined_residual_max_bin,"
                          "refined_iterations,discrete_n,discrete_tau1,"),
              std::string::npos)
        << header;
    EXPECT_NE(header.find(",discrete_tau_amp_s,discrete_tau_int_s,tau_amp,tau_amp_s,tau_int,tau_int_s,"
                          "refined_tau_amp,refined_tau_amp_s,refined_tau_int,refined_tau_int_s,"),
              std::string::npos)
        << header;
    EXPECT_TRUE(
        header.ends_with(",distribution_needed,irf_sha256,irf_fwhm_bins,irf_fwhm_s,irf_shift_bins,"
                         "irf_background,irf_tail_start\n"))
        << header;
    const std::vector<std::map<std::string, std::string>> rows = summary_cells(csv);
    ASSERT_EQ(rows.size(), 6u) << csv;
    struct {
        const char *record, *status, *first_bin, *last_bin, *background, *column;
    } want[] = {
        {"t.csv.col2", "ok", "3", "298", "0.5", "2"},    {"t.csv.col3", "ok", "3", "298", "0.5", "3"},
        {"t.csv.col4", "refused", "", "", "", "4"},      {"broken.txt.col2", "refused", "", "", "", "2"},
        {"broken.txt.col3", "refused", "", "", "", "3"}, {"broken.txt.col4", "refused", "", "", "", "4"},
    };
    for (size_t r = 0; r < rows.size(); r++) {
        std::map<std::string, std::string> row = rows[r];
        EXPECT_EQ(row["record"], want[r].record);
        EXPECT_EQ(row["status"], want[r].status) << row["record"];
        EXPECT_EQ(row["first_bin"], want[r].first_bin) << row["record"];
        EXPECT_EQ(row["last_bin"], want[r].last_bin) << row["record"];
        EXPECT_EQ(row["background_per_bin"], want[r].background) << row["record"];
        EXPECT_EQ(row["column"], want[r].column) << row["record"];
        EXPECT_EQ(row["bin_width_source"], "none") << row["record"];
    }

    // A file of values alone has no column; -q and a single record: no tally.
    write("a.txt", exponential(0.01, 300));
    write("b.txt", exponential(0.02, 300));
    ASSERT_EQ(run("--no-image --summary - a.txt b.txt"), 0) << errtext;
    EXPECT_EQ(errtext, "vortamel: 2 analysed, 0 refused, 0 with warnings\n");
    for (const std::map<std::string, std::string> &row : summary_cells(out)) {
        EXPECT_EQ(row.at("column"), "");
        EXPECT_EQ(row.at("first_bin"), "0");
        EXPECT_EQ(row.at("last_bin"), "299");
        EXPECT_EQ(row.at("background_per_bin"), "");
    }
    ASSERT_EQ(run("-q --no-image a.txt b.txt"), 0);
    EXPECT_EQ(errtext, "");
    ASSERT_EQ(run("--no-image a.txt"), 0);
    EXPECT_EQ(errtext, "");
}

// --from: the records of a list, after those of the command line, from a
// file or from standard input; a "\r" before the line end dropped, lines of
// blanks skipped, blanks inside a path kept.
TEST_F(Cli, RecordsFromAList)
{
    write("a.txt", exponential(0.01, 300));
    write("b c.txt", exponential(0.05, 300));
    write("d.txt", exponential(0.1, 300));
    write("list", "b c.txt\r\n\n \t\nd.txt");
    ASSERT_EQ(run("-q --no-image --summary - a.txt --from list"), 0) << errtext;
    EXPECT_EQ(first_fields(out), (std::vector<std::string>{"record", "a.txt", "b c.txt", "d.txt"}));
    EXPECT_TRUE(exists("b c.results.txt"));
    ASSERT_EQ(run("-q --no-image -o in --summary - --from -", "list"), 0) << errtext;
    EXPECT_EQ(first_fields(out), (std::vector<std::string>{"record", "b c.txt", "d.txt"}));
    EXPECT_TRUE(slurp("in/d.json") == slurp("d.json"));

    // Refused before anything is done: a list that cannot be read, standard
    // input read twice.
    write("dash", "a.txt\n-\n");
    const std::map<std::string, std::string> before = files();
    struct {
        std::string args, input, message;
    } cases[] = {
        {"--from missing a.txt", "/dev/null",
         "vortamel: --from 'missing': cannot be read: No such file or directory\n"},
        {"--from in a.txt", "/dev/null", "vortamel: --from 'in': cannot be read: Is a directory\n"},
        {"--from - -", "list", "vortamel: standard input ('-') can be read only once\n"},
        {"--from -", "dash", "vortamel: standard input ('-') can be read only once\n"},
        {"--from /dev/null", "/dev/null", "vortamel: no record given (see --help)\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.args, c.input), 2) << c.args;
        EXPECT_EQ(errtext, c.message) << c.args;
        EXPECT_EQ(files(), before) << c.args << ": something was written";
    }
}

// The JSON document parses, names its record and round-trips every F of the
// table exactly; standard input is a record like any other.
TEST_F(Cli, JsonOfARecordFromStandardInput)
{
    const std::string text = exponential(0.02, 3000, 5e4);
    write("decay.txt", text);
    ASSERT_EQ(run("- --no-image", "decay.txt"), 0) << errtext;
    EXPECT_FALSE(exists("stdin.png"));
    nlohmann::json j = nlohmann::json::parse(slurp("stdin.json"));
    EXPECT_EQ(j["program"]["name"], "vortamel");
    EXPECT_EQ(j["record"]["path"], "-");
    EXPECT_EQ(j["record"]["values_read"], 3000);
    EXPECT_EQ(j["record"]["total"], 50000);
    EXPECT_EQ(j["record"]["sha256"].get<std::string>().size(), 64u);
    vortamel::RecordResult r = vortamel::ParseRecord(text, "decay");
    ASSERT_TRUE(r.ok());
    vortamel::Analysis a = vortamel::Analyse(r.record);
    ASSERT_EQ(j["distribution"]["F"].size(), 415u);
    for (int k = 0; k < 415; k++) {
        float F = (float)j["distribution"]["F"][k].get<double>();
        EXPECT_EQ(std::memcmp(&F, &a.rows[k].F, sizeof F), 0) << "row " << k + 1;
        EXPECT_EQ(j["distribution"]["k"][k].get<double>(), a.rows[k].k);
    }
    EXPECT_EQ(j["phase"]["phi"].size(), 416u);
    EXPECT_TRUE(j["warnings"].empty());
    EXPECT_EQ(slurp("stdin.results.txt").size() > 0, true);

    // The checksum is that of the bytes read.
    ASSERT_EQ(std::system(("cd '" + dir + "' && sha256sum decay.txt | cut -c1-64 > ~sum").c_str()), 0);
    EXPECT_EQ(j["record"]["sha256"].get<std::string>() + "\n", slurp("~sum"));
}

// With a display named and standard input never ending, a run neither opens
// a window nor waits.
TEST_F(Cli, NoWindowAndNoKeyWait)
{
    write("decay.txt", exponential(0.01, 400));
    // Standard input: a FIFO whose writer never writes.
    std::string cmd = "cd '" + dir + "' && mkfifo ~in && { sleep 300 > ~in & echo $! > ~writer; } && "
                      "DISPLAY=:93 LD_DEBUG=libs LD_DEBUG_OUTPUT=ld timeout 60 '" VORTAMEL_BIN
                      "' decay.txt < ~in > /dev/null 2>&1; echo $? > ~status; kill $(cat ~writer)";
    std::system(cmd.c_str());
    EXPECT_EQ(slurp("~status"), "0\n");
    std::string loaded;
    for (const auto &[name, text] : files())
        if (name.rfind("ld.", 0) == 0)
            loaded += text;
    EXPECT_NE(loaded.find("libc.so.6"), std::string::npos);
    EXPECT_EQ(loaded.find("libSDL2"), std::string::npos);
}

// A table as an instrument writes it: a header, a time column in
// nanoseconds, counts per bin with a rising edge and a flat background.
std::string instrument_table(int bins, double width_ns)
{
    std::string text = "# exported by the counting board\nTime[ns];Counts;Other\n";
    char buf[128];
    for (int i = 0; i < bins; i++) {
        double t = i * width_ns;
        double counts = i < 5 ? 200.0 * i : 4 + std::round(1000 * std::exp(-0.05 * (i - 5)));
        std::snprintf(buf, sizeof buf, "%.4f;%.0f;%d\n", t, counts, i % 7);
        text += buf;
    }
    return text;
}

// The background where the counts are, the start a time after the peak, and
// the channels past the converter's range that a tail would average in.
TEST_F(Cli, BackgroundBinsAndAStartAfterThePeak)
{
    std::string table = instrument_table(600, 0.016);
    for (int i = 600; i < 640; i++)
        table += std::to_string(i * 0.016) + ";0;0\n";
    write("board.csv", table);
    const std::string read = "-q --no-image --counts --column 2 --time-column 1 --time-unit ns ";
    ASSERT_EQ(run(read + "--background range:300-599 --start peak+0.05ns board.csv"), 0) << errtext;
    nlohmann::json j = nlohmann::json::parse(slurp("board.json"));
    EXPECT_EQ(j["input"]["first_bin"], 5 + 3);   // 3.125 bins after the peak at bin 5
    EXPECT_DOUBLE_EQ(j["input"]["background_per_bin"].get<double>(), 4);
    EXPECT_EQ(j["options"]["background"], "range:300-599");
    EXPECT_EQ(j["options"]["start"], "peak+0.05ns");

    ASSERT_EQ(run("--no-image --counts --column 2 --background tail:100 board.csv"), 0) << errtext;
    EXPECT_NE(errtext.find("the background's bins 540 to 639 hold 40 zeros in a row (bins 600 to 639)"),
              std::string::npos)
        << errtext;
    EXPECT_NE(errtext.find("range:A-B"), std::string::npos) << errtext;
}

// The refined distribution beside the phase function's: the JSON's
// "refined" with the keys of "summary" and "fit", its numbers those of the
// summary's refined_ columns; --no-refine leaves the object out and the
// columns empty, and changes nothing else.
TEST_F(Cli, RefinedDistributionAndNoRefine)
{
    write("board.csv", instrument_table(600, 0.016));
    const std::string options =
        "-q --no-image --counts --column 2 --time-column 1 --time-unit ns --start peak "
        "--background tail:50 --summary s.csv board.csv";
    ASSERT_EQ(run(options), 0) << errtext;
    const nlohmann::json j = nlohmann::json::parse(slurp("board.json"));
    const nlohmann::json &r = j["refined"];
    for (const char *array : {"k", "F", "density"})
        ASSERT_EQ(r[array].size(), 415u) << array;
    EXPECT_EQ(r["k"], j["distribution"]["k"]);
    auto keys = [](const nlohmann::json &o) {
        std::vector<std::string> k;
        for (const auto &[key, value] : o.items())
            k.push_back(key);
        return k;
    };
    EXPECT_EQ(keys(r["summary"]), keys(j["summary"]));
    EXPECT_EQ(keys(r["fit"]), keys(j["fit"]));
    EXPECT_TRUE(r["method"] == "chi2" || r["method"] == "stall") << r["method"];
    EXPECT_GT(r["iterations"].get<int>(), 0);
    // The decay rate is 0.05 per bin: 3.1e9 per second.
    EXPECT_NEAR(std::log(r["summary"]["k_median_per_s"].get<double>() / 3.125e9), 0, 0.05);
    std::map<std::string, std::string> cell = summary_cells(slurp("s.csv"))[0];
    EXPECT_EQ(std::stod(cell["refined_k_median"]), r["summary"]["k_median"].get<double>());
    EXPECT_EQ(std::stod(cell["refined_tau_median_s"]), r["summary"]["tau_median_s"].get<double>());
    EXPECT_EQ(std::stod(cell["refined_chi2_per_bin"]), r["fit"]["chi2_per_bin"].get<double>());
    EXPECT_EQ(std::stoi(cell["refined_iterations"]), r["iterations"].get<int>());

    // Without the refined distribution there is no verdict either; without
    // the discrete fits, neither; nothing else changes.
    for (const char *left_out : {"--no-refine ", "--no-discrete "}) {
        const std::string stage = left_out == std::string("--no-refine ") ? "refined" : "discrete";
        ASSERT_EQ(run(left_out + options), 0) << errtext;
        nlohmann::json without = nlohmann::json::parse(slurp("board.json"));
        EXPECT_FALSE(without.contains(stage) || without.contains("distribution_needed")) << left_out;
        without[stage] = j[stage];
        without["distribution_needed"] = j["distribution_needed"];
        EXPECT_EQ(without, j) << left_out;
        const std::map<std::string, std::string> empty = summary_cells(slurp("s.csv"))[0];
        for (const auto &[name, value] : empty)
            if (name.starts_with(stage + "_") || name == "distribution_needed")
                EXPECT_EQ(value, "") << left_out << name;
            else
                EXPECT_EQ(value, cell[name]) << left_out << name;
    }
}

// Resampled bands: in the JSON for both estimates, the refined median's
// interval in the summary, the same bits for one job and for four, another
// seed another draw.
TEST_F(Cli, ResampledBands)
{
    write("board.csv", instrument_table(600, 0.016));
    const std::string options =
        "-q --no-image --counts --column 2 --time-column 1 --time-unit ns --start peak "
        "--background tail:50 --bootstrap 8 --summary s.csv board.csv";
    ASSERT_EQ(run("-j1 " + options), 0) << errtext;
    const std::string one = slurp("board.json"), one_csv = slurp("s.csv");
    const nlohmann::json j = nlohmann::json::parse(one);
    for (const nlohmann::json *b : {&j["bands"], &j["refined"]["bands"]}) {
        EXPECT_EQ((*b)["resamples"], 8);
        for (const char *row : {"F_q05", "F_q50", "F_q95", "density_q05", "density_q95"})
            ASSERT_EQ((*b)[row].size(), 415u) << row;
        for (size_t i = 0; i < 415; i++)
            EXPECT_LE((*b)["F_q05"][i].get<double>(), (*b)["F_q95"][i].get<double>()) << i;
        const nlohmann::json &sum = (*b)["summary"];
        EXPECT_LT(sum["k_median_q05"].get<double>(), sum["k_median_q95"].get<double>());
        EXPECT_GT(sum["tau_median_s_sd"].get<double>(), 0);
    }
    // The refined median lies inside its interval; the summary has it as the JSON does.
    const nlohmann::json &rb = j["refined"]["bands"]["summary"];
    const double median = j["refined"]["summary"]["k_median"].get<double>();
    EXPECT_LE(rb["k_median_q05"].get<double>(), median);
    EXPECT_GE(rb["k_median_q95"].get<double>(), median);
    std::map<std::string, std::string> cell = summary_cells(one_csv)[0];
    EXPECT_EQ(std::stod(cell["refined_k_median_q05"]), rb["k_median_q05"].get<double>());
    EXPECT_EQ(std::stod(cell["refined_tau_median_s_q95"]), rb["tau_median_s_q95"].get<double>());

    ASSERT_EQ(run("-j4 " + options), 0) << errtext;
    EXPECT_EQ(slurp("board.json"), one);
    EXPECT_EQ(slurp("s.csv"), one_csv);
    ASSERT_EQ(run("-j4 --seed 7 " + options), 0) << errtext;
    EXPECT_NE(nlohmann::json::parse(slurp("board.json"))["refined"]["bands"], j["refined"]["bands"]);
    // Without --bootstrap, no bands and empty intervals.
    ASSERT_EQ(run("-q --no-image --counts --column 2 --time-column 1 --time-unit ns --start peak "
                  "--background tail:50 --summary s.csv board.csv"),
              0);
    EXPECT_FALSE(nlohmann::json::parse(slurp("board.json")).contains("bands"));
    EXPECT_EQ(summary_cells(slurp("s.csv"))[0]["refined_k_median_q05"], "");
}

TEST_F(Cli, InstrumentTableWithPhysicalUnits)
{
    write("board.csv", instrument_table(600, 0.016));
    ASSERT_EQ(run("-q --no-image --counts --column 2 --time-column 1 --time-unit ns --start peak "
                  "--background tail:50 --summary s.csv board.csv"),
              0)
        << errtext;
    nlohmann::json j = nlohmann::json::parse(slurp("board.json"));
    EXPECT_EQ(j["record"]["bin_width_source"], "time column");
    EXPECT_NEAR(j["record"]["bin_width_s"].get<double>(), 0.016e-9, 1e-20);
    // The options typed: flags as true, numbers as numbers, other values as typed.
    EXPECT_EQ(j["options"], (nlohmann::json{{"background", "tail:50"},
                                            {"column", 2},
                                            {"counts", true},
                                            {"start", "peak"},
                                            {"time-column", 1},
                                            {"time-unit", "ns"}}));
    ASSERT_EQ(j["input"]["header"].size(), 2u);
    EXPECT_EQ(j["input"]["header"][1], "Time[ns];Counts;Other");
    EXPECT_EQ(j["input"]["first_bin"], 5);
    EXPECT_NEAR(j["input"]["background_per_bin"].get<double>(), 4, 0.5);
    ASSERT_EQ(j["distribution"]["k_per_s"].size(), 415u);
    for (int k = 0; k < 415; k += 50) {
        double per_bin = j["distribution"]["k"][k].get<double>();
        EXPECT_DOUBLE_EQ(j["distribution"]["k_per_s"][k].get<double>(), per_bin / 0.016e-9);
        EXPECT_DOUBLE_EQ(j["distribution"]["tau_s"][k].get<double>(), 0.016e-9 / per_bin);
    }
    // The decay rate is 0.05 per bin: 3.1e9 per second, a lifetime of 0.32 ns.
    EXPECT_NEAR(std::log(j["summary"]["k_median_per_s"].get<double>() / 3.125e9), 0, 0.15);
    EXPECT_NEAR(std::log(j["summary"]["tau_median_s"].get<double>() / 0.32e-9), 0, 0.15);
    // The fit's worst bin, in time from the first bin analysed.
    const nlohmann::json &fit = j["fit"];
    EXPECT_GT(fit["chi2_per_bin"].get<double>(), 0);
    EXPECT_GT(fit["chi2_terms"].get<int>(), 10);
    EXPECT_DOUBLE_EQ(fit["residual_max_time_s"].get<double>(), fit["residual_max_bin"].get<int>() * 0.016e-9);
    std::string csv = slurp("s.csv");
    // The summary's fit and reading columns are the JSON's.
    std::map<std::string, std::string> cell = summary_cells(csv)[0];
    EXPECT_EQ(std::stod(cell["chi2_per_bin"]), fit["chi2_per_bin"].get<double>());
    EXPECT_EQ(std::stod(cell["residual_max"]), fit["residual_max"].get<double>());
    EXPECT_EQ(std::stoi(cell["residual_max_bin"]), fit["residual_max_bin"].get<int>());
    EXPECT_EQ(std::stoi(cell["first_bin"]), j["input"]["first_bin"].get<int>());
    EXPECT_EQ(std::stoi(cell["last_bin"]), j["input"]["last_bin"].get<int>());
    EXPECT_EQ(std::stod(cell["background_per_bin"]), j["input"]["background_per_bin"].get<double>());
    EXPECT_EQ(cell["column"], "2 (Counts)");   // the number and the header's name
    EXPECT_NE(csv.find(",bin_width_s,bin_width_source,meanlife_s,k_median_per_s,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",time column,"), std::string::npos) << csv;

    // Without a width the physical columns are absent, not zero.
    ASSERT_EQ(run("-q --no-image --counts --column 2 --start peak --summary s.csv board.csv"), 0) << errtext;
    j = nlohmann::json::parse(slurp("board.json"));
    EXPECT_TRUE(j["record"]["bin_width_s"].is_null());
    EXPECT_EQ(j["record"]["bin_width_source"], "none");
    EXPECT_FALSE(j["distribution"].contains("k_per_s"));
    EXPECT_FALSE(j["summary"].contains("k_median_per_s"));
    csv = slurp("s.csv");
    EXPECT_NE(csv.find(",,none" + std::string(14, ',')), std::string::npos) << csv;
    EXPECT_FALSE(j["fit"].contains("residual_max_time_s"));

    // A time column's width is held to the bin widths an option may give:
    // 1e-300 s would make every rate in s^-1 1e300 times the rate per bin.
    std::string tiny;
    for (int i = 0; i < 600; i++)
        tiny += std::to_string(i) + "e-300 " + std::to_string(1000 - i) + "\n";
    write("tiny.txt", tiny);
    EXPECT_EQ(run("-q --no-image --counts --column 2 --time-column 1 tiny.txt"), 2);
    EXPECT_NE(errtext.find("the time column gives a bin width of 1e-300 s, outside 1e-18 s to 1e9 s"),
              std::string::npos)
        << errtext;
    EXPECT_FALSE(exists("tiny.json"));
}

// Counts per bin give the results of the cumulative file a user would have
// written; several columns give a record each.
TEST_F(Cli, CountsAndColumns)
{
    std::string hist, cumulative, table;
    double sum = 0;
    char buf[96];
    for (int i = 0; i < 400; i++) {
        double c = std::round(500 * std::exp(-0.02 * i)), d = std::round(300 * std::exp(-0.1 * i));
        sum += c;
        std::snprintf(buf, sizeof buf, "%.0f\n", c);
        hist += buf;
        std::snprintf(buf, sizeof buf, "%.0f\n", sum);
        cumulative += buf;
        std::snprintf(buf, sizeof buf, "%d,%.0f,%.0f\n", i, c, d);
        table += buf;
    }
    write("hist.txt", hist);
    write("cumulative.txt", cumulative);
    write("table.csv", table);
    ASSERT_EQ(run("-q --no-image cumulative.txt"), 0) << errtext;
    ASSERT_EQ(run("-q --no-image --counts hist.txt"), 0) << errtext;
    EXPECT_TRUE(slurp("hist.results.txt") == slurp("cumulative.results.txt"));

    ASSERT_EQ(run("-q --no-image --counts --column 2-3 table.csv"), 0) << errtext;
    EXPECT_TRUE(slurp("table.col2.results.txt") == slurp("cumulative.results.txt"));
    EXPECT_TRUE(exists("table.col3.json"));

    // Columns given again are added to the list: --column 2 --column 3 is --column 2,3.
    const std::string col3 = slurp("table.col3.results.txt");
    std::remove(at("table.col3.results.txt").c_str());
    ASSERT_EQ(run("-q --no-image --counts --column 2 --column 3 table.csv"), 0) << errtext;
    EXPECT_TRUE(slurp("table.col3.results.txt") == col3);
    EXPECT_EQ(nlohmann::json::parse(slurp("table.col3.json"))["options"]["column"], "2,3");

    // A long record is refused with the way out named, and taken with it.
    write("long.txt", exponential(0.001, 9000));
    EXPECT_EQ(run("-q --no-image long.txt"), 2);
    EXPECT_NE(errtext.find("--rebin auto"), std::string::npos) << errtext;
    ASSERT_EQ(run("-q --no-image --rebin auto long.txt"), 0) << errtext;
    nlohmann::json j = nlohmann::json::parse(slurp("long.json"));
    EXPECT_EQ(j["input"]["rebin"], 2);
    EXPECT_EQ(j["record"]["values_used"], 4500);
    EXPECT_EQ(nlohmann::json::parse(slurp("table.col3.json"))["record"]["column"], 3);
}

// A gamma spectrum of five channels as a multichannel analyser exports it.
std::string spectrum(int scale)
{
    std::string text = "Spectrum Name:\r\nElapsed Live Time:\t9.91\r\nChannel Data:\r\nChannel\tEnergy\tCounts\r\n";
    for (int i = 0; i < 5; i++)
        text += std::to_string(i) + "\t\t" + std::to_string(scale * (5 - i)) + "\r\n";
    return text;
}

// Spectra given on the line and in a list are one record, a bin per file,
// with one set of outputs named after the first file and one summary row.
TEST_F(Cli, SpectraAsOneSeries)
{
    const int scales[] = {400, 200, 100, 50};
    std::string names;
    for (int f = 0; f < 4; f++) {
        write("run" + std::to_string(f + 1) + ".tsv", spectrum(scales[f]));
        names += f == 0 ? "" : "run" + std::to_string(f + 1) + ".tsv\n";
    }
    write("list", names);
    ASSERT_EQ(run("-q --no-image --series 1-2 --column 2 --bin-width 10s --summary - run1.tsv --from list"), 0)
        << errtext;
    nlohmann::json j = nlohmann::json::parse(slurp("run1.json"));
    EXPECT_EQ(j["record"]["path"], "run1.tsv");
    EXPECT_EQ(j["record"]["values_read"], 4);
    EXPECT_EQ(j["record"]["total"], 7 * (400 + 200 + 100 + 50));   // channels 1 and 2 hold 4 and 3 times the scale
    EXPECT_EQ(j["record"]["bin_width_s"], 10.0);
    EXPECT_EQ(j["options"]["series"], "1-2");
    EXPECT_EQ(out.substr(out.find('\n') + 1, 9), "run1.tsv,");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    for (const char *other : {"run2.json", "run3.results.txt", "run4.json"})
        EXPECT_FALSE(exists(other)) << other;

    // A file without the channels refuses the series, naming it; nothing is written.
    write("few.tsv", spectrum(1).substr(0, spectrum(1).rfind("2\t\t")));
    std::remove(at("run1.json").c_str());
    EXPECT_EQ(run("-q --no-image --series 1-2 --column 2 run1.tsv few.tsv run3.tsv"), 2);
    EXPECT_EQ(errtext,
              "vortamel: data file 'few.tsv': its data holds 2 rows, channels 0 to 1: the series sums "
              "channels 1 to 2\n");
    EXPECT_FALSE(exists("run1.json"));
    // A file given twice is refused as for any records.
    EXPECT_EQ(run("-q --no-image --series 1-2 --column 2 run1.tsv run1.tsv"), 2);
    EXPECT_NE(errtext.find("record 'run1.tsv' is given twice"), std::string::npos) << errtext;
}

// The fixture's files (tests/response/make_fixture.py): a decay of lifetime
// 40 bins over a background of 2 per bin, recorded from before its rise
// through a Gaussian response of FWHM 6 bins at bin 60.3 over a baseline of 1.
std::string response_fixture(const std::string &name)
{
    std::ifstream f(VORTAMEL_SOURCE_DIR "/tests/response/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
const std::string RESPONSE_READING = "-q --no-image --counts --column counts --time-column t_ns --time-unit ns ";

// The whole decay fitted through its response: the window starts before the
// response's rise, the response's width, the shift, the background and the
// decay's rate are those the fixture was made with, and the JSON's irf
// object and the summary's irf_ columns say the same; a start given is
// kept, a background given is not fitted, and without a response the
// object is absent and the columns empty.
TEST_F(Cli, DecayFittedThroughItsResponse)
{
    write("decay.csv", response_fixture("decay.csv"));
    write("irf.csv", response_fixture("irf.csv"));
    ASSERT_EQ(run(RESPONSE_READING + "--irf irf.csv decay.csv --summary s.csv"), 0) << errtext;
    const nlohmann::json j = nlohmann::json::parse(slurp("decay.json"));
    const nlohmann::json &irf = j["irf"];
    ASSERT_TRUE(irf.is_object()) << j.dump();
    EXPECT_TRUE(j["warnings"].empty()) << j["warnings"].dump();
    // Twice the width and 20 bins of background before the rise at bin 57.
    EXPECT_GE(j["input"]["first_bin"].get<long>(), 57 - 2 * 7 - 20);
    EXPECT_LE(j["input"]["first_bin"].get<long>(), 57 - 2 * 5 - 20);
    EXPECT_EQ(j["options"]["irf"], "irf.csv");
    EXPECT_EQ(irf["file"], "irf.csv");
    ASSERT_EQ(std::system(("cd '" + dir + "' && sha256sum irf.csv | cut -c1-64 > ~sum").c_str()), 0);
    EXPECT_EQ(irf["sha256"].get<std::string>() + "\n", slurp("~sum"));
    EXPECT_EQ(irf["baseline_per_bin"], 1);
    EXPECT_NEAR(irf["fwhm_bins"].get<double>(), 6, 0.3);
    EXPECT_NEAR(irf["fwhm_s"].get<double>(), irf["fwhm_bins"].get<double>() * 50e-12, 1e-15);
    EXPECT_NEAR(irf["shift_bins"].get<double>(), 0, 0.2);
    EXPECT_NEAR(irf["background"].get<double>(), 2, 0.5);
    EXPECT_EQ(irf["background_fitted"], true);
    EXPECT_GT(irf["tail_start"].get<long>(), 60);
    EXPECT_NEAR(j["refined"]["summary"]["k_median"].get<double>(), 1.0 / 40, 0.02 / 40);

    const std::map<std::string, std::string> row = summary_cells(slurp("s.csv")).at(0);
    EXPECT_EQ(row.at("irf_sha256"), irf["sha256"]);
    for (const char *name : {"fwhm_bins", "fwhm_s", "shift_bins", "background", "tail_start"})
        EXPECT_DOUBLE_EQ(std::stod(row.at(std::string("irf_") + name)), irf[name].get<double>()) << name;

    ASSERT_EQ(run(RESPONSE_READING + "--irf irf.csv --start 10 --background 2 decay.csv"), 0) << errtext;
    const nlohmann::json given = nlohmann::json::parse(slurp("decay.json"));
    EXPECT_EQ(given["input"]["first_bin"], 10);
    EXPECT_EQ(given["irf"]["background_fitted"], false);
    EXPECT_EQ(given["irf"]["background"], 0);

    ASSERT_EQ(run(RESPONSE_READING + "--start peak+20 decay.csv --summary s.csv"), 0) << errtext;
    EXPECT_FALSE(nlohmann::json::parse(slurp("decay.json")).contains("irf"));
    const std::map<std::string, std::string> without = summary_cells(slurp("s.csv")).at(0);
    for (const auto &[name, value] : without)
        EXPECT_TRUE(name.rfind("irf_", 0) != 0 || value.empty()) << name << " = " << value;
}

// Responses that cannot be the record's, each refused naming the file
// before anything is written, and a response no output may replace.
TEST_F(Cli, ResponsesRefused)
{
    const std::string decay = response_fixture("decay.csv"), irf = response_fixture("irf.csv");
    write("decay.csv", decay);
    write("irf.csv", irf);
    write("decay.json", irf);
    // The fixture's response with `edit` applied to each line of data (from 0)
    // as (time, count).
    auto variant = [&](const std::string &name, auto edit) {
        std::stringstream in(irf);
        std::string text, line;
        std::getline(in, line);
        text = line + "\n";
        for (int n = 0; std::getline(in, line); n++) {
            double t = std::stod(line.substr(0, line.find(','))), c = std::stod(line.substr(line.find(',') + 1));
            if (edit(n, t, c)) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.2f,%g\n", t, c);
                text += buf;
            }
        }
        write(name, text);
    };
    variant("short.csv", [](int n, double &, double &) { return n < 390; });
    variant("zero.csv", [](int, double &, double &c) { return c = 0, true; });
    variant("negative.csv", [](int n, double &, double &c) { return c = n == 5 ? -3 : c, true; });
    variant("wide.csv", [](int, double &t, double &) { return t *= 2, true; });
    struct {
        std::string args, message;
    } cases[] = {
        {"--irf short.csv", "response file 'short.csv': holds 390 bins, the record's file 400"},
        {"--irf zero.csv", "response file 'zero.csv': holds no count (every bin is 0)"},
        {"--irf negative.csv", "response file 'negative.csv': bin 5 holds -3: a response is a histogram"},
        {"--irf wide.csv", "response file 'wide.csv': its bins are 1e-10 s wide, the record's 5e-11 s"},
        {"--irf missing.csv", "response file 'missing.csv': "},
        {"--irf irf.csv --start 200",
         "response file 'irf.csv': no count above its baseline of 1 per bin in the "
         "window (bins 200 to 399)"},
        {"--irf irf.csv --series 0-5", "--irf 'irf.csv': a series' bins are its files, which no response spans"},
        {"--irf-column 2", "--irf-column '2': the response's column needs --irf, its file"},
        {"--irf irf.csv --irf-column 2,3", "--irf-column '2,3': a response is one column, not 2"},
        {"--irf -", "--irf '-': the response is read from a file, not standard input"},
        {"--irf decay.csv", "response 'decay.csv' is the record 'decay.csv'"},
        {"--irf decay.json", "output './decay.json' of record 'decay.csv' would replace the response 'decay.json'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(RESPONSE_READING + c.args + " decay.csv"), 2) << c.args;
        EXPECT_NE(errtext.find(c.message), std::string::npos) << c.args << ": " << errtext;
        EXPECT_FALSE(exists("decay.results.txt")) << c.args;
    }
    EXPECT_EQ(slurp("decay.json"), irf);
}

TEST_F(Cli, InputOptionsThatMakeNoSense)
{
    write("a.txt", exponential(0.01, 300));
    struct {
        std::string args, message;
    } cases[] = {
        {"--bin-width 5xs a.txt", "--bin-width '5xs'"},
        {"--bin-width -2ns a.txt", "--bin-width '-2ns'"},
        {"--column 0 a.txt", "--column '0'"},
        {"--column 3-2 a.txt", "--column '3-2'"},
        {"--rebin 0 a.txt", "--rebin '0'"},
        {"--start top a.txt", "--start 'top'"},
        {"--background tail:x a.txt", "--background 'tail:x'"},
        {"--background range:5 a.txt", "--background 'range:5': range:A-B needs the first and the last bin"},
        {"--background range:-1-5 a.txt", "--background 'range:-1-5': range:A-B needs the first and the last bin"},
        {"--background range:9-3 a.txt",
         "--background 'range:9-3': range:9-3 holds no bin: the first bin is after the last"},
        {"--background range:200-300 a.txt",
         "a.txt': the background cannot be the mean of bins 200 to 300: the file holds 300 bins (0 to 299)"},
        {"--start peak+1.5 a.txt", "--start 'peak+1.5': peak+N needs a number of bins or a duration with its unit"},
        {"--start peak+-2 a.txt", "--start 'peak+-2': peak+N needs a number of bins"},
        {"--start peak+2qs a.txt", "--start 'peak+2qs': '2qs': unknown unit 'qs'"},
        {"--start peak+0ns a.txt", "--start 'peak+0ns': '0ns' is not a positive duration"},
        {"--start peak+0.5ns a.txt",
         "a.txt': a start 5e-10 s after the peak needs the bin width: give --bin-width or a time column"},
        {"--start peak+300 a.txt", "a.txt': the window starts 300 bins after the peak at bin 0, past the file's 300"},
        {"--time-unit parsec a.txt", "--time-unit 'parsec'"},
        // A unit is a word of the list, not a number put after a 1.
        {"--time-unit 0 a.txt", "--time-unit '0': unknown unit"},
        {"--time-unit 2 a.txt", "--time-unit '2': unknown unit"},
        {"--time-unit 5ms a.txt", "--time-unit '5ms': unknown unit"},
        // Each number within the range of what it sets, not cut to fit.
        {"--rebin 4294967297 a.txt", "--rebin '4294967297': not a number of bins (1 to 2147483647)"},
        {"--time-column 4294967298 a.txt", "--time-column '4294967298': not a column (1 to 33554432)"},
        {"--column 4294967298 a.txt", "--column '4294967298': column 4294967298 is beyond column 33554432"},
        {"--background tail:4294967297 a.txt", "--background 'tail:4294967297': tail:N needs a number of bins"},
        {"--start 99999999999999999999 a.txt", "--start '99999999999999999999': not a bin"},
        {"--end 99999999999999999999 a.txt", "--end '99999999999999999999': not a bin"},
        {"--bin-width 1e-320 a.txt", "--bin-width '1e-320'"},
        {"--bin-width 1e-19 a.txt", "--bin-width '1e-19': not within 1e-18 s to 1e9 s"},
        {"--bin-width 1e-300 a.txt", "--bin-width '1e-300': not within 1e-18 s to 1e9 s"},
        {"--bin-width 17min --bin-width 2e9 a.txt", "--bin-width given twice"},
        {"--bin-width 2e9 a.txt", "--bin-width '2e9': not within 1e-18 s to 1e9 s"},
        // A range is counted before a column is kept.
        {"--column 1-1000000 a.txt", "--column '1-1000000': more than 4096 columns at once"},
        {"--column 1-2147483647 a.txt", "--column '1-2147483647': column 2147483647 is beyond"},
        {"--column 2,1-4096 a.txt", "--column '2,1-4096': more than 4096 columns at once"},
        {"--column 2, a.txt", "--column '2,': not a column"},
        // Given twice: refused, but for columns, which are joined.
        {"--rebin 2 --rebin 3 a.txt", "--rebin given twice"},
        {"--counts --counts a.txt", "--counts given twice"},
        {"--start peak --start 3 a.txt", "--start given twice"},
        {"--series 540 a.txt", "--series '540': not a range of channels A-B, from 0 (540-595)"},
        {"--series 5-3 a.txt", "--series '5-3': holds no channel: the first channel is after the last"},
        {"--series 0-33554432 a.txt", "--series '0-33554432': channel 33554432 is beyond channel 33554431"},
        {"--series 0-5 --time-column 1 a.txt", "a.txt': a series' bins are its files"},
        {"--series 0-5 a.txt -", "--series: standard input ('-') cannot be one of the series' files"},
        // A short option is named by its letter.
        {"-Zq a.txt", "unknown option '-Z'"},
        {"-q a.txt -o", "option '-o' needs a value"},
        {"--quiet=1 a.txt", "option '--quiet=1' takes no value"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.args), 2) << c.args;
        EXPECT_NE(errtext.find(c.message), std::string::npos) << c.args << ": " << errtext;
        EXPECT_FALSE(exists("a.results.txt")) << c.args;
    }
}

}   // namespace
