// A fixed team of threads that shares out loops whose iterations are
// independent. Each iteration writes only its own results, so how the
// iterations fall to the threads changes no bit of them: every thread count
// gives the same numbers.
#pragma once

#include <memory>
#include <type_traits>

namespace vortamel {

class Workers {
public:
    // `threads` in all, the caller's own included; 0 means one per core.
    explicit Workers(int threads = 0);
    ~Workers();
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    int threads() const;

    // Calls body(begin, end) on chunks of at most `grain` iterations that
    // cover [0, n) once, on every thread of the team, and returns when all
    // are done. One loop at a time: concurrent callers take turns, and a
    // body must not run a loop on the same team (it would wait for itself).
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
