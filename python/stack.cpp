// Many records at once, a photon-counting image say: each row of a matrix a
// record, analysed one per thread on a team of workers with the GIL
// released, into one array per statistic.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/record_analysis.h"
#include "core/workers.h"
#include "python/bindings.h"
#include "readers/options.h"
#include "readers/response.h"
#include "readers/threads.h"
#include "report/report.h"

namespace py = pybind11;

namespace vortamel::python {

namespace {

// The codes of the status array.
constexpr int8_t ANALYSED = 0;
constexpr int8_t REFUSED = 1;

// The statistics of the records prepared with `options`, in the summary's
// order, then with a response what its reconvolution found: the physical
// ones when a bin width is given.
std::vector<const SummaryColumn *> statistics(const ReadingOptions &options, bool response)
{
    std::vector<const SummaryColumn *> chosen;
    auto add = [&](const std::vector<SummaryColumn> &columns) {
        for (const SummaryColumn &c : columns)
            if (!c.physical || options.input.bin_width_s)
                chosen.push_back(&c);
    };
    add(SummaryColumns());
    if (response)
        add(ResponseSummaryColumns());
    return chosen;
}

// Ctrl-C while the workers run. Python runs its signal handlers on the main
// thread only, and only when it holds the GIL: the caller takes the GIL back
// this often between records to let them run, and once one has raised the
// workers stop before their next record. Well under the 0.2 s a user waits
// for, and a few GIL hand-overs per second cost the loop nothing.
constexpr auto SIGNAL_CHECK_EVERY = std::chrono::milliseconds(50);

// A call on another thread (a Dask worker's) never sees the signal that way
// while the main thread, in Dask's wait say, raises KeyboardInterrupt: a
// handler put before Python's counts each SIGINT, and such a call stops too
// when SIGINT is Python's default, KeyboardInterrupt.
std::atomic<unsigned> sigints{0};
struct sigaction passed_on;   // the handler each SIGINT is passed on to

extern "C" void count_sigint(int sig, siginfo_t *info, void *context)
{
    sigints.fetch_add(1, std::memory_order_relaxed);
    if (passed_on.sa_flags & SA_SIGINFO)
        passed_on.sa_sigaction(sig, info, context);
    else
        passed_on.sa_handler(sig);
}

// With the GIL held, so that two calls never install it at once. Again on
// every call: Python's signal.signal() puts its own handler back in place.
void count_sigints()
{
    struct sigaction now;
    if (sigaction(SIGINT, nullptr, &now) != 0)
        return;
    if ((now.sa_flags & SA_SIGINFO) ? now.sa_sigaction == count_sigint
                                    : now.sa_handler == SIG_IGN || now.sa_handler == SIG_DFL)
        return;   // counted already, or a SIGINT that is ignored or ends the process
    passed_on = now;
    struct sigaction ours = now;
    ours.sa_sigaction = count_sigint;
    ours.sa_flags = now.sa_flags | SA_SIGINFO;
    sigaction(SIGINT, &ours, nullptr);
}

// Whether a signal has stopped the call, with the GIL held; when it has, the
// Python error to raise is set.
class Interruption {
public:
    Interruption()
        : sigints_(sigints.load(std::memory_order_relaxed)),
          main_(py::module_::import("threading")
                    .attr("main_thread")()
                    .is(py::module_::import("threading").attr("current_thread")()))
    {
    }

    bool raised()
    {
        if (PyErr_CheckSignals() != 0)
            return true;
        if (main_ || sigints.load(std::memory_order_relaxed) == sigints_)
            return false;
        py::module_ signal = py::module_::import("signal");
        if (!signal.attr("getsignal")(SIGINT).is(signal.attr("default_int_handler")))
            return false;
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        return true;
    }

private:
    unsigned sigints_;
    bool main_;
};

}   // namespace

void DefineStack(py::module_ &m)
{
    m.attr("ANALYSED") = ANALYSED;
    m.attr("REFUSED") = REFUSED;
    m.def(
        "statistics",
        [](const ReadingOptions &options, bool response) {
            std::vector<std::string> names;
            for (const SummaryColumn *s : statistics(options, response))
                names.emplace_back(s->name);
            return names;
        },
        py::arg("options"), py::arg("response"),
        "the names of the statistics analyse_many gives with these options (and a response, or none), in its order");
    m.attr("THREADS_VARIABLE") = THREADS_VARIABLE;
    m.def(
        "default_threads",
        [](const std::optional<std::string> &setting) {
            int threads;
            if (std::string why = DefaultThreads(setting ? setting->c_str() : nullptr, &threads); !why.empty())
                throw py::value_error(why);
            return threads;
        },
        py::arg("setting"),
        "the threads a call runs on when it names none: the count `setting` (the value of VORTAMEL_THREADS, "
        "None when unset) gives, else the cores this process may use; ValueError naming the variable");
    m.def(
        "analyse_many",
        [](const py::array_t<double, py::array::c_style> &values, const ReadingOptions &options, int threads, bool full,
           bool refine, bool discrete, int resamples, std::uint64_t seed,
           const std::shared_ptr<const ResponseFile> &response) {
            if (values.ndim() != 2)
                throw py::value_error("values must be a matrix, one record a row");
            if (values.shape(0) > INT_MAX)
                throw py::value_error("values hold more than 2^31 - 1 records");
            if (threads < 1)
                throw py::value_error("threads must be 1 or more");
            const int n = (int)values.shape(0);
            const size_t bins = (size_t)values.shape(1);
            const std::vector<const SummaryColumn *> chosen = statistics(options, response != nullptr);
            const InputOptions reading = RecordOptions(options, response.get());

            py::array_t<double> table({(py::ssize_t)chosen.size(), (py::ssize_t)n});
            py::array_t<int8_t> status(n);
            py::array_t<float> F =
                full ? py::array_t<float>({(py::ssize_t)n, (py::ssize_t)CUMUL}) : py::array_t<float>();
            const double *x = values.data();
            double *t = table.mutable_data();
            int8_t *st = status.mutable_data();
            float *f = full ? F.mutable_data() : nullptr;
            std::vector<std::string> refusals(n);   // each record's, empty when analysed
            count_sigints();
            Interruption interruption;
            std::atomic<bool> stop{false};
            {
                py::gil_scoped_release unlocked;
                const std::thread::id caller = std::this_thread::get_id();
                auto checked = std::chrono::steady_clock::now();
                // Each record on one thread, as analyse() takes it: the same bits.
                // A stop leaves the records not yet begun, and the call raises.
                Workers team(std::max(1, std::min(threads, n)));
                ParallelFor(&team, n, 1, [&](int begin, int end) {
                    for (int i = begin; i < end; i++) {
                        if (std::this_thread::get_id() == caller
                            && std::chrono::steady_clock::now() - checked >= SIGNAL_CHECK_EVERY) {
                            py::gil_scoped_acquire held;
                            if (interruption.raised())
                                stop.store(true, std::memory_order_relaxed);
                            checked = std::chrono::steady_clock::now();
                        }
                        if (stop.load(std::memory_order_relaxed))
                            return;
                        PreparedRecord p =
                            PrepareValues(std::span<const double>(x + (size_t)i * bins, bins), reading, "values");
                        if (response)
                            AttachResponse(*response, &p);
                        if (!p.result.ok()) {
                            st[i] = REFUSED;
                            refusals[i] = p.result.error;
                            for (size_t s = 0; s < chosen.size(); s++)
                                t[s * n + i] = NAN;
                            if (f)
                                std::fill(f + (size_t)i * CUMUL, f + (size_t)(i + 1) * CUMUL, NAN);
                            continue;
                        }
                        const RecordAnalysis a = AnalyseRecord(
                            p.result.record, nullptr,
                            StagesOf(
                                p,
                                Stages{.refine = refine, .discrete = discrete, .resamples = resamples, .seed = seed}));
                        const RecordOutcome o{a, p};
                        for (size_t s = 0; s < chosen.size(); s++)
                            t[s * n + i] = chosen[s]->value(o);
                        if (f)
                            std::memcpy(f + (size_t)i * CUMUL, a.analysis.cumulative.data(),
                                        sizeof a.analysis.cumulative);
                        st[i] = ANALYSED;
                    }
                });
            }
            if (stop.load(std::memory_order_relaxed))
                throw py::error_already_set();
            py::dict out;
            for (size_t s = 0; s < chosen.size(); s++)
                out[chosen[s]->name.c_str()] = table.attr("__getitem__")(s);   // a row of the table, no copy
            out["status"] = status;
            if (full)
                out["F"] = F;
            // Each refused record's message as an index into the distinct
            // messages, in the order of the records that first gave them:
            // a stack of pixels refused for one reason holds it once.
            py::array_t<int32_t> reason(n);
            int32_t *r = reason.mutable_data();
            std::map<std::string, int32_t> index;
            py::list reasons;
            for (int i = 0; i < n; i++) {
                if (st[i] == ANALYSED) {
                    r[i] = -1;
                    continue;
                }
                auto [at, fresh] = index.emplace(refusals[i], (int32_t)index.size());
                if (fresh)
                    reasons.append(refusals[i]);
                r[i] = at->second;
            }
            out["reason"] = reason;
            out["reasons"] = reasons;
            return out;
        },
        py::arg("values"), py::arg("options"), py::arg("threads"), py::arg("full"), py::arg("refine") = true,
        py::arg("discrete") = true, py::arg("resamples") = 0, py::arg("seed") = DEFAULT_SEED,
        py::arg("response") = nullptr,
        "each row of `values` (records x bins, float64) prepared and analysed as analyse() does it, with `response` "
        "attached to each when one is given, on `threads` "
        "threads with the GIL released: a dict of one float64 array per statistic (NaN for a refused record), "
        "'status' (int8, ANALYSED or REFUSED), 'reason' (int32, each refused record's index into 'reasons', the "
        "distinct messages; -1 when analysed) and with `full` 'F' (records x 417 float32, the cumulative); "
        "without `refine` no refined distribution (its refined_ statistics NaN); with `resamples` each record's bands "
        "from that many resamples drawn with `seed`, the same seed for every record, as the command line does");
}

}   // namespace vortamel::python
