// Fuzz target: the grammar of the reading options. The bytes are options,
// each ended by a NUL byte: a first byte '0' to '8' names the reading option
// of that place and the rest is its value; any other option is NAME=VALUE,
// a name of the fuzzer's own. Whatever they are, the grammar refuses them
// naming the first refused option by its label and its value, or takes them
// with every field within its range: columns from 1 to the most numbers a
// line holds and no more of them than may be asked for at once, each count
// the very number typed (not one cut to fit its field), a bin width within
// the bin widths taken; columns by number or all by name. Options taken then prepare a record or refuse it,
// without a fault.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "readers/input.h"
#include "readers/options.h"

using namespace vortamel;

static void expect(bool ok, const char *what, const std::string &detail = "")
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_options: %s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

static bool is_reading_option(const std::string &name)
{
    for (const ReadingOptionName &o : READING_OPTIONS)
        if (name == o.name)
            return true;
    return false;
}

// The count typed, as strtol reads it, when the grammar took it as one.
static void expect_typed(const std::map<std::string, std::string> &given, const char *name, long taken,
                         const std::string &prefix = "")
{
    auto it = given.find(name);
    if (it == given.end() || it->second.compare(0, prefix.size(), prefix) != 0)
        return;
    const std::string text = it->second.substr(prefix.size());
    char *end;
    const long typed = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() && *end == '\0')
        expect(typed == taken, "a count taken as another number", std::string(name) + " '" + it->second + "'");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::map<std::string, std::string> given;
    const std::string bytes((const char *)data, size);
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string option = bytes.substr(at, end - at);
        at = end + 1;
        if (option.empty())
            continue;
        const unsigned pick = (unsigned char)option[0] - '0';
        if (pick < std::size(READING_OPTIONS)) {
            given[READING_OPTIONS[pick].name] = option.substr(1);
        } else {
            const size_t eq = option.find('=');
            given[option.substr(0, eq)] = eq == std::string::npos ? "" : option.substr(eq + 1);
        }
    }

    ReadingOptions out;
    const std::string why = ParseReadingOptions(
        given, [](const std::string &name) { return "--" + name; }, &out);
    if (!why.empty()) {
        bool named = false;
        for (const auto &[name, value] : given)
            named |= why.rfind("--" + name + " '", 0) == 0;
        expect(named, "a refusal that names no option given", why);
        return 0;
    }

    expect(out.given.size() == given.size(), "options taken but not all recorded");
    size_t i = 0;
    for (const auto &[name, value] : given) {
        expect(is_reading_option(name), "an option of no such name taken", name);
        expect(out.given[i] == std::make_pair(name, value), "an option recorded other than given", name);
        i++;
    }

    const InputOptions &in = out.input;
    expect(in.columns.size() <= (size_t)COLUMNS_ASKED_MAX, "more columns than may be asked for at once");
    // Columns by number, or all by name (numbered 0 until the header names them).
    expect(in.column_names.empty() || in.column_names.size() == in.columns.size(), "names beside some columns");
    for (size_t c = 0; c < in.columns.size(); c++) {
        if (in.column_names.empty())
            expect(in.columns[c] >= 1 && (size_t)in.columns[c] <= TABLE_VALUES_MAX, "a column out of range",
                   std::to_string(in.columns[c]));
        else
            expect(in.columns[c] == 0 && !in.column_names[c].empty()
                       && !std::isdigit((unsigned char)in.column_names[c][0]),
                   "a column's name empty or a number", in.column_names[c]);
    }
    expect(in.time_column == 0 || in.time_column_name.empty(), "a time column by number and by name");
    expect(in.time_column >= 0 && (size_t)in.time_column <= TABLE_VALUES_MAX, "a time column out of range");
    expect(std::isfinite(in.time_unit_s) && in.time_unit_s > 0, "a time unit not a positive number of seconds");
    if (in.bin_width_s)
        expect(BinWidthInRange(*in.bin_width_s), "a bin width out of range", std::to_string(*in.bin_width_s));
    expect(std::isnan(in.background) || (std::isfinite(in.background) && in.background >= 0),
           "a background not a number of counts 0 or more");
    expect(in.background_tail >= 0 && in.start >= 0 && in.end >= -1 && in.rebin >= 1, "a count out of range");
    expect_typed(given, "time-column", in.time_column);
    expect_typed(given, "rebin", in.rebin);
    expect_typed(given, "start", in.start);
    expect_typed(given, "end", in.end);
    expect_typed(given, "background", in.background_tail, "tail:");
    expect((in.background_first == -1 && in.background_last == -1)
               || (in.background_first >= 0 && in.background_last >= in.background_first),
           "background bins out of order or below 0");
    expect(in.start_after_peak >= 0 && std::isfinite(in.start_after_peak_s) && in.start_after_peak_s >= 0,
           "a start before the peak");
    expect_typed(given, "start", in.start_after_peak, "peak+");

    // The options taken prepare a record, or refuse it with a reason.
    std::vector<double> values;
    for (int n = 0; n < 64; n++)
        values.push_back(1000 * (1 - std::exp(-0.1 * (n + 1))));
    const PreparedRecord p = PrepareValues(values, in, "values");
    expect(p.result.ok() || p.result.error.rfind("values: ", 0) == 0, "a refusal that names no record", p.result.error);
    return 0;
}
