// The instrument's response as photon-counting users record it: a histogram
// of the excitation pulse over the same channels as the decay, read with the
// decay's own reading options, its baseline taken off, and cut to the
// record's window and rebinning so that its bin n is the record's bin n.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/record_analysis.h"
#include "readers/input.h"

namespace vortamel {

// Where the response is: its file and its column (1-based; 0 and no name:
// the record's column when one is asked for, else as the reader finds one).
struct ResponseOptions {
    std::string path;   // empty: no response
    int column = 0;
    std::string column_name;
};

// Bins of the file before the response's half-maximum rise where a record's
// window starts by default: twice the response's width at half its maximum
// (FullWidthHalfMaximum rounded up; a Gaussian's foot falls to 1e-3 of its
// peak one width before its half-maximum crossing; twice covers a skewed
// foot and a drift of a few channels between response and decay) and this
// many bins more of background alone, from which the reconvolution
// measures the background under the rise.
inline constexpr long RESPONSE_BACKGROUND_BINS = 20;

// A response as read, over every bin of its file.
struct ResponseFile {
    std::string name;                    // as messages name it: "response file 'PATH'", or values at hand's name
    std::string path;                    // the file as given; empty for values at hand
    std::string sha256;                  // of its bytes, in hex, set by the caller that hashed them
    std::vector<double> counts;          // per bin of the file, as read
    std::optional<double> bin_width_s;   // its time column's or its header's
    long peak = 0;                       // its highest bin (the first of equal ones)
    long rise = 0;                       // the first bin of the run at half its maximum that ends at the peak
    long window_start = 0;               // a record's window starts here unless a start is given
    // Counts per bin before any response: the median of the bins before
    // window_start from the first that holds a count (channels before it
    // recorded nothing, outside the converter's range). The median, not the
    // mean: a stray count or a pre-pulse does not move it.
    double baseline = 0;
    // The run of bins above the baseline around the peak: the response.
    // The bins beyond it hold the baseline's noise and the detector's dark
    // counts; kept, their excess over the baseline (the negative half of the
    // noise cannot be kept: the model's counts are never negative) would add
    // a flat pedestal to the response, which the model's background would
    // then count twice.
    long first_above = 0, last_above = 0;
    std::vector<std::string> warnings;
    std::string error;   // "NAME: WHY"; empty when read
    bool ok() const { return error.empty(); }
};

// The response's file read as a table of counts per bin with the record's
// reading options where they belong to the file's layout (lines to skip, a
// decimal comma, the time column and its unit) and its own column; then
// measured as ResponseOfCounts measures it. `on_bytes` sees its bytes.
ResponseFile ReadResponseFile(const ResponseOptions &response, const InputOptions &record,
                              const ByteHook &on_bytes = {});

// Counts per bin at hand measured as a response: refused when one is not a
// finite count of 0 or more (named by its bin from 0), or none is above 0.
// Messages start with "NAME: ".
ResponseFile ResponseOfCounts(std::vector<double> counts, const std::string &name);

// The response over a prepared record's bins, in record->response: its file
// of as many bins as the record's file, its counts less the baseline from
// first_above to last_above (0 elsewhere) over the same window, summed by
// the same factor, and a warning when the window starts
// after the response's rise (the response before the window is left out of
// the model). An accepted record is refused, naming the response, when the
// lengths differ, when no count of the window
// is above the baseline, or when the response's bin width (its time column's
// or header's) differs from the file's by more than 1 % (unless the width was
// given as an option, which rules both).
void AttachResponse(const ResponseFile &response, PreparedRecord *record);

// The stages asked for, with the record's bin width, and its response when
// it has one (which must outlive them) and whether its reader took a
// background off (then the model's background is 0, not fitted).
Stages StagesOf(const PreparedRecord &record, Stages asked);

}   // namespace vortamel
