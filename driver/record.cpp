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

// Next white-space separated word of f, and the line it starts on. Only its
// first 4096 characters are kept (a file without white space can be any
// size); *whole tells whether that is all of it.
static bool next_word(FILE *f, std::string *word, long *line, bool *whole)
{
    int ch;
    word->clear();
    while ((ch = std::getc(f)) != EOF && is_space(ch))
        if (ch == '\n')
            ++*line;
    if (ch == EOF)
        return false;
    *whole = true;
    do
        if (word->size() < 4096)
            word->push_back((char)ch);
        else
            *whole = false;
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

static std::string number(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", (double)v);
    return buf;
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
    bool whole;
    while (next_word(Data, &word, &line, &whole)) {
        char *end;
        float hist = std::strtof(word.c_str(), &end);
        // The whole word must convert; a NUL inside it ends the C string early.
        bool number = whole && end != word.c_str() && end == word.c_str() + word.size();
        if (!number || !std::isfinite(hist)) {
            std::fclose(Data);
            *err = name + "line " + std::to_string(line) + ": '" + shown(word) + "' is "
                 + (!whole ? "longer than 4096 characters" : number ? "not a finite number" : "not a number");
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
    // The analysis takes the total count truncated toward zero: below one
    // event there is none (fractions of a total are no count of events).
    if (last > -1 && last < 1) {
        *err = name + "the last value (the total count) is " + number(last)
             + ", less than one event: the values must be counts of events";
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
    ml = (float)(ml / (double)last);

    // The mean lifetime is the sum over the bins of (last - d[n]) / last: no
    // cumulative count, rising to its total, makes it negative. With a
    // negative one (a survival curve, say) the first estimate of F falls
    // without bound, and so do the densities formed from it.
    if (!std::isfinite(ml)) {
        *err = name + "the values are too large for the total count: the mean lifetime overflows";
        return false;
    }
    if (ml < 0) {
        *err = name + "the mean lifetime is negative (" + number(ml) + " bins): the values lie beyond "
             + "the last one on balance, as in a survival curve; the record must be the cumulative "
             + "count of events up to each bin";
        return false;
    }
    *meanlife = ml;
    return true;
}

int TotalCount(const float *d)
{
    return (int)d[DATAMAX - 1];
}
