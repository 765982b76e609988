/*
 * Opens text files for reading and converts whole words to numbers, trying from_chars first and
 * the C reader second.
 */
#include "readers/text_source.h"

#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace vortamel {

namespace {

template <class T>
bool to_number(const std::string &word, T *value, T (*c_reader)(const char *, char **))
{
    const char *first = word.data(), *last = first + word.size();
    auto [end, ec] = std::from_chars(first, last, *value);
    if (ec == std::errc() && end == last)
        return true;
    // Reached for "+1.5", say. An overflowing word still counts as a number here, with an infinite
    // value, so callers that need finite values must check.
    char *stop;
    *value = c_reader(first, &stop);
    return stop != first && stop == last;
}

}   // namespace

int OpenText(const std::string &path, std::string *why)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::string("cannot be opened: ") + std::strerror(errno);
        return -1;
    }
    struct stat st;
    // A read-only open succeeds on a directory, so it is caught here and its descriptor closed.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        *why = "is a directory";
        return -1;
    }
    return fd;
}

bool ToFloat(const std::string &word, float *value) { return to_number<float>(word, value, std::strtof); }

bool ToDouble(const std::string &word, double *value) { return to_number<double>(word, value, std::strtod); }

}   // namespace vortamel
