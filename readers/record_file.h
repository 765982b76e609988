// The dialog's record file: numbers separated by white space, the
// cumulative record itself.
#pragma once

#include <string>
#include <string_view>

#include "core/record.h"
#include "readers/text_source.h"

namespace vortamel {

// Numbers separated by white space, as C's "%f" reads them; a UTF-8
// byte-order mark at the start is skipped. Refused: what MakeRecord refuses
// (a value that decreases first is named by its line), an entry that is not
// a finite number (with its line), a word over 4096 characters, a NUL byte,
// more than 1 MiB of white space in a row, a directory, a read error.
// The reader stops at the first fault that settles it (the 8001st value, the
// 4097th character of a word, the NUL byte, the white space past 1 MiB), so
// a source without an end (/dev/zero, a FIFO fed for ever) is refused, never
// read for ever. Messages start with "data file 'PATH': ", the path as
// Shown() gives it. `on_bytes`, when given, sees every byte read, in order
// (to take a checksum of the file while it is read, say).
RecordResult ReadRecordFile(const std::string &path, const ByteHook &on_bytes = {});

// The same from text in memory; messages start with "NAME: ".
RecordResult ParseRecord(std::string_view text, const std::string &name);

}   // namespace vortamel
