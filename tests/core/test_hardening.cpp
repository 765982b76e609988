// Records that no instrument writes, found by fuzzing the reader and the
// analysis: each is refused with a message that says what is wrong, the same
// from a file and from memory; the nearby records that an instrument or a
// script can write still go through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/record.h"

using namespace vortamel;

class Hardening : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/vortamel-hardening-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    void write(const std::string &name, const std::string &text)
    {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }

    // The record read from a file; the text parsed from memory must give the
    // same record or the same reason. Text with NUL bytes is where the two
    // could part: one reads bytes, the other a view that a C string would end.
    RecordResult read(const std::string &text)
    {
        write("record.txt", text);
        RecordResult file = ReadRecordFile(dir + "/record.txt");
        RecordResult memory = ParseRecord(text, "memory");
        const std::string prefix = "data file '" + dir + "/record.txt': ";
        EXPECT_EQ(file.ok(), memory.ok()) << file.error << " | " << memory.error;
        if (file.ok() && memory.ok()) {
            EXPECT_EQ(file.record.size, memory.record.size);
            EXPECT_EQ(file.record.meanlife, memory.record.meanlife);
            EXPECT_TRUE(file.record.values == memory.record.values);
        } else {
            EXPECT_TRUE(file.error.starts_with(prefix)) << file.error;
            EXPECT_EQ("memory: " + file.error.substr(std::min(prefix.size(), file.error.size())), memory.error);
        }
        return file;
    }
};

TEST_F(Hardening, RecordsNoInstrumentWritesAreRefused)
{
    struct { std::string text, message; } cases[] = {
        // A NUL byte is neither white space nor part of a number (a file
        // cut short and padded with zeros, say).
        {std::string("1\n\0\0\0\n2\n", 8), "line 2: '\\x00\\x00\\x00' is not a number"},
        {std::string("1\n2\0" "5\n", 6), "line 2: '2\\x005' is not a number"},
        {std::string("1\n2\n\0", 5), "line 3: '\\x00' is not a number"},
        {"1\n" + std::string(100, 'x') + "\n", "'" + std::string(40, 'x') + "...' is not a number"},
        // A file without white space can be any size: a word is not kept whole.
        {"1\n0." + std::string(5000, '0') + "1\n", "line 2: '0." + std::string(38, '0') + "...' is longer than 4096"},
        // Totals below one event truncate to a count of 0.
        {"0\n0.5\n", "the last value (the total count) is 0.5, less than one event"},
        {"1\n1e-30\n", "the last value (the total count) is 1e-30, less than one event"},
        {"-0.999\n", "is -0.999, less than one event"},
        // Values that lie beyond the last one on balance: a survival curve,
        // a count that falls to its end.
        {"10\n5\n", "the mean lifetime is negative (-1 bins)"},
        {"2e9\n1\n", "the mean lifetime is negative (-2e+09 bins)"},
        {"100\n80\n50\n20\n10\n", "the mean lifetime is negative"},
        // Intermediate values far beyond any count.
        {"3e38\n-3e38\n3e38\n-3e38\n1\n", "the mean lifetime overflows"},
        {"-3e38\n-3e38\n-3e38\n1\n", "the mean lifetime overflows"},
    };
    for (auto &c : cases) {
        RecordResult r = read(c.text);
        EXPECT_FALSE(r.ok()) << c.message;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

TEST_F(Hardening, SameRefusalsFromValuesAtHand)
{
    // The checks on the record as a whole do not depend on where the values
    // come from: the reasons are those of the file, word for word.
    struct { std::vector<float> values; std::string text; } cases[] = {
        {{0, 0.5f}, "0\n0.5\n"},
        {{-0.999f}, "-0.999\n"},
        {{10, 5}, "10\n5\n"},
        {{2e9f, 1}, "2e9\n1\n"},
        {{3e38f, -3e38f, 3e38f, -3e38f, 1}, "3e38\n-3e38\n3e38\n-3e38\n1\n"},
        {{1, 3e9f}, "1\n3e9\n"},
    };
    for (auto &c : cases) {
        RecordResult file = read(c.text), values = MakeRecord(c.values, "values");
        const std::string prefix = "data file '" + dir + "/record.txt': ";
        ASSERT_FALSE(file.ok()) << c.text;
        EXPECT_EQ("values: " + file.error.substr(prefix.size()), values.error);
    }
}

TEST_F(Hardening, NearbyRecordsAreAccepted)
{
    struct { const char *text; float meanlife; } cases[] = {
        {"5\n", 0},                       // all events in the first bin
        {"0\n1\n", 1},                    // one event, exactly one
        {"-1\n", 0},
        {"0\n-5\n-10\n", 1.5f},           // negative counts that rise in size to the total
        {"0\n10\n9\n12\n", 17.0f / 12},   // a dip that the rest of the record outweighs
        {"3\n3\n3\n", 0},                 // flat: no interval holds a count
    };
    for (auto &c : cases) {
        RecordResult r = read(c.text);
        EXPECT_TRUE(r.ok()) << c.text << ": " << r.error;
        EXPECT_FLOAT_EQ(r.record.meanlife, c.meanlife) << c.text;
    }
}

