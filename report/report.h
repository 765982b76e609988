// What a run says of each record besides the results file: the JSON
// document of the analysis and the run, and the summary table's rows.
#pragma once

#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/summary.h"

namespace vortamel {

// The record as the run read it.
struct RecordSource {
    std::string path;       // as given ("-" for standard input)
    std::string sha256;     // of its bytes, in hex
    int values_read = 0;
};

// The JSON document of one analysed record (its schema is in the README).
std::string AnalysisJson(const RecordSource &source, const Analysis &analysis, const Summary &summary,
                         const std::vector<std::string> &warnings);

// The summary table as CSV: its header line, and the row of a record,
// analysed (analysis and summary given) or refused (message only).
std::string SummaryHeader();
std::string SummaryRow(const std::string &record, const Analysis *analysis, const Summary *summary,
                       const std::string &message);

} // namespace vortamel
