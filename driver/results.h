// The results file. It is written beside its final name and moved into place
// only when complete, so a failed run never replaces an earlier file.
#pragma once

#include <cstdio>
#include <string>

struct Results {
    FILE *Anal = nullptr;
    std::string path;    // the name the results will have
    std::string tmp;     // the file being written
};

bool OpenResults(const char *path, Results *r, std::string *err);
// Complete the file and move it into place; on failure remove it.
bool CloseResults(Results *r, std::string *err);

// Lines 1-16: title, release, citation, the distribution table's titles.
void WriteHeader(FILE *Anal);

// The screen image beside the results: the results name with its extension
// replaced by .png, or with .png appended when it has none or when the
// replaced name would be the data or the results file itself; none ("")
// when the results went to a device or a pipe.
std::string ImagePath(const char *file1, const char *file2);
