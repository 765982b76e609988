#pragma once

namespace vortamel {

// The steps of an analysis, reported as each one finishes.
enum Step {
    PHASE_MEASURED = 1,       // the phase function from the record's transform
    PHASE_EXTRAPOLATED = 2,   // the phase function on the real axis
};

// Called on the analysing thread; `context` is handed back unchanged.
struct Progress {
    void (*step_done)(Step step, void *context) = nullptr;
    void *context = nullptr;
};

inline void Report(const Progress *progress, Step step)
{
    if (progress && progress->step_done)
        progress->step_done(step, progress->context);
}

}   // namespace vortamel
