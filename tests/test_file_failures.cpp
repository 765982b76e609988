// Every file-system call of the command line driven into failure: names
// with a component too long for any file system, paths longer than the
// system takes, folders that may not be searched or written, a file where a
// folder is wanted, for records, the output folder, the summary, the figure
// and the list of records. Each failure is one short line naming what
// failed, the other records are analysed, the status is 2; nothing aborts.
// Run as an unprivileged user (nobody, when the tests run as root), for
// whom a folder's permissions hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/scratch_dir.h"

namespace {

class FileFailures : public ScratchDir {
protected:
    std::string errtext;

    void SetUp() override
    {
        ScratchDir::SetUp();
        chmod(dir.c_str(), 0777);
        std::string text;
        char buf[64];
        for (int i = 0; i < 400; i++) {
            std::snprintf(buf, sizeof buf, "%.6f\n", 10000 * (1 - std::exp(-0.01 * (i + 1))));
            text += buf;
        }
        write("good.txt", text);
        write("list", "good.txt\n");
        write(LONG_STEM + ".txt", text);
        write("a-file", "");
        for (const char *folder : {"locked", "read-only"})
            mkdir(at(folder).c_str(), 0777);
        write("locked/record.txt", text);
        write("locked/list", "good.txt\n");
        chmod(at("locked").c_str(), 0);
        chmod(at("read-only").c_str(), 0555);
    }
    void TearDown() override
    {
        chmod(at("locked").c_str(), 0777);
        ScratchDir::TearDown();
    }

    // The program with `args` in dir, as a user the folders' permissions
    // bind; its exit status, -1 when a signal ended it.
    int run(const std::string &args)
    {
        const std::string as_user = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        const std::string cmd = "cd '" + dir + "' && " + as_user + "timeout 120 '" VORTAMEL_BIN "' -q " + args
                                + " < /dev/null > ~stdout 2> ~stderr";
        const int status = std::system(cmd.c_str());
        errtext = slurp("~stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // 250 characters: a name that a file may have, but with ".results.txt"
    // after it no longer.
    const std::string LONG_STEM = std::string(250, 's');
};

// A component of 300 characters, over any file system's 255.
const std::string TOO_LONG = std::string(300, 'x');
// A path of short components longer than the system's 4096 bytes.
std::string deep_path()
{
    std::string p;
    for (int i = 0; i < 2100; i++)
        p += "d/";
    return p + "record.txt";
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);)
        out.push_back(l);
    return out;
}

TEST_F(FileFailures, EachIsOneShortLineAndTheOthersGoOn)
{
    struct {
        std::string args;
        std::string message;   // in the one line of standard error
        bool analysed;         // good.txt's outputs are written
    } cases[] = {
        // Records.
        {"good.txt " + TOO_LONG + ".txt", "': cannot be opened: File name too long", true},
        {"good.txt " + TOO_LONG + "/record.txt", "': cannot be opened: File name too long", true},
        {"good.txt " + deep_path(), "': cannot be opened: File name too long", true},
        {"good.txt locked/record.txt", "data file 'locked/record.txt': cannot be opened: Permission denied", true},
        {"good.txt a-file/record.txt", "data file 'a-file/record.txt': cannot be opened: Not a directory", true},
        // Outputs of a record whose own name is fine.
        {"good.txt " + LONG_STEM + ".txt", ".results.txt' could not be written: File name too long", true},
        {"good.txt -o read-only", "results file 'read-only/good.results.txt' could not be written: Permission denied",
         false},
        // The output folder.
        {"good.txt -o " + TOO_LONG, "' cannot be made: File name too long", false},
        {"good.txt -o " + TOO_LONG + "/out", "' cannot be made: File name too long", false},
        {"good.txt -o locked/out", "output folder 'locked/out' cannot be made: Permission denied", false},
        {"good.txt -o a-file/out", "output folder 'a-file/out' cannot be made: Not a directory", false},
        // The summary and the figure, written after the records.
        {"good.txt --summary " + TOO_LONG + ".csv", ".csv' could not be written: File name too long", true},
        {"good.txt --summary locked/summary.csv",
         "summary 'locked/summary.csv' could not be written: Permission denied", true},
        {"good.txt --plot " + TOO_LONG + ".svg", ".svg' could not be written: File name too long", true},
        {"good.txt --plot locked/figure.svg", "figure 'locked/figure.svg' could not be written: Permission denied",
         true},
        // The list of records.
        {"--from " + TOO_LONG, "': cannot be read: File name too long", false},
        {"--from locked/list", "--from 'locked/list': cannot be read: Permission denied", false},
    };
    for (const auto &c : cases) {
        std::system(("rm -f '" + dir + "'/good.results.txt '" + dir + "'/good.json '" + dir + "'/good.png").c_str());
        const std::string shown = c.args.substr(0, 80);
        EXPECT_EQ(run(c.args), 2) << shown << ": " << errtext.substr(0, 300);
        const std::vector<std::string> said = lines(errtext);
        ASSERT_EQ(said.size(), 1u) << shown << ": " << errtext.substr(0, 600);
        EXPECT_NE(said[0].find(c.message), std::string::npos) << shown << ": " << said[0];
        // Names are shortened in the middle: the line stays short.
        EXPECT_LE(said[0].size(), 300u) << shown;
        for (const char *output : {"good.results.txt", "good.json", "good.png"})
            EXPECT_EQ(exists(output), c.analysed) << shown << ": " << output;
    }
}

}   // namespace
