#include "driver/record.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The white space of the "%f" conversion; a NUL byte is not white space.
static bool is_space(int ch)
{
    return ch != '\0' && std::strchr(" \t\r\n\v\f", ch);
}

// Next white-space separated word of f, and the line it starts on.
static bool next_word(FILE *f, std::string *word, long *line)
{
    int ch;
    word->clear();
    while ((ch = std::getc(f)) != EOF && is_space(ch))
        if (ch == '\n')
            ++*line;
    if (ch == EOF)
        return false;
    do
        word->push_back((char)ch);
    while ((ch = std::getc(f)) != EOF && !is_space(ch));
    if (ch != EOF)
        std::ungetc(ch, f);
    return true;
}

// A word as a message can show it: control bytes escaped, at most 40 characters.
static std::string shown(const std::string &word)
{
    std::string s;
    size_t i;
    for (i = 0; i < word.size() && s.size() < 40; i++) {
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

bool ReadRecord(const char *path, float *d, int *datasize, float *meanlife, std::string *err)
{
    std::string name = std::string("data file '") + path + "': ";
    FILE *Data = std::fopen(path, "r");
    if (!Data) {
        *err = name + "cannot be opened: " + std::strerror(errno);
        return false;
    }

    // Every value is checked, also past the 8000 that the record can hold,
    // so that the message can say how many there are.
    std::string word;
    long line = 1, count = 0;
    while (next_word(Data, &word, &line)) {
        char *end;
        errno = 0;
        float hist = std::strtof(word.c_str(), &end);
        // The whole word must convert; a NUL inside it ends the C string early.
        bool number = end != word.c_str() && end == word.c_str() + word.size();
        if (!number || !std::isfinite(hist)) {
            std::fclose(Data);
            *err = name + "line " + std::to_string(line) + ": '" + shown(word) + "' is "
                 + (number ? "not a finite number" : "not a number");
            return false;
        }
        if (count < DATAMAX)
            d[count] = hist;
        count++;
    }
    bool failed = std::ferror(Data);
    std::fclose(Data);
    if (failed) {
        *err = name + "read error";
        return false;
    }
    if (count == 0) {
        *err = name + "holds no value";
        return false;
    }
    if (count > DATAMAX) {
        *err = name + "holds " + std::to_string(count) + " values; at most "
             + std::to_string((int)DATAMAX) + " can be analysed";
        return false;
    }

    *datasize = (int)count;
    float last = d[*datasize - 1];
    if (last == 0) {
        *err = name + "the last value (the total count) is 0";
        return false;
    }
    if (!(last > -2147483649.0 && last < 2147483648.0)) {
        *err = name + "the last value (the total count) does not fit a 32-bit integer";
        return false;
    }

    // The record stays flat after its end.
    for (int n = *datasize; n < DATAMAX; n++)
        d[n] = last;

    // Mean of the interval numbers weighted by the counts of the intervals.
    float ml = 0;
    for (int n = 1; n < *datasize; n++)
        ml = (float)(ml + ((double)d[n] - d[n - 1]) * n);
    *meanlife = (float)(ml / (double)last);
    return true;
}

int TotalCount(const float *d)
{
    return (int)d[DATAMAX - 1];
}
