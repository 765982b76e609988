#include "readers/record_file.h"

#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "io/messages.h"
#include "readers/text_source.h"

namespace vortamel {

namespace {

constexpr size_t WORD_MAX = 4096;   // longest entry kept whole
// White space in a row without a value. A record has a blank or a line end
// between its values, a padded table a few more; a megabyte of nothing else
// is a device or a stream that pads for ever, not a record. With the bounds
// on values and words, it bounds what is read from a source without an end.
constexpr size_t BLANK_MAX = size_t(1) << 20;

// The white space of the "%f" conversion; a NUL byte is not white space.
bool is_space(int ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');   // \t \n \v \f \r
}

enum class Scan { word, end, nul, long_word, blank };

// The next white-space separated word, and the line it starts on; or the
// first thing that ends the reading: the end of the input, a NUL byte (its
// line in *line), the 4097th character of a word (the first 4096 in *word),
// white space past BLANK_MAX in a row (the line it starts on in *line).
// Nothing after that is read.
Scan next_word(TextSource &in, std::string *word, long *line)
{
    int ch;
    word->clear();
    const long start = *line;
    size_t blank = 0;
    while ((ch = in.get()) != EOF && is_space(ch)) {
        if (++blank > BLANK_MAX) {
            *line = start;
            return Scan::blank;
        }
        if (ch == '\n')
            ++*line;
    }
    if (ch == EOF)
        return Scan::end;
    do {
        if (ch == 0)
            return Scan::nul;
        if (word->size() == WORD_MAX)
            return Scan::long_word;
        word->push_back((char)ch);
    } while ((ch = in.get()) != EOF && !is_space(ch));
    if (ch != EOF)
        in.unget();
    return Scan::word;
}

// Reading stops at the first fault that settles the verdict, so that a
// source without an end is refused, not read for ever.
RecordResult parse(TextSource &in, const std::string &name)
{
    std::vector<float> values;
    values.reserve(RECORD_SIZE + 1);
    std::string word;
    long line = 1, fall_line = 0;
    auto refuse = [&](const std::string &why) {
        RecordResult result;
        result.error = name + ": " + why;
        return result;
    };
    auto here = [&] { return "line " + std::to_string(line) + ": "; };
    in.skip_bom();
    for (;;) {
        Scan scan = next_word(in, &word, &line);
        // A word cut short by a failed read is not judged.
        if (in.error())
            return refuse(std::string("read error: ") + std::strerror(in.error()));
        if (scan == Scan::end)
            break;
        if (scan == Scan::nul)
            return refuse(here() + "a NUL byte: not a text file");
        if (scan == Scan::blank)
            return refuse(here() + "more than 1 MiB of white space without a value");
        if (scan == Scan::long_word)
            return refuse(here() + "'" + ShownEntry(word) + "' is longer than 4096 characters");
        float hist;
        bool is_number = ToFloat(word, &hist);
        if (!is_number || !std::isfinite(hist))
            return refuse(here() + "'" + ShownEntry(word) + "' is "
                          + (is_number ? "not a finite number" : "not a number"));
        if (!values.empty() && hist < values.back() && fall_line == 0)
            fall_line = line;
        values.push_back(hist);
        // The 8001st value settles it (MakeRecord refuses it): nothing past it is read.
        if (values.size() > (size_t)RECORD_SIZE)
            break;
    }
    return MakeRecord(values, name, fall_line);
}

}   // namespace

RecordResult ReadRecordFile(const std::string &path, const ByteHook &on_bytes)
{
    const std::string name = "data file '" + Shown(path) + "'";
    std::string why;
    int fd = OpenText(path, &why);
    if (fd < 0) {
        RecordResult result;
        result.error = name + ": " + why;
        return result;
    }
    TextSource in(fd, on_bytes);
    RecordResult result = parse(in, name);
    close(fd);
    return result;
}

RecordResult ParseRecord(std::string_view text, const std::string &name)
{
    TextSource in(text);
    return parse(in, name);
}

}   // namespace vortamel
