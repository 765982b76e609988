// Reading the decay record: layouts, extension, mean lifetime and refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "driver/record.h"

// Runs ReadRecord on small texts written to a temporary file and checks what it hands back:
// values, size, mean lifetime or a refusal message. SetUp makes the file, read() replaces its
// content and parses it, and TearDown removes it. The results stay in the fixture's fields, so a
// test looks at them after each read() and before the next one overwrites them.
class ReadRecordTest : public ::testing::Test {
protected:
    std::string path;
    float d[DATAMAX];
    // Neither -1 is a result that a test expects, so an output left unwritten by the first read
    // shows up.
    int datasize = -1;
    float meanlife = -1;
    std::string err;

    void SetUp() override
    {
        char tmpl[] = "/tmp/vortamel-record-XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = tmpl;
    }
    void TearDown() override { unlink(path.c_str()); }

    bool read(const std::string &text)
    {
        // "wb" empties the file first, so no text of an earlier case remains, and keeps "\r\n"
        // byte for byte.
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return ReadRecord(path.c_str(), d, &datasize, &meanlife, &err);
    }
};

TEST_F(ReadRecordTest, MeanLifetimeAndExtension)
{
    ASSERT_TRUE(read("0\n10\n15\n17\n")) << err;
    EXPECT_EQ(datasize, 4);
    // The mean sums how far each value lies below the last: (17 - 0) + (17 - 10) + (17 - 15) + 0 =
    // 26, divided by 17.
    EXPECT_EQ(meanlife, (float)(26.0 / 17));
    EXPECT_NEAR(meanlife, 1.529412, 1e-6);
    EXPECT_EQ(TotalCount(d), 17);
    // Positions past the values read repeat the last one, so the record stays flat to its end.
    for (int n = 4; n < DATAMAX; n++)
        ASSERT_EQ(d[n], 17);
}

TEST_F(ReadRecordTest, LayoutsReadTheSame)
{
    const char *layouts[] = {
        "0\n10\n15\n17\n", "0 10 15 17", "0\t10\t\t15\n\n\n17", "0\r\n10\r\n15\r\n17\r\n",
        "\n  0\n10\n15\n17", "0.0e0\n+1e1\n15.\n1.7E+1\n",
    };
    for (const char *text : layouts) {
        ASSERT_TRUE(read(text)) << text << ": " << err;
        EXPECT_EQ(datasize, 4) << text;
        EXPECT_EQ(d[1], 10) << text;
        EXPECT_EQ(d[3], 17) << text;
        EXPECT_EQ(meanlife, (float)(26.0 / 17)) << text;
    }
}

TEST_F(ReadRecordTest, ValuesConvertStraightToFloat)
{
    // 16777217 lies half-way between two floats; strtof rounds it to even.
    ASSERT_TRUE(read("1.00000005960464477539062500000001\n16777217\n"));
    // The first text lies just above 1 + 2^-24, the midpoint between 1 and the next float. Going
    // through a double would drop its last digit and leave a tie, which rounds to 1.
    EXPECT_EQ(d[0], 1.00000012f);
    EXPECT_EQ(d[1], 16777216.0f);
}

TEST_F(ReadRecordTest, SingleValueAndTruncatedTotal)
{
    ASSERT_TRUE(read("123.9"));
    EXPECT_EQ(datasize, 1);
    EXPECT_EQ(meanlife, 0);
    EXPECT_EQ(TotalCount(d), 123);
    ASSERT_TRUE(read("-2.5"));
    // Truncation is towards zero: -2.5 gives -2, not -3.
    EXPECT_EQ(TotalCount(d), -2);
}

TEST_F(ReadRecordTest, ExactlyFullRecordIsUsedAsRead)
{
    std::string text;
    for (int n = 0; n < DATAMAX; n++)
        text += std::to_string(n + 1) + "\n";
    ASSERT_TRUE(read(text)) << err;
    EXPECT_EQ(datasize, DATAMAX);
    EXPECT_EQ(d[DATAMAX - 1], 8000);
    EXPECT_EQ(TotalCount(d), 8000);
}

TEST_F(ReadRecordTest, Refusals)
{
    struct { std::string text, message; } cases[] = {
        {"", "holds no value"},
        {" \n\t\n", "holds no value"},
        {"1\n2\nabc\n", "line 3: 'abc' is not a number"},
        {"1\n\n2x\n", "line 3: '2x' is not a number"},
        {"1\ninf\n", "line 2: 'inf' is not a finite number"},
        {"1\nnan\n", "line 2: 'nan' is not a finite number"},
        {"1\n1e39\n", "line 2: '1e39' is not a finite number"},
        {"5\n0\n", "the last value (the total count) is 0"},
        {"1\n3e9\n", "does not fit a 32-bit integer"},
        {"1\n-3e9\n", "does not fit a 32-bit integer"},
    };
    for (auto &c : cases) {
        EXPECT_FALSE(read(c.text)) << c.text;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find(path), std::string::npos) << err;
    }
}

TEST_F(ReadRecordTest, TooManyValuesSaysHowMany)
{
    std::string text;
    for (int n = 0; n < DATAMAX + 5; n++)
        text += "1\n";
    EXPECT_FALSE(read(text));
    // Counting goes on past the 8000 that fit, so the message gives the full 8005.
    EXPECT_NE(err.find("holds 8005 values; at most 8000"), std::string::npos) << err;
}

TEST_F(ReadRecordTest, MissingFileGivesTheSystemsReason)
{
    EXPECT_FALSE(ReadRecord("/nonexistent/vortamel.txt", d, &datasize, &meanlife, &err));
    EXPECT_NE(err.find("'/nonexistent/vortamel.txt'"), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
}
