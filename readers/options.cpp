#include "readers/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "io/messages.h"

namespace vortamel {

namespace {

const struct {
    const char *unit;
    double s;
} UNITS[] = {{"s", 1},      {"ms", 1e-3},  {"us", 1e-6}, {"\xc2\xb5s", 1e-6}, {"ns", 1e-9},
             {"ps", 1e-12}, {"fs", 1e-15}, {"min", 60},  {"h", 3600}};
const char UNIT_NAMES[] = "(s, ms, us, ns, ps, fs, min, h)";

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Seconds per unit; false for a name that is no unit.
bool unit_seconds(std::string_view unit, double *seconds)
{
    for (const auto &u : UNITS)
        if (unit == u.unit) {
            *seconds = u.s;
            return true;
        }
    return false;
}

// A count that goes into a field from `least` to `most`: false when the
// text is no count (ParseCount) or the count is beyond them.
bool count_in(const std::string &text, long least, long most, long *n)
{
    return ParseCount(text, n) && *n >= least && *n <= most;
}

// Columns "2", "2,5", "2-65", "1,3-5": 1-based, in the order given, each
// at most TABLE_VALUES_MAX (no line holds more numbers), at most
// COLUMNS_ASKED_MAX in all, counted before any is kept. Empty when taken,
// else why not.
std::string parse_columns(const std::string &text, std::vector<int> *columns)
{
    const char *const grammar = "not a column, a list or a range of columns (2, 2,5, 2-65) nor the header's names";
    const long most = (long)TABLE_VALUES_MAX;
    std::vector<std::pair<long, long>> ranges;
    long asked = 0;
    for (size_t from = 0;;) {
        const size_t comma = std::min(text.find(',', from), text.size());
        const std::string part = text.substr(from, comma - from);
        const size_t dash = part.find('-');
        long first, last;
        if (!ParseCount(part.substr(0, dash), &first)
            || (dash != std::string::npos && !ParseCount(part.substr(dash + 1), &last)))
            return grammar;
        if (dash == std::string::npos)
            last = first;
        if (first < 1 || last < first)
            return grammar;
        if (last > most)
            return "column " + std::to_string(last) + " is beyond column " + std::to_string(most)
                   + ", the most numbers a line of a table holds";
        asked += last - first + 1;
        if (asked > COLUMNS_ASKED_MAX)
            return "more than " + std::to_string(COLUMNS_ASKED_MAX) + " columns at once";
        ranges.emplace_back(first, last);
        if (comma == text.size())
            break;
        from = comma + 1;
    }
    for (const auto &[first, last] : ranges)
        for (long c = first; c <= last; c++)
            columns->push_back((int)c);
    return "";
}

// A column's name as the header gives it: text that does not begin as a
// number does (a digit, a sign, a point, or white space before them).
bool is_name(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return false;
    const unsigned char c = text.front();
    return !std::isdigit(c) && !std::isspace(c) && c != '-' && c != '+' && c != '.';
}

// Columns by the header's names, "cts" or "cts,bg": each a name, none a
// number (a list is of one kind). Empty when taken, else why not.
std::string parse_column_names(const std::string &text, InputOptions *in)
{
    std::vector<std::string> names;
    for (size_t from = 0;;) {
        const size_t comma = std::min(text.find(',', from), text.size());
        const std::string_view part = trimmed(std::string_view(text).substr(from, comma - from));
        if (!is_name(part))
            return part.empty() ? "an empty column name"
                                : "a list of columns holds numbers or the header's names, not both";
        names.emplace_back(part);
        if (names.size() > (size_t)COLUMNS_ASKED_MAX)
            return "more than " + std::to_string(COLUMNS_ASKED_MAX) + " columns at once";
        if (comma == text.size())
            break;
        from = comma + 1;
    }
    if (!in->columns.empty())
        return "a list of columns holds numbers or the header's names, not both";
    in->columns.assign(names.size(), 0);
    in->column_names = std::move(names);
    return "";
}

// "A-B": two counts joined by a dash; false when the text is not that.
bool parse_range(const std::string &text, long *first, long *last)
{
    const size_t dash = text.find('-');
    return dash != std::string::npos && ParseCount(text.substr(0, dash), first)
           && ParseCount(text.substr(dash + 1), last);
}

// The bins "A-B" of range:A-B, 0-based and inclusive, A not after B.
std::string parse_background_bins(const std::string &text, InputOptions *in)
{
    long first, last;
    if (!parse_range(text, &first, &last))
        return "range:A-B needs the first and the last bin of the background, from 0 (range:200-900)";
    if (last < first)
        return "range:" + std::to_string(first) + "-" + std::to_string(last)
               + " holds no bin: the first bin is after the last";
    in->background_first = first;
    in->background_last = last;
    return "";
}

// The channels "A-B" of a series, from 0 and inclusive, A not after B: rows
// of a table, of which no file holds more than the values a table keeps.
std::string parse_series(const std::string &text, InputOptions *in)
{
    long first, last;
    if (!parse_range(text, &first, &last))
        return "not a range of channels A-B, from 0 (540-595)";
    if (last < first)
        return "holds no channel: the first channel is after the last";
    if (last >= (long)TABLE_VALUES_MAX)
        return "channel " + std::to_string(last) + " is beyond channel " + std::to_string(TABLE_VALUES_MAX - 1)
               + ", the most rows a table holds";
    in->series_first = first;
    in->series_last = last;
    return "";
}

// What follows "peak+": a number of bins ("20"), or a duration with its unit
// ("0.5ns"), which the reader turns into bins by the bin width. A duration
// without a unit is refused: "peak+5" is bins, and "peak+5.5" would be
// seconds.
std::string parse_after_peak(const std::string &text, InputOptions *in)
{
    long n;
    if (ParseCount(text, &n)) {
        in->start_at_peak = true;
        in->start_after_peak = n;
        return "";
    }
    const std::string_view t = trimmed(text);
    if (t.empty() || !std::isalpha((unsigned char)t.back()))
        return "peak+N needs a number of bins or a duration with its unit (peak+20, peak+0.5ns)";
    double seconds;
    std::string why;
    if (!ParseDuration(t, &seconds, &why))
        return why;
    in->start_at_peak = true;
    in->start_after_peak_s = seconds;
    return "";
}

// The response's column: one, by its number or the header's name, as
// --column takes them.
std::string parse_response_column(const std::string &value, ResponseOptions *r)
{
    InputOptions one;
    std::string why = is_name(value.substr(0, value.find(','))) ? parse_column_names(value, &one)
                                                                : parse_columns(value, &one.columns);
    if (!why.empty())
        return why;
    if (one.columns.size() != 1)
        return "a response is one column, not " + std::to_string(one.columns.size());
    r->column = one.columns[0];
    if (!one.column_names.empty())
        r->column_name = one.column_names[0];
    return "";
}

// One option into `in`: empty when taken, else why its value is refused.
// Each count is checked against the range of the field it goes into.
std::string set_option(const std::string &name, const std::string &value, InputOptions *in)
{
    const long int_max = std::numeric_limits<int>::max();
    const std::string up_to_int = std::to_string(int_max);
    std::string why;
    long n;
    if (name == "counts") {
        in->counts = true;
    } else if (name == "column") {
        if (is_name(value.substr(0, value.find(','))))
            return parse_column_names(value, in);
        return parse_columns(value, &in->columns);
    } else if (name == "decimal-comma") {
        in->decimal_comma = true;
    } else if (name == "skip-rows") {
        if (!ParseCount(value, &in->skip_rows))
            return "not a number of lines (0 or more)";
    } else if (name == "time-column") {
        if (is_name(value)) {
            in->time_column_name = trimmed(value);
            return "";
        }
        if (!count_in(value, 1, (long)TABLE_VALUES_MAX, &n))
            return "not a column (1 to " + std::to_string(TABLE_VALUES_MAX) + ") nor a name the header gives";
        in->time_column = (int)n;
    } else if (name == "time-unit") {
        // A unit alone: "5" is no unit, though "1" + "5" would read as a duration.
        if (!unit_seconds(trimmed(value), &in->time_unit_s))
            return "unknown unit '" + Shown(trimmed(value), 40) + "' " + UNIT_NAMES;
    } else if (name == "bin-width") {
        double seconds;
        if (!ParseDuration(value, &seconds, &why))
            return why;
        if (!BinWidthInRange(seconds))
            return std::string("not within ") + BIN_WIDTH_RANGE;
        in->bin_width_s = seconds;
    } else if (name == "background") {
        if (value.rfind("tail:", 0) == 0) {
            if (!count_in(value.substr(5), 1, int_max, &n))
                return "tail:N needs a number of bins (1 to " + up_to_int + ")";
            in->background_tail = (int)n;
        } else if (value.rfind("range:", 0) == 0) {
            return parse_background_bins(value.substr(6), in);
        } else {
            char *end;
            in->background = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end || !std::isfinite(in->background))
                return "not a number of counts per bin nor tail:N";
            if (in->background < 0)
                return "a background of counts per bin is 0 or more";
        }
    } else if (name == "series") {
        return parse_series(value, in);
    } else if (name == "start") {
        if (value == "peak")
            in->start_at_peak = true;
        else if (value.rfind("peak+", 0) == 0)
            return parse_after_peak(value.substr(5), in);
        else if (!ParseCount(value, &in->start))
            return "not a bin nor 'peak'";
    } else if (name == "end") {
        if (!ParseCount(value, &in->end))
            return "not a bin";
    } else if (name == "rebin") {
        if (value == "auto")
            in->rebin_auto = true;
        else if (!count_in(value, 1, int_max, &n))
            return "not a number of bins (1 to " + up_to_int + ") nor 'auto'";
        else
            in->rebin = (int)n;
    } else {
        return "not a reading option";
    }
    return "";
}

}   // namespace

bool ParseCount(const std::string &text, long *n)
{
    try {
        size_t used;
        *n = std::stol(text, &used);
        return used == text.size() && *n >= 0;
    } catch (const std::exception &) {
        return false;
    }
}

std::string ParseReadingOptions(const std::map<std::string, std::string> &given,
                                const std::function<std::string(const std::string &)> &label, ReadingOptions *out)
{
    for (const auto &[name, value] : given) {
        std::string why;
        if (name == "irf" && value.empty())
            why = "not a file";
        else if (name == "irf")
            out->response.path = value;
        else if (name == "irf-column")
            why = parse_response_column(value, &out->response);
        else
            why = set_option(name, value, &out->input);
        if (!why.empty())
            return label(name) + " '" + Shown(value) + "': " + why;
        out->given.emplace_back(name, value);
    }
    // A response spans the channels of one histogram; a series' bins are files.
    const ResponseOptions &r = out->response;
    if (r.path.empty() && (r.column > 0 || !r.column_name.empty()))
        return label("irf-column") + " '" + Shown(given.at("irf-column")) + "': the response's column needs "
               + label("irf") + ", its file";
    if (!r.path.empty() && out->input.series_last >= 0)
        return label("irf") + " '" + Shown(r.path) + "': a series' bins are its files, which no response spans";
    return "";
}

OptionValue TypedOptionValue(const std::string &name, const std::string &text)
{
    for (const ReadingOptionName &o : READING_OPTIONS)
        if (o.flag && name == o.name)
            return true;
    if (long n; ParseCount(text, &n))
        return n;
    char *end;
    const double x = std::strtod(text.c_str(), &end);
    if (end != text.c_str() && !*end && std::isfinite(x))
        return x;
    return text;
}

InputOptions RecordOptions(const ReadingOptions &options, const ResponseFile *response)
{
    if (!response)
        return options.input;
    const bool start_given =
        std::any_of(options.given.begin(), options.given.end(), [](const auto &g) { return g.first == "start"; });
    InputOptions o = options.input;
    o.rise_fitted = true;
    if (!start_given)
        o.start = response->window_start;
    return o;
}

std::vector<PreparedRecord> ReadFileRecords(const std::string &path, const ReadingOptions &options,
                                            const ByteHook &on_bytes, const ResponseFile *response)
{
    if (options.given.empty())
        return {ReadPlainRecord(path, on_bytes)};
    std::vector<PreparedRecord> records = ReadRecords(path, RecordOptions(options, response), on_bytes);
    if (response)
        for (PreparedRecord &p : records)
            AttachResponse(*response, &p);
    return records;
}

bool ParseDuration(std::string_view text, double *seconds, std::string *why)
{
    text = trimmed(text);
    std::string shown = "'";
    shown += Shown(text, 40);
    shown += '\'';
    double v;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc::result_out_of_range) {
        *why = shown + " is out of range";
        return false;
    }
    if (ec != std::errc()) {
        *why = shown + " is not a duration: a number and a unit " + UNIT_NAMES;
        return false;
    }
    std::string_view unit = text.substr(end - text.data());
    while (!unit.empty() && blank(unit.front()))
        unit.remove_prefix(1);
    double per_unit = 1;   // no unit: seconds
    if (!unit.empty() && !unit_seconds(unit, &per_unit)) {
        *why = shown + ": unknown unit '" + Shown(unit, 40) + "' " + UNIT_NAMES;
        return false;
    }
    const double s = v * per_unit;
    if (!(std::isfinite(s) && s > 0)) {
        *why = shown + " is not a positive duration";
        return false;
    }
    *seconds = s;
    return true;
}

}   // namespace vortamel
