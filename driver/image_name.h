#pragma once

#include <string>

// The screen image beside the results: the results name with its extension
// replaced by .png, or with .png appended when it has none or when the
// replaced name would be the data or the results file itself; none ("")
// when the results went to a device or a pipe.
std::string ImagePath(const char *file1, const char *file2);
