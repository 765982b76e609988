/*
 * Converts a word to a number, succeeding only if the whole word is consumed.
 */
#include "core/text_source.h"

#include <charconv>
#include <cstdlib>

namespace vortamel {

namespace {

template <class T>
bool to_number(const std::string &word, T *value, T (*c_reader)(const char *, char **))
{
    const char *first = word.data(), *last = first + word.size();
    auto [end, ec] = std::from_chars(first, last, *value);
    if (ec == std::errc() && end == last)
        return true;
    // Takes what from_chars refuses, such as a leading plus; 1e999 is accepted as infinity.
    char *stop;
    *value = c_reader(first, &stop);
    // An empty word fails, with value already overwritten.
    return stop != first && stop == last;
}

} // namespace

bool ToFloat(const std::string &word, float *value) { return to_number<float>(word, value, std::strtof); }

bool ToDouble(const std::string &word, double *value) { return to_number<double>(word, value, std::strtod); }

} // namespace vortamel
