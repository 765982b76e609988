// Files written beside their name: a new file, a replaced one (its mode
// kept), a failed write, and runs that end by a signal while the file is
// being written, SIGKILL included: no name but the target's ever holds a
// file of the run, and an earlier file stays whole until the new one is.
// A derived name never leads into another file: links, pipes, sockets and
// folders there are refused at once, and what takes the name while the
// file is written is replaced itself, never what it points to.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// Writes `text` to `name` as a derived or a given name; the reason of a refusal.
std::string write_as(const std::string &path, OutputName name, const std::string &text = "new")
{
    std::string why;
    OutputFile f;
    if (!f.open(path, &why, name))
        return why;
    f.write(text);
    return f.commit(&why) ? "" : why;
}

TEST_F(Output, DerivedNamesLeadIntoNoOtherFile)
{
    std::ofstream(at("elsewhere")) << "the user's";
    mkdir(at("folder").c_str(), 0755);
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("elsewhere", at("link").c_str()), 0);
    ASSERT_EQ(symlink("missing", at("dangling").c_str()), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", at("socket").c_str());
    ASSERT_EQ(bind(sock, (sockaddr *)&addr, sizeof addr), 0);
    const struct {
        const char *name, *refusal;
    } cases[] = {
        {"link", "it is a symbolic link"}, {"dangling", "it is a symbolic link"}, {"fifo", "it is a FIFO"},
        {"socket", "it is a socket"},      {"folder", "it is a directory"},
    };
    // A FIFO no one reads would hold an open for writing up for ever: the
    // test fails by its timeout instead.
    for (const auto &c : cases) {
        EXPECT_EQ(write_as(at(c.name), OutputName::Derived), c.refusal) << c.name;
        FoundFile found = LookAt(at(c.name));
        EXPECT_TRUE(found.exists) << c.name;
        EXPECT_EQ(found.refusal, c.refusal) << c.name;
    }
    EXPECT_EQ(write_as("/dev/null", OutputName::Derived), "it is a device");
    EXPECT_EQ(LookAt(at("missing")).exists, false);
    EXPECT_EQ(slurp("elsewhere"), "the user's");
    EXPECT_FALSE(exists("missing"));
    close(sock);

    // A given name is written as a redirection writes it: through the link.
    EXPECT_EQ(write_as(at("link"), OutputName::Given, "through"), "");
    EXPECT_EQ(slurp("elsewhere"), "through");
    EXPECT_EQ(write_as("/dev/null", OutputName::Given), "");

    // A regular file at a derived name is replaced, its mode kept.
    std::ofstream(at("earlier")) << "earlier";
    chmod(at("earlier").c_str(), 0640);
    EXPECT_EQ(write_as(at("earlier"), OutputName::Derived, "replaced"), "");
    EXPECT_EQ(slurp("earlier"), "replaced");
    struct stat st;
    ASSERT_EQ(stat(at("earlier").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(write_as(at("fresh"), OutputName::Derived, "fresh"), "");
    EXPECT_EQ(slurp("fresh"), "fresh");
}

// What takes a derived name while its file is being written: a link over
// an earlier file is replaced itself, its target kept; a file at a name
// that was free is kept, and the write fails.
TEST_F(Output, DerivedNameTakenWhileWritten)
{
    std::ofstream(at("elsewhere")) << "the user's";
    std::ofstream(at("out")) << "earlier";
    {
        OutputFile f;
        std::string why;
        ASSERT_TRUE(f.open(at("out"), &why, OutputName::Derived)) << why;
        f.write("new");
        unlink(at("out").c_str());
        ASSERT_EQ(symlink("elsewhere", at("out").c_str()), 0);
        ASSERT_TRUE(f.commit(&why)) << why;
    }
    struct stat st;
    ASSERT_EQ(lstat(at("out").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(slurp("out"), "new");
    EXPECT_EQ(slurp("elsewhere"), "the user's");
    {
        OutputFile f;
        std::string why;
        ASSERT_TRUE(f.open(at("free"), &why, OutputName::Derived)) << why;
        f.write("new");
        std::ofstream(at("free")) << "taken";
        EXPECT_FALSE(f.commit(&why));
        EXPECT_EQ(why, "File exists");
    }
    EXPECT_EQ(slurp("free"), "taken");
    EXPECT_EQ(names(), (std::set<std::string>{"elsewhere", "free", "out"}));
}

TEST_F(Output, LookAtReadsOnlyTheEnds)
{
    const size_t peek = FoundFile::PEEK_BYTES;
    std::ofstream(at("big")) << std::string(peek, 'h') << std::string(5 * peek, 'm') << std::string(peek, 't');
    FoundFile big = LookAt(at("big"));
    EXPECT_TRUE(big.exists && big.refusal.empty());
    EXPECT_EQ(big.head, std::string(peek, 'h'));
    EXPECT_EQ(big.tail, std::string(peek, 't'));
    std::ofstream(at("small")) << "small";
    FoundFile small = LookAt(at("small"));
    EXPECT_EQ(small.head, "small");
    EXPECT_EQ(small.tail, "small");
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
