// The decay record: cumulative counts of decay events per time bin.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/constants.h"

namespace vortamel {

struct Record {
    // The counts, held at the last value read from `size` on: the record
    // stays flat after its end.
    std::array<float, RECORD_SIZE> values{};
    int size = 0;           // values read, 1..8000
    float meanlife = 0;     // mean of the bin numbers weighted by their counts, in bins

    // The total count: the last value truncated toward zero.
    int total() const { return (int)values[RECORD_SIZE - 1]; }
};

// A record, or why there is none: `error` names the source and says what is
// wrong, and is empty when `record` holds the values.
struct RecordResult {
    Record record;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Numbers separated by white space, as C's "%f" reads them. Refused: no
// value or more than 8000, an entry that is not a finite number (with its
// line), a word over 4096 characters, a NUL byte, a read error, a total below
// one event or beyond a 32-bit integer, a mean lifetime that is negative or
// overflows. Messages start with "data file 'PATH': ".
RecordResult ReadRecordFile(const std::string &path);

// The same from text in memory; messages start with "NAME: ".
RecordResult ParseRecord(std::string_view text, const std::string &name);

// The same checks on values at hand (at most 8000).
RecordResult MakeRecord(std::span<const float> values, const std::string &name);

} // namespace vortamel
