// What a run says of each record besides the results file: the JSON
// document of the analysis and the run, and the summary table's rows.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis.h"
#include "core/summary.h"

namespace vortamel {

// The record as the run read it and what was done to it before the analysis.
struct RecordSource {
    std::string path;                   // as given ("-" for standard input)
    std::string sha256;                 // of its bytes, in hex
    std::string column;                 // the table's column, "" when the file is one column of values
    long values_read = 0, values_used = 0;
    // The options that shaped the analysis, by name, with their values as given.
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> header;    // the table's lines before its numbers
    long first_bin = 0, last_bin = -1;  // the window analysed, 0-based in the file
    double first_bin_time_s = NAN;      // the time of its first bin, when the file has times
    double background = NAN;            // subtracted from every bin; NaN: none
    int rebin = 1;                      // bins summed into one
    long bins_left_out = 0;             // the incomplete last group of the rebinning
    double bin_width_s = NAN;           // after rebinning; NaN: unknown
    std::string bin_width_source = "none";   // "option", "time column" or "none"
};

// The JSON document of one analysed record (its schema is in the README).
std::string AnalysisJson(const RecordSource &source, const Analysis &analysis, const Summary &summary,
                         const std::vector<std::string> &warnings);

// The summary table as CSV: its header line, and the row of a record,
// analysed (analysis and summary given) or refused (message only). With a
// bin width the rates also in s^-1 and as lifetimes in s; without, those
// columns are empty.
std::string SummaryHeader();
std::string SummaryRow(const std::string &record, const Analysis *analysis, const Summary *summary,
                       const std::string &message, double bin_width_s = NAN,
                       const std::string &bin_width_source = "none");

} // namespace vortamel
