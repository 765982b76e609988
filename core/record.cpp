#include "core/record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vortamel {

namespace {

std::string number(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", (double)v);
    return buf;
}

// The shortest text that reads back to the value: two values that differ
// show different digits.
std::string exact(float v)
{
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? end : buf);
}

std::string too_many()
{
    return "holds more than " + std::to_string(RECORD_SIZE) + " values; at most " + std::to_string(RECORD_SIZE)
           + " can be analysed";
}

// Extend the first `size` values of the record and check that they can be
// cumulative counts; an empty string when they can, else the reason.
std::string complete(Record *r)
{
    float last = r->values[r->size - 1];
    if (last == 0)
        return "the last value (the total count) is 0";
    // No count of events is negative, and the analysis takes the total
    // truncated toward zero: below one event there is none.
    if (last < 1)
        return "the last value (the total count) is " + number(last)
               + ", less than one event: the values must be counts of events";
    if (!(last < 2147483648.0))
        return "the last value (the total count) does not fit a 32-bit integer";

    for (int n = r->size; n < RECORD_SIZE; n++)
        r->values[n] = last;

    // Mean of the interval numbers weighted by the counts of the intervals.
    const float *d = r->values.data();
    float ml = 0;
    for (int n = 1; n < r->size; n++)
        ml = (float)(ml + ((double)d[n] - d[n - 1]) * n);
    ml = (float)(ml / (double)last);

    // The mean lifetime is the sum over the bins of (last - d[n]) / last: no
    // cumulative count, rising to its total, makes it negative. With a
    // negative one (a survival curve, say) the first estimate of F falls
    // without bound, and so do the densities formed from it.
    if (!std::isfinite(ml))
        return "the values are too large for the total count: the mean lifetime overflows";
    if (ml < 0)
        return "the mean lifetime is negative (" + number(ml) + " bins): the values lie beyond "
             "the last one on balance, as in a survival curve; the record must be the cumulative "
             "count of events up to each bin";
    r->meanlife = ml;
    return "";
}

// Where the values decrease: the place (from 0) of the first value below
// the one before it (0 when none is), and how many are.
struct Falls {
    int first = 0, count = 0;
};

Falls falls(const Record &r)
{
    Falls f;
    for (int n = 1; n < r.size; n++)
        if (r.values[n] < r.values[n - 1]) {
            if (f.count++ == 0)
                f.first = n;
        }
    return f;
}

// The values at every other place from `from` rise by one step (to 1% of
// it), over at least four of them.
bool steady_column(const Record &r, int from)
{
    if (from + 6 >= r.size)
        return false;
    const double step = (double)r.values[from + 2] - r.values[from];
    if (!(step > 0))
        return false;
    for (int n = from + 2; n < r.size; n += 2)
        if (std::fabs((double)r.values[n] - r.values[n - 2] - step) > step / 100)
            return false;
    return true;
}

// What a record that decreases may be, by its shape alone:
// - two columns read as one: the values at every other place (from the first
//   or from the second) rise by a constant step, as times do;
// - a survival curve: most steps fall, and no value but the last lies above
//   the first (the last may be a total set after the curve);
// - else counts per bin.
std::string guess(const Record &r, const Falls &f)
{
    if (steady_column(r, 0) || steady_column(r, 1))
        return "two columns (time and counts) read as one";
    const float *first = r.values.data();
    if (2 * f.count > r.size - 1 && std::max_element(first, first + r.size - 1) == first)
        return "a survival curve (the counts still to come)";
    return "counts per bin (a histogram) rather than their running sum";
}

// The warnings on an accepted record; `place` names the first value that
// decreases.
void warn(RecordResult *result, const Falls &f, const std::string &prefix, const std::string &place)
{
    if (f.count == 0)
        return;
    const Record &r = result->record;
    result->warnings.push_back(
        prefix + place + ": " + exact(r.values[f.first]) + " is less than the value before it, "
        + exact(r.values[f.first - 1])
        + (f.count == 1 ? " (the only decrease)" : " (the first of " + std::to_string(f.count) + " decreases)")
        + "; a cumulative count never decreases: the file may be " + guess(r, f));
}

// For a record refused as a whole (its total, its mean lifetime): what its
// decreases, if any, say of the file.
std::string decrease_hint(const Record &r, const Falls &f, const std::string &place)
{
    if (f.count == 0)
        return "";
    return "; the values decrease " + (f.count == 1 ? "once, at " : std::to_string(f.count) + " times, first at ")
           + place + ": the file may be " + guess(r, f);
}

}   // namespace

RecordResult MakeRecord(std::span<const float> values, const std::string &name, long first_fall_line)
{
    RecordResult result;
    std::string prefix = name + ": ";
    auto refuse = [&](const std::string &why) {
        result.error = prefix + why;
        return result;
    };
    // Value by value, as the text is read: the 8001st settles it.
    const size_t checked = std::min(values.size(), (size_t)RECORD_SIZE + 1);
    for (size_t i = 0; i < checked; i++)
        if (!std::isfinite(values[i]))
            return refuse("value " + std::to_string(i + 1) + " is not a finite number");
    if (values.empty())
        return refuse("holds no value");
    if (values.size() > (size_t)RECORD_SIZE)
        return refuse(too_many());
    std::copy(values.begin(), values.end(), result.record.values.begin());
    result.record.size = (int)values.size();
    const Falls f = falls(result.record);
    const std::string place =
        first_fall_line > 0 ? "line " + std::to_string(first_fall_line) : "value " + std::to_string(f.first + 1);
    std::string why = complete(&result.record);
    if (!why.empty())
        return refuse(why + decrease_hint(result.record, f, place));
    warn(&result, f, prefix, place);
    return result;
}

}   // namespace vortamel
