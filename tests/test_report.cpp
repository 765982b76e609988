// The summary is one table: the JSON document's "summary" and the CSV row
// of the same record hold the same statistics with the same values, with a
// bin width and without one. Its text cells are valid UTF-8 and never read
// as a formula.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "readers/options.h"
#include "report/report.h"

namespace {

using namespace vortamel;

// The fields of one CSV line (no field of these rows is quoted).
std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> out;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, ',');)
        out.push_back(f);
    if (!line.empty() && line.back() == ',')
        out.emplace_back();
    return out;
}

TEST(Summary, JsonAndCsvAreOneTable)
{
    for (const char *width : {"16ps", ""}) {
        ReadingOptions options;
        std::map<std::string, std::string> given;
        if (*width)
            given["bin-width"] = width;
        ASSERT_EQ(ParseReadingOptions(
                      given, [](const std::string &n) { return n; }, &options),
                  "");
        std::vector<double> values;
        for (int n = 0; n < 3000; n++)
            values.push_back(20000 * (1 - 0.6 * std::exp(-0.004 * (n + 1)) - 0.4 * std::exp(-0.03 * (n + 1))));
        const PreparedRecord read = PrepareValues(values, options.input, "values");
        ASSERT_TRUE(read.result.ok()) << read.result.error;
        const RecordAnalysis analysed = AnalyseRecord(read.result.record);

        const nlohmann::json summary =
            nlohmann::json::parse(AnalysisJson({"values", "", 0, {}}, read, analysed))["summary"];
        const std::vector<std::string> header = fields(SummaryHeader().substr(0, SummaryHeader().size() - 1));
        std::string row = SummaryRow("values", read, &analysed, "");
        const std::vector<std::string> cells = fields(row.substr(0, row.size() - 1));
        ASSERT_EQ(header.size(), cells.size());
        std::map<std::string, std::string> csv;
        for (size_t i = 0; i < header.size(); i++)
            csv[header[i]] = cells[i];

        // Ten statistics and two mean lifetimes; with a width each rate in s^-1 and as a lifetime, and each mean lifetime in s.
        EXPECT_EQ(summary.size(), *width ? 26u : 12u) << summary.dump();
        for (const auto &[key, value] : summary.items()) {
            ASSERT_TRUE(csv.count(key)) << key;
            if (value.is_null())
                EXPECT_EQ(csv[key], "") << key;
            else
                EXPECT_EQ(std::strtod(csv[key].c_str(), nullptr), value.get<double>()) << key;
        }
        // Every statistic of the distribution is in both; the physical ones with a width only.
        for (const char *key : {"k_median", "lnk_sd", "F_high"})
            EXPECT_TRUE(summary.contains(key)) << key;
        for (const char *key : {"k_mode_per_s", "tau_q90_s"})
            EXPECT_EQ(summary.contains(key), *width != '\0') << key;
    }
}

// Names and messages as text cells: valid UTF-8, with invalid bytes replaced
// as the JSON replaces them, and a quote before a start a spreadsheet takes
// for a formula; numbers as they are, a negative one too.
TEST(Summary, TextCellsAreTextToSpreadsheets)
{
    const char R[] = "\xEF\xBF\xBD";   // U+FFFD
    struct {
        std::string text, cell;
    } cases[] = {
        {"=cmd().txt", "'=cmd().txt"},
        {"+1.txt", "'+1.txt"},
        {"-", "'-"},
        {"@SUM(A1).txt", "'@SUM(A1).txt"},
        {"\tx.txt", "'\tx.txt"},
        {"\rx.txt", "\"'\rx.txt\""},
        {"=a,b.txt", "\"'=a,b.txt\""},
        {"a-b=c.txt", "a-b=c.txt"},
        {"d\xC3\xA9"
         "cay.txt",
         "d\xC3\xA9"
         "cay.txt"},
        {"a\xFF.txt", std::string("a") + R + ".txt"},
        {"\xE2\x82.txt", std::string(R) + ".txt"},               // a sequence cut short: one replacement
        {"\xED\xA0\x80.txt", std::string(R) + R + R + ".txt"},   // a surrogate: each byte
        {"\xFF=x", std::string(R) + "=x"},
    };
    for (const auto &c : cases) {
        const std::string row = SummaryRow(c.text, PreparedRecord(), nullptr, c.text);
        EXPECT_EQ(row.substr(0, 2 * c.cell.size() + 9), c.cell + ",refused," + c.cell) << row;
    }

    std::vector<double> values;
    for (int n = 0; n < 3000; n++)
        values.push_back(20000 * (1 - std::exp(-0.004 * (n + 1))));
    const PreparedRecord read = PrepareValues(values, InputOptions(), "values");
    ASSERT_TRUE(read.result.ok()) << read.result.error;
    const RecordAnalysis analysed = AnalyseRecord(read.result.record);
    const std::string row = SummaryRow("-", read, &analysed, "");
    const std::vector<std::string> cells = fields(row.substr(0, row.size() - 1));
    EXPECT_EQ(cells[0], "'-");
    int negative = 0;
    for (size_t i = 3; i < cells.size(); i++) {
        EXPECT_EQ(cells[i].find('\''), std::string::npos) << cells[i];
        negative += cells[i].starts_with('-');
    }
    EXPECT_GT(negative, 0) << row;
}

}   // namespace
