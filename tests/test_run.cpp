// The program as a user runs it: the dialog on standard input, the results
// file, the screen image, the exit status, and the refusals of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "tests/marked_png.h"
#include "tests/scratch_dir.h"
#include "vortamel/version.h"

class Run : public ScratchDir {
protected:
    std::string out, errtext;

    // Run the program in dir with `answers` on standard input; its exit status.
    int run(const std::string &answers)
    {
        write(".answers", answers);
        std::string cmd = "cd '" + dir + "' && '" VORTAMEL_BIN "' < .answers > .stdout 2> .stderr";
        int status = std::system(cmd.c_str());
        out = slurp(".stdout");
        errtext = slurp(".stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

static std::string exponential(double lambda, int n)
{
    std::string text;
    char buf[64];
    for (int i = 0; i < n; i++) {
        std::snprintf(buf, sizeof buf, "%.6f\n", 10000 * (1 - std::exp(-lambda * (i + 1))));
        text += buf;
    }
    return text;
}

static std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> v;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);)
        v.push_back(l);
    return v;
}

TEST_F(Run, CompleteRun)
{
    write("decay.txt", exponential(0.01, 8000));
    ASSERT_EQ(run("decay.txt\nresults.txt\n"), 1) << errtext;
    // Standard error says where the image went, and nothing else.
    EXPECT_EQ(errtext, "\nvortamel: screen image written to 'results.png'\n");

    std::string banner = "\n\n\n\n" + std::string(80, '_') +
        "\n\n\t\t  (Please enter in `FILENAME.EXT' format) \n\t\t  Input data file name:  "
        "\t\t  Output data file name: ";
    EXPECT_EQ(out.compare(0, banner.size(), banner), 0) << out;
    EXPECT_NE(out.find("Results written to output"), std::string::npos);
    EXPECT_NE(out.find("Press a key to quit..."), std::string::npos);

    std::string text = slurp("results.txt");
    std::vector<std::string> l = lines(text);
    ASSERT_EQ(l.size(), 848u);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(l[0], "Vortamel (Version 0.8)");
    EXPECT_EQ(l[6], "Released May 22, 2006");
    EXPECT_EQ(l[7], "Ulvasek Lab, Kestravia University");
    EXPECT_EQ(l[14], "=======Probability Distribution=======");
    EXPECT_EQ(l[15], "k\t\tF(k)\t\t+/-F(k)\t\t+/-lnk\t\tdF(k)/dlnk");
    EXPECT_EQ(l[16].substr(0, 9), "0.000104\t");
    EXPECT_EQ(l[430].substr(0, 9), "2.617592\t");
    EXPECT_EQ(l[431], "");
    EXPECT_EQ(l[432], "=======Phase Function========");
    EXPECT_EQ(l[433], "k\t\tphi(ik)/pi");
    EXPECT_EQ(l[434].substr(0, 9), "0.000102\t");
    EXPECT_EQ(l[847].substr(0, 9), "2.523018\t");

    // The image is named like the results, extension replaced.
    std::string png = slurp("results.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto be32 = [&](size_t at) {
        return ((unsigned char)png[at] << 24) | ((unsigned char)png[at + 1] << 16) | ((unsigned char)png[at + 2] << 8)
               | (unsigned char)png[at + 3];
    };
    EXPECT_EQ(be32(16), 640u);
    EXPECT_EQ(be32(20), 480u);
    EXPECT_EQ(png[25], 3);   // indexed colour
}

TEST_F(Run, SameFileForDataAndResults)
{
    write("both.txt", "0\n10\n15\n17\n");
    ASSERT_EQ(run("both.txt\nboth.txt\n"), 1) << errtext;
    EXPECT_EQ(lines(slurp("both.txt")).size(), 848u);
}

TEST_F(Run, ImageNeverReplacesTheDataOrResults)
{
    write("x.png", "0\n10\n15\n17\n");
    ASSERT_EQ(run("x.png\nx.txt\n"), 1) << errtext;
    EXPECT_EQ(slurp("x.png"), "0\n10\n15\n17\n");
    EXPECT_TRUE(exists("x.txt.png"));
    ASSERT_EQ(run("x.png\nnoext\n"), 1) << errtext;
    EXPECT_TRUE(exists("noext.png"));
    ASSERT_EQ(run("x.png\nres.png\n"), 1) << errtext;
    EXPECT_EQ(lines(slurp("res.png")).size(), 848u);
    EXPECT_TRUE(exists("res.png.png"));
}

// Only a screen image of this program is replaced; any other file at the
// image's name is kept, and the image takes the next free name, which
// standard error tells.
TEST_F(Run, ImageReplacesOnlyAnEarlierImage)
{
    write("decay.txt", "0\n10\n15\n17\n");
    write("decay.png", "the user's own picture");
    ASSERT_EQ(run("decay.txt\ndecay.res\n"), 1) << errtext;
    EXPECT_EQ(slurp("decay.png"), "the user's own picture");
    EXPECT_TRUE(exists("decay.res.png"));
    EXPECT_NE(errtext.find("screen image written to 'decay.res.png'"), std::string::npos) << errtext;

    // Again: the earlier image of this program is replaced, no new name taken.
    std::string first = slurp("decay.res.png");
    ASSERT_EQ(run("decay.txt\ndecay.res\n"), 1) << errtext;
    EXPECT_NE(errtext.find("'decay.res.png'"), std::string::npos) << errtext;
    EXPECT_FALSE(exists("decay.res.1.png"));
    EXPECT_EQ(slurp("decay.res.png"), first);
    // So is an image of another version of the program.
    write("decay.res.png", MarkedPng("Software", "Vortamel 0.7 screen image"));
    ASSERT_EQ(run("decay.txt\ndecay.res\n"), 1) << errtext;
    EXPECT_NE(errtext.find("'decay.res.png'"), std::string::npos) << errtext;
    EXPECT_EQ(slurp("decay.res.png"), first);

    // A real PNG without the mark is the user's too; then numbered names.
    std::string foreign = first;
    size_t mark = foreign.find("Vortamel " VORTAMEL_VERSION " screen image");
    ASSERT_NE(mark, std::string::npos);
    foreign[mark] = 'W';   // a text chunk of other software (its CRC no longer matters to the check)
    write("decay.res.png", foreign);
    ASSERT_EQ(run("decay.txt\ndecay.res\n"), 1) << errtext;
    EXPECT_EQ(slurp("decay.res.png"), foreign);
    EXPECT_NE(errtext.find("'decay.res.1.png'"), std::string::npos) << errtext;
    EXPECT_EQ(slurp("decay.png"), "the user's own picture");
}

// An answer is the whole line: a name with blanks is one name, blanks around
// it and blank lines are not part of any.
TEST_F(Run, AnswersAreWholeLines)
{
    write("my data.txt", "0\n10\n15\n17\n");
    write("my", "1\n2\n");
    write("data.txt", "the user's file\n");
    ASSERT_EQ(run("my data.txt\nmy results.txt\n"), 1) << errtext;
    EXPECT_EQ(slurp("data.txt"), "the user's file\n");
    EXPECT_EQ(slurp("my"), "1\n2\n");
    EXPECT_EQ(lines(slurp("my results.txt")).size(), 848u);
    EXPECT_TRUE(exists("my results.png"));

    ASSERT_EQ(run("\n  \t\n  my data.txt  \r\n\n\tout.txt\t\n"), 1) << errtext;
    EXPECT_EQ(lines(slurp("out.txt")).size(), 848u);
}

// A data file without an end: /dev/zero is refused at its first byte, and
// a FIFO fed with values for ever past its 8000th value.
TEST_F(Run, EndlessInputIsRefused)
{
    struct {
        std::string answers, writer, message;
    } cases[] = {
        {"/dev/zero\nresults.txt\n", "", "NUL"},
        {"endless\nresults.txt\n", "(yes 1 > endless 2>/dev/null &) && ", "more than 8000 values"},
    };
    ASSERT_EQ(mkfifo(at("endless").c_str(), 0600), 0);
    for (auto &c : cases) {
        write(".answers", c.answers);
        // The writer stops when the reader has gone (SIGPIPE); `timeout` only
        // keeps a hang from holding up the test suite.
        std::string cmd =
            "cd '" + dir + "' && " + c.writer + "timeout 60 '" VORTAMEL_BIN "' < .answers > .stdout 2> .stderr";
        int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.answers;
        errtext = slurp(".stderr");
        EXPECT_NE(errtext.find(c.message), std::string::npos) << errtext;
        EXPECT_FALSE(exists("results.txt"));
    }
}

// A closed standard output does not end the run before its image.
TEST_F(Run, ClosedStandardOutputIsNotFatal)
{
    write("decay.txt", exponential(0.01, 2000));
    write(".answers", "decay.txt\nresults.txt\n");
    std::string cmd =
        "cd '" + dir + "' && ('" VORTAMEL_BIN "' < .answers 2> .stderr; echo $? > .status) | head -c 1 > /dev/null";
    std::system(cmd.c_str());
    EXPECT_EQ(slurp(".status"), "1\n");
    EXPECT_EQ(lines(slurp("results.txt")).size(), 848u);
    EXPECT_TRUE(exists("results.png"));
}

// A record that decreases is analysed as it stands, with a warning that says
// where it first falls and what the file may be.
TEST_F(Run, DecreasingRecordIsWarnedAbout)
{
    write("hist.txt", "5\n40\n30\n20\n10\n5\n3\n1\n100\n");
    ASSERT_EQ(run("hist.txt\nresults.txt\n"), 1) << errtext;
    EXPECT_NE(errtext.find("vortamel: warning: data file 'hist.txt': "), std::string::npos) << errtext;
    EXPECT_NE(errtext.find("line 3"), std::string::npos) << errtext;
    EXPECT_EQ(lines(slurp("results.txt")).size(), 848u);
}

TEST_F(Run, LongNamesAreTakenWhole)
{
    std::string in = std::string(60, 'd') + ".txt", res = std::string(70, 'r') + ".out";
    write(in, "0\n10\n15\n17\n");
    ASSERT_EQ(run(in + "\n" + res + "\n"), 1) << errtext;
    EXPECT_EQ(lines(slurp(res)).size(), 848u);
}

TEST_F(Run, BadInputIsRefusedAndTheOldResultsKept)
{
    struct {
        std::string data, answers, message;
    } cases[] = {
        {"", "decay.txt\nresults.txt\n", "holds no value"},
        {"1\n2\nfoo\n", "decay.txt\nresults.txt\n", "line 3: 'foo' is not a number"},
        {"1\n0\n", "decay.txt\nresults.txt\n", "total count) is 0"},
        {"1\n5e9\n", "decay.txt\nresults.txt\n", "32-bit"},
        {"1\n-100\n", "decay.txt\nresults.txt\n", "is -100, less than one event"},
        {"\xef\xbb\xbf"
         "1\nfoo\n",
         "decay.txt\nresults.txt\n", "line 2: 'foo' is not a number"},
        {"1\n2\n", ".\nresults.txt\n", "data file '.': is a directory"},
        {"1\n2\n", "bad\x1b[31mname\nresults.txt\n", "data file 'bad\\x1b[31mname': cannot be opened"},
        {"1\n2\n", std::string(300, 'n') + "\nresults.txt\n", "data file '" + std::string(100, 'n') + "..."},
        {"1\n1e-30\n", "decay.txt\nresults.txt\n", "less than one event"},
        {"10\n5\n", "decay.txt\nresults.txt\n", "mean lifetime is negative"},
        {std::string("1\n\0\n", 4), "decay.txt\nresults.txt\n", "line 2: a NUL byte: not a text file"},
        {"1\n2\n", "missing.txt\nresults.txt\n", "'missing.txt': cannot be opened: No such file"},
        {"1\n2\n", "decay.txt\nnodir/results.txt\n", "'nodir/results.txt': cannot be created"},
        {"1\n2\n", "decay.txt\n", "no output data file name"},
        {"1\n2\n", "", "no input data file name"},
    };
    for (auto &c : cases) {
        write("decay.txt", c.data);
        write("results.txt", "earlier results\n");
        EXPECT_EQ(run(c.answers), 2) << c.message;
        EXPECT_NE(errtext.find(c.message), std::string::npos) << errtext;
        EXPECT_EQ(slurp("results.txt"), "earlier results\n") << c.message;
        EXPECT_FALSE(exists("results.png")) << c.message;
        EXPECT_NE(std::system(("ls -A '" + dir + "' | grep -q tmp").c_str()), 0) << "temporary file left";
    }
}

TEST_F(Run, TooManyValues)
{
    write("decay.txt", exponential(0.01, 8001));
    EXPECT_EQ(run("decay.txt\nresults.txt\n"), 2);
    EXPECT_NE(errtext.find("holds more than 8000 values; at most 8000"), std::string::npos) << errtext;
    EXPECT_FALSE(exists("results.txt"));
}

TEST_F(Run, FailedWriteIsReportedNotHidden)
{
    write("decay.txt", "0\n10\n15\n17\n");
    write("results.txt", "earlier results\n");
    // A file size limit far below the results file: the writes fail as on a full disk.
    write(".answers", "decay.txt\nresults.txt\n");
    std::string cmd = "cd '" + dir
                      + "' && sh -c \"trap '' XFSZ; ulimit -f 4; exec '" VORTAMEL_BIN
                        "'\" < .answers > .stdout 2> .stderr";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    errtext = slurp(".stderr");
    EXPECT_NE(errtext.find("'results.txt': could not be written: File too large"), std::string::npos) << errtext;
    EXPECT_EQ(slurp("results.txt"), "earlier results\n");
    EXPECT_NE(std::system(("ls -A '" + dir + "' | grep -q tmp").c_str()), 0) << "temporary file left";
}

TEST_F(Run, ResultsToStandardOutput)
{
    write("decay.txt", "0\n10\n15\n17\n");
    ASSERT_EQ(run("decay.txt\n/dev/stdout\n"), 1) << errtext;
    EXPECT_NE(out.find("=======Phase Function========"), std::string::npos);
    EXPECT_EQ(std::system(("ls -A '" + dir + "' | grep -q png").c_str()) != 0, true) << "no image beside a device";
}
