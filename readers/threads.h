// The number of threads a front end runs on when its caller names none: the
// same rule for the dialog, the command line and Python.
#pragma once

#include <string>

namespace vortamel {

// The environment variable that sets the default; each front end reads it
// and hands its value here.
inline constexpr char THREADS_VARIABLE[] = "VORTAMEL_THREADS";

// The most threads a team is made of, far above any machine's cores: a
// larger count is a slip, not a wish.
constexpr long MOST_THREADS = 4096;

// The count `setting` gives (the variable's value, a count from 1 to
// MOST_THREADS; null or empty when it is not set: UsableCores()) in
// *threads. Empty, else the refusal, naming the variable.
std::string DefaultThreads(const char *setting, int *threads);

}   // namespace vortamel
