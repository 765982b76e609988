#include "readers/input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <unistd.h>

#include "io/messages.h"
#include "readers/options.h"
#include "readers/text_source.h"

namespace vortamel {

namespace {

constexpr size_t WORD_MAX = 4096;               // longest entry, as ReadRecordFile
constexpr size_t QUIET_MAX = size_t(1) << 20;   // bytes read without a value
constexpr size_t HEADER_LINE_MAX = 4096;        // characters of a header line kept
constexpr double NEGATIVE_SHARE = 0.05;         // of the window's bins, before a warning
constexpr int FEW_EVENTS = 1000;
// Zero bins in a row, among those a background is the mean of, that mark
// channels which recorded nothing (outside a converter's range) rather than
// a low background: a background of b counts per bin gives ten zeros in a
// row with a chance of exp(-10 b), below 1 in 20000 from b = 1.
constexpr long ZERO_RUN = 10;
// A run of numeric lines longer than this is data: a header's values are a
// few lines. Header lines kept while the data is not yet found bound the
// memory a file of short runs takes.
constexpr long HEADER_RUN_LINES = 64;
constexpr size_t HEADER_LINES_MAX = 4096;
// Beyond half a unit of its last printed digit, a time may be off its
// straight line by this share of its size or of the step: the writer's own
// rounding before it printed.
constexpr double PRINTED_MARGIN = 1e-6;
bool is_blank(int ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; }

struct Column {
    int number = 0;   // 1-based; 0: every number of the file
    std::vector<double> values;
    std::string error;    // this column refused
    long fall_line = 0;   // line of the first value below the one before it
};

// A number as printed, and the power of ten of its last digit: 0 for
// "6250", -4 for "0.0160", -8 for "2.743484E-02".
struct Printed {
    double value;
    int last_digit;
};

int last_digit(const std::string &word)
{
    const size_t e = word.find_first_of("eE");
    const std::string mantissa = word.substr(0, e);
    const size_t dot = mantissa.find('.');
    int exponent = 0;
    if (e != std::string::npos)
        exponent = std::atoi(word.c_str() + e + 1);
    return exponent - (dot == std::string::npos ? 0 : (int)(mantissa.size() - dot - 1));
}

// Whether values printed in order lie on a rising straight line, each within
// half a unit of its last digit (and the writer's margin): the fitted step,
// or NaN and the index of the first value off the line (or of the last when
// they do not rise) in *off.
double steady_step(std::span<const Printed> v, size_t *off)
{
    const size_t n = v.size();
    double mean_i = (double)(n - 1) / 2, mean_v = 0;
    for (const Printed &p : v)
        mean_v += p.value;
    mean_v /= (double)n;
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < n; i++) {
        sxy += ((double)i - mean_i) * (v[i].value - mean_v);
        sxx += ((double)i - mean_i) * ((double)i - mean_i);
    }
    const double step = sxy / sxx;
    *off = n - 1;
    if (!(step > 0))
        return NAN;
    for (size_t i = 0; i < n; i++) {
        const double line = mean_v + ((double)i - mean_i) * step;
        const double allowed =
            0.5 * std::pow(10.0, v[i].last_digit) + PRINTED_MARGIN * std::max(std::fabs(v[i].value), step);
        if (std::fabs(v[i].value - line) > allowed) {
            *off = i;
            return NAN;
        }
    }
    return step;
}

struct HeaderWidth {
    double seconds;
    long line;   // 1-based, of the value
};

struct Table {
    std::string error;   // the whole file refused
    std::vector<std::string> header;
    std::vector<std::string> warnings;
    std::vector<Column> columns;
    std::vector<Printed> times;
    std::vector<long> time_lines;   // line of each time
    int numbers_a_line = 1;         // of every numeric line of the data; -1: not the same
    std::vector<Printed> firsts;    // every number read: the first of each line of several
    std::optional<HeaderWidth> header_width;
    int time_column = 0;              // 1-based, as given or found by its name; 0: none
    std::vector<std::string> names;   // the header's names of the columns, as found before the data
    long names_line = 0;              // the line that gives them
    bool named = false;               // a name for each number of a data line
};

// A word of the file as a number: "0,0160" with a decimal comma is 0.0160.
std::string as_number(std::string word, bool decimal_comma)
{
    if (decimal_comma)
        std::replace(word.begin(), word.end(), ',', '.');
    return word;
}

// The names a header gives its columns: the fields of its last line that is
// neither blank nor a comment, split at tabs, commas and semicolons when the
// line holds a tab (a name may hold a blank there: "Time (ns)"), else at
// blanks too; a comma belongs to a name with a decimal comma. Quotes around
// a name are dropped (R and spreadsheets write "cts"). A line of numbers is
// no line of names. The line is 0 when the header has none.
std::vector<std::string> header_names(const std::vector<std::string> &header, bool decimal_comma, long *line)
{
    *line = 0;
    for (size_t n = header.size(); n-- > 0;) {
        const std::string &text = header[n];
        const size_t first = text.find_first_not_of(" \t\r\v\f");
        if (first == std::string::npos)
            continue;
        if (text[first] == '#')
            continue;
        const bool tabbed = text.find('\t') != std::string::npos;
        auto apart = [&](char ch) {
            return ch == '\t' || ch == ';' || (ch == ',' && !decimal_comma) || (!tabbed && is_blank(ch));
        };
        std::vector<std::string> names;
        for (size_t i = first; i < text.size();) {
            while (i < text.size() && apart(text[i]))
                i++;
            size_t j = i;
            while (j < text.size() && !apart(text[j]))
                j++;
            std::string name = text.substr(i, j - i);
            while (!name.empty() && is_blank(name.back()))
                name.pop_back();
            while (!name.empty() && is_blank(name.front()))
                name.erase(0, 1);
            if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
                name = name.substr(1, name.size() - 2);
            if (!name.empty())
                names.push_back(name);
            i = j;
        }
        // A header's line of numbers ("6250" after "#channels") names nothing.
        double number;
        if (std::all_of(names.begin(), names.end(),
                        [&](const std::string &w) { return ToDouble(as_number(w, decimal_comma), &number); }))
            continue;
        *line = (long)n + 1;
        return names;
    }
    *line = 0;
    return {};
}

// The column of a name among the header's, from 1: the one spelt the same,
// else the one spelt the same but for case. 0 and why when there is none, or
// no one.
int column_named(const std::vector<std::string> &names, long line, const std::string &want, std::string *why)
{
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == want)
            return (int)i + 1;
    int found = 0, alike = 0;
    for (size_t i = 0; i < names.size(); i++)
        if (lower(names[i]) == lower(want))
            found = (int)i + 1, alike++;
    if (alike == 1)
        return found;
    if (line == 0) {
        *why = "no column is named '" + Shown(want, 40)
               + "': the header names no columns (a line of names before the data); give the column by its number";
        return 0;
    }
    std::string listed;
    for (size_t i = 0; i < names.size() && listed.size() < 200; i++)
        listed += (i ? ", " : "") + Shown(names[i], 40);
    *why = "line " + std::to_string(line) + " names no column '" + Shown(want, 40) + "'"
           + (alike > 1 ? " but several alike but for case" : "") + " (its names: " + listed + ")";
    return 0;
}

// Where a run of numeric lines starts, what was kept before it, and what
// the data would be from it on: a run is numeric lines without a comment
// line among them.
struct Run {
    std::vector<size_t> sizes;   // values of each column before the run
    std::vector<long> falls;     // first decrease of each column from the run on
    size_t times = 0, firsts = 0, header = 0, kept = 0;
    long first_line = 0, lines = 0, numeric_before = 0;
    int numbers_a_line = 0;            // 0: none yet; -1: not the same
    std::vector<std::string> errors;   // each column's first fault from the run on
    std::string error;                 // a fault of every column from the run on
};

// The table, read to its end or to the first fault that settles it. Values
// of a cumulative record are read as floats, as ReadRecordFile reads them,
// so that taken unchanged they are the same bits; counts and times as
// doubles.
void read_table(TextSource &in, const InputOptions &o, Table *t)
{
    const bool every = t->columns.size() == 1 && t->columns[0].number == 0;
    const size_t ncol = t->columns.size();
    const bool by_name = !o.column_names.empty() || !o.time_column_name.empty();
    std::string name_error;   // a name the header does not give, refused if the data starts here
    long line = 1, quiet_line = 1;
    size_t quiet = 0, kept = 0;
    bool data = false;      // a numeric line was seen
    bool settled = false;   // the data's first line is known; nothing before it is kept
    bool in_run = false;    // a numeric line, and no comment line since
    long numeric_lines = 0;
    Run run, best;   // the run being read; the longest so far, the earliest of equal ones
    enum { START, FIELDS, COMMENT, TEXT } state = START;
    bool field_since_sep = false;              // a field after the last comma or semicolon
    bool commas = false, semicolons = false;   // on this line, between numbers
    long fields = 0;                           // fields of this line
    std::string word, text, bad_finite;
    Printed line_first{};
    // Where this line began, to take back a header line that began as numbers.
    std::vector<size_t> sizes(ncol);
    std::vector<long> falls(ncol);
    size_t kept_mark = 0, times_mark = 0;

    bool done = false;   // refused, or nothing more to read
    auto refuse = [&](const std::string &why) {
        t->error = why;
        done = true;
    };
    auto here = [&] { return "line " + std::to_string(line) + ": "; };
    auto mark = [&] {
        for (size_t c = 0; c < ncol; c++) {
            sizes[c] = t->columns[c].values.size();
            falls[c] = t->columns[c].fall_line;
        }
        kept_mark = kept;
        times_mark = t->times.size();
    };
    // The data starts at the longest run: what was kept before it was the
    // header's, and what was refused there is forgotten.
    auto settle = [&] {
        settled = true;
        if (best.numeric_before > 0) {
            for (size_t c = 0; c < ncol; c++) {
                std::vector<double> &v = t->columns[c].values;
                v.erase(v.begin(), v.begin() + (long)best.sizes[c]);
                t->columns[c].fall_line = best.falls[c];
            }
            t->times.erase(t->times.begin(), t->times.begin() + (long)best.times);
            t->time_lines.erase(t->time_lines.begin(), t->time_lines.begin() + (long)best.times);
            t->firsts.erase(t->firsts.begin(), t->firsts.begin() + (long)best.firsts);
            kept -= best.kept;
            t->warnings.push_back("line " + std::to_string(best.first_line) + ": the "
                                  + std::to_string(best.numeric_before)
                                  + " numeric lines before it were read as part of the header (the data is the "
                                    "longest run of numeric lines; --skip-rows N skips lines by hand)");
        }
        t->header.resize(best.header);
        t->numbers_a_line = best.numbers_a_line;   // so far: a refusal may end the reading here
        for (size_t c = 0; c < ncol; c++)
            if (t->columns[c].error.empty())
                t->columns[c].error = best.errors[c];
        if (!best.error.empty())
            refuse(best.error);
    };
    // A fault of a numeric line: settled at once in the data, kept with the
    // run until it is known whether the run is the data.
    auto column_fault = [&](size_t c, const std::string &why) {
        if (settled) {
            if (t->columns[c].error.empty())
                t->columns[c].error = why;
            return;
        }
        for (Run *r : {&run, &best})
            if (!r->sizes.empty() && r->errors[c].empty())
                r->errors[c] = why;
    };
    auto line_fault = [&](const std::string &why) {
        if (settled) {
            refuse(why);
            return;
        }
        for (Run *r : {&run, &best})
            if (!r->sizes.empty() && r->error.empty())
                r->error = why;
    };
    // A line that is not numeric: part of the header before the first
    // numeric line, refused after it.
    auto not_numeric = [&](const std::string &why) {
        if (data) {
            // Refused, unless no column is left to refuse it for.
            if (!settled)
                settle();
            if (!done
                && std::any_of(t->columns.begin(), t->columns.end(), [](const Column &c) { return c.error.empty(); }))
                refuse(here() + why);
            done = true;
            return;
        }
        for (size_t c = 0; c < ncol; c++) {
            t->columns[c].values.resize(sizes[c]);
            t->columns[c].fall_line = falls[c];
        }
        kept = kept_mark;
        t->times.resize(times_mark);
        in_run = false;
        bad_finite.clear();
        state = TEXT;
    };
    auto count_kept = [&] {
        if (++kept > TABLE_VALUES_MAX)
            refuse("holds more than " + std::to_string(TABLE_VALUES_MAX) + " values; no more are kept");
    };
    auto keep = [&](size_t ci, double v) {
        Column &c = t->columns[ci];
        if (!c.values.empty() && v < c.values.back()) {
            if (c.fall_line == 0)
                c.fall_line = line;
            for (Run *r : {&run, &best})
                if (ci < r->sizes.size() && c.values.size() > r->sizes[ci] && r->falls[ci] == 0)
                    r->falls[ci] = line;
        }
        c.values.push_back(v);
        count_kept();
    };
    auto begin_run = [&] {
        in_run = true;
        run.sizes.assign(ncol, 0);
        for (size_t c = 0; c < ncol; c++)
            run.sizes[c] = t->columns[c].values.size();
        run.falls.assign(ncol, 0);
        run.errors.assign(ncol, "");
        run.error.clear();
        run.times = t->times.size();
        run.firsts = t->firsts.size();
        run.header = t->header.size();
        run.kept = kept;
        run.first_line = line;
        run.lines = 0;
        run.numeric_before = numeric_lines;
        run.numbers_a_line = 0;
    };
    // Columns by their names are found in the header as it stands where a
    // line of numbers may begin the data: no line that is not a comment
    // follows the first line of numbers.
    auto find_names = [&] {
        name_error.clear();
        t->names = header_names(t->header, o.decimal_comma, &t->names_line);
        if (!o.time_column_name.empty())
            t->time_column = column_named(t->names, t->names_line, o.time_column_name, &name_error);
        for (size_t c = 0; c < o.column_names.size() && name_error.empty(); c++)
            t->columns[c].number = column_named(t->names, t->names_line, o.column_names[c], &name_error);
        if (o.columns.empty())   // the first column that holds no times
            t->columns[0].number = t->time_column == 1 ? 2 : 1;
        if (!name_error.empty()) {
            for (Column &c : t->columns)
                c.number = -1;
            t->time_column = -1;
        }
    };
    auto end_word = [&] {
        if (word.empty())
            return;
        field_since_sep = true;
        ++fields;
        if (by_name && !data && fields == 1)
            find_names();
        // The number as the reader takes it; messages quote the word as written.
        const std::string num = as_number(word, o.decimal_comma);
        double d;
        if (!ToDouble(num, &d)) {
            not_numeric("'" + ShownEntry(word) + "' is not a number");
            word.clear();
            return;
        }
        quiet = 0;
        quiet_line = line;
        if ((size_t)fields > TABLE_VALUES_MAX) {
            refuse(here() + "more than " + std::to_string(TABLE_VALUES_MAX) + " numbers");
            return;
        }
        if (!settled && !in_run)
            begin_run();
        if (every && fields == 1)
            line_first = {d, last_digit(num)};
        auto value = [&](double *v) {
            if (o.counts) {
                *v = d;
            } else {
                float f;
                ToFloat(num, &f);
                *v = f;
            }
            if (!std::isfinite(*v) && bad_finite.empty())
                bad_finite = word;
        };
        for (size_t ci = 0; ci < ncol; ci++) {
            const Column &c = t->columns[ci];
            if ((every || c.number == fields) && c.error.empty()) {
                double v;
                value(&v);
                keep(ci, v);
            }
        }
        if (fields == t->time_column) {
            if (!std::isfinite(d) && bad_finite.empty())
                bad_finite = word;
            t->times.push_back({d, last_digit(num)});
            count_kept();
        }
        // After the first numeric line a fault is settled at once.
        if (data && !bad_finite.empty())
            refuse(here() + "'" + ShownEntry(bad_finite) + "' is not a finite number");
        word.clear();
    };
    auto end_line = [&] {
        if (!settled) {
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            t->header.push_back(text);
        }
        if (state == FIELDS && fields > 0) {
            if (!bad_finite.empty()) {
                refuse(here() + "'" + ShownEntry(bad_finite) + "' is not a finite number");
                return;
            }
            if (!data && !name_error.empty()) {
                refuse(name_error);
                return;
            }
            data = true;
            ++numeric_lines;
            // "0,0160;100" is two numbers written with a decimal comma.
            if (commas && semicolons)
                line_fault(here() + "commas and semicolons both stand between numbers: if the commas are decimal, "
                                    "give --decimal-comma");
            if (t->time_column > fields)
                line_fault(here() + "the time column " + std::to_string(t->time_column) + " is beyond the line's "
                           + std::to_string(fields) + " numbers");
            if (done)
                return;
            if (t->time_column > 0 && t->time_column <= fields)
                t->time_lines.push_back(line);
            if (every && fields >= 2)
                t->firsts.push_back(line_first);
            for (size_t c = 0; c < ncol; c++)
                if (t->columns[c].number > fields)
                    column_fault(c, here() + "column " + std::to_string(t->columns[c].number) + " is beyond the line's "
                                        + std::to_string(fields) + " numbers");
            for (Run *r : {&best, &run})
                if (!r->sizes.empty())
                    r->numbers_a_line = r->numbers_a_line == 0 || r->numbers_a_line == fields ? (int)fields : -1;
            if (!settled) {
                run.lines++;
                if (best.sizes.empty() || run.lines > best.lines)
                    best = run;
                if (run.lines > HEADER_RUN_LINES || t->header.size() >= HEADER_LINES_MAX)
                    settle();
            }
            bool any = false;
            for (const Column &c : t->columns)
                any |= c.error.empty();
            if (settled && !any)
                done = true;   // every column refused: nothing more to read
        } else if (state == COMMENT) {
            in_run = false;
        }
        ++line;
        state = START;
        fields = 0;
        field_since_sep = false;
        commas = semicolons = false;
        text.clear();
        mark();
    };
    auto finish = [&] {
        if (!settled && data && !done)
            settle();
        t->numbers_a_line = best.numbers_a_line;
    };

    in.skip_bom();
    mark();
    for (;;) {
        int ch = in.get();
        if (in.error()) {
            refuse(std::string("read error: ") + std::strerror(in.error()));
            return;
        }
        if (ch == EOF) {
            if (state == FIELDS)
                end_word();
            if (!done && (state != START || !text.empty()))
                end_line();
            finish();
            return;
        }
        if (ch == 0) {
            refuse(here() + "a NUL byte: not a text file");
            return;
        }
        if (++quiet > QUIET_MAX) {
            refuse("line " + std::to_string(quiet_line) + ": more than 1 MiB without a value");
            return;
        }
        if (ch == '\n') {
            if (state == FIELDS)
                end_word();
            if (!done)
                end_line();
        } else {
            if (!settled && text.size() < HEADER_LINE_MAX)
                text.push_back((char)ch);
            if (state == START && line <= o.skip_rows)
                state = TEXT;   // skipped by hand: a header line whatever it holds
            if (state == COMMENT || state == TEXT) {
                continue;
            } else if (is_blank(ch)) {
                end_word();
            } else if ((ch == ',' && !o.decimal_comma) || ch == ';') {
                end_word();
                (ch == ',' ? commas : semicolons) = true;
                if (state != TEXT && !field_since_sep)
                    not_numeric("an empty field");
                field_since_sep = false;
                if (state == START)
                    state = FIELDS;
            } else if (ch == '#' && state == START) {
                state = COMMENT;
            } else {
                state = FIELDS;
                if (word.size() == WORD_MAX) {
                    refuse(here() + "'" + ShownEntry(word) + "' is longer than 4096 characters");
                    return;
                }
                word.push_back((char)ch);
            }
        }
        if (done)
            return;
    }
}

// The bin width a header states, in the two forms instruments write: a
// duration per channel on a line ("Time calibration: 2.743484E-02ns/ch"),
// or a unit per channel alone on a line and the value on the next
// ("#ns/channel", then "0.0160"). "/ch", "/chan", "/channel" and "/bin", a
// unit of ParseDuration; the first statement found is taken.
std::optional<HeaderWidth> header_width(const std::vector<std::string> &header, bool decimal_comma)
{
    auto words = [](std::string_view text) {
        std::vector<std::string_view> w;
        for (size_t i = 0; i < text.size();) {
            while (i < text.size() && (is_blank(text[i]) || text[i] == '#'))
                i++;
            size_t j = i;
            while (j < text.size() && !is_blank(text[j]))
                j++;
            if (j > i)
                w.push_back(text.substr(i, j - i));
            i = j;
        }
        return w;
    };
    auto duration = [&](const std::string &text, double *s) {
        std::string why;
        return ParseDuration(as_number(text, decimal_comma), s, &why) && BinWidthInRange(*s);
    };
    for (size_t n = 0; n < header.size(); n++) {
        const std::string &text = header[n];
        for (size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', slash + 1)) {
            size_t end = slash + 1;
            while (end < text.size() && std::isalpha((unsigned char)text[end]))
                end++;
            std::string per = text.substr(slash + 1, end - slash - 1);
            std::transform(per.begin(), per.end(), per.begin(), [](unsigned char c) { return std::tolower(c); });
            if (per != "ch" && per != "chan" && per != "channel" && per != "bin")
                continue;
            const std::vector<std::string_view> before = words(std::string_view(text).substr(0, slash));
            if (before.empty())
                continue;
            double s;
            const std::string last(before.back());
            if (duration(last, &s))
                return HeaderWidth{s, (long)n + 1};
            if (before.size() >= 2 && duration(std::string(before[before.size() - 2]) + " " + last, &s))
                return HeaderWidth{s, (long)n + 1};
            // The unit alone: its value is the next line's one number.
            if (before.size() == 1 && n + 1 < header.size()) {
                const std::vector<std::string_view> next = words(header[n + 1]);
                if (next.size() == 1 && duration(std::string(next[0]) + " " + last, &s))
                    return HeaderWidth{s, (long)n + 2};
            }
        }
    }
    return std::nullopt;
}

std::string check_options(const InputOptions &o)
{
    for (int c : o.columns) {
        if (c < 1 && o.column_names.empty())
            return "column " + std::to_string(c) + ": columns are numbered from 1";
        if (c != 0 && c == o.time_column)
            return "column " + std::to_string(c) + " is the time column";
    }
    if (o.skip_rows < 0)
        return "cannot skip " + std::to_string(o.skip_rows) + " lines";
    if (o.time_column < 0)
        return "time column " + std::to_string(o.time_column) + ": columns are numbered from 1";
    if (!(std::isfinite(o.time_unit_s) && o.time_unit_s > 0))
        return "the time unit must be a positive number of seconds, not " + MessageNumber(o.time_unit_s);
    if (o.bin_width_s && !BinWidthInRange(*o.bin_width_s))
        return std::string("the bin width must be ") + BIN_WIDTH_RANGE + ", not " + MessageNumber(*o.bin_width_s)
               + " s";
    if (!std::isnan(o.background) && !(std::isfinite(o.background) && o.background >= 0))
        return "the background must be a number of counts per bin, 0 or more, not " + MessageNumber(o.background);
    if (o.background_tail < 0)
        return "the background cannot be taken from " + std::to_string(o.background_tail) + " bins";
    if (!std::isnan(o.background) && o.background_tail > 0)
        return "a background given and a background from the last bins exclude each other";
    if (const long first = o.background_first, last = o.background_last; first != -1 || last != -1) {
        if (first < 0 || last < first)
            return "the background cannot be taken from bins " + std::to_string(first) + " to " + std::to_string(last);
        if (!std::isnan(o.background) || o.background_tail > 0)
            return "a background from bins " + std::to_string(first) + " to " + std::to_string(last)
                   + " and another background exclude each other";
    }
    if (o.start < 0)
        return "the window cannot start at bin " + std::to_string(o.start) + ": bins are numbered from 0";
    if (o.start_at_peak && o.start != 0)
        return "a start bin and a start at the peak exclude each other";
    if (o.start_after_peak < 0 || !(std::isfinite(o.start_after_peak_s) && o.start_after_peak_s >= 0))
        return "the window cannot start before the peak by a count of bins or a time";
    if ((o.start_after_peak > 0 || o.start_after_peak_s > 0) && !o.start_at_peak)
        return "a start after the peak needs the start at the peak";
    if (o.start_after_peak > 0 && o.start_after_peak_s > 0)
        return "a start some bins after the peak and a start some time after it exclude each other";
    if (o.end < -1)
        return "the window cannot end at bin " + std::to_string(o.end) + ": bins are numbered from 0";
    if (o.rebin < 1)
        return "bins cannot be summed by " + std::to_string(o.rebin) + ": the factor is 1 or more";
    if (o.rebin_auto && o.rebin != 1)
        return "a rebinning factor and automatic rebinning exclude each other";
    if (const long first = o.series_first, last = o.series_last; first != -1 || last != -1) {
        if (first < 0 || last < first)
            return "a series cannot sum channels " + std::to_string(first) + " to " + std::to_string(last);
        if (o.columns.size() > 1)
            return "a series sums one column of each file, not " + std::to_string(o.columns.size());
        if (o.time_column != 0)
            return "a series' bins are its files, which no time column times: give their width with --bin-width";
    }
    return "";
}

PreparedRecord prepare(const Table &t, const Column &col, const InputOptions &o, const std::string &name)
{
    PreparedRecord p;
    p.header = t.header;
    const std::string prefix = name + ": ";
    auto refuse = [&](const std::string &why) {
        p.result = RecordResult();
        p.result.error = prefix + why;
        return p;
    };
    if (!col.error.empty())
        return refuse(col.error);
    const std::vector<double> &x = col.values;
    const long n = (long)x.size();
    p.values_read = n;
    if (n == 0)
        return refuse("holds no value");

    const bool as_read = !o.counts && o.start == 0 && !o.start_at_peak && o.end == -1 && std::isnan(o.background)
                         && o.background_tail == 0 && o.background_first == -1 && o.rebin == 1 && !o.rebin_auto;

    // Counts per bin: the record itself, or the rises of a cumulative one.
    std::vector<double> h(x);
    if (!o.counts)
        for (long i = n - 1; i > 0; i--)
            h[i] = x[i] - x[i - 1];
    const long peak = std::max_element(h.begin(), h.end()) - h.begin();

    const std::string bins = std::to_string(n) + " bins (0 to " + std::to_string(n - 1) + ")";
    // The bins after the peak: given, or a time in bins of the file's width
    // (given, else the mean step of the time column, else the header's), to the nearest whole
    // bin: the bin whose time is closest to the time asked, and a time typed
    // as a multiple of the width (0.032 ns at 16 ps) gives that many bins
    // whatever its last bit, where rounding up could give one more.
    long after = o.start_after_peak;
    if (const double d = o.start_after_peak_s; d > 0) {
        const std::string asked = "a start " + MessageNumber(d) + " s after the peak";
        // In the order the record's own width is taken: the option, the time
        // column, the header.
        double file_width = NAN;
        if (o.bin_width_s)
            file_width = *o.bin_width_s;
        else if (t.times.size() >= 2)
            file_width = (t.times.back().value - t.times.front().value) / (double)(t.times.size() - 1) * o.time_unit_s;
        else if (t.header_width)
            file_width = t.header_width->seconds;
        if (!(file_width > 0))
            return refuse(asked + " needs the bin width: give --bin-width or a time column");
        const double in_bins = std::round(d / file_width);
        after = in_bins < (double)n ? (long)in_bins : n;
        if (after > n - 1 - peak)
            return refuse(asked + " at bin " + std::to_string(peak) + " is past the file's " + bins);
    }
    if (after > n - 1 - peak)
        return refuse("the window starts " + std::to_string(after) + " bins after the peak at bin "
                      + std::to_string(peak) + ", past the file's " + bins);
    const long s = o.start_at_peak ? peak + after : o.start;
    const long e = o.end < 0 ? n - 1 : o.end;
    if (s > n - 1)
        return refuse("the window starts at bin " + std::to_string(s) + ", past the file's " + bins);
    if (e > n - 1)
        return refuse("the window ends at bin " + std::to_string(e) + ", past the file's " + bins);
    if (e < s)
        return refuse("the window from bin " + std::to_string(s) + " to bin " + std::to_string(e) + " is empty");
    const long len = e - s + 1;
    p.first_bin = s;

    // The bin width, from the option, the times of the window or the header.
    std::vector<std::string> said;   // warnings of the reading, before those of the record
    for (const std::string &why : t.warnings)
        said.push_back(prefix + why);
    double width = NAN;
    if (!t.times.empty()) {
        const Printed *tm = t.times.data();
        p.first_bin_time_s = tm[s].value * o.time_unit_s;
        // The times as printed lie on a straight line within their rounding;
        // its slope is the width. With a width given, the column need not.
        if (len >= 2) {
            size_t off;
            const double step = steady_step(std::span(tm + s, (size_t)len), &off);
            if (!(tm[e].value > tm[s].value))
                return refuse("the times do not increase from line " + std::to_string(t.time_lines[s]) + " to line "
                              + std::to_string(t.time_lines[e]));
            if (std::isnan(step) && !o.bin_width_s)
                return refuse("line " + std::to_string(t.time_lines[s + (long)off]) + ": the time "
                              + MessageNumber(tm[s + (long)off].value)
                              + " is off the straight line of the window's times by more than its rounding: the "
                                "bins must be of one width, or give theirs with --bin-width");
            width = step * o.time_unit_s;
            if (!std::isnan(width) && !BinWidthInRange(width))
                return refuse("the time column gives a bin width of " + MessageNumber(width) + " s, outside "
                              + BIN_WIDTH_RANGE);
        }
    }
    if (o.bin_width_s) {
        const double given = *o.bin_width_s;
        if (!std::isnan(width) && std::fabs(width - given) > BIN_WIDTH_AGREE * given)
            return refuse("the bin width given, " + MessageNumber(given) + " s, disagrees with the time column's "
                          + MessageNumber(width) + " s");
        if (t.header_width && std::fabs(t.header_width->seconds - given) > BIN_WIDTH_AGREE * given)
            said.push_back(prefix + "the bin width given, " + MessageNumber(given) + " s, is taken over the header's "
                           + MessageNumber(t.header_width->seconds) + " s (line " + std::to_string(t.header_width->line)
                           + ")");
        width = given;
        p.bin_width_source = "option";
    } else if (!std::isnan(width)) {
        p.bin_width_source = "time column";
    } else if (t.header_width) {
        width = t.header_width->seconds;
        p.bin_width_source = "header";
    }

    // The background, per bin: given, or the mean of the file's bins `from`
    // to `to`, and the longest run of zeros among them.
    double b = NAN;
    long from = 0, to = -1, zeros = 0, zeros_end = 0;
    if (!std::isnan(o.background)) {
        b = o.background;
    } else if (o.background_tail > 0) {
        if (o.background_tail > n)
            return refuse("the background cannot be the mean of the last " + std::to_string(o.background_tail)
                          + " bins of the file's " + std::to_string(n));
        from = n - o.background_tail, to = n - 1;
    } else if (o.background_first >= 0) {
        from = o.background_first, to = o.background_last;
        if (to > n - 1)
            return refuse("the background cannot be the mean of bins " + std::to_string(from) + " to "
                          + std::to_string(to) + ": the file holds " + bins);
    }
    if (from <= to) {
        double sum = 0;
        for (long i = from, run = 0; i <= to; i++) {
            sum += h[i];
            run = h[i] == 0 ? run + 1 : 0;
            if (run > zeros)
                zeros = run, zeros_end = i;
        }
        b = sum / (double)(to - from + 1);
    }
    p.background_used = b;

    std::vector<double> net(h.begin() + s, h.begin() + e + 1);
    if (!std::isnan(b)) {
        bool any = false;
        for (double &v : net) {
            v -= b;
            if (v < 0) {
                v = 0;
                p.negative_bins++;
            }
            any |= v > 0;
        }
        if (!any)
            return refuse("the background of " + MessageNumber(b)
                          + " counts per bin leaves no events in the window (bins " + std::to_string(s) + " to "
                          + std::to_string(e) + ")");
    }

    const long most = RECORD_SIZE;
    const long factor = o.rebin_auto ? std::max(1L, (len + most - 1) / most) : o.rebin;
    const long groups = len / factor;
    if (groups == 0)
        return refuse("bins summed by " + std::to_string(factor) + " leave no complete group of the window's "
                      + std::to_string(len));
    if (groups > most) {
        // Summing bins is the way out for a series, not for a table's columns read in turn.
        if (factor == 1 && (col.number != 0 || t.numbers_a_line == 1))
            return refuse("the window holds " + std::to_string(len) + " values; at most " + std::to_string(most)
                          + " can be analysed: narrow the window or sum bins (--rebin auto)");
        if (factor == 1)
            return refuse("the window holds " + std::to_string(len) + " values; at most " + std::to_string(most)
                          + " can be analysed: narrow the window, or give --column N if the numbers of a line "
                            "are a table's columns");
        return refuse("bins summed by " + std::to_string(factor) + " leave " + std::to_string(groups)
                      + " of the window's " + std::to_string(len) + "; at most " + std::to_string(most)
                      + " can be analysed");
    }
    p.rebin = (int)factor;
    p.bins_left_out = len % factor;
    p.last_bin = s + groups * factor - 1;
    // Known only as a finite, positive width: every physical unit rests on it.
    if (const double w = width * (double)factor; std::isfinite(w) && w > 0)
        p.bin_width_s = w;

    std::vector<float> record(groups);
    if (as_read) {
        for (long i = 0; i < n; i++)
            record[i] = (float)x[i];
    } else {
        double sum = 0;
        for (long g = 0; g < groups; g++) {
            for (long i = g * factor; i < (g + 1) * factor; i++)
                sum += net[i];
            record[g] = (float)sum;
        }
    }
    // A record taken as read names its first decrease by its line.
    p.result = MakeRecord(record, name, as_read ? col.fall_line : 0);
    if (!p.result.ok())
        return p;

    std::vector<std::string> &w = p.result.warnings;
    // Counts per bin that fall below 0 make the running sum fall: say so of
    // the counts, not that the file may be the histogram it was read as.
    if (o.counts) {
        const auto negative = std::find_if(net.begin(), net.end(), [](double v) { return v < 0; });
        if (negative != net.end()) {
            const long count = std::count_if(negative, net.end(), [](double v) { return v < 0; });
            w.assign(1, prefix + "bin " + std::to_string(s + (negative - net.begin())) + " holds the count "
                            + MessageNumber(*negative)
                            + (count == 1 ? " (the only one below 0)"
                                          : " (the first of " + std::to_string(count) + " below 0)")
                            + "; counts per bin are 0 or more: a background subtracted already, perhaps");
        }
    }
    w.insert(w.begin(), said.begin(), said.end());
    if ((double)p.negative_bins > NEGATIVE_SHARE * (double)len)
        w.push_back(prefix + std::to_string(p.negative_bins) + " of the window's " + std::to_string(len)
                    + " bins are below the background and were set to 0: the background may be too high");
    if (zeros >= ZERO_RUN)
        w.push_back(prefix + "the background's bins " + std::to_string(from) + " to " + std::to_string(to) + " hold "
                    + std::to_string(zeros) + " zeros in a row (bins " + std::to_string(zeros_end - zeros + 1) + " to "
                    + std::to_string(zeros_end)
                    + "): channels outside the instrument's range, perhaps, averaged in as no counts; take the "
                      "background where the counts are with range:A-B (the mean of bins A to B)");
    // A rise of the counts beyond their noise before the peak is the
    // instrument's response, not the decay.
    if (!o.rise_fitted && s < peak && h[peak] - h[s] > 4 * std::sqrt(std::max(0.0, h[peak] + h[s])))
        w.push_back(prefix + "the window starts before the peak at bin " + std::to_string(peak)
                    + ": the rising edge is analysed as part of the decay");
    const int total = p.result.record.total();
    if (total < FEW_EVENTS)
        w.push_back(prefix + "the record holds " + std::to_string(total) + " events, fewer than "
                    + std::to_string(FEW_EVENTS) + ": the rates found are rough");
    return p;
}

// A table set up to read the columns asked for: by their numbers, or by
// names, numbered where the data starts; with none asked, every number of
// the file, or the first column beside the time column.
Table table_for(const InputOptions &o)
{
    Table t;
    t.time_column = o.time_column;
    const bool by_name = !o.column_names.empty() || !o.time_column_name.empty();
    if (o.columns.empty()) {
        Column c;
        c.number = by_name ? -1 : o.time_column == 0 ? 0 : o.time_column == 1 ? 2 : 1;
        t.columns.push_back(c);
    } else {
        for (int n : o.columns) {
            Column c;
            c.number = o.column_names.empty() ? n : -1;
            t.columns.push_back(c);
        }
    }
    return t;
}

// The columns of a table read: the header's names stand for them only where
// its line of names has one for each number of a data line (t->named); lines
// of the same count of numbers whose first rises by a steady step (channel
// numbers, times) are a table, not one series written across, and need a
// column. Empty, else why the file is refused.
std::string check_columns(Table *t, const InputOptions &o)
{
    const bool by_name = !o.column_names.empty() || !o.time_column_name.empty();
    if (!by_name)
        t->names = header_names(t->header, o.decimal_comma, &t->names_line);
    t->named = t->names_line > 0 && (int)t->names.size() == t->numbers_a_line;
    if (by_name && !t->named && t->numbers_a_line != 0)
        return "line " + std::to_string(t->names_line) + " names " + std::to_string(t->names.size())
               + " columns, but the data's lines hold "
               + (t->numbers_a_line < 0 ? std::string("different counts of") : std::to_string(t->numbers_a_line))
               + " numbers: give the columns by their numbers";
    for (const Column &c : t->columns)
        if (t->named && c.number > 0 && c.number == t->time_column && (size_t)c.number <= t->names.size())
            return "column " + std::to_string(c.number) + " ('" + Shown(t->names[c.number - 1], 40)
                   + "') is the time column";
    size_t off;
    if (o.columns.empty() && t->time_column == 0 && t->numbers_a_line >= 2 && t->firsts.size() >= 3
        && !std::isnan(steady_step(t->firsts, &off)))
        return "lines hold " + std::to_string(t->numbers_a_line)
               + " numbers: give --column N (the counts) and, if one column holds the times, --time-column";
    return "";
}

// The one column `o` asks for of the table at `path`, read into t (set up
// by table_for(o)) with its columns checked; why it cannot be had (empty:
// it can): the file, its lines, its columns, or no value at all.
std::string read_column(const std::string &path, const InputOptions &o, const ByteHook &on_bytes, Table *t)
{
    std::string why;
    const int fd = OpenText(path, &why);
    if (fd < 0)
        return why;
    TextSource in(fd, on_bytes);
    read_table(in, o, t);
    close(fd);
    if (why = !t->error.empty() ? t->error : check_columns(t, o); why.empty())
        why = t->columns[0].error;
    if (why.empty() && t->columns[0].values.empty())
        why = "holds no value";
    return why;
}

}   // namespace

std::string MessageNumber(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}

std::string ColumnSuffix(const InputOptions &options, size_t c)
{
    if (options.columns.size() <= 1)
        return "";
    if (options.column_names.empty())
        return ".col" + std::to_string(options.columns[c]);
    // A name as part of a file's name: letters, digits, '-' and '_' alone.
    std::string name = options.column_names[c];
    for (char &ch : name)
        if (!std::isalnum((unsigned char)ch) && ch != '-' && ch != '_')
            ch = '_';
    return ".col" + name;
}

std::vector<PreparedRecord> ReadRecords(const std::string &path, const InputOptions &options, const ByteHook &on_bytes)
{
    if (options.series_last >= 0)
        return {ReadSeries({path}, options, on_bytes)};
    const std::string file = "data file '" + Shown(path) + "'";
    const bool several = options.columns.size() > 1;
    Table t = table_for(options);
    auto all_refused = [&](const std::string &why) {
        std::vector<PreparedRecord> out(t.columns.size());
        for (size_t c = 0; c < out.size(); c++) {
            out[c].suffix = ColumnSuffix(options, c);
            out[c].column = t.columns[c].number;
            out[c].header = t.header;
            out[c].result.error = file;
            out[c].result.error += ": ";
            out[c].result.error += why;
        }
        return out;
    };

    std::string why = check_options(options);
    if (!why.empty())
        return all_refused(why);
    int fd = OpenText(path, &why);
    if (fd < 0)
        return all_refused(why);
    TextSource in(fd, on_bytes);
    read_table(in, options, &t);
    close(fd);
    if (!t.error.empty())
        return all_refused(t.error);
    if (why = check_columns(&t, options); !why.empty())
        return all_refused(why);
    t.header_width = header_width(t.header, options.decimal_comma);

    std::vector<PreparedRecord> out;
    for (size_t i = 0; i < t.columns.size(); i++) {
        const Column &c = t.columns[i];
        const std::string name = several ? file + ": column " + std::to_string(c.number) : file;
        PreparedRecord p = prepare(t, c, options, name);
        p.suffix = ColumnSuffix(options, i);
        p.column = c.number;
        if (t.named && c.number > 0 && (size_t)c.number <= t.names.size())
            p.column_name = t.names[c.number - 1];
        out.push_back(std::move(p));
    }
    return out;
}

PreparedRecord ReadSeries(const std::vector<std::string> &paths, const InputOptions &options, const ByteHook &on_bytes)
{
    const long first = options.series_first, last = options.series_last;
    const std::string name = "series of " + std::to_string(paths.size()) + (paths.size() == 1 ? " file" : " files")
                             + (paths.empty() ? "" : " from '" + Shown(paths[0]) + "'");
    auto refused = [](const std::string &why) {
        PreparedRecord p;
        p.result.error = why;
        return p;
    };
    if (std::string why = check_options(options); !why.empty())
        return refused(name + ": " + why);
    if (first < 0)
        return refused(name + ": no channels to sum");
    if (paths.empty())
        return refused(name + ": holds no file");
    // Spectra hold counts, and so do their sums: read as doubles, summed as
    // counts per bin, whether --counts is given or not.
    InputOptions counts = options;
    counts.counts = true;
    Table series;
    Column sums;
    // Each warning of the files' reading once, named by the first file that
    // gave it, with how many others gave it too: spectra of one instrument
    // share their layout, and a series of hundreds would repeat it as often.
    std::vector<std::string> said, said_first;
    std::vector<size_t> said_again;
    for (size_t f = 0; f < paths.size(); f++) {
        const std::string file = "data file '" + Shown(paths[f]) + "': ";
        Table t = table_for(counts);
        std::string why = read_column(paths[f], counts, on_bytes, &t);
        const std::vector<double> &rows = t.columns[0].values;
        if (why.empty() && (long)rows.size() <= last)
            why = "its data holds " + std::to_string(rows.size()) + " rows, channels 0 to "
                  + std::to_string((long)rows.size() - 1) + ": the series sums channels " + std::to_string(first)
                  + " to " + std::to_string(last);
        if (!why.empty())
            return refused(file + why);
        double sum = 0;
        for (long c = first; c <= last; c++)
            sum += rows[c];
        sums.values.push_back(sum);
        for (const std::string &w : t.warnings) {
            const auto seen = std::find(said.begin(), said.end(), w);
            if (seen == said.end()) {
                said.push_back(w);
                said_first.push_back(file);
                said_again.push_back(0);
            } else {
                said_again[seen - said.begin()]++;
            }
        }
        if (f == 0) {
            series.header = std::move(t.header);
            sums.number = t.columns[0].number;
            if (t.named && sums.number > 0)
                series.names = t.names;
        }
    }
    for (size_t i = 0; i < said.size(); i++)
        series.warnings.push_back(said_first[i] + said[i]
                                  + (said_again[i] == 0 ? ""
                                     : said_again[i] == 1
                                         ? " (so does one more file of the series)"
                                         : " (so do " + std::to_string(said_again[i]) + " more files of the series)"));
    PreparedRecord p = prepare(series, sums, counts, name);
    p.column = sums.number;
    if (!series.names.empty())
        p.column_name = series.names[sums.number - 1];
    return p;
}

Histogram ReadHistogram(const std::string &path, const InputOptions &options, const std::string &name,
                        const ByteHook &on_bytes)
{
    Histogram h;
    InputOptions o = options;
    o.counts = true;
    Table t = table_for(o);
    std::string why = o.columns.size() > 1 ? "one column holds a histogram, not " + std::to_string(o.columns.size())
                                           : check_options(o);
    if (why.empty())
        why = read_column(path, o, on_bytes, &t);
    const std::string prefix = name + ": ";
    if (!why.empty()) {
        h.error = prefix + why;
        return h;
    }
    for (const std::string &w : t.warnings)
        h.warnings.push_back(prefix + w);
    h.counts = std::move(t.columns[0].values);
    size_t off;
    if (const double step = t.times.size() >= 2 ? steady_step(t.times, &off) : NAN; !std::isnan(step))
        h.bin_width_s = step * o.time_unit_s;
    else if (const std::optional<HeaderWidth> w = header_width(t.header, o.decimal_comma))
        h.bin_width_s = w->seconds;
    return h;
}

PreparedRecord ReadPlainRecord(const std::string &path, const ByteHook &on_bytes)
{
    // Whether a line holds more than one number, seen as the bytes go by.
    bool several = false, in_word = false;
    int words = 0;
    auto seen = [&](std::string_view bytes) {
        for (char ch : bytes) {
            if (ch == '\n') {
                words = 0;
                in_word = false;
            } else if (is_blank(ch)) {
                in_word = false;
            } else if (!in_word) {
                in_word = true;
                several |= ++words == 2;
            }
        }
        if (on_bytes)
            on_bytes(bytes);
    };
    PreparedRecord p;
    p.result = ReadRecordFile(path, seen);
    if (p.result.error.find("more than 8000 values") != std::string::npos)
        p.result.error += several ? " (lines hold several numbers: if they are a table's columns, give --column N)"
                                  : " (--rebin auto sums adjacent bins so that they fit)";
    p.values_read = p.result.record.size;
    p.last_bin = p.values_read - 1;
    return p;
}

PreparedRecord PrepareValues(std::span<const double> values, const InputOptions &options, const std::string &name)
{
    auto refused = [&](const std::string &why) {
        PreparedRecord p;
        p.result.error = name + ": " + why;
        return p;
    };
    std::string why = check_options(options);
    if (!why.empty())
        return refused(why);
    if (!options.columns.empty() || options.time_column != 0 || !options.time_column_name.empty())
        return refused("columns and a time column belong to a table read from a file");
    if (options.decimal_comma)
        return refused("a decimal comma belongs to a table read from a file");
    if (options.skip_rows != 0)
        return refused("lines to skip belong to a table read from a file");
    if (options.series_last >= 0)
        return refused("a series sums channels of spectra read from files");
    Table t;
    Column c;
    c.values.reserve(values.size());
    for (size_t i = 0; i < values.size(); i++) {
        // A cumulative value is kept as the float the reader would read.
        const double v = options.counts ? values[i] : (double)(float)values[i];
        if (!std::isfinite(v))
            return refused("value " + std::to_string(i + 1) + " is not a finite number");
        c.values.push_back(v);
    }
    return prepare(t, c, options, name);
}

}   // namespace vortamel
