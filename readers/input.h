// Records as instruments write them: tables with a header, counts per bin,
// a time column, a window, a background and rebinning, made into the
// cumulative record the analysis takes.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/response.h"
#include "readers/record_file.h"

namespace vortamel {

// Values a table's reader keeps in all, every column; a line of more numbers
// is refused, so that no column beyond this one can be read.
inline constexpr size_t TABLE_VALUES_MAX = size_t(1) << 25;
// Columns asked for at once. Each is a record of its own, prepared with the
// file's others and held with its 8000 values (32 KiB) and the header until
// written: 4096 of them hold 128 MiB of records.
inline constexpr int COLUMNS_ASKED_MAX = 4096;
// Bin widths taken, given or from a time column: from an attosecond, finer
// than any timing electronics, to 1e9 s (32 years). Within them every rate
// of the grid (2e-5 to 2 per bin) in s^-1, and its lifetime, is a normal
// double; 1e-320 s would make them infinite.
inline constexpr double BIN_WIDTH_MIN_S = 1e-18, BIN_WIDTH_MAX_S = 1e9;
inline constexpr char BIN_WIDTH_RANGE[] = "1e-18 s to 1e9 s";
inline bool BinWidthInRange(double s) { return s >= BIN_WIDTH_MIN_S && s <= BIN_WIDTH_MAX_S; }
// Two bin widths that differ by more than this share of one are two widths:
// one given and the file's, or a response's and its record's.
inline constexpr double BIN_WIDTH_AGREE = 0.01;

// A number as the readers' messages write it, to seven significant digits.
std::string MessageNumber(double v);

struct InputOptions {
    bool counts = false;                     // the values are counts per bin (a histogram), not cumulative
    std::vector<int> columns;                // 1-based columns of the table; empty: see ReadRecords
    std::vector<std::string> column_names;   // or the columns by the header's names, one per 0 in `columns`
    long skip_rows = 0;                      // lines at the start of the file taken as header, whatever they hold
    int time_column = 0;                     // 1-based; 0: none
    std::string time_column_name;            // or the time column by the header's name
    bool decimal_comma = false;              // "0,0160" is a number; fields apart by blanks or semicolons
    double time_unit_s = 1;                  // seconds per unit of the time column
    std::optional<double> bin_width_s;       // given by the user, in seconds
    double background = NAN;                 // counts per bin to subtract; NaN: none
    int background_tail = 0;                 // > 0: the background is the mean of the file's last N bins
    long background_first = -1;              // >= 0: or the mean of the file's bins from this one
    long background_last = -1;               // to this one (inclusive), 0-based in the file's order
    long start = 0;                          // first bin analysed, 0-based in the file's order
    bool start_at_peak = false;              // start at the highest bin instead
    long start_after_peak = 0;               // with start_at_peak: that many bins after it
    double start_after_peak_s = 0;           // or that long after it, in whole bins of the bin width
    long end = -1;                           // last bin analysed (inclusive); -1: the last of the file
    int rebin = 1;                           // sum N adjacent bins
    bool rebin_auto = false;                 // the smallest N that brings the window within 8000 bins
    long series_first = -1;                  // >= 0: each file is one bin, the sum of its channels from this one
    long series_last = -1;                   // to this one (inclusive), channels counted from 0 over the data's rows
    bool rise_fitted = false;   // an instrument response explains the rise: a window before the peak is meant
};

// An instrument response prepared with the record it belongs to.
struct PreparedResponse {
    Response response;     // over the record's bins
    std::string path;      // its file as given (the name of values at hand)
    std::string sha256;    // of the file's bytes, in hex; empty for values at hand
    double baseline = 0;   // counts per bin of the file taken off before the record's window
};

struct PreparedRecord {
    std::string suffix;                         // ".colN" when several columns were asked for, else ""
    int column = 0;                             // the table's column read, from 1; 0: every number of the file
    std::string column_name;                    // its name in the header, when the header names the columns
    RecordResult result;                        // the record for the analysis, or the refusal; warnings
    std::vector<std::string> header;            // the lines before the first numeric line, as read
    long values_read = 0;                       // values of this column in the file
    long first_bin = 0, last_bin = -1;          // the bins analysed, 0-based in the file's order
    double first_bin_time_s = NAN;              // time of the first bin analysed (time column), else NaN
    double background_used = NAN;               // counts per bin subtracted; NaN when none
    long negative_bins = 0;                     // bins below 0 after the background, set to 0
    int rebin = 1;                              // the factor used
    long bins_left_out = 0;                     // the incomplete last group, left out
    std::optional<double> bin_width_s;          // seconds per bin after rebinning, when known
    std::string bin_width_source = "none";      // "option", "time column", "header" or "none"
    std::optional<PreparedResponse> response;   // the instrument's response, when one is given
};

// The suffix of the record of the c-th column asked for (from 0): ".colN"
// when several columns are asked for, else "".
std::string ColumnSuffix(const InputOptions &options, size_t c);

// Read a file as a table and prepare one record per column asked for, in
// the order asked (one record when `columns` has at most one entry). With
// a series asked for, the file is a series of one (ReadSeries).
//
// The table: lines; a line whose first non-blank character is '#' is a
// comment; the first `skip_rows` lines are header whatever they hold. A
// numeric line holds numbers separated by blanks, or by commas or semicolons
// with blanks around them allowed (a separator at the end of the line is
// allowed, an empty field between two is not; commas and semicolons on one
// line are refused as the likely mark of a decimal comma). With
// `decimal_comma` a comma is a number's decimal point ("0,0160") and the
// separators are blanks and semicolons. The data is the longest run
// of numeric lines without a comment line among them (the earliest of equal
// ones; a run of more than 64 lines is data at once), and what follows it;
// the lines before it are the header (kept in `header`, comments, blank
// lines and shorter runs of numbers included, with a warning naming how many
// numeric lines it took). After the first numeric line, any other line that
// is neither blank nor a comment is refused with its line number.
// Columns by name (`column_names`, `time_column_name`) are those of the
// header's line of names: its last line that is neither blank, a comment nor numbers,
// split at tabs, commas and semicolons when it holds a tab, else at blanks
// too, quotes around a name dropped; a name matches as spelt, else but for
// case when only one does. The line must name as many columns as each line
// of the data holds numbers. Where it does, each record names its column.
// The values: with `columns`, the N-th number of each numeric line; with no
// columns and no time column, every number of the file in order (the layout
// of ReadRecordFile), unless the lines are a table (three or more, each of
// the same count of numbers, two or more, the first rising by a steady
// step), which is refused for want of a column; with no columns and a time
// column, the first other column. A line of the data without a column asked
// for refuses that column's record, naming the line; without the time
// column, all of them.
// The bin width: given, else the slope of the window's times fitted against
// their bins (each within half a unit of its last printed digit), else the
// one the header states ("2.743484E-02ns/ch"; "#ns/channel" and "0.0160" on
// the next line). A width given is taken over the header's (a warning when
// they differ by more than 1 %) and over an uneven time column; a time
// column on its line that differs from it by more than 1 % is refused.
//
// The steps, in order: the window (start, or the peak, or bins or a time
// after it; end), the background (given, or the mean of the file's last N
// bins or of its bins A to B, whatever the window; subtracted from every
// bin; a bin left below 0 is set to 0 and counted),
// rebinning, and the running sum, added in double and stored as float (so
// that integer counts give exactly the cumulative file a user would write).
// A cumulative record goes through the same steps by its increments: bin 0
// is its first value, bin n the rise from value n-1 to value n. With none of
// the steps asked for, a cumulative record is taken exactly as read.
// The record is then checked as MakeRecord checks values at hand.
//
// Refusals name the file ("data file 'PATH': ", the path as Shown() gives
// it), and the column ("column N: ") when several were asked for. The reader
// keeps the protections of ReadRecordFile against a source without an end:
// it stops at a NUL byte, a word over 4096 characters, 1 MiB read without a
// value, more than 2^25 values kept in all.
std::vector<PreparedRecord> ReadRecords(const std::string &path, const InputOptions &options,
                                        const ByteHook &on_bytes = {});

// Files each holding a spectrum, made one record of counts per file, in the
// order given: each file is read as a table by the options (one column, the
// whole file refused as ReadRecords refuses it), and its bin is the sum of
// that column's rows from channel `series_first` to `series_last` (rows of
// the data counted from 0), added in double in the order of the rows. A
// file that cannot be read, or whose data holds fewer rows, refuses the
// series, named as ReadRecords names it. Only the sum of each file is kept.
// The sums are then counts per bin through the steps of ReadRecords, the
// bin width the one given (a time column is refused: the bins are files).
// The record is named after the first file; its header is the first file's;
// each warning of the files' reading is kept once, naming the first file
// that gave it and how many more did.
PreparedRecord ReadSeries(const std::vector<std::string> &paths, const InputOptions &options,
                          const ByteHook &on_bytes = {});

// One column of a table of counts per bin read as ReadRecords reads it
// (columns, a time column, lines to skip, a decimal comma): every bin of
// the file as read, with no window, background or rebinning, and the bin
// width its time column (when its times are steady) or its header states.
struct Histogram {
    std::vector<double> counts;
    std::optional<double> bin_width_s;
    std::vector<std::string> warnings;   // each starting "NAME: "
    std::string error;                   // "NAME: WHY"; empty when read
};
Histogram ReadHistogram(const std::string &path, const InputOptions &options, const std::string &name,
                        const ByteHook &on_bytes = {});

// A file of values alone (no input option asked for) read by ReadRecordFile,
// the dialog's reader, so that the record reaches the analysis exactly as
// the dialog takes it; described as ReadRecords describes its records (the
// values read, the bins analysed). A file of more than 8000 values is
// refused with the way out named, as ReadRecords refuses a long window.
PreparedRecord ReadPlainRecord(const std::string &path, const ByteHook &on_bytes = {});

// The steps of ReadRecords on values at hand, one record: `values` are what
// the file's column would hold, counts per bin with `counts`, else the
// cumulative record, each then stored as a float as the reader stores it.
// The options that belong to a table (columns, a time column) are refused,
// and so is a value that is not finite (named by its place from 1).
// Messages start with "NAME: ".
PreparedRecord PrepareValues(std::span<const double> values, const InputOptions &options, const std::string &name);

}   // namespace vortamel
