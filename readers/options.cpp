#include "readers/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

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

// Columns "2", "2,5", "2-65", "1,3-5": 1-based, in the order given.
bool parse_columns(const std::string &text, std::vector<int> *columns)
{
    std::stringstream s(text);
    for (std::string part; std::getline(s, part, ',');) {
        size_t dash = part.find('-');
        try {
            size_t used;
            int first = std::stoi(part.substr(0, dash), &used);
            if (used != part.substr(0, dash).size())
                return false;
            int last = first;
            if (dash != std::string::npos) {
                last = std::stoi(part.substr(dash + 1), &used);
                if (used != part.size() - dash - 1)
                    return false;
            }
            if (first < 1 || last < first)
                return false;
            for (int c = first; c <= last; c++)
                columns->push_back(c);
        } catch (const std::exception &) {
            return false;
        }
    }
    return !columns->empty();
}

// One option into `in`: empty when taken, else why its value is refused.
std::string set_option(const std::string &name, const std::string &value, InputOptions *in)
{
    std::string why;
    long n;
    if (name == "counts") {
        in->counts = true;
    } else if (name == "column") {
        if (!parse_columns(value, &in->columns))
            return "not a column, a list or a range of columns (2, 2,5, 2-65)";
    } else if (name == "time-column") {
        if (!ParseCount(value, &n) || n < 1)
            return "not a column";
        in->time_column = (int)n;
    } else if (name == "time-unit") {
        // A unit alone: "5" is no unit, though "1" + "5" would read as a duration.
        if (!unit_seconds(trimmed(value), &in->time_unit_s))
            return "unknown unit '" + Shown(trimmed(value), 40) + "' " + UNIT_NAMES;
    } else if (name == "bin-width") {
        double seconds;
        if (!ParseDuration(value, &seconds, &why))
            return why;
        in->bin_width_s = seconds;
    } else if (name == "background") {
        if (value.rfind("tail:", 0) == 0) {
            if (!ParseCount(value.substr(5), &n) || n < 1)
                return "tail:N needs a number of bins";
            in->background_tail = (int)n;
        } else {
            char *end;
            in->background = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end || !std::isfinite(in->background))
                return "not a number of counts per bin nor tail:N";
            if (in->background < 0)
                return "a background of counts per bin is 0 or more";
        }
    } else if (name == "start") {
        if (value == "peak")
            in->start_at_peak = true;
        else if (!ParseCount(value, &in->start))
            return "not a bin nor 'peak'";
    } else if (name == "end") {
        if (!ParseCount(value, &in->end))
            return "not a bin";
    } else if (name == "rebin") {
        if (value == "auto")
            in->rebin_auto = true;
        else if (!ParseCount(value, &n) || n < 1)
            return "not a number of bins nor 'auto'";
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
        if (std::string why = set_option(name, value, &out->input); !why.empty())
            return label(name) + " '" + Shown(value) + "': " + why;
        out->given.emplace_back(name, value);
    }
    return "";
}

std::vector<PreparedRecord> ReadFileRecords(const std::string &path, const ReadingOptions &options,
                                            const ByteHook &on_bytes)
{
    if (options.given.empty())
        return {ReadPlainRecord(path, on_bytes)};
    return ReadRecords(path, options.input, on_bytes);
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
