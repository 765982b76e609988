// Text from outside (file names, entries of a record) as a message shows it.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace vortamel {

// Control characters (and DEL) escaped as \xNN, so that no escape sequence
// reaches the terminal; at most `most` characters of the text are kept, from
// its start and its end, with "..." in the middle. UTF-8 is kept as it is.
std::string Shown(std::string_view text, size_t most = 200);

// An entry of a record as a refusal shows it: control characters escaped,
// cut with "..." once 40 characters are shown.
std::string ShownEntry(std::string_view word);

// What an exception no caller foresaw tells, as a message ends with it:
// "out of memory" for std::bad_alloc, else its text shown as above.
std::string Failure(const std::exception &e);

}   // namespace vortamel
