#include "core/workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vortamel {

namespace {

// How long a thread keeps looking for the next loop before it sleeps: the
// steps of one analysis follow each other within microseconds, and waking a
// sleeping thread costs more than that. Short enough that an idle team
// leaves the cores to the rest of the machine at once.
constexpr auto SPIN = std::chrono::microseconds(50);

template <class Ready>
void spin_until(Ready ready)
{
    auto until = std::chrono::steady_clock::now() + SPIN;
    for (int i = 0; !ready(); i++)
        if (i % 64 == 63 && std::chrono::steady_clock::now() > until)
            return;
}

// The CPUs of the affinity mask; sets larger than the default one are
// asked for on machines of more than 1024 CPUs.
int affinity_cores()
{
    for (size_t cpus = CPU_SETSIZE; cpus <= (size_t)1 << 20; cpus *= 2) {
        cpu_set_t *set = CPU_ALLOC(cpus);
        if (!set)
            break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        const int got = sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (got == 0)
            return std::max(1, count);
        if (error != EINVAL)
            break;
    }
    return (int)std::max(1u, std::thread::hardware_concurrency());
}

// The CPUs the cpu.max of control group `group` ("" the root) allows,
// rounded up: it holds "QUOTA PERIOD", both in microseconds, or "max
// PERIOD" for no quota. 0 when it sets none.
long long quota_cores(const std::string &cgroups, const std::string &group)
{
    std::FILE *f = std::fopen((cgroups + group + "/cpu.max").c_str(), "r");
    if (!f)
        return 0;
    long long quota = 0, period = 0;
    const int got = std::fscanf(f, "%lld %lld", &quota, &period);
    std::fclose(f);
    if (got != 2 || quota <= 0 || period <= 0 || quota > LLONG_MAX - period)
        return 0;
    return (quota + period - 1) / period;
}

// The control group of this process under cgroup v2 ("0::/PATH" in
// /proc/self/cgroup), without a trailing slash: "" for the root.
std::string own_group()
{
    std::string group;
    if (std::FILE *f = std::fopen("/proc/self/cgroup", "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, f))
            if (std::string l = line; l.rfind("0::/", 0) == 0) {
                group = l.substr(3, l.find_last_not_of('\n') - 2);
                break;
            }
        std::fclose(f);
    }
    while (!group.empty() && group.back() == '/')
        group.pop_back();
    return group;
}

}   // namespace

int UsableCores(const std::string &cgroups)
{
    long long cores = affinity_cores();
    // Each group up to the root may set a quota; the smallest binds.
    for (std::string group = own_group();; group.resize(group.rfind('/'))) {
        if (long long q = quota_cores(cgroups, group); q > 0)
            cores = std::min(cores, q);
        if (group.empty())
            break;
    }
    return (int)std::max(1LL, cores);
}

struct Workers::Team {
    std::vector<std::thread> threads;   // the helpers asked for; those not started are left empty
    std::atomic<int> helpers{0};        // started, once `formed`
    std::atomic<bool> formed{false};
    std::mutex turn;   // one loop at a time

    // The current loop, set before `generation` moves on.
    int n = 0, grain = 1;
    void (*call)(void *, int, int) = nullptr;
    void *body = nullptr;
    std::atomic<int> next{0};   // first iteration not yet claimed
    std::atomic<int> busy{0};   // helpers still in the loop
    std::atomic<unsigned> generation{0};
    std::atomic<bool> stop{false};
    std::mutex failing;
    std::exception_ptr failure;   // the loop's first exception

    void share()
    {
        try {
            for (int begin; (begin = next.fetch_add(grain, std::memory_order_relaxed)) < n;)
                call(body, begin, std::min(begin + grain, n));
        } catch (...) {
            // The iterations not yet claimed are left undone.
            next.store(n, std::memory_order_relaxed);
            std::lock_guard<std::mutex> lock(failing);
            if (!failure)
                failure = std::current_exception();
        }
    }

    void form(int started)
    {
        helpers.store(started, std::memory_order_relaxed);
        formed.store(true, std::memory_order_release);
        formed.notify_all();
    }
    void wait_formed() const { formed.wait(false, std::memory_order_acquire); }

    void helper()
    {
        unsigned seen = 0;
        for (;;) {
            spin_until([&] { return generation.load(std::memory_order_acquire) != seen; });
            generation.wait(seen, std::memory_order_acquire);
            seen = generation.load(std::memory_order_acquire);
            if (stop.load(std::memory_order_relaxed))
                return;
            share();
            if (busy.fetch_sub(1, std::memory_order_acq_rel) == 1)
                busy.notify_one();
        }
    }
};

// Making a thread takes tens of microseconds of its maker's time: the first
// helper makes the others, so that the caller can go on at once. A thread
// the system refuses (std::system_error: no memory for its stack, too many
// processes; std::bad_alloc) ends the making; the team is formed of those
// made.
Workers::Workers(int threads) : team_(std::make_unique<Team>())
{
    if (threads <= 0)
        threads = UsableCores();
    Team *team = team_.get();
    team->threads.resize((size_t)threads - 1);
    if (threads == 1) {
        team->form(0);
        return;
    }
    try {
        team->threads[0] = std::thread([team] {
            size_t t = 1;
            try {
                for (; t < team->threads.size(); t++)
                    team->threads[t] = std::thread([team] { team->helper(); });
            } catch (const std::exception &) {
            }
            team->form((int)t);
            team->helper();
        });
    } catch (const std::exception &) {
        team->form(0);
    }
}

Workers::~Workers()
{
    Team &t = *team_;
    t.stop.store(true, std::memory_order_relaxed);
    t.generation.fetch_add(1, std::memory_order_release);
    t.generation.notify_all();
    // The first helper has made all the others once it has ended.
    for (std::thread &thread : t.threads)
        if (thread.joinable())
            thread.join();
}

int Workers::threads() const
{
    team_->wait_formed();
    return 1 + team_->helpers.load(std::memory_order_relaxed);
}

void Workers::dispatch(int n, int grain, void (*call)(void *, int, int), void *body)
{
    if (n <= 0)
        return;
    Team &t = *team_;
    t.wait_formed();
    std::lock_guard<std::mutex> lock(t.turn);
    t.n = n;
    t.grain = std::max(1, grain);
    t.call = call;
    t.body = body;
    t.next.store(0, std::memory_order_relaxed);
    const int helpers = t.helpers.load(std::memory_order_relaxed);
    t.busy.store(helpers, std::memory_order_relaxed);
    t.generation.fetch_add(1, std::memory_order_release);
    t.generation.notify_all();
    t.share();
    spin_until([&] { return t.busy.load(std::memory_order_acquire) == 0; });
    for (int b; (b = t.busy.load(std::memory_order_acquire)) != 0;)
        t.busy.wait(b, std::memory_order_acquire);
    if (t.failure)
        std::rethrow_exception(std::exchange(t.failure, nullptr));
}

}   // namespace vortamel
