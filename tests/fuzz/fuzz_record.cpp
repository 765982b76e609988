// Fuzz target: reading and checking the decay record. Whatever the bytes,
// the reader either refuses them with a message naming the file or delivers
// a record that the analysis can take: 1 to 8000 finite values read as the
// "%f" conversion reads them, held at the last one to 8000, a total count
// that is not 0 and fits a 32-bit integer, and a finite mean lifetime of 0
// or more. The same bytes parsed from memory, and the values made into a
// record, give the same verdict: the same record, or the same reason. The
// bytes repeated for ever through a pipe (a source without an end) are
// refused, at a fault in the stream: a reader that waits for an end would
// hang here. The same bytes as the spectra of a series give each a bin
// that is the sum of its channels, as the file read as a table of counts
// with those channels for its window, summed into one bin, gives it; a
// series refused for a file is refused naming it.
//
// The same bytes read as a table (counts per bin), by the table reader's
// rules of the header, its numbers and its line of names: refused naming the
// file, or a record the analysis can take, with a bin width within range. A
// decimal comma is a point and nothing else: the bytes read with it give
// what the bytes with every comma made a point give without it. A column
// asked for by a name is the one the header spells so.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "core/record.h"
#include "readers/input.h"
#include "readers/record_file.h"
#include "tests/fuzz/memfile.h"

using namespace vortamel;

static void expect(bool ok, const char *what, const std::string &detail = "")
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_record: %s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

// The reason of a refusal, its prefix checked and taken off.
static std::string reason(const RecordResult &r, const std::string &prefix)
{
    expect(r.error.compare(0, prefix.size(), prefix) == 0, "refusal without the prefix naming its source", r.error);
    return r.error.substr(prefix.size());
}

static void expect_same_record(const Record &a, const Record &b, const char *what)
{
    expect(a.size == b.size && std::memcmp(a.values.data(), b.values.data(), sizeof a.values) == 0
               && std::memcmp(&a.meanlife, &b.meanlife, sizeof a.meanlife) == 0,
           what);
}

// The input repeated for ever: refused, by a fault found in the stream, for
// none of the verdicts that need the end of the input can be given. No bytes
// at all end at once, with no value.
static void expect_endless_refused(const uint8_t *data, size_t size)
{
    RecordResult endless;
    std::string prefix;
    {
        EndlessPipe pipe(data, size);
        prefix = "data file '" + pipe.path + "': ";
        endless = ReadRecordFile(pipe.path);
    }
    expect(!endless.ok(), "a source without an end accepted");
    const std::string why = reason(endless, prefix);
    if (size == 0)
        expect(why == "holds no value", "an empty pipe not refused for holding no value", why);
    else
        expect(why.compare(0, 5, "line ") == 0 || why == "holds more than 8000 values; at most 8000 can be analysed",
               "a source without an end refused as if it had ended", why);
}

// A table's record: refused naming the file, or fit for the analysis.
static void expect_table_record(const PreparedRecord &p, const std::string &prefix)
{
    if (!p.result.ok()) {
        reason(p.result, prefix);
        return;
    }
    const Record &r = p.result.record;
    expect(r.size >= 1 && r.size <= RECORD_SIZE && r.total() != 0, "a table's record empty or too long");
    for (int n = 0; n < r.size; n++)
        expect(std::isfinite(r.values[n]), "a table's record not finite");
    if (p.bin_width_s)
        expect(BinWidthInRange(*p.bin_width_s), "a bin width out of range", std::to_string(*p.bin_width_s));
    expect(p.bin_width_s.has_value() == (p.bin_width_source != "none"), "a bin width without its source",
           p.bin_width_source);
}

static void expect_tables(const uint8_t *data, size_t size, const std::string &path, const std::string &prefix)
{
    InputOptions counts;
    counts.counts = true;
    for (const PreparedRecord &p : ReadRecords(path, counts))
        expect_table_record(p, prefix);
    InputOptions second = counts;
    second.columns = {2};
    for (const PreparedRecord &p : ReadRecords(path, second))
        expect_table_record(p, prefix);

    InputOptions comma = counts;
    comma.decimal_comma = true;
    const std::vector<PreparedRecord> with_comma = ReadRecords(path, comma);
    std::string points((const char *)data, size);
    std::replace(points.begin(), points.end(), ',', '.');
    static MemFile dotted("points");
    dotted.write((const uint8_t *)points.data(), points.size());
    const std::vector<PreparedRecord> with_points = ReadRecords(dotted.path, counts);
    expect(with_comma.size() == 1 && with_points.size() == 1, "one column asked, another count of records");
    expect(with_comma[0].result.ok() == with_points[0].result.ok(), "a decimal comma read unlike a point",
           with_comma[0].result.error + " | " + with_points[0].result.error);
    if (with_comma[0].result.ok())
        expect_same_record(with_comma[0].result.record, with_points[0].result.record,
                           "a decimal comma gives another record than a point");
    expect_table_record(with_comma[0], prefix);

    InputOptions named = counts;
    named.columns = {0};
    named.column_names = {"b"};
    for (const PreparedRecord &p : ReadRecords(path, named)) {
        expect_table_record(p, prefix);
        if (p.result.ok())
            expect(p.column >= 1 && (p.column_name == "b" || p.column_name == "B"), "a column by name not so named",
                   p.column_name);
    }
}

// The file as the spectra of a series, its channels and column chosen by
// the input's size: a series of one against the file's window of those
// channels, a series of three against the series of one.
static void expect_series_sums(const std::string &path, size_t size)
{
    InputOptions o;
    o.series_first = (long)(size % 4);
    o.series_last = o.series_first + (long)(size / 4 % 3);
    if (size % 2)
        o.columns = {1 + (int)(size / 2 % 2)};
    InputOptions window = o;
    window.series_first = window.series_last = -1;
    window.counts = true;
    window.start = o.series_first;
    window.end = o.series_last;
    window.rebin = (int)(o.series_last - o.series_first + 1);
    const RecordResult table = ReadRecords(path, window).at(0).result;
    const RecordResult one = ReadSeries({path}, o).result;
    const RecordResult three = ReadSeries({path, path, path}, o).result;

    const std::string file = "data file '" + path + "': ", series = "series of 1 file from '" + path + "': ";
    if (one.ok() || table.ok()) {
        expect(one.ok() && table.ok(), "a series of one file and its channels summed as a window disagree",
               one.error + " | " + table.error);
        expect_same_record(one.record, table.record, "a series of one file and its channels as a window differ");
    } else if (one.error.rfind(series, 0) == 0) {
        expect(reason(one, series) == reason(table, file), "a series' bin refused for another reason than the window",
               one.error + " | " + table.error);
    } else {
        const std::string why = reason(one, file);
        expect(why == reason(table, file) || why.rfind("its data holds ", 0) == 0,
               "a file refused in a series for another reason than read alone", one.error + " | " + table.error);
        expect(three.error == one.error, "a series of the file refused otherwise than the file", three.error);
    }
    if (one.ok() && three.ok())
        expect(three.record.size == 3 && three.record.values[0] == one.record.values[0],
               "a series of three of the file does not start with its bin");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    expect_endless_refused(data, size);

    static MemFile file("record");
    file.write(data, size);
    const std::string prefix = "data file '" + file.path + "': ";
    expect_series_sums(file.path, size);

    expect_tables(data, size, file.path, prefix);

    const RecordResult read = ReadRecordFile(file.path);
    const RecordResult parsed = ParseRecord(std::string_view((const char *)data, size), "memory");
    expect(read.ok() == parsed.ok(), "file and memory disagree on accepting the record",
           read.error + " | " + parsed.error);
    if (!read.ok()) {
        expect(reason(read, prefix) == reason(parsed, "memory: "), "file and memory give different reasons",
               read.error + " | " + parsed.error);
        return 0;
    }
    expect_same_record(read.record, parsed.record, "file and memory give different records");

    const Record &r = read.record;
    expect(r.size >= 1 && r.size <= RECORD_SIZE, "size outside 1 ... 8000");
    const float last = r.values[r.size - 1];
    expect(last > -2147483649.0 && last < 2147483648.0, "total count beyond 32 bits");
    expect(r.total() == (int)last && r.total() != 0, "total count 0 or not the last value truncated");
    for (int n = 0; n < RECORD_SIZE; n++)
        expect(std::isfinite(r.values[n]) && (n < r.size || r.values[n] == last),
               "record not finite or not held at its last value");
    expect(std::isfinite(r.meanlife) && r.meanlife >= 0, "mean lifetime negative or not finite");

    // The values at hand make the same record.
    const RecordResult made = MakeRecord(std::span<const float>(r.values.data(), r.size), "values");
    expect(made.ok(), "values of an accepted record refused", made.error);
    expect_same_record(r, made.record, "values at hand make a different record");

    // The values are those that the "%f" conversion reads, word by word,
    // after a byte-order mark at the start.
    FILE *f = std::fopen(file.path.c_str(), "r");
    expect(f != nullptr, "record unreadable the second time");
    if (size >= 3 && std::memcmp(data, "\xef\xbb\xbf", 3) == 0)
        std::fseek(f, 3, SEEK_SET);
    float hist;
    int count = 0;
    while (std::fscanf(f, "%f", &hist) == 1) {
        expect(count < r.size && hist == r.values[count], "value differs from what %f reads");
        count++;
    }
    std::fclose(f);
    expect(count == r.size, "%f reads a different number of values");
    return 0;
}
