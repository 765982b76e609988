// What a run says of each record besides the results file: the JSON
// document of the analysis and the run, and the summary table's rows.
#pragma once

#include <cmath>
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

// The summary table as CSV: its header line, and the row of a record,
// analysed (analysis, summary and fit given) or refused (message
// only). With a bin width the rates also in s^-1 and as lifetimes in s;
// without, those columns are empty. The fit's columns come last.
std::string SummaryHeader();
std::string SummaryRow(const std::string &record, const Analysis *analysis, const Summary *summary,
                       const DecayFit *fit, const std::string &message, double bin_width_s = NAN,
                       const std::string &bin_width_source = "none");

} // namespace vortamel
