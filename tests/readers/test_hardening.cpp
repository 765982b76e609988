// Records that no instrument writes, found by fuzzing the reader and the
// analysis: each is refused with a message that says what is wrong, the same
// from a file and from memory; the nearby records that an instrument or a
// script can write still go through. Sources without an end are refused at
// the first fault, not read for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/record.h"
#include "readers/record_file.h"
#include "tests/scratch_dir.h"

using namespace vortamel;

class Hardening : public ScratchDir {
protected:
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
    struct {
        std::string text, message;
    } cases[] = {
        // A NUL byte is in no text (a file cut short and padded with zeros,
        // say): the first one ends the reading, inside a word or not.
        {std::string("1\n\0\0\0\n2\n", 8), "line 2: a NUL byte: not a text file"},
        {std::string("1\n2\0"
                     "5\n",
                     6),
         "line 2: a NUL byte: not a text file"},
        {std::string("1\n2\n\0", 5), "line 3: a NUL byte: not a text file"},
        {std::string("1\n\n x\0", 6), "line 3: a NUL byte: not a text file"},
        {"1\n" + std::string(100, 'x') + "\n", "'" + std::string(40, 'x') + "...' is not a number"},
        // A file without white space can be any size: a word is not kept whole.
        {"1\n0." + std::string(5000, '0') + "1\n", "line 2: '0." + std::string(38, '0') + "...' is longer than 4096"},
        // Totals below one event truncate to a count of 0.
        {"0\n0.5\n", "the last value (the total count) is 0.5, less than one event"},
        {"1\n1e-30\n", "the last value (the total count) is 1e-30, less than one event"},
        {"-0.999\n", "is -0.999, less than one event"},
        // No count of events is negative.
        {"-1\n", "is -1, less than one event"},
        {"0\n-5\n-10\n", "is -10, less than one event"},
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
    struct {
        std::vector<float> values;
        std::string text;
    } cases[] = {
        {{0, 0.5f}, "0\n0.5\n"},
        {{-0.999f}, "-0.999\n"},
        {{10, 5}, "10\n5\n"},
        {{2e9f, 1}, "2e9\n1\n"},
        {{3e38f, -3e38f, 3e38f, -3e38f, 1}, "3e38\n-3e38\n3e38\n-3e38\n1\n"},
        {{1, 3e9f}, "1\n3e9\n"},
        {{1, -100}, "1\n-100\n"},
        {{-2e9f}, "-2e9\n"},
    };
    for (auto &c : cases) {
        RecordResult file = read(c.text), values = MakeRecord(c.values, "values");
        const std::string prefix = "data file '" + dir + "/record.txt': ";
        ASSERT_FALSE(file.ok()) << c.text;
        // The first decrease is named by its line in a text, by its place in values.
        const std::regex place("(first at|once, at) (line|value) [0-9]+");
        EXPECT_EQ(std::regex_replace("values: " + file.error.substr(prefix.size()), place, "$1 PLACE"),
                  std::regex_replace(values.error, place, "$1 PLACE"));
    }
}

TEST_F(Hardening, NearbyRecordsAreAccepted)
{
    struct {
        std::string text;
        float meanlife;
    } cases[] = {
        {"5\n", 0},                       // all events in the first bin
        {"0\n1\n", 1},                    // one event, exactly one
        {"0\n10\n9\n12\n", 17.0f / 12},   // a dip that the rest of the record outweighs
        {"3\n3\n3\n", 0},                 // flat: no interval holds a count
        // A megabyte of white space in a row and a word of 4096 characters
        // are the most that is taken.
        {"1\n" + std::string((1 << 20) - 2, ' ') + "\n2", 0.5f},
        {"1\n" + std::string(4095, '0') + "2", 0.5f},
    };
    for (auto &c : cases) {
        RecordResult r = read(c.text);
        EXPECT_TRUE(r.ok()) << c.text.substr(0, 20) << ": " << r.error;
        EXPECT_FLOAT_EQ(r.record.meanlife, c.meanlife) << c.text.substr(0, 20);
    }
}

// A FIFO with a writer that writes `head`, then `body` over and over (or, with
// no body, nothing more while keeping its end open) until the reader has gone.
class Feeder {
public:
    Feeder(std::string path, std::string head, std::string body) : path_(std::move(path))
    {
        EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0) << std::strerror(errno);
        while (!body.empty() && body.size() < (1 << 16))
            body += body;
        thread_ = std::thread([this, head, body] { feed(head, body); });
    }
    ~Feeder()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        // A writer still waiting for a reader to open the FIFO is let through.
        while (!done_) {
            int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
            std::this_thread::yield();
        }
        thread_.join();
        unlink(path_.c_str());
    }

private:
    void feed(const std::string &head, const std::string &body)
    {
        // The reader's going shows as EPIPE; the signal stays blocked in this thread.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0 && put(fd, head)) {
            if (body.empty()) {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_; });
            }
            while (!body.empty() && put(fd, body)) {
            }
        }
        if (fd >= 0)
            close(fd);
        done_ = true;
    }
    bool put(int fd, const std::string &text)
    {
        for (size_t at = 0; at < text.size();) {
            ssize_t n = ::write(fd, text.data() + at, text.size() - at);
            if (n < 0 && errno != EINTR)
                return false;
            at += std::max<ssize_t>(n, 0);
        }
        return true;
    }

    std::string path_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> done_{false};
};

// A source without an end is refused at the first fault that settles it,
// and nothing past that is read: a writer that keeps the FIFO open after it
// would hold up a reader that read on.
TEST_F(Hardening, SourcesWithoutAnEndAreRefused)
{
    std::string full;
    for (int n = 0; n < RECORD_SIZE + 1; n++)
        full += "1\n";
    const std::string too_many = "holds more than 8000 values; at most 8000 can be analysed";
    const std::string too_long = "'" + std::string(40, '7') + "...' is longer than 4096 characters";
    const std::string blank = "more than 1 MiB of white space without a value";
    struct {
        std::string head, body, message;
    } cases[] = {
        {"", "1\n", too_many},
        {"0 ", "1 2\n", too_many},
        {full, "", too_many},
        {"", "7", "line 1: " + too_long},
        {"1\n" + std::string(4097, '7'), "", "line 2: " + too_long},
        {"1\n2\n3 ", " ", "line 3: " + blank},
        {"1\n2\n", "\n", "line 2: " + blank},
        {"1\n2" + std::string((1 << 20) + 1, ' '), "", "line 2: " + blank},
        {"", std::string(1, '\0'), "line 1: a NUL byte: not a text file"},
        {std::string("1\n2\n\0", 5), "", "line 3: a NUL byte: not a text file"},
    };
    const std::string fifo = dir + "/fifo";
    for (auto &c : cases) {
        RecordResult r;
        {
            Feeder feeder(fifo, c.head, c.body);
            r = ReadRecordFile(fifo);
        }
        EXPECT_EQ(r.error, "data file '" + fifo + "': " + c.message) << c.head.substr(0, 20) << " | " << c.body;
    }

    // A device that never ends.
    EXPECT_EQ(ReadRecordFile("/dev/zero").error, "data file '/dev/zero': line 1: a NUL byte: not a text file");
}
