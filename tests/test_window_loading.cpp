// The shared libraries a run loads: SDL2 and the display and sound libraries
// below it only when a window is made, never in a headless run. The dynamic
// linker's own log (LD_DEBUG=libs) tells which libraries the program looked
// for; it goes to files, since standard error is muted while the window is
// made.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class Loading : public ::testing::Test {
protected:
    std::string dir;
    std::string errtext;
    pid_t xvfb = -1;

    void SetUp() override
    {
        char tmpl[] = "/tmp/vortamel-loading-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override
    {
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string slurp(const std::string &path)
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // A whole run on the example record with `env` added to the environment;
    // its exit status.
    int run(const std::string &env)
    {
        std::ofstream(dir + "/answers") << VORTAMEL_SOURCE_DIR "/examples/single_exp.txt\n" << dir << "/results.txt\n";
        std::string cmd = "cd '" + dir + "' && " + env + " LD_DEBUG=libs LD_DEBUG_OUTPUT='" + dir
                          + "/ld' '" VORTAMEL_BIN "' < answers > stdout 2> stderr";
        int status = std::system(cmd.c_str());
        errtext = slurp(dir + "/stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The libraries the dynamic linker looked for, by the names asked for
    // (from the log files ld.PID of the run).
    std::set<std::string> libraries()
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().filename().string().rfind("ld.", 0) != 0)
                continue;
            std::stringstream log(slurp(entry.path()));
            const std::string key = "find library=";
            for (std::string line; std::getline(log, line);) {
                size_t at = line.find(key);
                if (at == std::string::npos)
                    continue;
                std::string name = line.substr(at + key.size());
                names.insert(name.substr(0, name.find(' ')));
            }
        }
        return names;
    }

    // Starts a virtual X server on a free display; its display number, or ""
    // when Xvfb is not installed.
    std::string start_xvfb()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return "";
        xvfb = fork();
        if (xvfb == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        ssize_t n;
        while ((n = read(fds[0], &c, 1)) == 1 || (n < 0 && errno == EINTR))
            if (n == 1) {
                if (c == '\n')
                    break;
                number += c;
            }
        close(fds[0]);
        return number;
    }
};

static const char *const window_libraries[] = {"libSDL2", "libX11", "libwayland", "libasound", "libpulse"};

TEST_F(Loading, HeadlessRunLoadsNoWindowLibraries)
{
    ASSERT_EQ(run("DISPLAY= WAYLAND_DISPLAY="), 1) << errtext;
    EXPECT_EQ(errtext, "\nvortamel: screen image written to '" + dir + "/results.png'\n");
    ASSERT_TRUE(std::filesystem::exists(dir + "/results.png"));
    std::set<std::string> names = libraries();
    ASSERT_TRUE(names.count("libc.so.6")) << "no library log from the dynamic linker";
    for (const std::string &name : names)
        for (const char *prefix : window_libraries)
            EXPECT_NE(name.rfind(prefix, 0), 0u) << name << " is loaded without a window";
}

TEST_F(Loading, WindowRunLoadsSdl)
{
#ifndef VORTAMEL_SDL2
    GTEST_SKIP() << "built without SDL2's headers: the program has no window";
#endif
    std::string display = start_xvfb();
    if (display.empty()) {
        int status = 0;
        waitpid(xvfb, &status, 0);
        xvfb = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            GTEST_SKIP() << "Xvfb is not installed (sh scripts/deps.sh --test installs xvfb)";
        FAIL() << "Xvfb did not start";
    }
    // As in the window test: X11 only, no session bus, and no leak report
    // for the system's GL driver in a sanitizer build.
    ASSERT_EQ(run("DISPLAY=:" + display
                  + " WAYLAND_DISPLAY= SDL_VIDEODRIVER=x11 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"
                    " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"),
              1)
        << errtext;
    EXPECT_EQ(errtext, "\nvortamel: screen image written to '" + dir + "/results.png'\n");
    std::set<std::string> names = libraries();
    EXPECT_TRUE(names.count("libSDL2-2.0.so.0")) << "SDL2 is not loaded for the window";
    EXPECT_TRUE(names.count("libX11.so.6")) << "SDL2 did not reach the X server";
}
