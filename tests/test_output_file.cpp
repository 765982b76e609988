// Files written beside their name: a new file, a replaced one (its mode
// kept), a failed write, and runs that end by a signal while the file is
// being written, SIGKILL included: no name but the target's ever holds a
// file of the run, and an earlier file stays whole until the new one is.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io/output_file.h"
#include "tests/scratch_dir.h"

using namespace vortamel;

namespace {

class Output : public ScratchDir {
protected:
    std::set<std::string> names()
    {
        std::set<std::string> n;
        if (DIR *d = opendir(dir.c_str())) {
            while (dirent *e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    n.insert(e->d_name);
            closedir(d);
        }
        return n;
    }
};

TEST_F(Output, NewAndReplacedFiles)
{
    std::string why;
    {
        OutputFile f;
        ASSERT_TRUE(f.open(at("out.txt"), &why)) << why;
        f.write("first");
        EXPECT_EQ(names(), std::set<std::string>{}) << "a name shows the file before it is complete";
        ASSERT_TRUE(f.commit(&why)) << why;
    }
    EXPECT_EQ(slurp("out.txt"), "first");
    chmod(at("out.txt").c_str(), 0640);
    {
        OutputFile f;
        ASSERT_TRUE(f.open(at("out.txt"), &why)) << why;
        f.write("second, longer");
        EXPECT_EQ(slurp("out.txt"), "first");
        ASSERT_TRUE(f.commit(&why)) << why;
    }
    EXPECT_EQ(slurp("out.txt"), "second, longer");
    struct stat st;
    ASSERT_EQ(stat(at("out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), std::set<std::string>{"out.txt"});

    // Not committed: nothing is left, the earlier file is whole.
    {
        OutputFile f;
        ASSERT_TRUE(f.open(at("out.txt"), &why)) << why;
        f.write("abandoned");
    }
    EXPECT_EQ(slurp("out.txt"), "second, longer");
    EXPECT_EQ(names(), std::set<std::string>{"out.txt"});
}

TEST_F(Output, Refusals)
{
    std::string why;
    OutputFile into_dir;
    EXPECT_FALSE(into_dir.open(dir, &why));
    EXPECT_EQ(why, "it is a directory");
    OutputFile nowhere;
    EXPECT_FALSE(nowhere.open(at("missing/out.txt"), &why));
    EXPECT_EQ(why, "No such file or directory");
}

// The child writes, tells the parent so and waits for the signal.
TEST_F(Output, SignalsLeaveNothingBehind)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        std::ofstream(at("out.txt")) << "earlier";
        for (bool replace : {true, false}) {
            if (!replace)
                unlink(at("out.txt").c_str());
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                RemoveUnfinishedFilesOnSignals();
                OutputFile f;
                std::string why;
                if (!f.open(at("out.txt"), &why))
                    _exit(3);
                f.write(std::string(100000, 'x'));
                (void)!::write(ready[1], "r", 1);
                for (;;)
                    pause();
            }
            char c;
            ASSERT_EQ(read(ready[0], &c, 1), 1);
            close(ready[0]);
            close(ready[1]);
            kill(pid, sig);
            int status;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig;
            if (replace) {
                EXPECT_EQ(names(), std::set<std::string>{"out.txt"}) << "signal " << sig;
                EXPECT_EQ(slurp("out.txt"), "earlier") << "signal " << sig;
            } else {
                EXPECT_EQ(names(), std::set<std::string>{}) << "signal " << sig;
            }
        }
    }
}

TEST_F(Output, FailedWriteKeepsTheEarlierFile)
{
    std::ofstream(at("out.txt")) << "earlier";
    std::string why;
    OutputFile f;
    ASSERT_TRUE(f.open(at("out.txt"), &why)) << why;
    // A file size limit far below what is written: the writes fail as on a full disk.
    struct rlimit old, small = {4096, 4096};
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    f.write(std::string(100000, 'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(f.commit(&why));
    EXPECT_EQ(why, "File too large");
    EXPECT_EQ(slurp("out.txt"), "earlier");
    EXPECT_EQ(names(), std::set<std::string>{"out.txt"});
}

}   // namespace
