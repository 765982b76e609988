// What a run says of each record besides the results file: the JSON
// document of the analysis and the run, and the summary table's rows.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/record_analysis.h"
#include "readers/input.h"

namespace vortamel {

// Where a record came from: the file, its checksum and the column, and the
// options that shaped its reading.
struct RecordSource {
    std::string path;     // as given ("-" for standard input)
    std::string sha256;   // of its bytes, in hex; empty (null in the JSON) for values not read from a file
    int column = 0;       // the table's column; 0 when the file is one column of values
    // The options that shaped the analysis, by name, with their values as given
    // (typed by TypedOptionValue in the JSON).
    std::vector<std::pair<std::string, std::string>> options;
};

// The JSON document of one analysed record (described in docs/outputs.md;
// its schema: docs/vortamel.schema.json).
// `read` tells what was done to the record before the analysis (window,
// background, rebinning, bin width) and holds its warnings.
std::string AnalysisJson(const RecordSource &source, const PreparedRecord &read, const RecordAnalysis &analysis);

// Whether a file beginning with `head` is such a document, of any version:
// its first member is "program" and names this program, whatever the
// blanks between the tokens.
bool IsAnalysisJson(std::string_view head);

// What the analysis of `record` warns of, after what its reading warned of:
// a response the decay could not be fitted through; a refined distribution
// fitted through a response that holds more than 1 %
// of its weight within a factor 1.25 of the fastest rate it keeps
// (1/(2 FWHM) of the response); bands whose spread
// the estimate's bias outweighs.
std::vector<std::string> AnalysisWarnings(const std::string &record, const RecordAnalysis &analysed);

// An analysed record as the summary's columns see it: the analysis and
// the reading that prepared it (bins analysed, background, bin width).
struct RecordOutcome {
    const RecordAnalysis &analysed;
    const PreparedRecord &read;
};

// A numeric column of the summary: its value (NaN where the field is
// empty), written as the integer, float or double it holds; a physical
// column (in seconds) is filled only with a bin width, and its value is
// asked for only then. The CSV, the JSON document's "summary" and the
// Python module take their statistics from this one table.
struct SummaryColumn {
    enum Kind { INTEGER, FLOAT, DOUBLE };
    std::string name;
    Kind kind;
    bool physical;
    std::function<double(const RecordOutcome &)> value;
};
const std::vector<SummaryColumn> &SummaryColumns();

// The instrument response's numeric columns, what its reconvolution found
// (NaN without a response or its fit): `irf_fwhm_bins`, `irf_fwhm_s`,
// `irf_shift_bins`, `irf_background` and `irf_tail_start`.
const std::vector<SummaryColumn> &ResponseSummaryColumns();

// The refined distribution's statistics among them, in the order of the
// JSON's "refined"."summary", which names them without REFINED_PREFIX.
inline constexpr std::string_view REFINED_PREFIX = "refined_";
std::vector<const SummaryColumn *> RefinedSummaryColumns();

// The summary table as CSV: its header line, and the row of a record as
// `read` prepared it, analysed (`analysed` given) or refused (message only):
// "record,status,message" and the columns of SummaryColumns() in order, the
// bin width's source after the bin width (which a refused record's row has
// too, from its reading), `column`, the table's column the record was read
// from (a refused record's too; empty for a file of values alone), after the
// phase function's columns, and then the refined distribution's "refined_"
// columns (empty when it was left out or could not be made). Columns added
// later go at the end, so that readers of the earlier table keep working:
// `distribution_needed`, then the instrument response's `irf_sha256` (its
// file's, empty for values at hand) and the columns of
// ResponseSummaryColumns() (empty without a response or its fit).
std::string SummaryHeader();
std::string SummaryRow(const std::string &record, const PreparedRecord &read, const RecordAnalysis *analysed,
                       const std::string &message);

}   // namespace vortamel
