#include "core/workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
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

}   // namespace

struct Workers::Team {
    int size = 1;
    std::vector<std::thread> threads;
    std::mutex turn;   // one loop at a time

    // The current loop, set before `generation` moves on.
    int n = 0, grain = 1;
    void (*call)(void *, int, int) = nullptr;
    void *body = nullptr;
    std::atomic<int> next{0};   // first iteration not yet claimed
    std::atomic<int> busy{0};   // helpers still in the loop
    std::atomic<unsigned> generation{0};
    std::atomic<bool> stop{false};

    void share()
    {
        for (int begin; (begin = next.fetch_add(grain, std::memory_order_relaxed)) < n;)
            call(body, begin, std::min(begin + grain, n));
    }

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
// helper makes the others, so that the caller can go on at once.
Workers::Workers(int threads) : team_(std::make_unique<Team>())
{
    if (threads <= 0)
        threads = (int)std::max(1u, std::thread::hardware_concurrency());
    Team *team = team_.get();
    team->size = threads;
    team->threads.resize((size_t)threads - 1);
    if (threads > 1)
        team->threads[0] = std::thread([team] {
            for (size_t t = 1; t < team->threads.size(); t++)
                team->threads[t] = std::thread([team] { team->helper(); });
            team->helper();
        });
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

int Workers::threads() const { return team_->size; }

void Workers::dispatch(int n, int grain, void (*call)(void *, int, int), void *body)
{
    if (n <= 0)
        return;
    Team &t = *team_;
    std::lock_guard<std::mutex> lock(t.turn);
    t.n = n;
    t.grain = std::max(1, grain);
    t.call = call;
    t.body = body;
    t.next.store(0, std::memory_order_relaxed);
    int helpers = (int)t.threads.size();
    t.busy.store(helpers, std::memory_order_relaxed);
    t.generation.fetch_add(1, std::memory_order_release);
    t.generation.notify_all();
    t.share();
    spin_until([&] { return t.busy.load(std::memory_order_acquire) == 0; });
    for (int b; (b = t.busy.load(std::memory_order_acquire)) != 0;)
        t.busy.wait(b, std::memory_order_acquire);
}

}   // namespace vortamel
