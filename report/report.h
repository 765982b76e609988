// What a run says of each record besides the results file: the JSON
// document of the analysis and the run, and the summary table's rows.
#pragma once

#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis.h"
#include "core/implied_decay.h"
#include "core/input.h"
#include "core/summary.h"

namespace vortamel {

// Where a record came from: the file, its checksum and the column, and the
// options that shaped its reading.
struct RecordSource {
    std::string path;                   // as given ("-" for standard input)
    std::string sha256;                 // of its bytes, in hex; empty (null in the JSON) for values not read from a file
    int column = 0;                     // the table's column; 0 when the file is one column of values
    // The options that shaped the analysis, by name, with their values as given.
    std::vector<std::pair<std::string, std::string>> options;
};

// The JSON document of one analysed record (its schema is in the README).
// `read` tells what was done to the record before the analysis (window,
// background, rebinning, bin width) and holds its warnings; `fit` how well
// the distribution explains the record.
std::string AnalysisJson(const RecordSource &source, const PreparedRecord &read, const Analysis &analysis,
                         const Summary &summary, const DecayFit &fit);

// An analysed record as the summary's columns see it.
struct RecordOutcome {
    const Analysis &analysis;
    const Summary &summary;
    const DecayFit &fit;
    double bin_width_s;    // NaN when unknown
};

// A numeric column of the summary table: its value (NaN where the field is
// empty), written as the integer, float or double it holds; a physical
// column (in seconds) is filled only with a bin width. The CSV and the
// Python module take their statistics from this one table.
struct SummaryColumn {
    enum Kind { INTEGER, FLOAT, DOUBLE };
    const char *name;
    double (*value)(const RecordOutcome &);
    Kind kind;
    bool physical;
};
extern const std::span<const SummaryColumn> SUMMARY_COLUMNS;

// The summary table as CSV: its header line, and the row of a record,
// analysed (`outcome` given) or refused (message only): "record,status,
// message" and the columns of SUMMARY_COLUMNS in order, the bin width's
// source after the bin width (which a refused record's row has too).
std::string SummaryHeader();
std::string SummaryRow(const std::string &record, const RecordOutcome *outcome, const std::string &message,
                       double bin_width_s = NAN, const std::string &bin_width_source = "none");

} // namespace vortamel
