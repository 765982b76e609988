#include "core/record.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace vortamel {

namespace {

constexpr size_t WORD_MAX = 4096;     // longest entry kept whole
constexpr size_t SHOWN_MAX = 40;      // characters of an entry a message shows

// Characters from memory, refilled from a file descriptor when there is one.
class Source {
public:
    explicit Source(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
    explicit Source(int fd) : fd_(fd), buffer_(1 << 16) {}

    int get()
    {
        if (p_ == end_ && !refill())
            return EOF;
        return (unsigned char)*p_++;
    }
    void unget() { p_--; }      // after a get that returned a character
    bool failed() const { return failed_; }

private:
    bool refill()
    {
        if (fd_ < 0)
            return false;
        ssize_t n;
        do
            n = read(fd_, buffer_.data(), buffer_.size());
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            failed_ = n < 0;
            fd_ = -1;
            return false;
        }
        p_ = buffer_.data();
        end_ = p_ + n;
        return true;
    }

    const char *p_ = nullptr, *end_ = nullptr;
    int fd_ = -1;
    bool failed_ = false;
    std::vector<char> buffer_;
};

// The white space of the "%f" conversion; a NUL byte is not white space.
bool is_space(int ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');   // \t \n \v \f \r
}

// Next white-space separated word, and the line it starts on. Only its first
// 4096 characters are kept (a file without white space can be any size);
// *whole tells whether that is all of it.
bool next_word(Source &in, std::string *word, long *line, bool *whole)
{
    int ch;
    word->clear();
    while ((ch = in.get()) != EOF && is_space(ch))
        if (ch == '\n')
            ++*line;
    if (ch == EOF)
        return false;
    *whole = true;
    do
        if (word->size() < WORD_MAX)
            word->push_back((char)ch);
        else
            *whole = false;
    while ((ch = in.get()) != EOF && !is_space(ch));
    if (ch != EOF)
        in.unget();
    return true;
}

// A word as a message can show it: control bytes escaped, at most 40 characters.
std::string shown(const std::string &word)
{
    std::string s;
    size_t i;
    for (i = 0; i < word.size() && s.size() < SHOWN_MAX; i++) {
        unsigned char ch = (unsigned char)word[i];
        if (ch < 0x20 || ch == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", ch);
            s += esc;
        } else {
            s += (char)ch;
        }
    }
    if (i < word.size())
        s += "...";
    return s;
}

// The value of a word as C's strtof reads it, and whether all of the word is
// that value. from_chars reads the same numbers with the same rounding many
// times faster; what it does not read (a sign +, hexadecimal, a value beyond
// a float's range) goes to strtof.
bool to_float(const std::string &word, float *value)
{
    const char *first = word.data(), *last = first + word.size();
    auto [end, ec] = std::from_chars(first, last, *value);
    if (ec == std::errc() && end == last)
        return true;
    char *stop;
    *value = std::strtof(first, &stop);
    // A NUL inside the word ends the C string early.
    return stop != first && stop == last;
}

std::string number(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", (double)v);
    return buf;
}

// Extend the first `size` values of the record and check that they can be
// cumulative counts; an empty string when they can, else the reason.
std::string complete(Record *r)
{
    float last = r->values[r->size - 1];
    if (last == 0)
        return "the last value (the total count) is 0";
    // The analysis takes the total count truncated toward zero: below one
    // event there is none (fractions of a total are no count of events).
    if (last > -1 && last < 1)
        return "the last value (the total count) is " + number(last)
             + ", less than one event: the values must be counts of events";
    if (!(last > -2147483649.0 && last < 2147483648.0))
        return "the last value (the total count) does not fit a 32-bit integer";

    for (int n = r->size; n < RECORD_SIZE; n++)
        r->values[n] = last;

    // Mean of the interval numbers weighted by the counts of the intervals.
    const float *d = r->values.data();
    float ml = 0;
    for (int n = 1; n < r->size; n++)
        ml = (float)(ml + ((double)d[n] - d[n - 1]) * n);
    ml = (float)(ml / (double)last);

    // The mean lifetime is the sum over the bins of (last - d[n]) / last: no
    // cumulative count, rising to its total, makes it negative. With a
    // negative one (a survival curve, say) the first estimate of F falls
    // without bound, and so do the densities formed from it.
    if (!std::isfinite(ml))
        return "the values are too large for the total count: the mean lifetime overflows";
    if (ml < 0)
        return "the mean lifetime is negative (" + number(ml) + " bins): the values lie beyond "
             "the last one on balance, as in a survival curve; the record must be the cumulative "
             "count of events up to each bin";
    r->meanlife = ml;
    return "";
}

// Every value is checked, also past the 8000 that the record can hold, so
// that the message can say how many there are.
RecordResult parse(Source &in, const std::string &prefix)
{
    RecordResult result;
    Record &r = result.record;
    std::string word;
    long line = 1, count = 0;
    bool whole;
    auto refuse = [&](const std::string &why) {
        result.error = prefix + why;
        return result;
    };
    while (next_word(in, &word, &line, &whole)) {
        float hist;
        bool is_number = to_float(word, &hist) && whole;
        if (!is_number || !std::isfinite(hist))
            return refuse("line " + std::to_string(line) + ": '" + shown(word) + "' is "
                          + (!whole ? "longer than 4096 characters"
                                    : is_number ? "not a finite number" : "not a number"));
        if (count < RECORD_SIZE)
            r.values[count] = hist;
        count++;
    }
    if (in.failed())
        return refuse("read error");
    if (count == 0)
        return refuse("holds no value");
    if (count > RECORD_SIZE)
        return refuse("holds " + std::to_string(count) + " values; at most " + std::to_string(RECORD_SIZE)
                      + " can be analysed");
    r.size = (int)count;
    std::string why = complete(&r);
    return why.empty() ? result : refuse(why);
}

} // namespace

RecordResult ReadRecordFile(const std::string &path)
{
    std::string prefix = "data file '" + path + "': ";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        RecordResult result;
        result.error = prefix + "cannot be opened: " + std::strerror(errno);
        return result;
    }
    Source in(fd);
    RecordResult result = parse(in, prefix);
    close(fd);
    return result;
}

RecordResult ParseRecord(std::string_view text, const std::string &name)
{
    Source in(text);
    return parse(in, name + ": ");
}

RecordResult MakeRecord(std::span<const float> values, const std::string &name)
{
    RecordResult result;
    std::string prefix = name + ": ";
    for (size_t i = 0; i < values.size(); i++)
        if (!std::isfinite(values[i])) {
            result.error = prefix + "value " + std::to_string(i + 1) + " is not a finite number";
            return result;
        }
    if (values.empty()) {
        result.error = prefix + "holds no value";
        return result;
    }
    if (values.size() > (size_t)RECORD_SIZE) {
        result.error = prefix + "holds " + std::to_string(values.size()) + " values; at most "
                     + std::to_string(RECORD_SIZE) + " can be analysed";
        return result;
    }
    std::copy(values.begin(), values.end(), result.record.values.begin());
    result.record.size = (int)values.size();
    std::string why = complete(&result.record);
    if (!why.empty())
        result.error = prefix + why;
    return result;
}

} // namespace vortamel
