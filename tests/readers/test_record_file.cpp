// Reading the decay record: layouts, extension, mean lifetime, refusals and
// warnings, from a file, from text in memory and from values at hand alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/record.h"
#include "readers/record_file.h"

using namespace vortamel;

static const float INF = std::numeric_limits<float>::infinity();
static const float NaN = std::numeric_limits<float>::quiet_NaN();

// What a refusal says once the prefix that names its source is taken off;
// empty for a record.
static std::string Reason(const RecordResult &r, const std::string &prefix)
{
    if (r.ok())
        return "";
    EXPECT_TRUE(r.error.starts_with(prefix)) << r.error;
    return r.error.starts_with(prefix) ? r.error.substr(prefix.size()) : r.error;
}

// What the warnings say once the prefix and the place are taken off: a text
// names a value by its line, values at hand by their place.
static std::vector<std::string> Said(const RecordResult &r, const std::string &prefix)
{
    std::vector<std::string> said;
    for (const std::string &w : r.warnings) {
        EXPECT_TRUE(w.starts_with(prefix)) << w;
        size_t place = w.find(": ", prefix.size());
        said.push_back(place == std::string::npos ? w : w.substr(place + 2));
    }
    return said;
}

// A reason with the place of the first decrease taken off: a text names it
// by its line, values at hand by their place.
static std::string Unplaced(const std::string &reason)
{
    return std::regex_replace(reason, std::regex("(first at|once, at) (line|value) [0-9]+"), "$1 PLACE");
}

// Two sources gave the same verdict: the same record to the last bit and the
// same warnings, or the same reason.
static void ExpectSame(const RecordResult &a, const std::string &prefix_a, const RecordResult &b,
                       const std::string &prefix_b)
{
    ASSERT_EQ(a.ok(), b.ok()) << a.error << " | " << b.error;
    EXPECT_EQ(Unplaced(Reason(a, prefix_a)), Unplaced(Reason(b, prefix_b)));
    EXPECT_EQ(Said(a, prefix_a), Said(b, prefix_b));
    if (a.ok()) {
        EXPECT_EQ(a.record.size, b.record.size);
        EXPECT_EQ(a.record.meanlife, b.record.meanlife);
        EXPECT_TRUE(a.record.values == b.record.values);
    }
}

// The words of the text as the floats a caller would hold, when every one
// is a finite number of at most 4096 characters: a word the text reader
// refuses for its form has no float to hand.
static std::optional<std::vector<float>> Numbers(const std::string &text)
{
    std::istringstream in(text);
    std::vector<float> v;
    for (std::string w; in >> w;) {
        char *end;
        float x = std::strtof(w.c_str(), &end);
        if (w.size() > 4096 || end != w.c_str() + w.size() || !std::isfinite(x))
            return std::nullopt;
        v.push_back(x);
    }
    return v;
}

// Every record is read from a file, parsed from memory and, when its words
// are numbers, made from their values: the three must agree, prefix aside.
class ReadRecordTest : public ::testing::Test {
protected:
    std::string path;

    void SetUp() override
    {
        char tmpl[] = "/tmp/vortamel-record-XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = tmpl;
    }
    void TearDown() override { unlink(path.c_str()); }

    std::string prefix() const { return "data file '" + path + "': "; }

    RecordResult read(const std::string &text)
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        RecordResult file = ReadRecordFile(path), memory = ParseRecord(text, "memory");
        ExpectSame(file, prefix(), memory, "memory: ");
        for (size_t i = 0; i < std::min(file.warnings.size(), memory.warnings.size()); i++)
            EXPECT_EQ(file.warnings[i].substr(prefix().size()), memory.warnings[i].substr(8));
        if (std::optional<std::vector<float>> v = Numbers(text))
            ExpectSame(file, prefix(), MakeRecord(*v, "values"), "values: ");
        return file;
    }
};

TEST_F(ReadRecordTest, MeanLifetimeAndExtension)
{
    RecordResult r = read("0\n10\n15\n17\n");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.record.size, 4);
    // (10 * 1 + 5 * 2 + 2 * 3) / 17
    EXPECT_EQ(r.record.meanlife, (float)(26.0 / 17));
    EXPECT_NEAR(r.record.meanlife, 1.529412, 1e-6);
    EXPECT_EQ(r.record.total(), 17);
    for (int n = 4; n < RECORD_SIZE; n++)
        ASSERT_EQ(r.record.values[n], 17) << n;
}

TEST_F(ReadRecordTest, LayoutsReadTheSame)
{
    const char *layouts[] = {
        "0\n10\n15\n17\n",     "0 10 15 17",
        "0\t10\t\t15\n\n\n17", "0\r\n10\r\n15\r\n17\r\n",
        "\n  0\n10\n15\n17",   "0.0e0\n+1e1\n15.\n1.7E+1\n",
        "0\v10\f15 17",
    };
    for (const char *text : layouts) {
        RecordResult r = read(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error;
        EXPECT_EQ(r.record.size, 4) << text;
        EXPECT_EQ(r.record.values[1], 10) << text;
        EXPECT_EQ(r.record.values[3], 17) << text;
        EXPECT_EQ(r.record.meanlife, (float)(26.0 / 17)) << text;
    }
}

TEST_F(ReadRecordTest, ValuesConvertStraightToFloat)
{
    // Just above the midpoint between 1 and the next float: rounds up. And
    // 16777217 lies half-way between two floats; it rounds to even.
    RecordResult r = read("1.00000005960464477539062500000001\n16777217\n");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.record.values[0], 1.00000012f);
    EXPECT_EQ(r.record.values[1], 16777216.0f);
}

TEST_F(ReadRecordTest, SingleValueAndTruncatedTotal)
{
    struct {
        const char *text;
        int total;
    } cases[] = {{"123.9", 123}, {"1.99", 1}, {"1", 1}};
    for (auto &c : cases) {
        RecordResult r = read(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error;
        EXPECT_EQ(r.record.size, 1) << c.text;
        EXPECT_EQ(r.record.meanlife, 0) << c.text;
        EXPECT_EQ(r.record.total(), c.total) << c.text;
    }
}

TEST_F(ReadRecordTest, ExactlyFullRecordIsUsedAsRead)
{
    std::string text;
    for (int n = 0; n < RECORD_SIZE; n++)
        text += std::to_string(n + 1) + "\n";
    RecordResult r = read(text);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.record.size, RECORD_SIZE);
    for (int n = 0; n < RECORD_SIZE; n++)
        ASSERT_EQ(r.record.values[n], n + 1) << n;
    EXPECT_EQ(r.record.total(), 8000);
    // sum_{n=1}^{7999} n / 8000 = 7999 / 2, summed in float: once the sum
    // passes 2^24 (n = 5794 on) each term rounds by up to 1, half a float
    // step there: 2206 / 8000 bins at most in all.
    EXPECT_NEAR(r.record.meanlife, 3999.5, 2206.0 / 8000);
}

TEST_F(ReadRecordTest, Refusals)
{
    struct {
        std::string text, message;
    } cases[] = {
        {"", "holds no value"},
        {" \n\t\n", "holds no value"},
        {"1\n2\nabc\n", "line 3: 'abc' is not a number"},
        {"1\n\n2x\n", "line 3: '2x' is not a number"},
        {"1\r\n2\r\n,\r\n", "line 3: ',' is not a number"},
        {"1\ninf\n", "line 2: 'inf' is not a finite number"},
        {"1\nnan\n", "line 2: 'nan' is not a finite number"},
        {"1\n1e39\n", "line 2: '1e39' is not a finite number"},
        {"5\n0\n", "the last value (the total count) is 0"},
        {"5\n-0\n", "the last value (the total count) is 0"},
        {"1\n3e9\n", "the last value (the total count) does not fit a 32-bit integer"},
    };
    for (auto &c : cases) {
        RecordResult r = read(c.text);
        EXPECT_FALSE(r.ok()) << c.text;
        EXPECT_NE(Reason(r, prefix()).find(c.message), std::string::npos) << r.error;
    }
}

// No count of events is negative: a negative total is refused whatever its
// size, as a fraction of one event is, and not as a value beyond 32 bits.
TEST_F(ReadRecordTest, NegativeTotalIsRefused)
{
    struct {
        const char *text, *shown;
    } cases[] = {
        {"1\n-100\n", "-100"},   {"0\n-5\n-1\n", "-1"},   {"-0.5", "-0.5"},
        {"1\n-2e9\n", "-2e+09"}, {"1\n-3e9\n", "-3e+09"}, {"-2.5", "-2.5"},
    };
    for (auto &c : cases)
        EXPECT_EQ(Reason(read(c.text), prefix())
                      .rfind(std::string("the last value (the total count) is ") + c.shown
                                 + ", less than one event: the values must be counts of events",
                             0),
                  0u)
            << c.text;
}

// A record refused as a whole says what its decreases suggest the file is:
// a histogram ending in empty bins has a total of 0, a survival curve a
// negative mean lifetime.
TEST_F(ReadRecordTest, RefusalsSayWhatADecreasingFileMayBe)
{
    struct {
        std::string text, reason;
    } cases[] = {
        {"5\n40\n30\n0\n",
         "the last value (the total count) is 0; the values decrease 2 times, first at line 3: "
         "the file may be counts per bin (a histogram) rather than their running sum"},
        {"100\n80\n50\n20\n10\n",
         "bins): the values lie beyond the last one on balance, as in a survival curve; the "
         "record must be the cumulative count of events up to each bin; the values decrease 4 "
         "times, first at line 2: the file may be a survival curve (the counts still to come)"},
        {"10\n0\n", "the last value (the total count) is 0; the values decrease once, at line 2: the file may be"},
        {"0\n10\n20\n0\n", "the last value (the total count) is 0; the values decrease once, at line 4"},
    };
    for (auto &c : cases) {
        RecordResult r = read(c.text);
        EXPECT_NE(Reason(r, prefix()).find(c.reason), std::string::npos) << r.error;
    }
    // A record that never decreases has nothing to add.
    EXPECT_EQ(Reason(read("0\n0\n"), prefix()), "the last value (the total count) is 0");
}

// The reader stops at the 8001st value: how many more there are is not
// known, and nothing past it is judged. The 8001st word itself is.
TEST_F(ReadRecordTest, TooManyValuesStopsAtTheFirstThatDoesNotFit)
{
    std::string text;
    for (int n = 0; n < RECORD_SIZE; n++)
        text += "1\n";
    const std::string too_many = "holds more than 8000 values; at most 8000 can be analysed";
    EXPECT_EQ(Reason(read(text + "1\n"), prefix()), too_many);
    EXPECT_EQ(Reason(read(text + "1\n1\n1\nx\n"), prefix()), too_many);
    EXPECT_EQ(Reason(read(text + "x\n"), prefix()), "line 8001: 'x' is not a number");
}

// A byte-order mark at the very start is no data; anywhere else it is part of
// a word like any other bytes.
TEST_F(ReadRecordTest, ByteOrderMarkAtTheStartIsSkipped)
{
    const std::string bom = "\xef\xbb\xbf";
    for (const std::string text : {"0\n10\n15\n17\n", " 0 10 15 17", "\n0\n10\r\n15\n17"}) {
        RecordResult with = read(bom + text), without = read(text);
        ExpectSame(with, prefix(), without, prefix());
        EXPECT_EQ(with.record.size, 4) << text;
    }
    EXPECT_EQ(Reason(read(bom + "1\nfoo\n"), prefix()), "line 2: 'foo' is not a number");
    EXPECT_EQ(Reason(read(bom), prefix()), "holds no value");
    EXPECT_EQ(Reason(read("1\n" + bom + "2\n"), prefix()),
              "line 2: '\xef\xbb\xbf"
              "2' is not a number");
    EXPECT_EQ(Reason(read(bom + bom + "1"), prefix()),
              "line 1: '\xef\xbb\xbf"
              "1' is not a number");
    EXPECT_EQ(Reason(read("\xef\xbb"
                          "1"),
                     prefix()),
              "line 1: '\xef\xbb"
              "1' is not a number");
}

TEST(ReadRecordFile, UnreadablePathSaysWhy)
{
    struct {
        std::string path, error;
    } cases[] = {
        {"/nonexistent/vortamel.txt",
         "data file '/nonexistent/vortamel.txt': cannot be opened: No such file or directory"},
        // A directory opens, but reading it fails with EISDIR.
        {"/", "data file '/': is a directory"},
        {"/tmp/", "data file '/tmp/': is a directory"},
        // Any other failed read gives the system's reason: the memory of the
        // process read from its address 0, which is not mapped.
        {"/proc/self/mem", "data file '/proc/self/mem': read error: Input/output error"},
        // The name as a message shows it: no escape reaches the terminal, and
        // a long name keeps its start and its end.
        {"/nonexistent/\x1b[2J\n.txt",
         "data file '/nonexistent/\\x1b[2J\\x0a.txt': cannot be opened: No such file or directory"},
        {"/nonexistent/" + std::string(300, 'n') + ".txt", "data file '/nonexistent/" + std::string(87, 'n') + "..."
                                                               + std::string(93, 'n')
                                                               + ".txt': cannot be opened: No such file or directory"},
    };
    for (auto &c : cases) {
        RecordResult r = ReadRecordFile(c.path);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.error);
    }
}

// A record that decreases is no cumulative count, but it is analysed as it
// stands: one warning says where it first decreases (the line, for a text),
// from what to what, how often, and what the file may be.
TEST_F(ReadRecordTest, DecreasingRecordIsWarnedAboutAndReadAsItStands)
{
    const std::string never = "; a cumulative count never decreases: the file may be ";
    const std::string histogram = "counts per bin (a histogram) rather than their running sum";
    struct {
        std::string text, warning;
    } cases[] = {
        // Counts per bin.
        {"5\n40\n30\n20\n10\n5\n3\n1\n100\n",
         "line 3: 30 is less than the value before it, 40 (the first of 6 decreases)" + never + histogram},
        {"0\n10\n9\n12\n", "line 3: 9 is less than the value before it, 10 (the only decrease)" + never + histogram},
        {"2 3 2 4 3 5 4 6 4 7 5 8 6 9 7 30",
         "line 1: 2 is less than the value before it, 3 (the first of 7 decreases)" + never + histogram},
        // A survival curve, with the total written after it.
        {"900\n800\n700\n600\n500\n400\n300\n200\n100\n900\n",
         "line 2: 800 is less than the value before it, 900 (the first of 8 decreases)" + never
             + "a survival curve (the counts still to come)"},
        // Time and counts, two to a line; the times in floats rise by a step
        // that is not exactly the same each time.
        {"0 5\n1 8\n2 12\n3 15\n4 17\n5 18\n",
         "line 2: 1 is less than the value before it, 5 (the first of 5 decreases)" + never
             + "two columns (time and counts) read as one"},
        {"0.1 5\n0.2 8\n0.3 12\n0.4 15\n0.5 17\n0.6 18\n0.7 20\n",
         "line 2: 0.2 is less than the value before it, 5 (the first of 6 decreases)" + never
             + "two columns (time and counts) read as one"},
        // Counts and time: the steady column is the second.
        {"50 0\n80 1\n120 2\n150 3\n170 4\n180 5\n200",
         "line 1: 0 is less than the value before it, 50 (the first of 6 decreases)" + never
             + "two columns (time and counts) read as one"},
    };
    for (auto &c : cases) {
        RecordResult r = read(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error;
        ASSERT_EQ(r.warnings.size(), 1u) << c.text;
        EXPECT_EQ(r.warnings[0], prefix() + c.warning);
    }

    // The values are those of the file as it stands, and so is the mean
    // lifetime: (10 * 1 - 1 * 2 + 3 * 3) / 12.
    RecordResult dip = read("0\n10\n9\n12\n");
    EXPECT_EQ(dip.record.values[2], 9);
    EXPECT_EQ(dip.record.meanlife, (float)(17.0 / 12));

    // Values at hand are named by their place.
    const float values[] = {0, 10, 9, 12};
    EXPECT_EQ(MakeRecord(values, "values").warnings,
              std::vector<std::string>{"values: value 3: 9 is less than the value before it, 10 (the only decrease)"
                                       + never + histogram});
}

TEST_F(ReadRecordTest, RecordThatNeverDecreasesHasNoWarning)
{
    for (const char *text : {"0\n10\n15\n17\n", "3\n3\n3\n", "0 10 10 17 17", "5", "-0 0 1"}) {
        RecordResult r = read(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error;
        EXPECT_TRUE(r.warnings.empty()) << text << ": " << r.warnings[0];
    }
}

TEST(ParseRecord, TheViewEndsTheText)
{
    // The view ends inside the last word: 17, not 170, is the total, and
    // nothing past the view is read (it holds no NUL to stop at).
    const std::string text = "0 10 15 170 99";
    RecordResult r = ParseRecord(std::string_view(text).substr(0, 10), "memory");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.record.size, 4);
    EXPECT_EQ(r.record.total(), 17);
    EXPECT_EQ(r.record.meanlife, (float)(26.0 / 17));
}

TEST(MakeRecord, ANonFiniteValueIsNamedByItsPlace)
{
    struct {
        std::vector<float> values;
        std::string error;
    } cases[] = {
        {{1, INF, 3}, "values: value 2 is not a finite number"},
        {{NaN}, "values: value 1 is not a finite number"},
        {{0, 1, -INF}, "values: value 3 is not a finite number"},
    };
    for (auto &c : cases)
        EXPECT_EQ(MakeRecord(c.values, "values").error, c.error);

    // As in the text, the values are checked up to the 8001st, which settles it.
    std::vector<float> many(RECORD_SIZE + 1, 1.0f);
    EXPECT_EQ(MakeRecord(many, "values").error, "values: holds more than 8000 values; at most 8000 can be analysed");
    many.back() = NaN;
    EXPECT_EQ(MakeRecord(many, "values").error, "values: value 8001 is not a finite number");
    many.back() = 1;
    many.push_back(NaN);
    EXPECT_EQ(MakeRecord(many, "values").error, "values: holds more than 8000 values; at most 8000 can be analysed");
}

// Every way of writing a number reads to the float that C's strtof gives,
// bit for bit: plain and exponent forms near the rounding boundaries, a sign
// +, hexadecimal, values beyond a float's range and below its smallest.
TEST(ParseRecord, EveryNumberIsWhatStrtofReads)
{
    std::mt19937_64 gen(11);
    std::vector<std::string> words = {
        "+1.5",     "-0",  "+0",         "0x1p3",        "0X1.8P-2", "1e-39", "1e-46", "3.4028235e38", "3.40282357e38",
        "16777217", "0.1", "1.00000006", "7.006492e-46", "00012.50", ".5",    "5.",    "1E+2"};
    char buf[64];
    for (int i = 0; i < 3000; i++) {
        double mant = std::uniform_real_distribution<double>(1, 10)(gen);
        int exp = (int)(gen() % 90) - 45;
        int digits = 1 + (int)(gen() % 12);
        std::snprintf(buf, sizeof buf, gen() % 2 ? "%.*e" : "%.*g", digits,
                      (gen() % 2 ? -mant : mant) * std::pow(10.0, exp));
        words.push_back(buf);
    }
    // A word beyond a float's range is refused, not read: leave those out.
    std::erase_if(words, [](const std::string &w) { return !std::isfinite(std::strtof(w.c_str(), nullptr)); });
    // More than a record holds: read them in slices, each ending in a total
    // of one event. A slice may still be refused for its mean lifetime (the
    // values are random); its values have been read all the same.
    for (size_t first = 0; first < words.size(); first += 7000) {
        std::string slice;
        size_t n = std::min(words.size() - first, (size_t)7000);
        for (size_t i = 0; i < n; i++)
            slice += words[first + i] + "\n";
        slice += "1\n";
        RecordResult r = ParseRecord(slice, "numbers");
        ASSERT_TRUE(r.ok() || r.error.find("mean lifetime") != std::string::npos) << r.error;
        for (size_t i = 0; i < n; i++) {
            float want = std::strtof(words[first + i].c_str(), nullptr);
            float got = r.record.values[i];
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << words[first + i];
        }
    }
}
