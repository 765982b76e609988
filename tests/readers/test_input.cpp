// Records as instruments write them: tables, counts per bin, windows,
// backgrounds, rebinning and bin widths, made into the cumulative record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/results.h"
#include "readers/input.h"
#include "readers/options.h"
#include "tests/scratch_dir.h"

using namespace vortamel;

namespace {

// The record's array has a fixed length, and the entries in use are its first `size`. Copying just
// those lets a case compare a record with a short list of expected sums.
std::vector<float> Values(const RecordResult &r)
{
    return std::vector<float>(r.record.values.begin(), r.record.values.begin() + r.record.size);
}

// Compares bytes instead of numbers, so that 0 and -0 differ and a NaN equals the same NaN,
// neither of which == would give. A rounding difference in the last bit of a value therefore fails
// the comparison.
bool SameBits(const Record &a, const Record &b)
{
    // `sizeof a.values` spans the array's full length, so the entries past `size` must agree as
    // well. Two records of equal size whose unused entries differ do not count as the same.
    return a.size == b.size && std::memcmp(a.values.data(), b.values.data(), sizeof a.values) == 0
           && std::memcmp(&a.meanlife, &b.meanlife, sizeof a.meanlife) == 0;
}

// Searches each message for a part of its text, so that a test can state the words it cares about
// without the file name before them. With no messages the answer is false, whatever the part.
bool Has(const std::vector<std::string> &said, const std::string &part)
{
    for (const std::string &s : said)
        if (s.find(part) != std::string::npos)
            return true;
    return false;
}

// Writes one number a line with 17 significant digits, which are enough for a double to be read
// back as exactly the same double. The comparison of a file with values at hand, bit for bit,
// depends on this.
std::string Lines(const std::vector<double> &v)
{
    std::string s;
    for (double x : v) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g\n", x);
        s += buf;
    }
    return s;
}

// A decaying histogram with a flat background: counts of bin i.
std::vector<double> Decay(int bins, double top, double per_bin, double background = 0)
{
    // `per_bin` is the number of bins in which the signal falls by a factor e. With a top of 3000,
    // 40 bins and a background of 2, bin 0 holds 3002 and bin 40 holds 3000/e + 2 = 1105.6,
    // rounded to 1106. Rounding comes after the background is added, so each bin is a whole count.
    std::vector<double> c;
    for (int i = 0; i < bins; i++)
        c.push_back(std::round(top * std::exp(-i / per_bin) + background));
    return c;
}

// Fixture for the tests that read files. The helpers write their text to the same r.txt in the
// scratch directory, so each call replaces the file of the call before; a test that needs several
// files at once writes them under other names.
class Input : public ScratchDir {
protected:
    // Returns a record for each column asked for, in the order ReadRecords gives them. The text is
    // written as it stands, so a case controls line ends, byte-order marks and NUL bytes itself.
    std::vector<PreparedRecord> read(const std::string &text, const InputOptions &o = {})
    {
        write("r.txt", text);
        return ReadRecords(at("r.txt"), o);
    }
    // For texts that should give exactly one record. EXPECT_EQ notes a wrong number but lets the
    // function run on, so the empty case is handled separately and returns a default record
    // instead of indexing an empty vector.
    PreparedRecord one(const std::string &text, const InputOptions &o = {})
    {
        auto v = read(text, o);
        EXPECT_EQ(v.size(), 1u);
        return v.empty() ? PreparedRecord() : v[0];
    }
    // The refusal with the file's name taken off.
    std::string refusal(const std::string &text, const InputOptions &o = {})
    {
        // The text must be refused: a record that reads without error fails the test here, and the
        // caller's comparison of the words then fails too.
        PreparedRecord p = one(text, o);
        const std::string prefix = "data file '" + at("r.txt") + "': ";
        EXPECT_FALSE(p.result.ok());
        EXPECT_TRUE(p.result.error.starts_with(prefix)) << p.result.error;
        // The smaller of the two lengths keeps substr within the string. An error shorter than the
        // prefix, such as the empty one of a record read without complaint, would otherwise make
        // substr throw and hide the failed expectations above.
        return p.result.error.substr(std::min(prefix.size(), p.result.error.size()));
    }
};

// The options of a case: the defaults as `set` makes them, or counts per
// bin so made.
template <class Set>
InputOptions with(Set set)
{
    // Starts from a fresh default each time, so nothing set for one case reaches the next.
    // Returning the options lets a case be written as one expression inside a table of cases.
    InputOptions o;
    set(o);
    return o;
}
template <class Set>
InputOptions counts_with(Set set)
{
    // `counts` is set before `set` runs, so a case can still turn it off. An empty `set` gives the
    // defaults with counts per bin and nothing else.
    return with([&](InputOptions &o) {
        o.counts = true;
        set(o);
    });
}

}   // namespace

// Accepted texts are a number, a unit or none, and blanks around and between them; without a unit
// the number is in seconds, as 2e-9 shows. The results are compared to within a few units in the
// last place, since multiplying by the unit may round.
TEST(ParseDuration, UnitsAndRefusals)
{
    const struct {
        const char *text;
        double seconds;
    } good[] = {{"16ps", 16e-12}, {"0.5 ns", 0.5e-9}, {"2e-9", 2e-9}, {"3min", 180}, {"1.5h", 5400},
                {" 4 us ", 4e-6}, {"7ms", 7e-3},      {"2fs", 2e-15}, {"10 s", 10},  {"3\xc2\xb5s", 3e-6}};
    // The reason is printed along with the text, so that a duration wrongly refused shows why in
    // the test's output.
    for (const auto &c : good) {
        double s = 0;
        std::string why;
        EXPECT_TRUE(ParseDuration(c.text, &s, &why)) << c.text << ": " << why;
        EXPECT_DOUBLE_EQ(s, c.seconds) << c.text;
    }
    // Zero, negative, infinite and overflowing values are refused like malformed text. So is 5m,
    // although 7ms and 3min are accepted, and so are a leading plus sign and a decimal comma.
    for (const char *bad :
         {"", "ns", "5 parsecs", "-1ns", "0", "0 ps", "1e400", "nan", "inf s", "5 n s", "1e", "+5ns", "5m", "1,5 ns"}) {
        // The 42 marks the output before the call: after a refusal it must still be there, so a
        // caller's earlier value survives a bad text.
        double s = 42;
        std::string why;
        EXPECT_FALSE(ParseDuration(bad, &s, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
        EXPECT_EQ(s, 42) << bad;
    }
}

// With no option the values reach the analysis as ReadRecordFile reads
// them, bit for bit, with its refusals and warnings word for word.
TEST_F(Input, NoOptionIsTheRecordReader)
{
    // Each text goes through both readers. Between them they cover a clean record, one with
    // warnings, one refused along with its warnings, and an empty file.
    const char *files[] = {
        "1000\n2000.5\n2500.25\n2750\n2875\n2937.5\n",   // one value a line
        "\xef\xbb\xbf"
        "1300 2000.25 2600\n3000 3000.0001\t3300\n",   // several a line, a byte-order mark
        "1500\n1400\n2000\n1900\n2500\n",              // decreases: a warning naming line 2
        "3000\n2000\n0\n",                             // refused, with its decreases
        "1e39\n",                                      // beyond a float
        "1200\nabc\n",
        "",
    };
    for (const char *text : files) {
        write("r.txt", text);
        // The expected result comes from the other reader, not from words written here. When its
        // wording changes, this comparison follows it, and it fails only when the two readers
        // part.
        RecordResult want = ReadRecordFile(at("r.txt"));
        PreparedRecord got = ReadRecords(at("r.txt"), {})[0];
        EXPECT_EQ(got.result.error, want.error) << text;
        EXPECT_EQ(got.result.warnings, want.warnings) << text;
        // Error and warnings are compared for refused files too; the record is compared only where
        // the plain reader accepted the file.
        if (want.ok()) {
            EXPECT_TRUE(SameBits(got.result.record, want.record)) << text;
        }
    }
    // The third text falls from 1500 to 1400 on its second line. This one warning is checked
    // against fixed words, because the loop above would pass even if both readers lost it.
    write("r.txt", files[2]);
    EXPECT_TRUE(Has(ReadRecords(at("r.txt"), {})[0].result.warnings, "r.txt': line 2: 1400 is less than"));
}

// Integer counts per bin, summed, are exactly the cumulative file a user
// would write by hand: the same record and the same results, bit for bit.
TEST_F(Input, CountsEqualTheHandSummedFile)
{
    // The counts are whole numbers, so their running sums are exact both as long long here and as
    // doubles in the reader. That is what makes a comparison bit for bit fair.
    std::vector<double> counts = Decay(700, 3000, 40, 2);
    std::string cumulative;
    long long sum = 0;
    // The sum is updated inside the call, so each line holds the total up to and including its own
    // bin.
    for (double c : counts)
        cumulative += std::to_string(sum += (long long)c) + "\n";
    write("cum.txt", cumulative);
    RecordResult want = ReadRecordFile(at("cum.txt"));
    ASSERT_TRUE(want.ok()) << want.error;

    InputOptions o;
    o.counts = true;
    // The counts go in under a line of column names, which the hand-summed file lacks. One number
    // a line needs no column option.
    PreparedRecord got = one("Chan\tData\n" + Lines(counts), o);
    ASSERT_TRUE(got.result.ok()) << got.result.error;
    EXPECT_TRUE(SameBits(got.result.record, want.record));
    // Comparing the printed results as well shows that the analysis, and not just the record, is
    // the same for both files.
    EXPECT_EQ(ResultsText(Analyse(got.result.record)), ResultsText(Analyse(want.record)));
}

// The window, the background and rebinning on counts small enough to sum by
// hand; a cumulative record goes through the same steps by its rises.
TEST_F(Input, WindowBackgroundRebinArithmetic)
{
    // Both texts describe the same six bins: the rises of the second are 1, 5, 9, 4, 2 and 1. Its
    // first value counts as the rise of bin 0, from nothing.
    const std::string counts = "1\n5\n9\n4\n2\n1\n";           // peak at bin 2
    const std::string cumulative = "1\n6\n15\n19\n21\n22\n";   // the same, summed
    // `first` and `last` are bins of the file, not of the window, and `last` is the last bin that
    // went into a complete group. A `background` of NAN means that none is expected to have been
    // used.
    struct Case {
        const char *what;
        InputOptions o;
        std::vector<float> want;
        long first, last, left_out, negative;
        double background;
    };
    // A background of 1.5 turns the counts into -0.5, 3.5, 7.5, 2.5, 0.5 and -0.5. The two below
    // zero count as 0 and are reported as negative, so the sums are 0, 3.5, 11, 13.5, 14, 14. In
    // "all three", bins 1 to 5 less 2 are 3, 7, 2, 0 and -1; pairs give 10 and 2, hence 10 and 12.
    // Bin 5 is left out of the groups yet still counted as negative, so negatives are counted
    // before rebinning.
    const Case cases[] = {
        {"all", {}, {1, 6, 15, 19, 21, 22}, 0, 5, 0, 0, NAN},
        {"start 1 end 4", with([](auto &o) { o.start = 1, o.end = 4; }), {5, 14, 18, 20}, 1, 4, 0, 0, NAN},
        {"at the peak", with([](auto &o) { o.start_at_peak = true; }), {9, 13, 15, 16}, 2, 5, 0, 0, NAN},
        {"background 1", with([](auto &o) { o.background = 1; }), {0, 4, 12, 15, 16, 16}, 0, 5, 0, 0, 1},
        {"background 1.5", with([](auto &o) { o.background = 1.5; }), {0, 3.5, 11, 13.5, 14, 14}, 0, 5, 0, 2, 1.5},
        {"tail of 2", with([](auto &o) { o.background_tail = 2; }), {0, 3.5, 11, 13.5, 14, 14}, 0, 5, 0, 2, 1.5},
        {"bins 4 to 5",
         with([](auto &o) { o.background_first = 4, o.background_last = 5; }),
         {0, 3.5, 11, 13.5, 14, 14},
         0,
         5,
         0,
         2,
         1.5},
        {"bins 0 to 1, outside the window",
         with([](auto &o) { o.start = 1, o.background_first = 0, o.background_last = 1; }),
         {2, 8, 9, 9, 9},
         1,
         5,
         0,
         2,
         3},
        {"2 bins after the peak",
         with([](auto &o) { o.start_at_peak = true, o.start_after_peak = 2; }),
         {2, 3},
         4,
         5,
         0,
         0,
         NAN},
        // A time after the peak goes to the nearest bin: 1.4 bins is 1, 1.6 is 2.
        {"1.4 s after the peak, 1 s bins",
         with([](auto &o) { o.start_at_peak = true, o.start_after_peak_s = 1.4, o.bin_width_s = 1; }),
         {4, 6, 7},
         3,
         5,
         0,
         0,
         NAN},
        {"1.6 s after the peak, 1 s bins",
         with([](auto &o) { o.start_at_peak = true, o.start_after_peak_s = 1.6, o.bin_width_s = 1; }),
         {2, 3},
         4,
         5,
         0,
         0,
         NAN},
        {"rebin 2", with([](auto &o) { o.rebin = 2; }), {6, 19, 22}, 0, 5, 0, 0, NAN},
        {"rebin 4", with([](auto &o) { o.rebin = 4; }), {19}, 0, 3, 2, 0, NAN},
        {"all three", with([](auto &o) { o.start = 1, o.background = 2, o.rebin = 2; }), {10, 12}, 1, 4, 1, 1, 2},
    };
    // Each case runs on both texts and must give the same numbers, which ties the rises of a
    // cumulative record to counts per bin.
    for (const Case &c : cases)
        for (bool as_counts : {true, false}) {
            // A copy, because `cases` is const and `counts` has to change between the two passes.
            InputOptions o = c.o;
            o.counts = as_counts;
            PreparedRecord p = one(as_counts ? counts : cumulative, o);
            ASSERT_TRUE(p.result.ok()) << c.what << ": " << p.result.error;
            EXPECT_EQ(Values(p.result), c.want) << c.what << (as_counts ? " counts" : " cumulative");
            // The number of values read is that of the file, six, however few bins the window
            // keeps.
            EXPECT_EQ(p.values_read, 6);
            EXPECT_EQ(p.first_bin, c.first) << c.what;
            EXPECT_EQ(p.last_bin, c.last) << c.what;
            EXPECT_EQ(p.bins_left_out, c.left_out) << c.what;
            EXPECT_EQ(p.negative_bins, c.negative) << c.what;
            // NaN equals nothing, itself included, so first both sides must agree on whether there
            // is a background; the values are compared only when there is one.
            EXPECT_EQ(std::isnan(p.background_used), std::isnan(c.background)) << c.what;
            if (!std::isnan(c.background)) {
                EXPECT_DOUBLE_EQ(p.background_used, c.background) << c.what;
            }
        }
}

// Automatic rebinning divides the number of bins by 8000 and rounds up. For 16001 bins that gives
// 3, although groups of 2 would leave 8000 complete ones: the bins left over also count when the
// factor is chosen.
TEST_F(Input, RebinToFit)
{
    // `groups` is the whole part of bins / factor and `left_out` the remainder: 16001 = 3 * 5333 +
    // 2. Both sides of each limit are here, 8000 with 8001 and 16000 with 16001.
    struct Case {
        int bins, factor, groups, left_out;
    } cases[] = {{8000, 1, 8000, 0}, {8001, 2, 4000, 1}, {16000, 2, 8000, 0}, {16001, 3, 5333, 2}};
    for (const Case &c : cases) {
        InputOptions o;
        o.counts = true;
        o.rebin_auto = true;
        // Each bin holds one count, so a group holds `factor` counts and the total is groups *
        // factor. A bin left over that slipped into the record would raise the total.
        PreparedRecord p = one(Lines(std::vector<double>(c.bins, 1)), o);
        ASSERT_TRUE(p.result.ok()) << p.result.error;
        EXPECT_EQ(p.rebin, c.factor) << c.bins;
        EXPECT_EQ(p.result.record.size, c.groups) << c.bins;
        EXPECT_EQ(p.bins_left_out, c.left_out) << c.bins;
        EXPECT_EQ(p.result.record.total(), c.groups * c.factor) << c.bins;
    }
    // Without it, more than 8000 are refused, counts or cumulative, with the
    // way out named.
    std::vector<double> rising(8001);
    // Rising values from 1 are valid both as a cumulative record and as counts, so the same text
    // tests the limit in both readings and nothing else can cause the refusal.
    for (int i = 0; i < 8001; i++)
        rising[i] = i + 1;
    InputOptions counts;
    counts.counts = true;
    for (const auto &[text, o] : {std::pair{Lines(rising), InputOptions{}}, std::pair{Lines(rising), counts}}) {
        std::string why = refusal(text, o);
        EXPECT_NE(why.find("8001"), std::string::npos) << why;
        EXPECT_NE(why.find("--rebin auto"), std::string::npos) << why;
    }
}

// The width can come from the time column or from the option, which must agree with the column
// where both are present. It is reported for the record's bins, after rebinning, along with the
// time of the first bin kept.
TEST_F(Input, BinWidth)
{
    // Times in ns, steps of 0.016 as a PicoHarp table writes them.
    std::string table = "Time\tCounts\n";
    // The times start at 5 steps, 0.080 ns, and not at zero, so that the time of the first bin can
    // be told from a mere multiple of its number.
    for (int i = 0; i < 10; i++)
        table += std::to_string(0.016 * (i + 5)) + "\t" + std::to_string(1000 - 50 * i) + "\n";
    InputOptions o;
    o.counts = true;
    o.time_column = 1;
    o.time_unit_s = 1e-9;
    PreparedRecord p = one(table, o);
    ASSERT_TRUE(p.result.ok()) << p.result.error;
    EXPECT_EQ(p.bin_width_source, "time column");
    // The times are decimal texts multiplied by a unit, so the width is compared to one part in a
    // million instead of exactly.
    EXPECT_NEAR(p.bin_width_s.value(), 16e-12, 16e-18);
    EXPECT_NEAR(p.first_bin_time_s, 0.080e-9, 1e-18);
    EXPECT_EQ(p.result.record.values[0], 1000);   // the time is not a value

    // The first bin is now bin 2, at 0.016 * (2 + 5) = 0.112 ns, and pairs of bins make the
    // record's width 32 ps.
    o.start = 2;
    o.rebin = 2;
    o.bin_width_s = 16e-12 * (1 + 1e-7);   // agrees within 1e-6
    p = one(table, o);
    ASSERT_TRUE(p.result.ok()) << p.result.error;
    EXPECT_EQ(p.bin_width_source, "option");
    // Where the option and the time column agree, it is the option's value, with its small excess,
    // that is doubled and reported.
    EXPECT_DOUBLE_EQ(p.bin_width_s.value(), 2 * *o.bin_width_s);
    EXPECT_NEAR(p.first_bin_time_s, 0.112e-9, 1e-18);

    // 17 ps against the column's 16 ps is far more than the tolerance, so the file is refused and
    // neither width is silently preferred.
    o.bin_width_s = 17e-12;
    EXPECT_NE(refusal(table, o).find("disagrees with the time column"), std::string::npos);

    // With neither a time column nor a width the record is still read. The width is then absent,
    // not zero, and the time of the first bin is NaN.
    InputOptions none;
    none.counts = true;
    p = one("10\n5\n", none);
    EXPECT_EQ(p.bin_width_source, "none");
    EXPECT_FALSE(p.bin_width_s.has_value());
    EXPECT_TRUE(std::isnan(p.first_bin_time_s));

    // Irregular times are refused at their line, within the window only.
    const std::string uneven = "t c\n0 100\n10 90\n20 80\n40 70\n50 60\n";
    InputOptions t;
    t.counts = true;
    t.time_column = 1;
    EXPECT_EQ(refusal(uneven, t),
              "line 2: the time 0 is off the straight line of the window's times by more than its rounding: the "
              "bins must be of one width, or give theirs with --bin-width");
    // Bins 0 to 2 have the times 0, 10 and 20, which are even, so the jump outside the window no
    // longer matters. No time unit is set here, so the width is 10 seconds.
    t.end = 2;
    p = one(uneven, t);
    ASSERT_TRUE(p.result.ok()) << p.result.error;
    EXPECT_DOUBLE_EQ(p.bin_width_s.value(), 10);
    // An end of -1 means the file's last bin again. The two equal times that follow would give a
    // width of zero, which has a refusal of its own.
    t.end = -1;
    EXPECT_NE(refusal("0 100\n0 90\n", t).find("do not increase"), std::string::npos);

    // A width must be positive and finite; the option is refused even though the one-value file
    // has no times to compare it with.
    for (double bad : {0.0, -1e-9, (double)INFINITY}) {
        InputOptions b;
        b.bin_width_s = bad;
        EXPECT_NE(refusal("10\n", b).find("bin width"), std::string::npos) << bad;
    }
}

// Separators may be mixed from line to line, and blank lines and comments among the data are
// passed over. The header is kept line by line for the caller, its blank line included.
TEST_F(Input, Tables)
{
    // A header, comments, blank lines, commas, semicolons and tabs.
    const std::string table =
        "Item name: Decay\n"
        "Time calibration: 2.743484E-02ns/ch\n"
        "4096 channels, 2 curves\n"
        "\n"
        "Chan;Data;Other\n"
        "1; 10; 7\n"
        "2 ;20;8\n"
        "\n"
        "3,\t30 , 9,\n"
        "# a comment among the data\n"
        "  4 40 10\r\n";
    // Column 2 holds 10, 20, 30 and 40, so the record is 10, 30, 60, 100. The comma that ends one
    // of the lines does not start an empty field.
    InputOptions o;
    o.counts = true;
    o.columns = {2};
    PreparedRecord p = one(table, o);
    ASSERT_TRUE(p.result.ok()) << p.result.error;
    // A single column gets no suffix; suffixes appear below, where one file gives several records
    // that need separate names.
    EXPECT_EQ(p.suffix, "");
    EXPECT_EQ(Values(p.result), (std::vector<float>{10, 30, 60, 100}));
    // "4096 channels, 2 curves" starts with a number and still belongs to the header, because the
    // line also holds words.
    EXPECT_EQ(p.header, (std::vector<std::string>{"Item name: Decay", "Time calibration: 2.743484E-02ns/ch",
                                                  "4096 channels, 2 curves", "", "Chan;Data;Other"}));

    // Several columns: a record each, with a suffix; a column beyond a line
    // is refused at that line, the others go on.
    o.columns = {3, 2, 4};
    auto v = read(table + "5 50 11 99\n", o);
    ASSERT_EQ(v.size(), 3u);
    // The records come in the order the columns were asked for, 3, 2, 4, and not in the order of
    // the table.
    EXPECT_EQ(v[0].suffix, ".col3");
    EXPECT_EQ(v[1].suffix, ".col2");
    EXPECT_EQ(v[2].suffix, ".col4");
    EXPECT_EQ(Values(v[0].result), (std::vector<float>{7, 15, 24, 34, 45}));
    EXPECT_EQ(Values(v[1].result), (std::vector<float>{10, 30, 60, 100, 150}));
    EXPECT_EQ(v[2].result.error,
              "data file '" + at("r.txt") + "': column 4: line 6: column 4 is beyond the line's 3 numbers");
    // With several columns a warning names its column as well as the file, since records of one
    // file may warn about different things.
    EXPECT_TRUE(Has(v[0].result.warnings, "data file '" + at("r.txt") + "': column 3: the record holds 45 events"));

    // With a time column and no columns, the first other column.
    InputOptions t;
    // The column left to the reader is the first that is not the time column: column 2 when the
    // times are in column 1, and column 1 when they are in column 2.
    t.counts = true;
    t.time_column = 1;
    EXPECT_EQ(Values(one("1 10 7\n2 20 8\n", t).result), (std::vector<float>{10, 30}));
    t.time_column = 2;
    EXPECT_EQ(Values(one("1 10 7\n2 20 8\n", t).result), (std::vector<float>{1, 3}));
    // Every number in order otherwise, a header before them.
    InputOptions all;
    // The lines may hold different numbers of values here: 1 to 5 are read across the lines and
    // summed to 1, 3, 6, 10, 15. The comma at the end adds no value.
    all.counts = true;
    EXPECT_EQ(Values(one("x y\n1 2\n3, 4 5,\n", all).result), (std::vector<float>{1, 3, 6, 10, 15}));
}

// A malformed table is refused at the line where it goes wrong. The limits on text without a value
// and on the length of a number stop the reader early on files that are not tables.
TEST_F(Input, TableRefusals)
{
    InputOptions c2;
    c2.columns = {2};
    InputOptions time3;
    time3.time_column = 3;
    // About 3 MiB of words without a line end, past the limit of 1 MiB. A reader that waited for
    // the whole line would take in all of it first.
    std::string words;   // a header line without an end
    while (words.size() < (3 << 20))
        words += "ab ";
    // The text with the NUL byte is built with its length, 11, because a plain literal would end
    // at the NUL. The number of 5000 digits is quoted by its first 40 and dots, which keeps the
    // message short. 1e39 is a valid double but too large for a float, and is refused in the same
    // words as inf.
    const struct {
        std::string text;
        InputOptions o;
        std::string why;
    } cases[] = {
        {"head\n1 2\n3 4\nfooter here\n", c2, "line 4: 'footer' is not a number"},
        {"1 2\n3 4 5\n6\n", c2, "line 3: column 2 is beyond the line's 1 numbers"},
        {"1 2 3\n4 5\n", time3, "line 2: the time column 3 is beyond the line's 2 numbers"},
        {"1,2\n3,,4\n", c2, "line 2: an empty field"},
        {"1 2\n3 inf\n", c2, "line 2: 'inf' is not a finite number"},
        {"1 2\n3 1e39\n", c2, "line 2: '1e39' is not a finite number"},
        {std::string("1 2\n3 4\0 5\n", 11), c2, "line 2: a NUL byte: not a text file"},
        {"1 2\n3 " + std::string(5000, '7') + "\n", c2,
         "line 2: '" + std::string(40, '7') + "...' is longer than 4096 characters"},
        {"1 2\n" + std::string(2 << 20, ' ') + "3 4\n", c2, "line 1: more than 1 MiB without a value"},
        {words, c2, "line 1: more than 1 MiB without a value"},
        {"just words\n", c2, "holds no value"},
    };
    // Only the first 40 characters of a text are printed on failure, since some of these texts are
    // megabytes long.
    for (const auto &c : cases)
        EXPECT_EQ(refusal(c.text, c.o), c.why) << c.text.substr(0, 40);
    // A source without an end is refused, not read for ever.
    PreparedRecord z = ReadRecords("/dev/zero", {})[0];
    // The device gives zero bytes for as long as it is read, so this test ends only if the reader
    // stops at a bad byte without waiting for a line or the end of the file.
    EXPECT_EQ(z.result.error, "data file '/dev/zero': line 1: a NUL byte: not a text file");
    // Opening a directory can succeed on some systems and fail only when it is read, so it has a
    // message of its own, apart from that of a missing file.
    EXPECT_NE(ReadRecords(dir, {})[0].result.error.find("is a directory"), std::string::npos);
    EXPECT_NE(ReadRecords(at("none"), {})[0].result.error.find("cannot be opened"), std::string::npos);
}

// Three kinds of refusal are covered: options that are wrong by themselves, options that exclude
// each other, and options that do not fit this file's six bins with the peak at bin 2.
TEST_F(Input, OptionAndWindowRefusals)
{
    const std::string counts = "1\n5\n9\n4\n2\n1\n";
    // The start of LONG_MAX bins after the peak would overflow if it were added to bin 2 before
    // being compared, and 1e9 s in bins of 1e-18 s is 1e27 bins, more than a long can hold; both
    // must give the ordinary refusal. A start 3.6 s after the peak rounds to 4 bins, hence bin 6,
    // one past the end. A background of 4 from bin 3 on meets the counts 4, 2 and 1, and nothing
    // is left above zero.
    const struct {
        InputOptions o;
        std::string why;
    } cases[] = {
        {counts_with([](auto &o) { o.start = 6; }), "the window starts at bin 6, past the file's 6 bins (0 to 5)"},
        {counts_with([](auto &o) { o.end = 6; }), "the window ends at bin 6, past the file's 6 bins (0 to 5)"},
        {counts_with([](auto &o) { o.start = 4, o.end = 3; }), "the window from bin 4 to bin 3 is empty"},
        {counts_with([](auto &o) { o.start_at_peak = true, o.end = 1; }), "the window from bin 2 to bin 1 is empty"},
        {counts_with([](auto &o) { o.background = 9; }),
         "the background of 9 counts per bin leaves no events in the window (bins 0 to 5)"},
        {counts_with([](auto &o) { o.start = 3, o.background_tail = 4; }),
         "the background of 4 counts per bin leaves no events in the window (bins 3 to 5)"},
        {counts_with([](auto &o) { o.background_tail = 7; }),
         "the background cannot be the mean of the last 7 bins of the file's 6"},
        {counts_with([](auto &o) { o.rebin = 7; }), "bins summed by 7 leave no complete group of the window's 6"},
        {counts_with([](auto &o) { o.background = 1, o.background_tail = 2; }),
         "a background given and a background from the last bins exclude each other"},
        {counts_with([](auto &o) { o.start = 1, o.start_at_peak = true; }),
         "a start bin and a start at the peak exclude each other"},
        {counts_with([](auto &o) { o.rebin = 2, o.rebin_auto = true; }),
         "a rebinning factor and automatic rebinning exclude each other"},
        {counts_with([](auto &o) { o.rebin = 0; }), "bins cannot be summed by 0: the factor is 1 or more"},
        {counts_with([](auto &o) { o.background = -1; }),
         "the background must be a number of counts per bin, 0 or more, not -1"},
        {counts_with([](auto &o) { o.columns = {0}; }), "column 0: columns are numbered from 1"},
        {counts_with([](auto &o) { o.columns = {2}, o.time_column = 2; }), "column 2 is the time column"},
        {counts_with([](auto &o) { o.time_unit_s = 0; }), "the time unit must be a positive number of seconds, not 0"},
        {counts_with([](auto &o) { o.bin_width_s = 2e9; }), "the bin width must be 1e-18 s to 1e9 s, not 2e+09 s"},
        {counts_with([](auto &o) { o.start = -1; }), "the window cannot start at bin -1: bins are numbered from 0"},
        {counts_with([](auto &o) { o.background_first = 2, o.background_last = 6; }),
         "the background cannot be the mean of bins 2 to 6: the file holds 6 bins (0 to 5)"},
        {counts_with([](auto &o) { o.background_first = 3, o.background_last = 2; }),
         "the background cannot be taken from bins 3 to 2"},
        {counts_with([](auto &o) { o.background_first = 0, o.background_last = 1, o.background_tail = 2; }),
         "a background from bins 0 to 1 and another background exclude each other"},
        {counts_with([](auto &o) { o.background_first = 0, o.background_last = 1, o.background = 1; }),
         "a background from bins 0 to 1 and another background exclude each other"},
        {counts_with([](auto &o) { o.start_at_peak = true, o.start_after_peak = 4; }),
         "the window starts 4 bins after the peak at bin 2, past the file's 6 bins (0 to 5)"},
        {counts_with([](auto &o) { o.start_at_peak = true, o.start_after_peak = std::numeric_limits<long>::max(); }),
         "the window starts 9223372036854775807 bins after the peak at bin 2, past the file's 6 bins (0 to 5)"},
        {counts_with([](auto &o) { o.start_at_peak = true, o.start_after_peak_s = 3.6, o.bin_width_s = 1; }),
         "a start 3.6 s after the peak at bin 2 is past the file's 6 bins (0 to 5)"},
        {counts_with([](auto &o) { o.start_at_peak = true, o.start_after_peak_s = 1e9, o.bin_width_s = 1e-18; }),
         "a start 1e+09 s after the peak at bin 2 is past the file's 6 bins (0 to 5)"},
        {counts_with([](auto &o) { o.start_at_peak = true, o.start_after_peak_s = 0.5e-9; }),
         "a start 5e-10 s after the peak needs the bin width: give --bin-width or a time column"},
        {counts_with([](auto &o) { o.start_after_peak = 1; }), "a start after the peak needs the start at the peak"},
        {counts_with([](auto &o) { o.start_at_peak = true, o.start_after_peak = 1, o.start_after_peak_s = 1; }),
         "a start some bins after the peak and a start some time after it exclude each other"},
        {counts_with([](auto &o) { o.start_at_peak = true, o.start_after_peak = -1; }),
         "the window cannot start before the peak by a count of bins or a time"},
        {counts_with([](auto &o) { o.start_at_peak = true, o.start_after_peak_s = NAN; }),
         "the window cannot start before the peak by a count of bins or a time"},
    };
    // The whole message is compared, so a change in the wording or in the way its numbers are
    // printed shows up here.
    for (const auto &c : cases)
        EXPECT_EQ(refusal(counts, c.o), c.why);
    // The checks of the cumulative record stay MakeRecord's.
    InputOptions o;
    // 1.3 less 0.6 leaves 0.7, and the bin of 0 falls below the background and counts as 0. Some
    // signal remains, so the background is not refused, but a total below one event is.
    o.counts = true;
    o.background = 0.6;
    EXPECT_EQ(refusal("1.3\n0\n", o),
              "the last value (the total count) is 0.7, less than one event: the values "
              "must be counts of events");
}

// Each warning is tested on both sides of its threshold, or with and without its cause, so that a
// limit moved by one makes a test fail.
TEST_F(Input, Warnings)
{
    // Bins below the background: 2 of 40 (5%) pass, 3 of 40 warn.
    auto with_negatives = [](int negative) {
        // Bins of 60 less the background of 10 leave 50 each; the last `negative` bins hold 5 and
        // fall below it. They come last so that the peak stays at bin 0 and no warning about a
        // rising edge mixes in.
        std::vector<double> c(40, 60);
        for (int i = 0; i < negative; i++)
            c[39 - i] = 5;
        return Lines(c);
    };
    InputOptions b;
    b.counts = true;
    b.background = 10;
    PreparedRecord p = one(with_negatives(2), b);
    EXPECT_EQ(p.negative_bins, 2);
    // The two bins below the background add 0, not -5 each, so the total is 38 * 50 = 1900.
    EXPECT_EQ(p.result.record.total(), 38 * 50);
    EXPECT_FALSE(Has(p.result.warnings, "below the background"));
    // 3 of 40 is 7.5 %, above the limit of 5 % that 2 of 40 just meets.
    p = one(with_negatives(3), b);
    EXPECT_TRUE(Has(p.result.warnings, "3 of the window's 40 bins are below the background"))
        << p.result.warnings.size();

    // Negative counts per bin: said of the counts (the first, how many),
    // not as a running sum that falls.
    std::vector<double> negative = Decay(300, 2000, 30);
    // Two negative counts, so that the message must name the first, bin 7, and also say how many
    // there are.
    negative[7] = -3, negative[9] = -1;
    InputOptions counts;
    counts.counts = true;
    p = one(Lines(negative), counts);
    EXPECT_TRUE(
        Has(p.result.warnings, "bin 7 holds the count -3 (the first of 2 below 0); counts per bin are 0 or more"));
    EXPECT_FALSE(Has(p.result.warnings, "running sum"));

    // A rising edge in the window, against noise before the peak.
    std::vector<double> rising = Decay(300, 2000, 30);
    // Four bins put in front move the peak from bin 0 to bin 4, the bin the warning must name.
    rising.insert(rising.begin(), {0, 3, 40, 900});
    InputOptions c;
    c.counts = true;
    p = one(Lines(rising), c);
    EXPECT_TRUE(Has(p.result.warnings,
                    "the window starts before the peak at bin 4: the rising edge is analysed as "
                    "part of the decay"));
    // The window now leaves out the first two bins but still starts ahead of the peak, so the
    // warning stays, and the peak keeps its number in the file.
    c.start = 2;
    EXPECT_TRUE(Has(one(Lines(rising), c).result.warnings, "before the peak at bin 4"));
    // The start bin goes back to 0 first, because a start bin and a start at the peak exclude each
    // other.
    c.start = 0;
    c.start_at_peak = true;
    p = one(Lines(rising), c);
    EXPECT_EQ(p.first_bin, 4);
    EXPECT_FALSE(Has(p.result.warnings, "before the peak"));
    c.start_at_peak = false;
    std::vector<double> noisy = Decay(300, 2000, 30);
    // The highest bin is now bin 2 with 2100 counts against 2000 in bin 0. One sigma of 2000
    // counts is about 45, so 100 more is well within 4 sigma, about 179, and is taken for noise
    // and not for a rising edge.
    noisy[2] = noisy[0] + 100;   // within 4 sigma of the first bin's counts
    EXPECT_FALSE(Has(one(Lines(noisy), c).result.warnings, "before the peak"));

    // A run of zeros among the bins a background is the mean of: 9 pass,
    // 10 warn, from the last bins or from bins given.
    auto with_zeros = [](int zeros) {
        // The flat background of 5 keeps the 300 bins of the decay above zero, so the only zeros
        // are those added at bins 300 and up.
        std::vector<double> c = Decay(300, 2000, 30, 5);
        c.insert(c.end(), zeros, 0);
        return Lines(c);
    };
    InputOptions tail;
    tail.counts = true;
    // With 10 zeros the file has 310 bins, and its last 50 are bins 260 to 309, the range the
    // message names.
    tail.background_tail = 50;
    EXPECT_FALSE(Has(one(with_zeros(9), tail).result.warnings, "zeros in a row"));
    EXPECT_TRUE(Has(one(with_zeros(10), tail).result.warnings,
                    "the background's bins 260 to 309 hold 10 zeros in a row (bins 300 to 309): channels outside "
                    "the instrument's range, perhaps, averaged in as no counts; take the background where the counts "
                    "are with range:A-B"));
    InputOptions bins;
    bins.counts = true;
    // Bins given by number reach the same check as the last bins do. Here 10 of the 15 bins
    // averaged are zeros.
    bins.background_first = 295, bins.background_last = 309;
    EXPECT_TRUE(Has(one(with_zeros(10), bins).result.warnings, "bins 295 to 309 hold 10 zeros in a row"));
    // The file still ends in 10 zeros, but this range stops at bin 299, just before them. What
    // counts is the bins averaged, not the file.
    bins.background_first = 250, bins.background_last = 299;
    EXPECT_FALSE(Has(one(with_zeros(10), bins).result.warnings, "zeros in a row"));

    // Few events.
    EXPECT_TRUE(Has(one("500\n999\n").result.warnings, "the record holds 999 events, fewer than 1000"));
    // 1000 events are enough. The list must be empty, so this plain record gives no other warning
    // either.
    EXPECT_TRUE(one("500\n1000\n").result.warnings.empty());
}

// A time after the peak, in bins of the time column's width, to the nearest
// bin; up to the file's last bin and no further.
TEST_F(Input, StartATimeAfterThePeak)
{
    // The times have steps of 0.016 ns, written to six decimals, and the time unit below makes
    // them seconds.
    std::string table = "Time[ns] Counts\n";
    const double counts[] = {3, 40, 900, 700, 500, 350, 240, 170, 120, 80};   // the peak at bin 2
    for (int i = 0; i < 10; i++)
        table += std::to_string(0.016 * i) + " " + std::to_string(counts[i]) + "\n";
    InputOptions o;
    o.counts = true;
    o.time_column = 1;
    o.time_unit_s = 1e-9;
    o.start_at_peak = true;
    // In steps of 0.016 ns, 0.035 ns is 2.19 bins and rounds to 2, hence bin 4; 0.045 ns is 2.81
    // and rounds to 3, hence bin 5. 0.001 ns rounds to no bin at all and stays at the peak, and
    // 0.115 ns is 7.19, which reaches bin 9, the last.
    const struct {
        double after_s;
        long first;
    } cases[] = {{0.035e-9, 4}, {0.045e-9, 5}, {0.001e-9, 2}, {0.115e-9, 9}};
    for (const auto &c : cases) {
        o.start_after_peak_s = c.after_s;
        PreparedRecord p = one(table, o);
        ASSERT_TRUE(p.result.ok()) << c.after_s << ": " << p.result.error;
        EXPECT_EQ(p.first_bin, c.first) << c.after_s;
        // A record's first value is the count of its first bin alone, so it shows that the window
        // really starts there and not just that the number is reported.
        EXPECT_EQ(p.result.record.values[0], counts[c.first]) << c.after_s;
    }
    o.start_after_peak_s = 0.14e-9;   // 8.75 bins after bin 2: past the last
    EXPECT_EQ(refusal(table, o), "a start 1.4e-10 s after the peak at bin 2 is past the file's 10 bins (0 to 9)");

    // Without a time column, the width the header states.
    std::string stated = "Time calibration: 1.6E-02ns/ch\n";
    // The counts stand one a line under the calibration line. Its 1.6E-02 ns per channel is 16 ps,
    // the same width as the time column above, so 0.035 ns must lead to bin 4 again.
    for (double c : counts)
        stated += std::to_string(c) + "\n";
    InputOptions h;
    h.counts = true;
    h.start_at_peak = true;
    h.start_after_peak_s = 0.035e-9;
    PreparedRecord p = one(stated, h);
    ASSERT_TRUE(p.result.ok()) << p.result.error;
    EXPECT_EQ(p.first_bin, 4);
    EXPECT_EQ(p.bin_width_source, "header");
}

// The third argument of ReadRecords is called with the bytes read, which lets a caller keep or
// check the file's content without opening it a second time.
TEST_F(Input, SeesEveryByte)
{
    // The header line counts as well: the bytes passed on are those of the file, not just those of
    // its numbers.
    std::string text = "# head\n";
    for (int i = 0; i < 30000; i++)
        text += std::to_string(i) + "\n";
    write("r.txt", text);
    std::string seen;
    InputOptions o;
    // 30000 values are over the limit of 8000, so without rebinning the record would be refused;
    // groups of 4 make it 7500 bins.
    o.rebin_auto = true;
    // The callback appends, as the file may arrive in several pieces. The view is copied into the
    // string at once and not kept.
    PreparedRecord p = ReadRecords(at("r.txt"), o, [&](std::string_view b) { seen += b; })[0];
    EXPECT_TRUE(p.result.ok()) << p.result.error;
    EXPECT_EQ(seen, text);
}

// Values at hand go through the same steps as the file's column: the same
// record, bit for bit, the same description and the same words, the file's
// name aside; for every set of options.
TEST_F(Input, ValuesAtHandAreTheFilesColumn)
{
    // 9000 bins and the four of the rising edge make 9004, numbered 0 to 9003, with the peak at
    // bin 4. That is more than a record holds, so a case needs a window or rebinning to be
    // accepted.
    std::vector<double> counts = Decay(9000, 2500, 700, 3.25);
    counts.insert(counts.begin(), {0, 4, 60, 900});   // a rising edge
    std::vector<double> cumulative(counts.size());
    double sum = 0;
    // The added 0.1 makes each rise a number that has no exact binary form, so the two paths agree
    // only if they round at the same steps.
    for (size_t i = 0; i < counts.size(); i++)
        cumulative[i] = sum += counts[i] + 0.1;   // not a float: stored as one
    // The first case keeps exactly 8000 bins, the most allowed. The third gets a background of
    // 3.25 and a window inside the file; the fourth takes the mean of the last 500 bins and sums
    // by 3, which leaves out one of the 9004. Where a start is given as 0.3 ns in bins of 16 ps,
    // it is 18.75 bins, so 19 after the peak.
    const InputOptions cases[] = {
        with([](auto &o) { o.end = 7999; }),
        with([](auto &o) { o.start_at_peak = true, o.rebin_auto = true; }),
        with([](auto &o) { o.start = 10, o.end = 5000, o.background = 3.25; }),
        with([](auto &o) { o.background_tail = 500, o.rebin = 3, o.bin_width_s = 16e-12; }),
        with([](auto &o) {
            o.background_first = 5000, o.background_last = 9003, o.start_at_peak = true, o.start_after_peak = 20;
        }),
        with([](auto &o) {
            o.background_first = 0, o.background_last = 2, o.start_at_peak = true, o.start_after_peak_s = 0.3e-9,
            o.bin_width_s = 16e-12, o.rebin_auto = true;
        }),
        with([](auto &o) { o.background = 4000; }),   // refused: no events left
        with([](auto &o) { o.start = 9005; }),        // refused: past the end
        with([](auto &o) { o.rebin = 0; }),           // refused: a bad option
    };
    // Passed as the name of the values, so that both sides put the same words in front of their
    // messages and these can be compared whole.
    const std::string file = "data file '" + at("r.txt") + "'";
    for (bool as_counts : {true, false})
        for (InputOptions o : cases) {
            o.counts = as_counts;
            const std::vector<double> &v = as_counts ? counts : cumulative;
            // The file side gets the same doubles, because Lines writes enough digits to give them
            // back unchanged.
            PreparedRecord want = one(Lines(v), o);
            PreparedRecord got = PrepareValues(v, o, file);
            const std::string what = std::string(as_counts ? "counts" : "cumulative") + " from bin "
                                     + std::to_string(o.start) + (want.result.ok() ? "" : ": " + want.result.error);
            EXPECT_EQ(got.result.error, want.result.error) << what;
            EXPECT_EQ(got.result.warnings, want.result.warnings) << what;
            // A refused case is settled by its error and warnings; the record and its description
            // are compared for accepted cases only.
            if (!want.result.ok())
                continue;
            EXPECT_TRUE(SameBits(got.result.record, want.result.record)) << what;
            EXPECT_EQ(got.values_read, want.values_read) << what;
            EXPECT_EQ(got.first_bin, want.first_bin) << what;
            EXPECT_EQ(got.last_bin, want.last_bin) << what;
            EXPECT_EQ(got.rebin, want.rebin) << what;
            EXPECT_EQ(got.bins_left_out, want.bins_left_out) << what;
            EXPECT_EQ(got.negative_bins, want.negative_bins) << what;
            EXPECT_EQ(std::isnan(got.background_used), std::isnan(want.background_used)) << what;
            if (!std::isnan(want.background_used)) {
                // Exact equality, not nearness: both sides should do the same arithmetic on the
                // same doubles.
                EXPECT_EQ(got.background_used, want.background_used) << what;
            }
            EXPECT_EQ(got.bin_width_source, want.bin_width_source) << what;
        }
    // What only values at hand can hold, and what only a table can ask for.
    const double nan_at_3[] = {1, 2, NAN, 4};
    EXPECT_EQ(PrepareValues(nan_at_3, {}, "v").result.error, "v: value 3 is not a finite number");
    // 1e39 is finite as a double but above the largest float, about 3.4e38, and the record stores
    // floats. Without `counts` the value itself is refused.
    const double beyond_a_float[] = {1, 1e39};
    EXPECT_EQ(PrepareValues(beyond_a_float, {}, "v").result.error, "v: value 2 is not a finite number");
    InputOptions counts_1e39;
    counts_1e39.counts = true;
    EXPECT_EQ(PrepareValues(beyond_a_float, counts_1e39, file).result.error, one("1\n1e39\n", counts_1e39).result.error)
        << "counts past a float are summed in double, then refused as the file's";
    InputOptions table;
    // The values still hold a NaN, yet the message is about the columns: options are checked
    // before values.
    table.columns = {2};
    EXPECT_EQ(PrepareValues(nan_at_3, table, "v").result.error,
              "v: columns and a time column belong to a table read from a file");
    EXPECT_EQ(PrepareValues({}, {}, "v").result.error, "v: holds no value");
}

// Layouts instruments write, each read as its maker meant: tables refused
// without a column, numbers inside a header, rounded times, a bin width the
// header states. `bins` and `total` of a record read; `why` of a refusal.
TEST_F(Input, Layouts)
{
    // Three sets of options that many of the layouts share: no column named, the counts in column
    // 2, and the times in ns in column 1 as well.
    const InputOptions counts = counts_with([](auto &) {});
    const InputOptions column2 = counts_with([](auto &o) { o.columns = {2}; });
    const InputOptions timed = counts_with([](auto &o) { o.columns = {2}, o.time_column = 1, o.time_unit_s = 1e-9; });
    std::string channels, series, rounded_ns, rounded_s, irregular;
    for (int i = 0; i < 50; i++) {
        // The width of 0.02743484 ns does not fit in four decimals, so the times written below
        // cannot lie exactly on a line.
        const double t = 0.02743484 * i, c = std::round(2000 * std::exp(-i / 15.0));
        char buf[80];
        channels += std::to_string(i + 1) + "\t" + std::to_string((int)c) + "\n";
        // Four decimals put a time up to 0.00005 ns off its line. The reader has to allow for the
        // digits written, or ordinary instrument tables would be refused.
        std::snprintf(buf, sizeof buf, "%.4f\t%.0f\n", t, c);
        rounded_ns += buf;
        std::snprintf(buf, sizeof buf, "%.6e,%.0f\n", t * 1e-9, c);
        rounded_s += buf;
        std::snprintf(buf, sizeof buf, "%.4f %.0f\n", t + (i == 30 ? 0.0002 : 0), c);
        irregular += buf;
    }
    // A series eight a line: the lines' first numbers fall.
    for (int line = 0; line < 6; line++) {
        // Each line repeats one value eight times: 4000, 2000, 1000, 500, 250, 125. The 48 numbers
        // are a single series and their sum is 8 * 7875 = 63000.
        for (int k = 0; k < 8; k++)
            series += std::to_string(4000 >> line) + (k < 7 ? " " : "\n");
    }
    const std::string boards_header =
        "#Histogram Data\n#channels per curve\n6\n#display curve no.\n0\t\n"
        "#ns/channel\n0.0160\t\n#counts\n";
    const std::string calibrated = "Item name: Decay\nTime calibration: 2.743484E-02ns/ch\n\nChan\tData\n" + channels;
    // A `bins` of 0 marks a case that must be refused, and a `total` of 0 one whose total is not
    // checked. The width given as 25 ps differs from the header's 27.4 ps by about 9 %, so the
    // option wins and a warning says so.
    const struct {
        const char *what;
        std::string text;
        InputOptions o;
        long bins;
        long long total;
        double width_s;   // 0: none
        const char *source;
        const char *said;   // part of a warning, or of the refusal when bins is 0
    } cases[] = {
        {"channel, counts without a column", channels, counts, 0, 0, 0, "",
         "lines hold 2 numbers: give --column N (the counts) and, if one column holds the times, --time-column"},
        {"times, counts without a column", rounded_ns, counts, 0, 0, 0, "", "lines hold 2 numbers"},
        {"channel, counts with a column", channels, column2, 50, 0, 0, "none", ""},
        {"a series eight a line", series, counts, 48, 8 * (4000 + 2000 + 1000 + 500 + 250 + 125), 0, "none", ""},
        {"values in the header", boards_header + "900\n800\n700\n600\n500\n400\n", counts, 6, 3900, 16e-12, "header",
         "line 9: the 3 numeric lines before it were read as part of the header"},
        {"lines skipped by hand", "6\n16\n900\n800\n700\n", counts_with([](auto &o) { o.skip_rows = 2; }), 3, 2400, 0,
         "none", ""},
        {"times to four decimals in ns", rounded_ns, timed, 50, 0, 0.02743484e-9, "time column", ""},
        {"times as %.6e in s", rounded_s, counts_with([](auto &o) { o.columns = {2}, o.time_column = 1; }), 50, 0,
         0.02743484e-9, "time column", ""},
        {"times off their line", irregular, timed, 0, 0, 0, "",
         "line 31: the time 0.8232 is off the straight line of the window's times by more than its rounding: "
         "the bins must be of one width, or give theirs with --bin-width"},
        {"times off their line, a width given", irregular,
         counts_with([](auto &o) { o.columns = {2}, o.time_column = 1, o.bin_width_s = 27e-12; }), 50, 0, 27e-12,
         "option", ""},
        {"a calibration line", calibrated, column2, 50, 0, 2.743484e-11, "header", ""},
        {"a calibration with a blank", "Resolution: 16 ps/bin\n1 10\n2 20\n3 30\n", column2, 3, 60, 16e-12, "header",
         ""},
        {"a width given over the header's", calibrated,
         counts_with([](auto &o) { o.columns = {2}, o.bin_width_s = 25e-12; }), 50, 0, 25e-12, "option",
         "the bin width given, 2.5e-11 s, is taken over the header's 2.743484e-11 s (line 2)"},
    };
    for (const auto &c : cases) {
        PreparedRecord p = one(c.text, c.o);
        // Refused cases end here, as they have no record to check.
        if (c.bins == 0) {
            EXPECT_NE(p.result.error.find(c.said), std::string::npos) << c.what << ": " << p.result.error;
            continue;
        }
        EXPECT_TRUE(p.result.ok()) << c.what << ": " << p.result.error;
        if (!p.result.ok())
            continue;
        EXPECT_EQ(p.result.record.size, c.bins) << c.what;
        if (c.total > 0) {
            EXPECT_EQ(p.result.record.total(), c.total) << c.what;
        }
        EXPECT_EQ(p.bin_width_source, c.source) << c.what;
        EXPECT_EQ(p.bin_width_s.has_value(), c.width_s > 0) << c.what;
        if (c.width_s > 0) {
            // The allowance of one part in ten thousand is for widths worked out from times that
            // were written rounded.
            EXPECT_NEAR(p.bin_width_s.value_or(0), c.width_s, c.width_s * 1e-4) << c.what;
        }
        if (*c.said) {
            EXPECT_TRUE(Has(p.result.warnings, c.said)) << c.what;
        } else {
            EXPECT_FALSE(Has(p.result.warnings, "header")) << c.what;
        }
    }
    // A width within 1 % of the header's is taken without a word.
    PreparedRecord near = one(calibrated, counts_with([](auto &o) { o.columns = {2}, o.bin_width_s = 27.5e-12; }));
    // 27.5 ps against 27.43 ps is a difference of about 0.2 %, which may be the user's own
    // rounding.
    EXPECT_FALSE(Has(near.result.warnings, "taken over the header's"));

    // Too many values: --rebin is the way out only for one number a line.
    std::string pairs;
    // 4001 lines of two numbers make 8002 values, just over the limit of 8000. The first column
    // jumps about, so it cannot pass for channels or times.
    for (int i = 0; i < 4001; i++)
        pairs += std::to_string(i * 7 % 13) + " " + std::to_string(i) + "\n";
    // Summing bins would mix the two columns, so the advice here must be to choose a column.
    const std::string why = refusal(pairs, counts);
    EXPECT_NE(why.find("at most 8000"), std::string::npos) << why;
    EXPECT_EQ(why.find("--rebin"), std::string::npos) << why;
    EXPECT_NE(why.find("--column N"), std::string::npos) << why;
    // Column 2 of the doubled table has 8003 values, too many for one record, and this time
    // rebinning is the right advice.
    EXPECT_NE(refusal(pairs + pairs + "1 2\n", column2).find("--rebin auto"), std::string::npos);
    write("r.txt", pairs);
    // ReadPlainRecord is given the same table and must not suggest rebinning either.
    const std::string plain = ReadPlainRecord(at("r.txt")).result.error;
    EXPECT_EQ(plain.find("--rebin"), std::string::npos) << plain;
    EXPECT_NE(plain.find("--column N"), std::string::npos) << plain;
}

// Columns by the names a header's line gives them, and numbers written with
// a decimal comma, through the options as users type them.
TEST_F(Input, ColumnNamesAndDecimalComma)
{
    // Goes through the parser of the command line's options instead of setting fields, so the
    // spelling of the options is tested too. The map is taken by value and gets `counts` added for
    // each case.
    auto options = [](std::map<std::string, std::string> given) {
        given["counts"] = "true";
        ReadingOptions r;
        // The second argument turns an option's name into the form messages show. An empty answer
        // means that the options were accepted.
        const std::string why = ParseReadingOptions(
            given, [](const std::string &n) { return "--" + n; }, &r);
        EXPECT_EQ(why, "");
        return r.input;
    };
    const std::string named = "Item: x\nComment:\n\n\"t\"\t\"cts\"\t\"bg\"\n0.5\t100\t1\n1.5\t50\t1\n2.5\t25\t2\n";
    // With the option, 0,0160 is the one number 0.016 and the semicolon parts the columns; steps
    // of 0.016 ns are 16 ps. Without it the commas would split each time in two, so the file is
    // refused.
    const std::string comma = "t;cts\n0,0160;100\n0,0320;50\n0,0480;25\n";
    const std::string calibrated = "#ns/channel\n0,0160\n#counts\n100\n50\n25\n";
    // The names are parted by a tab and the numbers by a blank. "Time (ns)" has to stay one name,
    // or Counts would become the third and not match column 2.
    const std::string spaced = "Time (ns)\tCounts\n0.5 100\n1.5 50\n";
    // The totals are those of the column picked: 100 + 50 + 25 = 175 for cts and 1 + 1 + 2 = 4 for
    // bg. The name reported is spelled as in the header, even when the option said CTS. In "more
    // names than numbers" the empty energy leaves two numbers under three names, so a name cannot
    // be matched to a number and the reader refuses to guess.
    const struct {
        const char *what;
        std::string text;
        std::map<std::string, std::string> given;
        long long total;   // 0: refused
        int column;
        const char *name;   // the column's name as the record reports it
        double width_s;     // 0: none
        const char *said;   // part of the refusal
    } cases[] = {
        {"a column by its name", named, {{"column", "cts"}}, 175, 2, "cts", 0, ""},
        {"by its name, case aside", named, {{"column", "CTS"}}, 175, 2, "cts", 0, ""},
        {"a column by its number is named too", named, {{"column", "3"}}, 4, 3, "bg", 0, ""},
        {"the time column by its name", named, {{"column", "cts"}, {"time-column", "t"}}, 175, 2, "cts", 1e-9, ""},
        {"the first column beside the named times", named, {{"time-column", "t"}}, 175, 2, "cts", 1e-9, ""},
        {"names with a blank, apart by tabs", spaced, {{"column", "Counts"}}, 150, 2, "Counts", 0, ""},
        {"a decimal comma",
         comma,
         {{"column", "cts"}, {"time-column", "t"}, {"decimal-comma", "true"}},
         175,
         2,
         "cts",
         16e-12,
         ""},
        {"a header's width with a decimal comma", calibrated, {{"decimal-comma", "true"}}, 175, 0, "", 16e-12, ""},
        {"a name the header lacks",
         named,
         {{"column", "counts"}},
         0,
         0,
         "",
         0,
         "line 4 names no column 'counts' (its names: t, cts, bg)"},
        {"no line of names", calibrated, {{"column", "counts"}}, 0, 0, "", 0, "the header names no columns"},
        {"a header's numbers name no column",
         "#ns/channel\n0.0160\n#counts\n100\n50\n25\n",
         {{"column", "2"}},
         0,
         0,
         "",
         0,
         "line 4: column 2 is beyond the line's 1 numbers"},
        {"more names than numbers",
         "Channel\tEnergy\tCounts\n0\t\t5\n1\t\t3\n",
         {{"column", "Counts"}},
         0,
         0,
         "",
         0,
         "line 1 names 3 columns, but the data's lines hold 2 numbers: give the columns by their numbers"},
        {"a named column that is the time column",
         named,
         {{"column", "t"}, {"time-column", "t"}},
         0,
         0,
         "",
         0,
         "column 1 ('t') is the time column"},
        {"a decimal comma's numbers without the option",
         comma,
         {{"column", "2"}},
         0,
         0,
         "",
         0,
         "line 2: commas and semicolons both stand between numbers: if the commas are decimal, give --decimal-comma"},
    };
    for (const auto &c : cases) {
        InputOptions o = options(c.given);
        // The unit belongs to the time column, so it is set only for cases that have one; the
        // steps of 1 in the named table then are 1 ns.
        if (c.given.count("time-column"))
            o.time_unit_s = 1e-9;
        PreparedRecord p = one(c.text, o);
        // A total of 0 marks a refused case; only a part of its message is compared.
        if (c.total == 0) {
            EXPECT_NE(p.result.error.find(c.said), std::string::npos) << c.what << ": " << p.result.error;
            continue;
        }
        ASSERT_TRUE(p.result.ok()) << c.what << ": " << p.result.error;
        EXPECT_EQ(p.result.record.total(), c.total) << c.what;
        EXPECT_EQ(p.column, c.column) << c.what;
        EXPECT_EQ(p.column_name, c.name) << c.what;
        EXPECT_EQ(p.bin_width_s.has_value(), c.width_s > 0) << c.what;
        if (c.width_s > 0) {
            EXPECT_NEAR(p.bin_width_s.value_or(0), c.width_s, c.width_s * 1e-6) << c.what;
        }
    }

    // The options' grammar: a list is of numbers or of names.
    ReadingOptions r;
    // The same form of label as on the command line, so the messages show the option as the user
    // typed it.
    auto label = [](const std::string &n) { return "--" + n; };
    EXPECT_EQ(ParseReadingOptions({{"column", "cts,2"}}, label, &r),
              "--column 'cts,2': a list of columns holds numbers or the header's names, not both");
    EXPECT_EQ(ParseReadingOptions({{"column", "cts,"}}, label, &r), "--column 'cts,': an empty column name");
    // Names of several columns make names of outputs of safe characters alone.
    const InputOptions two = options({{"column", "cts,a/b c"}});
    // The second argument picks a column by its place in the list, from 0. The slash and the blank
    // in "a/b c" each become an underscore, as a slash in a file name would point to another
    // directory.
    EXPECT_EQ(ColumnSuffix(two, 0), ".colcts");
    EXPECT_EQ(ColumnSuffix(two, 1), ".cola_b_c");
}

// A gamma spectrum as a multichannel analyser exports it: a header of
// "Key:<TAB>value" lines, then one row per channel with an empty energy.
std::string Spectrum(const std::vector<int> &counts, const std::string &header = "")
{
    // The extra header lines go in after the first two, so a header of one line is the third line
    // of the file. Lines end in CR LF as in a Windows export.
    std::string text =
        "Spectrum Name:\r\nElapsed Live Time:\t9.91\r\n" + header + "Channel Data:\r\n" + "Channel\tEnergy\tCounts\r\n";
    // The two tabs leave the energy empty, so a row reads as two numbers, the channel and its
    // counts. The counts are therefore column 2, although the header names three columns.
    for (size_t i = 0; i < counts.size(); i++)
        text += std::to_string(i) + "\t\t" + std::to_string(counts[i]) + "\r\n";
    return text;
}

// A series turns several spectra into one record: each file gives one bin, the sum of its counts
// over a range of channels. The window, background and rebinning then work on these bins, one per
// file.
TEST_F(Input, SpectraAsOneSeries)
{
    // The counts of the three spectra differ by factors of ten, so each digit of a sum tells which
    // file it came from. Channels 1 to 3 give 9, 90 and 900, and the record is 9, 99, 999.
    write("a.tsv", Spectrum({1, 2, 3, 4, 5}));
    write("b.tsv", Spectrum({10, 20, 30, 40, 50}, "Resolution: 16 ps/bin\r\n"));
    write("c.tsv", Spectrum({100, 200, 300, 400, 500}));
    write("short.tsv", Spectrum({10, 20, 30}));
    write("bad.tsv", Spectrum({10, 20, 30, 40, 50}) + "5\t\tx\r\n");
    write("plain.txt", "1\n2\n3\n4\n5\n");
    const std::vector<std::string> abc = {at("a.tsv"), at("b.tsv"), at("c.tsv")};
    // `more` runs last, so a case can add to these options or replace them, as the one with two
    // columns does.
    auto sum = [](long first, long last, auto more) {
        return with([&](InputOptions &o) {
            o.columns = {2};
            o.series_first = first, o.series_last = last;
            more(o);
        });
    };
    const auto as_is = [](InputOptions &) {};
    // A refusal about the series as a whole starts with these words, while one about a single file
    // names that file.
    const std::string series = "series of 3 files from '" + at("a.tsv") + "': ";
    // A background of 4 is taken once from each file's sum, not from each channel: 9, 90 and 900
    // become 5, 86 and 896, hence 5, 91, 987. A window from bin 1 leaves out the first file and
    // gives 90, 990. Channels are numbered from 0, so channel 4 is the last of five rows and
    // channels 3 to 5 run past the end.
    const struct {
        const char *what;
        std::vector<std::string> files;
        InputOptions o;
        std::vector<float> record;   // empty: refused
        std::string why;             // the refusal, whole
    } cases[] = {
        {"channels 1 to 3", abc, sum(1, 3, as_is), {9, 99, 999}, ""},
        {"in the order given", {at("c.tsv"), at("a.tsv"), at("b.tsv")}, sum(1, 3, as_is), {900, 909, 999}, ""},
        {"one channel, the last", abc, sum(4, 4, as_is), {5, 55, 555}, ""},
        {"counts said or not", abc, sum(1, 3, [](auto &o) { o.counts = true; }), {9, 99, 999}, ""},
        {"a file of counts alone needs no column",
         {at("plain.txt"), at("plain.txt")},
         with([](auto &o) { o.series_first = 0, o.series_last = 1; }),
         {3, 6},
         ""},
        {"the window", abc, sum(1, 3, [](auto &o) { o.start = 1; }), {90, 990}, ""},
        {"the background", abc, sum(1, 3, [](auto &o) { o.background = 4; }), {5, 91, 987}, ""},
        {"rebinned", abc, sum(1, 3, [](auto &o) { o.rebin = 3; }), {999}, ""},
        {"no column of a table",
         abc,
         with([](auto &o) { o.series_first = 1, o.series_last = 3; }),
         {},
         "data file '" + at("a.tsv")
             + "': lines hold 2 numbers: give --column N (the counts) and, if one column holds the times, "
               "--time-column"},
        {"channels past the rows",
         abc,
         sum(3, 5, as_is),
         {},
         "data file '" + at("a.tsv") + "': its data holds 5 rows, channels 0 to 4: the series sums channels 3 to 5"},
        {"one file short",
         {at("a.tsv"), at("short.tsv"), at("c.tsv")},
         sum(1, 3, as_is),
         {},
         "data file '" + at("short.tsv")
             + "': its data holds 3 rows, channels 0 to 2: the series sums channels 1 to 3"},
        {"one file unreadable",
         {at("a.tsv"), at("bad.tsv")},
         sum(1, 3, as_is),
         {},
         "data file '" + at("bad.tsv") + "': line 10: 'x' is not a number"},
        {"a time column",
         abc,
         sum(1, 3, [](auto &o) { o.time_column = 1; }),
         {},
         series + "a series' bins are its files, which no time column times: give their width with --bin-width"},
        {"two columns",
         abc,
         sum(1, 3,
             [](auto &o) {
                 o.columns = {2, 3};
             }),
         {},
         series + "a series sums one column of each file, not 2"},
        {"a window past the files",
         abc,
         sum(1, 3, [](auto &o) { o.start = 3; }),
         {},
         series + "the window starts at bin 3, past the file's 3 bins (0 to 2)"},
    };
    for (const auto &c : cases) {
        const PreparedRecord p = ReadSeries(c.files, c.o);
        if (c.record.empty()) {
            EXPECT_EQ(p.result.error, c.why) << c.what;
            continue;
        }
        ASSERT_TRUE(p.result.ok()) << c.what << ": " << p.result.error;
        EXPECT_EQ(Values(p.result), c.record) << c.what;
        // The values read are the sums, one for each file, not the channels behind them.
        EXPECT_EQ(p.values_read, (long)c.files.size()) << c.what;
    }
    // The second file does not exist. The message must name it, not the first file or the series.
    const PreparedRecord missing = ReadSeries({at("a.tsv"), at("none.tsv")}, sum(1, 3, as_is));
    EXPECT_TRUE(missing.result.error.starts_with("data file '" + at("none.tsv") + "': ")) << missing.result.error;

    // The bin width is the one given, a spectrum's header's ignored; the
    // header kept is the first file's; every byte of every file is seen.
    size_t seen = 0;
    // The file whose header states a resolution comes first, so that its header is the one kept
    // and could be mistaken for the width of the series.
    const PreparedRecord timed = ReadSeries({at("b.tsv"), at("a.tsv")}, sum(1, 3, [](auto &o) { o.bin_width_s = 10; }),
                                            [&](std::string_view bytes) { seen += bytes.size(); });
    ASSERT_TRUE(timed.result.ok()) << timed.result.error;
    EXPECT_EQ(timed.bin_width_s, 10.0);
    EXPECT_EQ(timed.bin_width_source, "option");
    EXPECT_EQ(timed.header.at(2), "Resolution: 16 ps/bin");
    // The bytes of both files are counted in full, the channels outside the range and the headers
    // included.
    EXPECT_EQ(seen, slurp("a.tsv").size() + slurp("b.tsv").size());
    // Even alone, the file with the resolution gives no bin width: its 16 ps is a width of
    // channels, and the bins here are files.
    EXPECT_EQ(ReadSeries({at("b.tsv")}, sum(1, 3, as_is)).bin_width_source, "none");

    // A file's warning names that file.
    write("numbers.tsv", "#live time\n9.91\n#counts\n1\n2\n3\n4\n");
    const PreparedRecord warned =
        ReadSeries({at("plain.txt"), at("numbers.tsv")}, with([](auto &o) { o.series_first = 0, o.series_last = 3; }));
    ASSERT_TRUE(warned.result.ok()) << warned.result.error;
    EXPECT_TRUE(Has(warned.result.warnings, "data file '" + at("numbers.tsv") + "': line 4: the 1 numeric lines"));
    // The same warning of several files is given once, by the first, with
    // how many more gave it.
    write("numbers2.tsv", slurp("numbers.tsv"));
    // Three of the four files give the warning, one of them named twice in the list. The first is
    // quoted and the other two are counted.
    const PreparedRecord thrice =
        ReadSeries({at("numbers.tsv"), at("plain.txt"), at("numbers2.tsv"), at("numbers.tsv")},
                   with([](auto &o) { o.series_first = 0, o.series_last = 3; }));
    ASSERT_TRUE(thrice.result.ok()) << thrice.result.error;
    // Counts the warnings that speak of numeric lines, since Has would be satisfied by one or by
    // three.
    const auto about_header = std::count_if(thrice.result.warnings.begin(), thrice.result.warnings.end(),
                                            [](const std::string &w) { return w.find("numeric lines") != w.npos; });
    EXPECT_EQ(about_header, 1);
    EXPECT_TRUE(Has(thrice.result.warnings, "data file '" + at("numbers.tsv") + "': line 4: the 1 numeric lines"));
    EXPECT_TRUE(Has(thrice.result.warnings, "(so do 2 more files of the series)"));

    // One file read as a record with a series asked for is a series of one;
    // values at hand are no series.
    const std::vector<PreparedRecord> one_file = ReadRecords(at("c.tsv"), sum(1, 3, as_is));
    // ASSERT rather than EXPECT, because the next check indexes the vector.
    ASSERT_EQ(one_file.size(), 1u);
    // Channels 1 to 3 of this file hold 200, 300 and 400, so the record is the single bin 900.
    EXPECT_EQ(Values(one_file[0].result), std::vector<float>{900});
    // Values at hand have no channels to sum, so a series is refused and not ignored.
    EXPECT_EQ(
        PrepareValues(std::vector<double>{1, 2}, with([](auto &o) { o.series_first = 0, o.series_last = 1; }), "v")
            .result.error,
        "v: a series sums channels of spectra read from files");
}

// The options' values as the JSON document types them: flags, counts and
// numbers as JSON's own types, every other text as typed.
TEST(ReadingOptions, TypedAsTheDocumentGivesThem)
{
    // The type of each expected value is part of the test: 4L is a whole number, 3.5 a double, and
    // the rest is text. One option can give different types, as `rebin` does with 4 and auto. The
    // text nan stays a text, because JSON has no such number, and a 0 for `skip-rows` stays a
    // number and does not become a flag.
    const struct {
        const char *name, *text;
        OptionValue typed;
    } cases[] = {
        {"counts", "true", true},
        {"decimal-comma", "true", true},
        {"rebin", "4", 4L},
        {"rebin", "auto", std::string("auto")},
        {"skip-rows", "0", 0L},
        {"column", "2", 2L},
        {"column", "2,5", std::string("2,5")},
        {"column", "cts", std::string("cts")},
        {"background", "3.5", 3.5},
        {"background", "1e2", 100.0},
        {"background", "tail:20", std::string("tail:20")},
        {"background", "nan", std::string("nan")},
        {"bin-width", "2.5e-11", 2.5e-11},
        {"bin-width", "16ps", std::string("16ps")},
        {"start", "peak+3", std::string("peak+3")},
        {"time-unit", "ns", std::string("ns")},
        {"series", "1-2", std::string("1-2")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TypedOptionValue(c.name, c.text), c.typed) << c.name << " " << c.text;
}
