// The decay record: cumulative counts of decay events per time bin.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Sees the bytes of a file as they are read.
using ByteHook = std::function<void(std::string_view)>;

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

// Numbers separated by white space, as C's "%f" reads them; a UTF-8
// byte-order mark at the start is skipped. Refused: no value or more than
// 8000, an entry that is not a finite number (with its line), a word over
// 4096 characters, a NUL byte, more than 1 MiB of white space in a row, a
// directory, a read error, a total below one event (whatever its sign) or
// beyond a 32-bit integer, a mean lifetime that is negative or overflows.
// The reader stops at the first fault that settles it (the 8001st value, the
// 4097th character of a word, the NUL byte, the white space past 1 MiB), so
// a source without an end (/dev/zero, a FIFO fed for ever) is refused, never
// read for ever. Messages start with "data file 'PATH': ", the path as
// Shown() gives it. `on_bytes`, when given, sees every byte read, in order
// (to take a checksum of the file while it is read, say).
RecordResult ReadRecordFile(const std::string &path, const ByteHook &on_bytes = {});

// The same from text in memory; messages start with "NAME: ".
RecordResult ParseRecord(std::string_view text, const std::string &name);

// The same checks on values at hand; a value is named by its place from 1.
RecordResult MakeRecord(std::span<const float> values, const std::string &name);

} // namespace vortamel
