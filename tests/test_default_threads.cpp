// VORTAMEL_THREADS, the default number of threads of the dialog and of the
// command line: a count from 1 to 4096 is taken, anything else refused
// before any work with a message naming the variable; --jobs goes before it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "tests/scratch_dir.h"

namespace {

class DefaultThreads : public ScratchDir {
protected:
    std::string out, errtext;

    void SetUp() override
    {
        ScratchDir::SetUp();
        std::string text;
        char buf[64];
        for (int i = 0; i < 400; i++) {
            std::snprintf(buf, sizeof buf, "%.6f\n", 10000 * (1 - std::exp(-0.01 * (i + 1))));
            text += buf;
        }
        write("decay.txt", text);
        write("answers", "decay.txt\nresults.txt\n");
    }

    // The program with `args` (none: the dialog, its answers given) in dir,
    // VORTAMEL_THREADS set to `setting`; its exit status.
    int run(const std::string &setting, const std::string &args)
    {
        std::system(("rm -f '" + dir + "'/decay.results.txt '" + dir + "'/results.txt").c_str());
        const std::string cmd = "cd '" + dir + "' && VORTAMEL_THREADS='" + setting + "' timeout 120 '" VORTAMEL_BIN "' "
                                + args + " < answers > ~stdout 2> ~stderr";
        const int status = std::system(cmd.c_str());
        out = slurp("~stdout");
        errtext = slurp("~stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(DefaultThreads, BadValuesAreRefusedBeforeAnyWork)
{
    for (const std::string setting : {"0", "-2", "many", "1.5", "4097", "99999999999999999999", "3 threads"}) {
        for (const std::string args : {"", "decay.txt", "-q decay.txt"}) {
            EXPECT_EQ(run(setting, args), 2) << "'" << setting << "' " << args;
            EXPECT_EQ(errtext, "vortamel: VORTAMEL_THREADS '" + setting + "': not a number of threads (1 to 4096)\n")
                << "'" << setting << "' " << args;
            EXPECT_EQ(out, "") << "'" << setting << "' " << args;
            EXPECT_FALSE(exists("decay.results.txt") || exists("results.txt")) << "'" << setting << "' " << args;
        }
        // The command line's own count goes before the variable.
        EXPECT_EQ(run(setting, "-j 2 decay.txt"), 0) << setting << ": " << errtext;
    }
}

TEST_F(DefaultThreads, CountsAreTaken)
{
    for (const std::string setting : {"", "1", "3", "64"}) {
        EXPECT_EQ(run(setting, ""), 1) << "'" << setting << "': " << errtext;
        EXPECT_TRUE(exists("results.txt")) << "'" << setting << "'";
        EXPECT_EQ(run(setting, "decay.txt"), 0) << "'" << setting << "': " << errtext;
        EXPECT_TRUE(exists("decay.results.txt")) << "'" << setting << "'";
    }
}

}   // namespace
