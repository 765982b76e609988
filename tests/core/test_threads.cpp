// The analysis on a team of threads and on many threads at once: every
// thread count, and every analysis running beside others, gives the bits of
// the single-threaded analysis of the same record.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/analysis.h"
#include "core/results.h"
#include "core/workers.h"

using namespace vortamel;

namespace {

// Different kinds of record: one rate, two rates, a short record, a broad mixture.
Record make(int kind)
{
    std::vector<float> v;
    int n = kind == 2 ? 300 : RECORD_SIZE;
    for (int i = 0; i < n; i++) {
        double t = i + 1, s;
        switch (kind) {
        case 0: s = std::exp(-0.01 * t); break;
        case 1: s = 0.4 * std::exp(-0.002 * t) + 0.6 * std::exp(-0.05 * t); break;
        case 2: s = std::exp(-0.03 * t); break;
        default: s = (std::exp(-0.0005 * t) + std::exp(-0.005 * t) + std::exp(-0.05 * t)) / 3; break;
        }
        v.push_back((float)(20000 * (1 - s)));
    }
    RecordResult r = MakeRecord(v, "record");
    EXPECT_TRUE(r.ok()) << r.error;
    return r.record;
}

bool same_bits(const Analysis &a, const Analysis &b)
{
    // Rows hold padding between their members: compare member by member.
    for (int k = 0; k < TABLE_ROWS; k++) {
        const DistributionRow &x = a.rows[k], &y = b.rows[k];
        if (std::memcmp(&x.k, &y.k, sizeof x.k) || std::memcmp(&x.F, &y.F, sizeof x.F)
            || std::memcmp(&x.F_error, &y.F_error, sizeof x.F_error)
            || std::memcmp(&x.lnk_error, &y.lnk_error, sizeof x.lnk_error)
            || std::memcmp(&x.density, &y.density, sizeof x.density) || x.window != y.window)
            return false;
    }
    return a.total == b.total && std::memcmp(&a.meanlife, &b.meanlife, sizeof a.meanlife) == 0
           && a.measured_phase == b.measured_phase && a.phase == b.phase && a.cumulative == b.cumulative;
}

TEST(Threads, EveryThreadCountGivesTheSameBits)
{
    for (int kind = 0; kind < 4; kind++) {
        Record r = make(kind);
        Analysis alone = Analyse(r);
        for (int threads : {1, 2, 3, 8}) {
            Workers team(threads);
            EXPECT_EQ(team.threads(), threads);
            Analysis shared = Analyse(r, nullptr, &team);
            EXPECT_TRUE(same_bits(shared, alone)) << "record " << kind << ", " << threads << " threads";
            EXPECT_EQ(ResultsText(shared), ResultsText(alone));
        }
    }
}

TEST(Threads, ConcurrentAnalysesDoNotMeet)
{
    std::vector<Record> records;
    std::vector<Analysis> alone;
    for (int kind = 0; kind < 4; kind++) {
        records.push_back(make(kind));
        alone.push_back(Analyse(records.back()));
    }
    // Eight threads, two per record, each analysing its record three times;
    // half of them share a team of workers between them.
    Workers team(3);
    std::vector<std::vector<Analysis>> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            for (int rep = 0; rep < 3; rep++)
                got[t].push_back(Analyse(records[t % 4], nullptr, t < 4 ? nullptr : &team));
        });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < 8; t++)
        for (const Analysis &a : got[t])
            EXPECT_TRUE(same_bits(a, alone[t % 4])) << "thread " << t;
}

TEST(Threads, TeamCoversEveryIterationOnce)
{
    Workers team(4);
    for (int n : {0, 1, 7, 64, 1000})
        for (int grain : {1, 3, 64}) {
            std::vector<int> seen(n, 0);
            team.run(n, grain, [&](int begin, int end) {
                EXPECT_LE(end - begin, grain);
                for (int i = begin; i < end; i++)
                    seen[i]++;
            });
            for (int i = 0; i < n; i++)
                ASSERT_EQ(seen[i], 1) << "n " << n << ", grain " << grain << ", iteration " << i;
        }
    EXPECT_GE(Workers(0).threads(), 1);
}

// What changes the whole process (its CPUs, its address space) is tried in
// a child: true when it exited with status 0, `body` having held.
bool in_child(const std::function<bool()> &body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(Threads, DefaultIsTheCoresTheProcessMayUse)
{
    cpu_set_t mask;
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &mask))
            cpus.push_back(c);
    // A control group's quota, in a hierarchy of the test's own.
    char tmpl[] = "/tmp/vortamel-cgroup-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string cgroups = tmpl;
    auto quota = [&](const char *cpu_max) { std::ofstream(cgroups + "/cpu.max") << cpu_max << "\n"; };

    const size_t most = std::min<size_t>(cpus.size(), 3);
    EXPECT_TRUE(in_child([&] {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < most; i++)
            CPU_SET(cpus[i], &some);
        if (sched_setaffinity(0, sizeof some, &some) != 0 || UsableCores() != (int)most)
            return false;
        if (Workers().threads() != (int)most)
            return false;
        // cpu.max: "QUOTA PERIOD" in microseconds, rounded up; "max": none.
        const struct {
            const char *cpu_max;
            size_t cores;
        } cases[] = {{"max 100000", most},    {"150000 100000", std::min<size_t>(most, 2)},
                     {"20000 100000", 1},     {"100000 100000", 1},
                     {"900000 100000", most}, {"garbage", most}};
        for (const auto &c : cases) {
            quota(c.cpu_max);
            if (UsableCores(cgroups) != (int)c.cores) {
                std::fprintf(stderr, "cpu.max '%s': %d cores, not %zu\n", c.cpu_max, UsableCores(cgroups), c.cores);
                return false;
            }
        }
        return true;
    }));
    std::system(("rm -rf '" + cgroups + "'").c_str());
}

// The sanitizers map their shadow memory outside any such limit's reach
// (g++ tells them by macros, clang by __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
constexpr bool SANITIZED = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool SANITIZED = false;
#endif

TEST(Threads, TeamGoesOnWithTheThreadsItCouldStart)
{
    if (SANITIZED)
        GTEST_SKIP() << "an address-space limit under the sanitizers";
    EXPECT_TRUE(in_child([] {
        // Room for a few threads' stacks beyond what the process holds.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + ((rlim_t)24 << 20);
        const rlimit as = {limit, limit};
        if (setrlimit(RLIMIT_AS, &as) != 0)
            return false;
        Workers team(64);
        if (team.threads() < 1 || team.threads() >= 64)
            return false;
        std::vector<int> seen(1000, 0);
        team.run(1000, 1, [&](int begin, int end) {
            for (int i = begin; i < end; i++)
                seen[i]++;
        });
        return std::count(seen.begin(), seen.end(), 1) == 1000;
    }));
}

TEST(Threads, ExceptionOfAHelperReachesTheCaller)
{
    Workers team(4);
    const std::thread::id caller = std::this_thread::get_id();
    // The caller's iterations are slow, so that the helpers take some.
    EXPECT_THROW(team.run(200, 1,
                          [&](int, int) {
                              if (std::this_thread::get_id() != caller)
                                  throw std::runtime_error("helper failed");
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          }),
                 std::runtime_error);
    // The team is whole again for the next loop.
    std::vector<int> seen(100, 0);
    team.run(100, 1, [&](int begin, int end) {
        for (int i = begin; i < end; i++)
            seen[i]++;
    });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 100);
}

}   // namespace
