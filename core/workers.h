// A fixed team of threads that shares out loops whose iterations are
// independent. Each iteration writes only its own results, so how the
// iterations fall to the threads changes no bit of them: every thread count
// gives the same numbers.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

namespace vortamel {

// The CPUs this process may run on: those of its affinity mask, fewer when
// its control group's CPU quota (cgroup v2 cpu.max, of its own group or any
// above it, under `cgroups`, where that hierarchy is mounted) allows less,
// rounded up. At least 1.
int UsableCores(const std::string &cgroups = "/sys/fs/cgroup");

class Workers {
public:
    // `threads` in all, the caller's own included; 0 means UsableCores().
    // Threads the system refuses to start (a memory or process limit) are
    // left out: the team works with those it could start, at least the
    // caller's own.
    explicit Workers(int threads = 0);
    ~Workers();
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    // The threads of the team, the caller's own included, once all that
    // could be started are.
    int threads() const;

    // Calls body(begin, end) on chunks of at most `grain` iterations that
    // cover [0, n) once, on every thread of the team, and returns when all
    // are done. One loop at a time: concurrent callers take turns, and a
    // body must not run a loop on the same team (it would wait for itself).
    // An exception thrown by the body stops the loop; the first is thrown
    // again here, on the caller's thread, once every thread is out of it.
    template <class Body>
    void run(int n, int grain, Body &&body)
    {
        using B = std::remove_reference_t<Body>;
        dispatch(
            n, grain, [](void *b, int begin, int end) { (*static_cast<B *>(b))(begin, end); }, (void *)&body);
    }

private:
    struct Team;
    void dispatch(int n, int grain, void (*call)(void *, int, int), void *body);
    std::unique_ptr<Team> team_;
};

// The loop on the team, or on the calling thread alone when there is none.
template <class Body>
void ParallelFor(Workers *workers, int n, int grain, Body &&body)
{
    if (workers && workers->threads() > 1)
        workers->run(n, grain, body);
    else if (n > 0)
        body(0, n);
}

}   // namespace vortamel
