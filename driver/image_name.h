#pragma once

#include <string>

// Where the screen image of a run goes: beside the results, named like them
// with the extension replaced by .png (or .png added when they have none),
// else the results name with .png added, else that with a number before
// .png. A name is taken only when no file has it or the file there is a
// screen image of this program, and never when it is the data or the results
// file. None ("") when the results went to a device or a pipe.
std::string ImagePath(const std::string &data, const std::string &results);
