// Reading text for the record readers: characters from memory or from a
// file read in chunks, and numbers as C's strtof and strtod read them.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace vortamel {

// Sees the bytes of a file as they are read.
using ByteHook = std::function<void(std::string_view)>;

// Characters from memory, or from a file descriptor read in chunks as they
// are asked for, so that a reader that stops reads no further than the
// chunk it stopped in.
class TextSource {
public:
    explicit TextSource(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
    TextSource(int fd, const ByteHook &on_bytes) : fd_(fd), on_bytes_(on_bytes), buffer_(1 << 16) {}

    int get()
    {
        if (p_ == end_ && !more())
            return EOF;
        return (unsigned char)*p_++;
    }
    void unget() { p_--; }                 // after a get that returned a character
    int error() const { return error_; }   // errno of a failed read, else 0

    // A UTF-8 byte-order mark at the very start is not data. A pipe may hand
    // over fewer than its three bytes at a time.
    void skip_bom()
    {
        while (end_ - p_ < 3 && more()) {
        }
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xef\xbb\xbf", 3) == 0)
            p_ += 3;
    }

private:
    // One read more, after what is left unread; false at the end or on an
    // error, after which nothing more is read.
    bool more()
    {
        if (fd_ < 0)
            return false;
        size_t left = end_ - p_;
        if (left > 0)
            std::memmove(buffer_.data(), p_, left);
        ssize_t n;
        do
            n = read(fd_, buffer_.data() + left, buffer_.size() - left);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            error_ = errno;
        if (n <= 0)
            fd_ = -1;
        else if (on_bytes_)
            on_bytes_(std::string_view(buffer_.data() + left, (size_t)n));
        p_ = buffer_.data();
        end_ = p_ + left + std::max<ssize_t>(n, 0);
        return n > 0;
    }

    const char *p_ = nullptr, *end_ = nullptr;
    int fd_ = -1;
    int error_ = 0;
    ByteHook on_bytes_;
    std::vector<char> buffer_;
};

// A file opened for reading as text; -1, with the reason ("cannot be
// opened: ...", "is a directory") in *why, when it cannot be.
int OpenText(const std::string &path, std::string *why);

// The value of a word as C's strtof (strtod) reads it, and whether all of
// the word is that value. from_chars reads the same numbers with the same
// rounding many times faster; what it does not read (a sign +, hexadecimal,
// a value beyond the type's range) goes to strtof (strtod). A word holds no
// NUL byte.
bool ToFloat(const std::string &word, float *value);
bool ToDouble(const std::string &word, double *value);

}   // namespace vortamel
