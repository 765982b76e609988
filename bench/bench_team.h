// The workers of a benchmark that runs on one thread or on all cores: the
// team is made before the timing, and the thread count is reported.
#pragma once

#include <benchmark/benchmark.h>

#include <optional>

#include "core/workers.h"

class BenchTeam {
public:
    BenchTeam(benchmark::State &state, bool all_cores)
    {
        if (all_cores)
            team_.emplace();
        state.counters["threads"] = team_ ? team_->threads() : 1;
    }
    // None for one thread: the analysis then runs on the calling thread.
    vortamel::Workers *workers() { return team_ ? &*team_ : nullptr; }

private:
    std::optional<vortamel::Workers> team_;
};
