// The analysis of one record and what the program writes of it: the
// distribution as arrays, the summary's statistics, the results file and
// the JSON document, byte for byte the program's.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <optional>

#include "core/record_analysis.h"
#include "core/results.h"
#include "core/scalars.h"
#include "io/output_file.h"
#include "python/bindings.h"
#include "readers/response.h"
#include "report/plot_ranges.h"
#include "report/report.h"

namespace py = pybind11;

namespace vortamel::python {

namespace {

// The result of analyse, held by shared_ptr so that its address stays fixed while Python uses it.
// That matters because the arrays made by view() point straight into analysed and keep this object
// alive as their owner.
struct Analysed {
    // Shared with the caller's Input, so the bin width, the source and the response can still be
    // found here after Python has dropped its own reference.
    std::shared_ptr<const Input> input;
    RecordAnalysis analysed;

    // Empty when the record has no bin width. physical() then gives None, the summaries leave out
    // their physical columns and shown_rates falls back on a width of 1.
    std::optional<double> bin_width_s() const { return input->read.bin_width_s; }
    // Pairs the analysis with its prepared record, which is what the value function of a
    // SummaryColumn takes. The stack's workers build the same pair for each row.
    RecordOutcome outcome() const { return {analysed, input->read}; }
};

// One column of the distribution table, copied out of its rows.
template <class T>
py::array_t<T> column(const Analysed &a, T DistributionRow::*field)
{
    // A field's values lie one whole row apart in memory, so they are gathered into a contiguous
    // array that owns its data and, unlike a view, needs no owner. The element type follows the
    // field's type.
    py::array_t<T> out(TABLE_ROWS);
    T *p = out.mutable_data();
    for (int i = 0; i < TABLE_ROWS; i++)
        p[i] = a.analysed.analysis.rows[i].*field;
    return out;
}

// The rates in s^-1 or the lifetimes in s, as the JSON document computes
// them; None without a bin width.
py::object physical(const Analysed &a, bool lifetimes)
{
    // Without a width there is no scale to seconds, so the answer is None and not an array of NaN.
    const std::optional<double> width = a.bin_width_s();
    if (!width)
        return py::none();
    const double bw = *width;
    py::array_t<double> out(TABLE_ROWS);
    double *p = out.mutable_data();
    for (int i = 0; i < TABLE_ROWS; i++) {
        const double k = a.analysed.analysis.rows[i].k;
        // The table's k is per bin, so dividing by the seconds per bin gives a rate per second.
        // With bw = 2e-9 and k = 0.01 the rate is 5e6 s^-1 and the lifetime 2e-7 s.
        p[i] = lifetimes ? bw / k : k / bw;
    }
    return out;
}

// A view of an array the analysis holds, keeping it alive.
template <class T>
py::array_t<T> view(const py::object &self, const T *data, size_t n)
{
    // Passing self as the base makes pybind11 wrap the memory and hold a reference to self. data
    // must therefore point inside the object behind self; a pointer to a local would dangle once
    // the caller returned.
    return py::array_t<T>((py::ssize_t)n, data, self);
}

// These are plain values put into a new dict, so no owner has to be passed along as for the views.
py::dict fit_of(const DecayFit &f)
{
    py::dict d;
    d["chi2_per_bin"] = f.chi2_per_bin;
    d["chi2_terms"] = f.chi2_terms;
    d["residual_max"] = f.residual_max;
    d["residual_max_bin"] = f.residual_max_bin;
    return d;
}

// The refined distribution's arrays (views kept alive by the analysis), its
// summary under the summary's names (the refined_ columns without their
// prefix) and its fit.
py::object refined_of(const py::object &self)
{
    // This must stay a reference to the object inside self. A copy would die at the end of the
    // function and leave the views below pointing at freed memory.
    const Analysed &a = self.cast<const Analysed &>();
    // The test is on the result, since Analysed does not keep the refine argument it was made
    // with.
    if (!a.analysed.refined)
        return py::none();
    const Refined &r = *a.analysed.refined;
    py::dict d;
    // Each array takes its length from its own container, so nothing here assumes that the curve
    // and the decay are equally long.
    d["k"] = view(self, r.curve.k.data(), r.curve.k.size());
    d["F"] = view(self, r.curve.F.data(), r.curve.F.size());
    d["density"] = view(self, r.curve.density.data(), r.curve.density.size());
    d["expected"] = view(self, r.decay.expected.data(), r.decay.expected.size());
    d["residual"] = view(self, r.decay.residual.data(), r.decay.residual.size());
    py::dict summary;
    const bool known = a.bin_width_s().has_value();
    // The prefix is cut off by its length alone, without a check, so each column listed by
    // RefinedSummaryColumns has to begin with it: refined_x comes out as x. Physical columns
    // without a bin width are left out, so the dict's keys depend on the record.
    for (const SummaryColumn *c : RefinedSummaryColumns())
        if (known || !c->physical)
            summary[c->name.substr(REFINED_PREFIX.size()).c_str()] = c->value(a.outcome());
    d["summary"] = summary;
    d["fit"] = fit_of(r.decay.fit);
    d["method"] = r.method;
    d["iterations"] = r.iterations;
    d["chi2"] = r.chi2;
    d["error"] = r.error;
    return d;
}

}   // namespace

// Properties whose lambda takes an Analysed build a new array at each access, so a loop in Python
// should fetch them once. Those that take the Python object return views, because only there is an
// owner at hand to keep the memory alive. A new property should follow the same split.
void DefineResults(py::module_ &m)
{
    m.attr("MAX_RESAMPLES") = MAX_RESAMPLES;
    // The default of seed in analyse and analyse_many is this same constant, so Python can name
    // the seed that a call without one uses.
    m.attr("DEFAULT_SEED") = DEFAULT_SEED;
    py::class_<Analysed, std::shared_ptr<Analysed>>(m, "Analysed", "the analysis of one record and its outputs")
        .def_property_readonly("total", [](const Analysed &a) { return a.analysed.analysis.total; })
        .def_property_readonly("meanlife", [](const Analysed &a) { return a.analysed.analysis.meanlife; })
        .def_property_readonly("k", [](const Analysed &a) { return column(a, &DistributionRow::k); })
        .def_property_readonly("F", [](const Analysed &a) { return column(a, &DistributionRow::F); })
        .def_property_readonly("F_err", [](const Analysed &a) { return column(a, &DistributionRow::F_error); })
        .def_property_readonly("lnk_err", [](const Analysed &a) { return column(a, &DistributionRow::lnk_error); })
        .def_property_readonly("density", [](const Analysed &a) { return column(a, &DistributionRow::density); })
        .def_property_readonly("window", [](const Analysed &a) { return column(a, &DistributionRow::window); })
        .def_property_readonly("k_per_s", [](const Analysed &a) { return physical(a, false); })
        .def_property_readonly("tau_s", [](const Analysed &a) { return physical(a, true); })
        .def_property_readonly("phase_k",
                               [](const Analysed &) {
                                   // Nothing of the record enters here: the grid is fixed, and the
                                   // array is the same for each analysis.
                                   py::array_t<double> out(GRID);
                                   double *p = out.mutable_data();
                                   for (int n = 0; n < GRID; n++)
                                       p[n] = 2.0 * rate(n);   // as the JSON's phase.k
                                   return out;
                               })
        .def_property_readonly("phase",
                               [](const py::object &self) {
                                   const Analysed &a = self.cast<const Analysed &>();
                                   return view(self, a.analysed.analysis.phase.data(),
                                               a.analysed.analysis.phase.size());
                               })
        .def_property_readonly("cumulative",
                               [](const py::object &self) {
                                   const Analysed &a = self.cast<const Analysed &>();
                                   return view(self, a.analysed.analysis.cumulative.data(),
                                               a.analysed.analysis.cumulative.size());
                               })
        .def_property_readonly("observed",
                               [](const py::object &self) {
                                   // observed, expected and residual come from analysed.decay. The
                                   // refined distribution has an expected and a residual of its
                                   // own, given in the refined dict.
                                   const ImpliedDecay &d = self.cast<const Analysed &>().analysed.decay;
                                   return view(self, d.observed.data(), d.observed.size());
                               })
        .def_property_readonly("expected",
                               [](const py::object &self) {
                                   const ImpliedDecay &d = self.cast<const Analysed &>().analysed.decay;
                                   return view(self, d.expected.data(), d.expected.size());
                               })
        .def_property_readonly("residual",
                               [](const py::object &self) {
                                   const ImpliedDecay &d = self.cast<const Analysed &>().analysed.decay;
                                   return view(self, d.residual.data(), d.residual.size());
                               })
        .def(
            "summary",
            [](const Analysed &a) {
                // The values are worked out anew at each call. A Python dict keeps the order of
                // insertion, so the columns appear in the order of the lists they come from.
                py::dict out;
                // The test is on the record's own width, whereas statistics() in the stack goes by
                // the width given in the options.
                const bool known = a.bin_width_s().has_value();
                auto add = [&](const std::vector<SummaryColumn> &columns) {
                    for (const SummaryColumn &c : columns)
                        if (known || !c.physical)
                            out[c.name.c_str()] = c.value(a.outcome());
                };
                add(SummaryColumns());
                // The response columns come last, as they do in statistics(), and only when a
                // response was attached while the record was prepared.
                if (a.input->read.response)
                    add(ResponseSummaryColumns());
                return out;
            },
            "the summary's statistics by column name, with a response what its reconvolution found; the physical "
            "ones with a bin width")
        .def(
            "shown_rates",
            [](const Analysed &a) {
                // A width of 1 leaves the rates per bin, so the call gives a pair of numbers even
                // where k_per_s is None.
                const RateRange r = ShownRates(a.analysed.analysis, a.bin_width_s().value_or(1));
                return py::make_tuple(r.lo, r.hi);
            },
            "(lo, hi): the rates a plot shows, in s^-1 with a bin width (report/plot_ranges.h)")
        .def_property_readonly("density_error",
                               [](const Analysed &a) {
                                   // DensityError needs the whole row, so column(), which copies a
                                   // single field, cannot serve here.
                                   py::array_t<double> out(TABLE_ROWS);
                                   double *p = out.mutable_data();
                                   for (int i = 0; i < TABLE_ROWS; i++)
                                       p[i] = DensityError(a.analysed.analysis.rows[i]);
                                   return out;
                               })
        .def_property_readonly("refined", &refined_of,
                               "the refined distribution as a dict (k, F, density, expected, residual, summary, "
                               "fit, method, iterations, chi2, error), None when it was left out")
        .def("results_text", [](const Analysed &a) { return ResultsText(a.analysed.analysis); })
        .def("json_text", [](const Analysed &a) { return AnalysisJson(a.input->source, a.input->read, a.analysed); });

    // The units of a plot's time axes, as (name, seconds).
    auto unit = [](const TimeUnit &u) { return py::make_tuple(u.name, u.seconds); };
    // unit is captured by value because the bound function lives on after DefineResults has
    // returned; a reference to the local lambda would dangle.
    m.def(
        "time_unit_for", [unit](double seconds) { return unit(TimeUnitFor(seconds)); }, py::arg("seconds"),
        "the unit in which `seconds` reads from 1 to under 1000: a linear axis ending there");
    m.def(
        "time_unit_around", [unit](double seconds) { return unit(TimeUnitAround(seconds)); }, py::arg("seconds"),
        "the unit nearest to `seconds` in decades: a logarithmic axis around it");
    // A refused record raises ValueError here, whereas analyse_many marks its row REFUSED and goes
    // on with the others.
    m.def(
        "analyse",
        [](std::shared_ptr<const Input> input, bool refine, bool discrete, int resamples, std::uint64_t seed) {
            // The reference points into the Input, which has to outlive the analysis below;
            // a->input sees to that.
            const RecordResult &r = input->read.result;
            if (!r.ok())
                throw py::value_error(r.error);
            auto a = std::make_shared<Analysed>();
            // Only the ownership moves. The Input itself stays where it is, so r remains valid,
            // but input is null from here on and the code below has to go through a->input.
            a->input = std::move(input);
            // One thread: a Python loop, or Dask, shares out the records.
            py::gil_scoped_release unlocked;
            // No Python object may be touched while the GIL is released. Stages is filled by
            // position, so the four values must stay in the order of its fields. The null second
            // argument is what analyse_many passes too, so both take a record through the same
            // call.
            a->analysed =
                AnalyseRecord(r.record, nullptr, StagesOf(a->input->read, Stages{refine, discrete, resamples, seed}));
            // The release ends with the lambda's scope, so the GIL is held again when pybind11
            // wraps the result.
            return a;
        },
        py::arg("input"), py::arg("refine") = true, py::arg("discrete") = true, py::arg("resamples") = 0,
        py::arg("seed") = DEFAULT_SEED,
        "the whole analysis of an accepted record (with `refine` its refined distribution too, with `discrete` the "
        "discrete fits), on the calling "
        "thread, the GIL released");

    m.def(
        "write_file",
        [](const std::string &path, const std::string &text) {
            // Both arguments are already C++ strings, so other Python threads can run during the
            // disk work.
            py::gil_scoped_release unlocked;
            std::string why;
            OutputFile out;
            // After a failed open nothing is written or committed, and why goes back with the
            // reason. On success it stays empty, which is how the caller tells the two apart, as
            // no exception is raised here.
            if (out.open(path, &why)) {
                out.write(text);
                out.commit(&why);
            }
            return why;
        },
        py::arg("path"), py::arg("text"),
        "io OutputFile: the file written beside its name and moved into place when complete; the reason it "
        "could not be, or an empty string");
}

}   // namespace vortamel::python
