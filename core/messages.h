// Text from outside (file names, entries of a record) as a message shows it.
#pragma once

#include <string>
#include <string_view>

namespace vortamel {

// Control characters (and DEL) escaped as \xNN, so that no escape sequence
// reaches the terminal; at most `most` characters of the text are kept, from
// its start and its end, with "..." in the middle. UTF-8 is kept as it is.
std::string Shown(std::string_view text, size_t most = 200);

} // namespace vortamel
