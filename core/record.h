// The decay record: cumulative counts of decay events per time bin.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/constants.h"

namespace vortamel {

struct Record {
    // The counts, held at the last value read from `size` on: the record
    // stays flat after its end.
    std::array<float, RECORD_SIZE> values{};
    int size = 0;         // values read, 1..8000
    float meanlife = 0;   // mean of the bin numbers weighted by their counts, in bins

    // The total count: the last value truncated toward zero.
    int total() const { return (int)values[RECORD_SIZE - 1]; }
};

// A record, or why there is none: `error` names the source and says what is
// wrong, and is empty when `record` holds the values. `warnings`, each naming
// the source as `error` does, tell of an accepted record that no cumulative
// count can be (one that decreases); the record is analysed as it stands.
// Nothing is printed: the caller shows them.
struct RecordResult {
    Record record;
    std::string error;
    std::vector<std::string> warnings;
    bool ok() const { return error.empty(); }
};

// The record of values at hand, checked as the analysis needs it. Refused:
// no value or more than 8000, a value that is not finite (named by its place
// from 1), a total below one event (whatever its sign) or beyond a 32-bit
// integer, a mean lifetime that is negative or overflows. Messages start
// with "NAME: ". The first value below the one before it is named by its
// place, or by `first_fall_line` when the caller read the values from the
// lines of a file and knows that value's line.
RecordResult MakeRecord(std::span<const float> values, const std::string &name, long first_fall_line = 0);

}   // namespace vortamel
