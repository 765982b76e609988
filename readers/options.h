// The reading options as users give them: a name and its value as text,
// as the command line takes them (--NAME VALUE) and the Python package
// passes them. One grammar, so that both accept the same values and refuse
// the others with the same words.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "readers/input.h"
#include "readers/response.h"

namespace vortamel {

// The options by name, in the order the help lists them; a flag takes no
// value (its text is "true").
struct ReadingOptionName {
    const char *name;
    bool flag;
};
inline constexpr ReadingOptionName READING_OPTIONS[] = {
    {"counts", true},        {"column", false}, {"time-column", false}, {"time-unit", false},  {"bin-width", false},
    {"background", false},   {"start", false},  {"end", false},         {"rebin", false},      {"skip-rows", false},
    {"decimal-comma", true}, {"series", false}, {"irf", false},         {"irf-column", false},
};

// The options given, as the readers take them and as they were given (by
// name, in the order of their names, for the JSON document's "options").
struct ReadingOptions {
    InputOptions input;
    ResponseOptions response;   // the instrument's response read with the record
    std::vector<std::pair<std::string, std::string>> given;
};

// The options given by name with their text, each name once. Empty when all
// are taken, else the refusal of the first refused in the order of their
// names: "LABEL 'VALUE': WHY", LABEL the name as the caller's user spells it
// (`label(name)`: "--column" on the command line).
std::string ParseReadingOptions(const std::map<std::string, std::string> &given,
                                const std::function<std::string(const std::string &)> &label, ReadingOptions *out);

// An option's value as the JSON document gives it: a flag as true, a text
// the grammar reads as a count as that integer, a text that is a whole
// finite number as that number, any other text as it was typed ("2,5",
// "peak+3", "16ps", "auto").
using OptionValue = std::variant<bool, long, double, std::string>;
OptionValue TypedOptionValue(const std::string &name, const std::string &text);

// A file read as the options ask: with none, ReadPlainRecord (the record
// reaches the analysis exactly as the dialog takes it); else ReadRecords,
// one record per column asked for. With `response` (read by the options'
// `response`), each record's window starts where the response's does unless
// a start is given, and the response is attached to each (AttachResponse).
std::vector<PreparedRecord> ReadFileRecords(const std::string &path, const ReadingOptions &options,
                                            const ByteHook &on_bytes = {}, const ResponseFile *response = nullptr);

// The record's reading options as the options give them, with the window's
// start of `response` (none: as given).
InputOptions RecordOptions(const ReadingOptions &options, const ResponseFile *response);

// A count as a user types it: digits alone (a sign allowed as stol takes
// it), 0 or more. False when the text is not one.
bool ParseCount(const std::string &text, long *n);

// A duration as a user types it: a number and an optional unit (s, ms, us,
// ns, ps, fs, min, h; none: seconds), blanks allowed between them and around:
// "16ps", "0.5 ns", "2e-9", "3min". It must be finite and positive. False,
// with the reason in *why, when it is not a duration.
bool ParseDuration(std::string_view text, double *seconds, std::string *why);

}   // namespace vortamel
