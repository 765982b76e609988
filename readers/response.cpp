/*
 * Measures a histogram of counts as an instrument response and fits it to a prepared record.
 * Counts from a file or from memory go through the same checks before the peak, rise, window
 * start, baseline and run above the baseline are found, each step building on the earlier ones.
 * AttachResponse then uses those landmarks, in file bins, to subtract the baseline and sum the
 * counts into the record's bins. Refusals travel as text in the result's error, and StagesOf hands
 * the attached response on by pointer.
 */
#include "readers/response.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/reconvolve.h"
#include "io/messages.h"

namespace vortamel {

namespace {

// The median of values, the mean of the two middle ones of an even count.
double median(std::vector<double> v)
{
    // v must not be empty, or v[mid] is out of range; measure calls this only with at least one
    // bin.
    const size_t mid = v.size() / 2;
    // Afterwards nothing before mid exceeds v[mid], so the lower middle value is the maximum of
    // that part: 1, 5, 3, 9 gives upper 5, lower 3 and median 4.
    std::nth_element(v.begin(), v.begin() + (long)mid, v.end());
    const double upper = v[mid];
    if (v.size() % 2)
        return upper;
    return (*std::max_element(v.begin(), v.begin() + (long)mid) + upper) / 2;
}

// The peak, the rise at half maximum before it, the default start of the
// window and the baseline before it.
void measure(ResponseFile &r)
{
    const std::vector<double> &c = r.counts;
    const long n = (long)c.size();
    r.peak = std::max_element(c.begin(), c.end()) - c.begin();
    // Walking back from the peak stops at the first bin under half: counts 1, 6, 10, 4 have half 5
    // and rise at bin 1.
    const double half = c[r.peak] / 2;
    r.rise = r.peak;
    while (r.rise > 0 && c[r.rise - 1] >= half)
        r.rise--;
    const long width = (long)std::ceil(FullWidthHalfMaximum(c));
    // A rise at bin 100 and a width of 2.4, rounded up to 3, give 100 - 6 - 20 = 74; a rise near
    // the start of the file is held at bin 0.
    r.window_start = std::max(0L, r.rise - 2 * width - RESPONSE_BACKGROUND_BINS);
    // Some count is above 0 by now, so the search succeeds. If it lands at or after window_start,
    // no bins are left for a median and the baseline stays 0.
    const long counted = std::find_if(c.begin(), c.end(), [](double v) { return v > 0; }) - c.begin();
    if (counted < r.window_start)
        r.baseline = median(std::vector<double>(c.begin() + counted, c.begin() + r.window_start));
    r.first_above = r.last_above = r.peak;
    while (r.first_above > 0 && c[r.first_above - 1] > r.baseline)
        r.first_above--;
    while (r.last_above < n - 1 && c[r.last_above + 1] > r.baseline)
        r.last_above++;
}

}   // namespace

ResponseFile ResponseOfCounts(std::vector<double> counts, const std::string &name)
{
    ResponseFile r;
    r.name = name;
    for (size_t i = 0; i < counts.size(); i++)
        if (!(std::isfinite(counts[i]) && counts[i] >= 0)) {
            r.error = name + ": bin " + std::to_string(i) + " holds " + MessageNumber(counts[i])
                      + ": a response is a histogram, counts of 0 or more per bin";
            return r;
        }
    // True for an empty vector too, so measure never takes the maximum of nothing.
    if (std::none_of(counts.begin(), counts.end(), [](double v) { return v > 0; })) {
        r.error = name + (counts.empty() ? ": holds no value" : ": holds no count (every bin is 0)");
        return r;
    }
    r.counts = std::move(counts);
    measure(r);
    return r;
}

ResponseFile ReadResponseFile(const ResponseOptions &response, const InputOptions &record, const ByteHook &on_bytes)
{
    const std::string name = "response file '" + Shown(response.path) + "'";
    // The file's layout is the record's; what the record's reading does to
    // its bins is done to the response's when it is cut to the record.
    InputOptions o;
    // Only layout options are copied: the window and rebinning are applied later, by file bin, in
    // AttachResponse.
    o.skip_rows = record.skip_rows;
    o.decimal_comma = record.decimal_comma;
    o.time_column = record.time_column;
    o.time_column_name = record.time_column_name;
    o.time_unit_s = record.time_unit_s;
    if (response.column > 0) {
        o.columns = {response.column};
    } else if (!response.column_name.empty()) {
        o.columns = {0};
        o.column_names = {response.column_name};
    } else if (record.columns.size() == 1) {
        o.columns = record.columns;
        o.column_names = record.column_names;
    }
    Histogram h = ReadHistogram(response.path, o, name, on_bytes);
    ResponseFile r;
    if (h.error.empty())
        r = ResponseOfCounts(std::move(h.counts), name);
    else
        r.error = h.error;
    // Set after the branches, since ResponseOfCounts returns a fresh object that would overwrite
    // these fields.
    r.name = name;
    r.path = response.path;
    r.bin_width_s = h.bin_width_s;
    r.warnings = std::move(h.warnings);
    return r;
}

void AttachResponse(const ResponseFile &response, PreparedRecord *record)
{
    // A record already refused keeps its own error.
    if (!record->result.ok())
        return;
    auto refuse = [&](const std::string &why) {
        record->result = RecordResult();
        record->result.error = response.name + ": " + why;
    };
    const std::vector<double> &c = response.counts;
    // Equal lengths also keep the file-bin index into c below within range.
    if ((long)c.size() != record->values_read)
        return refuse("holds " + std::to_string(c.size()) + " bins, the record's file "
                      + std::to_string(record->values_read)
                      + ": a response is recorded over the same channels as the decay");
    const int factor = record->rebin;
    if (record->bin_width_source != "option" && record->bin_width_s && response.bin_width_s) {
        // The record's width is that of a rebinned bin, so 0.2 ns at a factor of 4 is compared as
        // 0.05 ns per file bin.
        const double file_width = *record->bin_width_s / factor, own = *response.bin_width_s;
        if (std::fabs(own - file_width) > BIN_WIDTH_AGREE * file_width)
            return refuse("its bins are " + MessageNumber(own) + " s wide, the record's " + MessageNumber(file_width)
                          + " s");
    }
    // Built aside and moved into the record only once every check has passed.
    PreparedResponse p;
    p.path = response.path;
    p.sha256 = response.sha256;
    p.baseline = response.baseline;
    // Bins 10 to 21 at a factor of 4 make 3 groups, the first summing bins 10 to 13.
    const long groups = (record->last_bin - record->first_bin + 1) / factor;
    p.response.counts.assign((size_t)groups, 0.0);
    bool any = false;
    for (long g = 0; g < groups; g++) {
        double sum = 0;
        for (long i = record->first_bin + g * factor; i < record->first_bin + (g + 1) * factor; i++)
            if (i >= response.first_above && i <= response.last_above)
                sum += c[(size_t)i] - response.baseline;
        p.response.counts[(size_t)g] = sum;
        any |= sum > 0;
    }
    if (!any)
        return refuse("no count above its baseline of " + MessageNumber(response.baseline)
                      + " per bin in the window (bins " + std::to_string(record->first_bin) + " to "
                      + std::to_string(record->last_bin) + ")");
    record->response = std::move(p);
    std::vector<std::string> &w = record->result.warnings;
    w.insert(w.end(), response.warnings.begin(), response.warnings.end());
    if (record->first_bin > response.rise)
        w.push_back(response.name + ": the window starts at bin " + std::to_string(record->first_bin)
                    + ", after the response's rise at bin " + std::to_string(response.rise)
                    + ": the response before it is left out of the model (--start "
                    + std::to_string(response.window_start) + " takes it in)");
}

Stages StagesOf(const PreparedRecord &record, Stages asked)
{
    asked.bin_width_s = record.bin_width_s;
    // Without a response, the caller's response and background settings pass through unchanged.
    if (record.response) {
        asked.response = &record.response->response;
        asked.background_given = !std::isnan(record.background_used);
    }
    return asked;
}

}   // namespace vortamel
