// Reading and checking the decay record.
#pragma once

#include <string>

enum { DATAMAX = 8000 };

// Read the cumulative record from `path` into d[0..datasize-1], extend it to
// 8000 values with its last value and form the mean lifetime. On a file that
// cannot be analysed, return false with a message that names the file.
bool ReadRecord(const char *path, float *d, int *datasize, float *meanlife, std::string *err);

// The total count: the last value truncated toward zero.
int TotalCount(const float *d);
