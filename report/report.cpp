#include "report/report.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <span>
#include <string_view>
#include <variant>

#include "core/reconvolve.h"
#include "core/scalars.h"
#include "io/json.h"
#include "io/messages.h"
#include "readers/options.h"
#include "vortamel/version.h"

namespace vortamel {

namespace {

const char PROGRAM[] = "vortamel";
// The JSON document's layout, as docs/vortamel.schema.json describes it:
// raised with the schema whenever a field is added, removed or changes its
// type or meaning, so that a reader can tell which layout it holds.
const int SCHEMA_VERSION = 1;

// A decay faster than about one per response width (FWHM) is the
// response's own shape, and trades against the shift between response and
// decay: the reconvolution keeps no class above RATE_CAP_WIDTHS / FWHM. A
// refined distribution with more than FAST_WEIGHT_SHARE of its weight within
// a factor FAST_RATE_MARGIN of that cap is pressed against it: the record
// asks for rates the instrument does not resolve. (The factor keeps the
// cap's own row, whose class lies half a row below it, out of the count.)
constexpr double FAST_WEIGHT_SHARE = 0.01;
constexpr double FAST_RATE_MARGIN = 1.25;

// The distribution's statistics, in the summary's order. A rate among them
// is given also in s^-1 (`per_s`) and as a lifetime 1/k in s (`tau_s`)
// when the bin width is known, as InSeconds gives them (`seconds`).
struct Statistic {
    const char *name;
    double Summary::*member;
    const char *per_s = nullptr, *tau_s = nullptr;
    SummaryInSeconds::Rate SummaryInSeconds::*seconds = nullptr;
};
const Statistic STATISTICS[] = {
    {"k_median", &Summary::k_median, "k_median_per_s", "tau_median_s", &SummaryInSeconds::median},
    {"k_q10", &Summary::k_q10, "k_q10_per_s", "tau_q10_s", &SummaryInSeconds::q10},
    {"k_q25", &Summary::k_q25, "k_q25_per_s", "tau_q25_s", &SummaryInSeconds::q25},
    {"k_q75", &Summary::k_q75, "k_q75_per_s", "tau_q75_s", &SummaryInSeconds::q75},
    {"k_q90", &Summary::k_q90, "k_q90_per_s", "tau_q90_s", &SummaryInSeconds::q90},
    {"k_mode", &Summary::k_mode, "k_mode_per_s", "tau_mode_s", &SummaryInSeconds::mode},
    {"lnk_mean", &Summary::lnk_mean},
    {"lnk_sd", &Summary::lnk_sd},
    {"F_low", &Summary::F_low},
    {"F_high", &Summary::F_high},
};

// The mean lifetimes of a summary, in bins and in s.
struct MeanLifetime {
    const char *name;
    double Summary::*member;
    const char *seconds_name;
    double SummaryInSeconds::*seconds;
};
const MeanLifetime MEAN_LIFETIMES[] = {
    {"tau_amp", &Summary::tau_amp, "tau_amp_s", &SummaryInSeconds::tau_amp_s},
    {"tau_int", &Summary::tau_int, "tau_int_s", &SummaryInSeconds::tau_int_s},
};

// A number as the JSON has it; empty for NaN.
template <class T>
std::string number(T v)
{
    return std::isnan(v) ? std::string() : NumberText(v);
}

// A CSV text cell: valid UTF-8 (invalid bytes replaced as the JSON replaces
// them), a single quote put before a text that a spreadsheet would run as a
// formula (one that begins with =, +, -, @, a tab or a carriage return) so
// that it is read as text, and quoted when it holds a comma, a quote or a
// line end.
std::string field(const std::string &text)
{
    std::string s = ValidUtf8(text);
    if (!s.empty() && std::string_view("=+-@\t\r").find(s[0]) != std::string_view::npos)
        s.insert(0, 1, '\'');
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char c : s)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// The first bin of the tail the phase function analysed, in the file's
// order as the window's bins are given.
long tail_start(const PreparedRecord &read, const ResponseFit &fit)
{
    return read.first_bin + fit.tail_start * read.rebin;
}

using enum SummaryColumn::Kind;

// The columns, and the JSON's summary: the statistics, then each rate in
// s^-1 and as a lifetime side by side (indices into the columns); the
// refined distribution's the same under "refined_" names, after the
// `column` of the CSV (the phase function's columns keep their places).
struct Layout {
    std::vector<SummaryColumn> columns;
    std::vector<size_t> json, refined_json;
    size_t table_column_at = 0;   // the CSV's `column` goes before this column
};

// The statistics of one summary, in the columns' order: each, then the
// physical ones. `summary` gives the summary of an outcome (null: none).
void add_statistics(Layout &l, const std::string &prefix, std::vector<size_t> &json,
                    const Summary *(*summary)(const RecordOutcome &), bool with_meanlife)
{
    std::vector<SummaryColumn> &c = l.columns;
    auto of = [summary](double Summary::*m) {
        return [summary, m](const RecordOutcome &o) {
            const Summary *s = summary(o);
            return s ? s->*m : NAN;
        };
    };
    auto in_seconds = [summary](auto get) {
        return [summary, get](const RecordOutcome &o) {
            const Summary *s = summary(o);
            return s ? get(InSeconds(*s, *o.read.bin_width_s)) : NAN;
        };
    };
    for (const Statistic &s : STATISTICS) {
        json.push_back(c.size());
        c.push_back({prefix + s.name, DOUBLE, false, of(s.member)});
    }
    if (with_meanlife) {
        c.push_back({"bin_width_s", DOUBLE, true, [](const RecordOutcome &o) { return *o.read.bin_width_s; }});
        c.push_back({"meanlife_s", DOUBLE, true, [](const RecordOutcome &o) {
                         return (double)o.analysed.analysis.meanlife * *o.read.bin_width_s;
                     }});
    }
    std::vector<size_t> per_s, tau_s;
    for (const Statistic &s : STATISTICS)
        if (s.seconds) {
            per_s.push_back(c.size());
            c.push_back({prefix + s.per_s, DOUBLE, true,
                         in_seconds([r = s.seconds](const SummaryInSeconds &t) { return (t.*r).per_s; })});
        }
    for (const Statistic &s : STATISTICS)
        if (s.seconds) {
            tau_s.push_back(c.size());
            c.push_back({prefix + s.tau_s, DOUBLE, true,
                         in_seconds([r = s.seconds](const SummaryInSeconds &t) { return (t.*r).tau_s; })});
        }
    for (size_t r = 0; r < per_s.size(); r++) {
        json.push_back(per_s[r]);
        json.push_back(tau_s[r]);
    }
}

// The fit of one implied decay (null: none).
void add_fit(Layout &l, const std::string &prefix, const DecayFit *(*fit)(const RecordOutcome &))
{
    std::vector<SummaryColumn> &c = l.columns;
    auto of = [fit](auto get) {
        return [fit, get](const RecordOutcome &o) {
            const DecayFit *f = fit(o);
            return f ? get(*f) : NAN;
        };
    };
    c.push_back({prefix + "chi2_per_bin", DOUBLE, false, of([](const DecayFit &f) { return f.chi2_per_bin; })});
    c.push_back({prefix + "residual_max", DOUBLE, false, of([](const DecayFit &f) { return f.residual_max; })});
    c.push_back({prefix + "residual_max_bin", INTEGER, false,
                 of([](const DecayFit &f) { return f.residual_max_bin < 0 ? NAN : (double)f.residual_max_bin; })});
}

const Refined *refined(const RecordOutcome &o)
{
    const std::optional<Refined> &r = o.analysed.refined;
    return r && r->error.empty() ? &*r : nullptr;
}

// The amplitude- and intensity-weighted mean lifetimes of one summary, in
// bins and with a bin width in seconds: columns after all the others, so
// that none of the earlier columns moves; in the JSON's summary too.
void add_mean_lifetimes(Layout &l, const std::string &prefix, std::vector<size_t> &json,
                        const Summary *(*summary)(const RecordOutcome &))
{
    std::vector<SummaryColumn> &c = l.columns;
    for (const MeanLifetime &m : MEAN_LIFETIMES) {
        json.push_back(c.size());
        c.push_back({prefix + m.name, DOUBLE, false, [summary, member = m.member](const RecordOutcome &o) {
                         const Summary *s = summary(o);
                         return s ? s->*member : NAN;
                     }});
        json.push_back(c.size());
        c.push_back({prefix + m.seconds_name, DOUBLE, true, [summary, seconds = m.seconds](const RecordOutcome &o) {
                         const Summary *s = summary(o);
                         return s ? InSeconds(*s, *o.read.bin_width_s).*seconds : NAN;
                     }});
    }
}

// The 90 % interval of the refined median rate and lifetime over the
// resamples (empty without them), as the bands hold it.
void add_median_intervals(Layout &l)
{
    using Quantile = Summary EstimateBands::*;
    using QuantileInSeconds = std::optional<SummaryInSeconds> EstimateBands::*;
    auto rate = [](Quantile q) {
        return [q](const RecordOutcome &o) {
            const std::optional<Bands> &b = o.analysed.bands;
            return b && b->refined ? ((*b->refined).*q).k_median : NAN;
        };
    };
    auto lifetime = [](QuantileInSeconds q) {
        return [q](const RecordOutcome &o) {
            const std::optional<Bands> &b = o.analysed.bands;
            return b && b->refined && (*b->refined).*q ? ((*b->refined).*q)->median.tau_s : NAN;
        };
    };
    std::vector<SummaryColumn> &c = l.columns;
    c.push_back({"refined_k_median_q05", DOUBLE, false, rate(&EstimateBands::q05)});
    c.push_back({"refined_k_median_q95", DOUBLE, false, rate(&EstimateBands::q95)});
    c.push_back({"refined_tau_median_s_q05", DOUBLE, true, lifetime(&EstimateBands::q05_s)});
    c.push_back({"refined_tau_median_s_q95", DOUBLE, true, lifetime(&EstimateBands::q95_s)});
}

// The best discrete model by BIC (null: none, or no fits).
const DiscreteModel *best_discrete(const RecordOutcome &o)
{
    const std::optional<DiscreteFits> &d = o.analysed.discrete;
    return d ? d->best_model() : nullptr;
}

// The best discrete model: its count of exponentials, each lifetime (in
// bins) and share of the events, slowest first (empty beyond its count), its
// chi-squared and its two mean lifetimes; then each lifetime in seconds.
void add_best_discrete(Layout &l)
{
    using Get = std::function<double(const DiscreteModel &)>;
    std::vector<SummaryColumn> &c = l.columns;
    auto of = [](const Get &get) {
        return [get](const RecordOutcome &o) {
            const DiscreteModel *m = best_discrete(o);
            return m ? get(*m) : NAN;
        };
    };
    auto component = [](int i, double DiscreteComponent::*member) {
        return [i, member](const DiscreteModel &m) { return i < m.n ? m.components[(size_t)i].*member : NAN; };
    };
    std::vector<std::pair<std::string, Get>> lifetimes;
    lifetimes.reserve(DISCRETE_MAX_COMPONENTS + 2);
    for (int i = 0; i < DISCRETE_MAX_COMPONENTS; i++)
        lifetimes.emplace_back("discrete_tau" + std::to_string(i + 1), component(i, &DiscreteComponent::tau));
    lifetimes.emplace_back("discrete_tau_amp", [](const DiscreteModel &m) { return m.tau_amp; });
    lifetimes.emplace_back("discrete_tau_int", [](const DiscreteModel &m) { return m.tau_int; });

    c.push_back({"discrete_n", INTEGER, false, of([](const DiscreteModel &m) { return (double)m.n; })});
    for (const auto &[name, get] : lifetimes)
        c.push_back({name, DOUBLE, false, of(get)});
    for (int i = 0; i < DISCRETE_MAX_COMPONENTS; i++)
        c.push_back({"discrete_fraction" + std::to_string(i + 1), DOUBLE, false,
                     of(component(i, &DiscreteComponent::fraction))});
    c.push_back({"discrete_chi2_per_dof", DOUBLE, false, of([](const DiscreteModel &m) { return m.chi2_per_dof; })});
    for (const auto &[name, get] : lifetimes)
        c.push_back({name + "_s", DOUBLE, true,
                     [bins = of(get)](const RecordOutcome &o) { return bins(o) * *o.read.bin_width_s; }});
}

Layout make_layout()
{
    Layout l;
    std::vector<SummaryColumn> &c = l.columns;
    c.push_back({"total", INTEGER, false, [](const RecordOutcome &o) { return (double)o.analysed.analysis.total; }});
    c.push_back(
        {"meanlife", FLOAT, false, [](const RecordOutcome &o) { return (double)o.analysed.analysis.meanlife; }});
    add_statistics(
        l, "", l.json, [](const RecordOutcome &o) { return &o.analysed.summary; }, true);
    add_fit(l, "", [](const RecordOutcome &o) { return &o.analysed.decay.fit; });
    // What the reading analysed: the window's bins in the file's order and
    // the background subtracted (empty when none).
    c.push_back({"first_bin", INTEGER, false, [](const RecordOutcome &o) { return (double)o.read.first_bin; }});
    c.push_back({"last_bin", INTEGER, false, [](const RecordOutcome &o) { return (double)o.read.last_bin; }});
    c.push_back({"background_per_bin", DOUBLE, false, [](const RecordOutcome &o) { return o.read.background_used; }});
    l.table_column_at = c.size();
    add_statistics(
        l, std::string(REFINED_PREFIX), l.refined_json,
        [](const RecordOutcome &o) {
            const Refined *r = refined(o);
            return r ? &r->summary : nullptr;
        },
        false);
    add_fit(l, std::string(REFINED_PREFIX), [](const RecordOutcome &o) {
        const Refined *r = refined(o);
        return r ? &r->decay.fit : nullptr;
    });
    c.push_back({"refined_iterations", INTEGER, false, [](const RecordOutcome &o) {
                     const Refined *r = refined(o);
                     return r ? (double)r->iterations : NAN;
                 }});
    add_best_discrete(l);
    add_mean_lifetimes(l, "", l.json, [](const RecordOutcome &o) { return &o.analysed.summary; });
    add_mean_lifetimes(l, std::string(REFINED_PREFIX), l.refined_json, [](const RecordOutcome &o) {
        const Refined *r = refined(o);
        return r ? &r->summary : nullptr;
    });
    add_median_intervals(l);
    return l;
}

const Layout &layout()
{
    static const Layout l = make_layout();
    return l;
}

// The reconvolution's numbers, NaN when it was not made.
std::vector<SummaryColumn> make_response_columns()
{
    using Get = double (*)(const ResponseFit &, const PreparedRecord &);
    auto of = [](Get get) {
        return [get](const RecordOutcome &o) {
            const std::optional<ResponseFit> &f = o.analysed.response;
            return f && f->ok() ? get(*f, o.read) : NAN;
        };
    };
    return {
        {"irf_fwhm_bins", DOUBLE, false, of([](const ResponseFit &f, const PreparedRecord &) { return f.fwhm_bins; })},
        {"irf_fwhm_s", DOUBLE, true,
         of([](const ResponseFit &f, const PreparedRecord &r) { return f.fwhm_bins * *r.bin_width_s; })},
        {"irf_shift_bins", DOUBLE, false,
         of([](const ResponseFit &f, const PreparedRecord &) { return f.shift_bins; })},
        {"irf_background", DOUBLE, false,
         of([](const ResponseFit &f, const PreparedRecord &) { return f.background; })},
        {"irf_tail_start", INTEGER, false,
         of([](const ResponseFit &f, const PreparedRecord &r) { return (double)tail_start(r, f); })},
    };
}

// A field of the CSV: the value as the type it holds, empty for NaN.
std::string written(double v, SummaryColumn::Kind kind)
{
    switch (kind) {
    case INTEGER: return std::isnan(v) ? std::string() : std::to_string((long long)v);
    case FLOAT: return number((float)v);
    case DOUBLE: break;
    }
    return number(v);
}

bool is_bin_width(const SummaryColumn &c) { return c.name == "bin_width_s"; }

void write_fit(JsonWriter &w, const DecayFit &fit, bool physical, double bw)
{
    w.begin_object();
    w.key("chi2_per_bin").value(fit.chi2_per_bin).key("chi2_terms").value(fit.chi2_terms);
    w.key("residual_max").value(fit.residual_max).key("residual_max_bin").value(fit.residual_max_bin);
    if (physical)
        w.key("residual_max_time_s").value(fit.residual_max_bin < 0 ? NAN : fit.residual_max_bin * bw);
    w.end_object();
}

// A discrete model: each component's lifetime in bins (and seconds with a
// bin width), share of the events and of the initial count rate, with their
// standard errors; the background; the response's shift it was fitted at
// (with a response); the fit's measures and its flags.
void write_model(JsonWriter &w, const DiscreteModel &m, bool best, bool physical, double bw)
{
    auto each = [&](const char *name, double DiscreteComponent::*member, double scale) {
        std::vector<double> v;
        for (const DiscreteComponent &c : m.components)
            v.push_back(c.*member * scale);
        w.key(name).array(v);
    };
    w.begin_object();
    w.key("n").value(m.n).key("best").value(best);
    each("tau_bins", &DiscreteComponent::tau, 1);
    each("tau_bins_err", &DiscreteComponent::tau_error, 1);
    if (physical) {
        each("tau_s", &DiscreteComponent::tau, bw);
        each("tau_s_err", &DiscreteComponent::tau_error, bw);
    }
    each("fraction", &DiscreteComponent::fraction, 1);
    each("fraction_err", &DiscreteComponent::fraction_error, 1);
    each("amplitude", &DiscreteComponent::amplitude, 1);
    each("amplitude_err", &DiscreteComponent::amplitude_error, 1);
    w.key("background").value(m.background).key("background_err").value(m.background_error);
    if (!std::isnan(m.shift_bins))   // fitted through an instrument response
        w.key("shift_bins").value(m.shift_bins).key("shift_bins_err").value(m.shift_error);
    w.key("tau_amp_bins").value(m.tau_amp).key("tau_amp_bins_err").value(m.tau_amp_error);
    w.key("tau_int_bins").value(m.tau_int).key("tau_int_bins_err").value(m.tau_int_error);
    if (physical) {
        w.key("tau_amp_s").value(m.tau_amp * bw).key("tau_amp_s_err").value(m.tau_amp_error * bw);
        w.key("tau_int_s").value(m.tau_int * bw).key("tau_int_s_err").value(m.tau_int_error * bw);
    }
    w.key("log_likelihood").value(m.log_likelihood).key("deviance").value(m.deviance);
    w.key("chi2_per_dof").value(m.chi2_per_dof).key("dof").value(m.dof);
    w.key("aic").value(m.aic).key("bic").value(m.bic);
    w.key("converged").value(m.converged).key("unresolved").value(m.unresolved);
    w.key("empty_component").value(m.empty_component).key("rate_at_limit").value(m.rate_at_limit);
    w.key("background_at_zero").value(m.background_at_zero);
    w.end_object();
}

// The spread of every summary number over the resamples, as the bands
// hold it: NAME_sd, NAME_q05 and NAME_q95 for each statistic and mean
// lifetime, and with a bin width for each rate in s^-1 and as a lifetime in
// s and each mean lifetime in s, under the summary's names (null where the
// bands were made without the bin width).
void write_spreads(JsonWriter &w, const EstimateBands &b, bool physical)
{
    auto spread = [&](const std::string &name, auto of) {
        w.key(name + "_sd").value(of(b.sd)).key(name + "_q05").value(of(b.q05)).key(name + "_q95").value(of(b.q95));
    };
    w.begin_object();
    for (const Statistic &st : STATISTICS)
        spread(st.name, [m = st.member](const Summary &s) { return s.*m; });
    for (const MeanLifetime &m : MEAN_LIFETIMES)
        spread(m.name, [member = m.member](const Summary &s) { return s.*member; });
    if (physical) {
        const SummaryInSeconds none;
        const SummaryInSeconds &sd = b.sd_s ? *b.sd_s : none, &q05 = b.q05_s ? *b.q05_s : none,
                               &q95 = b.q95_s ? *b.q95_s : none;
        auto spread_s = [&](const std::string &name, auto of) {
            w.key(name + "_sd").value(of(sd)).key(name + "_q05").value(of(q05)).key(name + "_q95").value(of(q95));
        };
        for (const Statistic &st : STATISTICS)
            if (st.seconds) {
                spread_s(st.per_s, [r = st.seconds](const SummaryInSeconds &s) { return (s.*r).per_s; });
                spread_s(st.tau_s, [r = st.seconds](const SummaryInSeconds &s) { return (s.*r).tau_s; });
            }
        for (const MeanLifetime &m : MEAN_LIFETIMES)
            spread_s(m.seconds_name, [seconds = m.seconds](const SummaryInSeconds &s) { return s.*seconds; });
    }
    w.end_object();
}

// The bands of one estimate: each row's quantiles of F and the density, the
// summary's spreads, and whether the estimate's bias outweighs them.
void write_bands(JsonWriter &w, const Bands &all, const EstimateBands &b, bool physical)
{
    w.begin_object();
    w.key("resamples").value(all.resamples).key("refused").value(all.refused);
    w.key("resampling").value(all.resampling == Resampling::Implied ? "implied" : "observed");
    w.key("seed").value((unsigned long long)all.seed);
    w.key("F_q05").array(b.rows.F_q05).key("F_q50").array(b.rows.F_q50).key("F_q95").array(b.rows.F_q95);
    w.key("density_q05").array(b.rows.density_q05).key("density_q50").array(b.rows.density_q50);
    w.key("density_q95").array(b.rows.density_q95);
    w.key("summary");
    write_spreads(w, b, physical);
    w.key("bias_dominates").value(b.bias_dominates);
    if (!all.error.empty())
        w.key("error").value(all.error);
    w.end_object();
}

}   // namespace

const std::vector<SummaryColumn> &SummaryColumns() { return layout().columns; }

const std::vector<SummaryColumn> &ResponseSummaryColumns()
{
    static const std::vector<SummaryColumn> columns = make_response_columns();
    return columns;
}

std::vector<const SummaryColumn *> RefinedSummaryColumns()
{
    std::vector<const SummaryColumn *> out;
    for (size_t i : layout().refined_json)
        out.push_back(&SummaryColumns()[i]);
    return out;
}

bool IsAnalysisJson(std::string_view head)
{
    const std::string opening = std::string("{\"program\":{\"name\":\"") + PROGRAM + "\"";
    std::string tokens;   // the head without the blanks between tokens, as far as the opening goes
    for (char c : head) {
        if (tokens.size() == opening.size())
            break;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            tokens += c;
    }
    return tokens == opening;
}

std::string AnalysisJson(const RecordSource &source, const PreparedRecord &read, const RecordAnalysis &analysed)
{
    const Analysis &a = analysed.analysis;
    const DecayFit &fit = analysed.decay.fit;
    std::vector<double> k, F_err, lnk_err, phase_k;
    std::vector<float> F, density;
    for (const DistributionRow &r : a.rows) {
        k.push_back(r.k);
        F.push_back(r.F);
        F_err.push_back(r.F_error);
        lnk_err.push_back(r.lnk_error);
        density.push_back(r.density);
    }
    for (int n = 0; n < GRID; n++)
        phase_k.push_back(2.0 * rate(n));
    const std::optional<double> known_width = read.bin_width_s;
    const bool physical = known_width.has_value();
    const double bw = known_width.value_or(NAN);

    JsonWriter w;
    w.begin_object();
    w.key("program").begin_object().key("name").value(PROGRAM).key("version").value(VORTAMEL_VERSION).end_object();
    w.key("schema_version").value(SCHEMA_VERSION);
    w.key("record").begin_object();
    w.key("path").value(source.path).key("sha256").value(source.sha256.empty() ? nullptr : source.sha256.c_str());
    if (source.column > 0) {
        w.key("column").value(source.column);
        if (!read.column_name.empty())
            w.key("column_name").value(read.column_name);
    }
    w.key("values_read").value(read.values_read).key("values_used").value(read.result.record.size);
    w.key("total").value(a.total).key("meanlife_bins").value(a.meanlife);
    w.key("bin_width_s").value(bw).key("bin_width_source").value(read.bin_width_source);
    if (physical)
        w.key("meanlife_s").value((double)a.meanlife * bw);
    w.end_object();
    w.key("options").begin_object();
    for (const auto &[name, text] : source.options) {
        w.key(name);
        std::visit([&w](const auto &value) { w.value(value); }, TypedOptionValue(name, text));
    }
    w.end_object();
    w.key("input").begin_object();
    w.key("header").begin_array();
    for (const std::string &line : read.header)
        w.value(line);
    w.end_array();
    w.key("first_bin").value((long long)read.first_bin).key("last_bin").value((long long)read.last_bin);
    w.key("first_bin_time_s").value(read.first_bin_time_s);
    w.key("background_per_bin").value(read.background_used);
    w.key("rebin").value(read.rebin).key("bins_left_out").value((long long)read.bins_left_out);
    w.end_object();
    if (const std::optional<PreparedResponse> &in = read.response) {
        const ResponseFit fit = analysed.response.value_or(ResponseFit{});
        w.key("irf").begin_object();
        w.key("file").value(in->path.empty() ? nullptr : in->path.c_str());
        w.key("sha256").value(in->sha256.empty() ? nullptr : in->sha256.c_str());
        w.key("baseline_per_bin").value(in->baseline);
        w.key("fwhm_bins").value(fit.fwhm_bins);
        if (physical)
            w.key("fwhm_s").value(fit.fwhm_bins * bw);
        w.key("shift_bins").value(fit.shift_bins);
        w.key("background").value(fit.background).key("background_fitted").value(fit.background_fitted);
        w.key("tail_start").value((long long)tail_start(read, fit));
        if (!fit.ok())
            w.key("error").value(fit.error);
        w.end_object();
    }
    w.key("distribution").begin_object();
    w.key("k").array(std::span<const double>(k));
    w.key("F").array(std::span<const float>(F));
    w.key("F_err").array(std::span<const double>(F_err));
    w.key("lnk_err").array(std::span<const double>(lnk_err));
    w.key("density").array(std::span<const float>(density));
    if (physical) {
        std::vector<double> k_per_s, tau_s;
        for (double x : k) {
            k_per_s.push_back(x / bw);
            tau_s.push_back(bw / x);
        }
        w.key("k_per_s").array(std::span<const double>(k_per_s));
        w.key("tau_s").array(std::span<const double>(tau_s));
    }
    w.end_object();
    w.key("phase").begin_object();
    w.key("k").array(std::span<const double>(phase_k));
    w.key("phi").array(std::span<const float>(a.phase));
    w.end_object();
    w.key("summary").begin_object();
    const RecordOutcome outcome{analysed, read};
    for (size_t i : layout().json)
        if (const SummaryColumn &c = SummaryColumns()[i]; physical || !c.physical)
            w.key(c.name).value(c.value(outcome));
    w.end_object();
    w.key("fit");
    write_fit(w, fit, physical, bw);
    if (const std::optional<Refined> &r = analysed.refined) {
        w.key("refined").begin_object();
        w.key("k").array(std::span<const double>(r->curve.k));
        w.key("F").array(std::span<const double>(r->curve.F));
        w.key("density").array(std::span<const double>(r->curve.density));
        w.key("summary").begin_object();
        for (const SummaryColumn *c : RefinedSummaryColumns())
            if (physical || !c->physical)
                w.key(c->name.substr(REFINED_PREFIX.size())).value(c->value(outcome));
        w.end_object();
        w.key("fit");
        write_fit(w, r->decay.fit, physical, bw);
        w.key("method").value(r->method).key("iterations").value(r->iterations).key("chi2").value(r->chi2);
        if (!r->error.empty())
            w.key("error").value(r->error);
        if (analysed.bands && analysed.bands->refined) {
            w.key("bands");
            write_bands(w, *analysed.bands, *analysed.bands->refined, physical);
        }
        w.end_object();
    }
    if (const std::optional<Bands> &b = analysed.bands) {
        w.key("bands");
        write_bands(w, *b, b->phase, physical);
    }
    if (const std::optional<DiscreteFits> &d = analysed.discrete) {
        w.key("discrete").begin_array();
        for (size_t m = 0; m < d->models.size(); m++)
            write_model(w, d->models[m], (int)m == d->best, physical, bw);
        w.end_array();
        if (!d->ok())
            w.key("discrete_error").value(d->error);
    }
    if (const std::optional<Needed> &needed = analysed.distribution_needed)
        w.key("distribution_needed").value(NeededName(*needed));
    w.key("warnings").begin_array();
    for (const std::string &warning : read.result.warnings)
        w.value(warning);
    for (const std::string &warning : AnalysisWarnings(source.path, analysed))
        w.value(warning);
    w.end_array();
    w.end_object();
    return w.text() + "\n";
}

std::vector<std::string> AnalysisWarnings(const std::string &record, const RecordAnalysis &analysed)
{
    std::vector<std::string> said;
    const std::optional<ResponseFit> &fit = analysed.response;
    const std::optional<Refined> &r = analysed.refined;
    if (fit && !fit->ok())
        said.push_back("record '" + Shown(record) + "': the decay was not fitted through the response: " + fit->error);
    if (fit && fit->ok() && fit->fwhm_bins > 0 && r && r->error.empty()) {
        // F at the last row at or below that rate; rows rise in k.
        const double resolved = RATE_CAP_WIDTHS / fit->fwhm_bins / FAST_RATE_MARGIN;
        double below = 0;
        for (int i = 0; i < TABLE_ROWS && r->curve.k[i] <= resolved; i++)
            below = r->curve.F[i];
        if (const double fast = 1 - below; fast > FAST_WEIGHT_SHARE) {
            char share[96];
            std::snprintf(share, sizeof share, "%.1f %% of its weight at rates above %.3g per bin", 100 * fast,
                          resolved);
            said.push_back("record '" + Shown(record) + "': the refined distribution holds " + share
                           + ", against the fastest the fit through the response keeps (1/(2 FWHM)): decays that fast "
                             "are not told apart from the response "
                             "itself");
        }
    }
    const std::optional<Bands> &b = analysed.bands;
    if (b && b->refined && b->refined->bias_dominates)
        said.push_back("record '" + Shown(record)
                       + "': the refined distribution's bias, as measured for records of its width and count, is "
                         "larger than its bands' spread: the bands hold the truth less often than their 90 % claim");
    return said;
}

std::string SummaryHeader()
{
    std::string h = "record,status,message";
    for (size_t i = 0; i < SummaryColumns().size(); i++) {
        const SummaryColumn &c = SummaryColumns()[i];
        if (i == layout().table_column_at)
            h += ",column";
        h += std::string(",") + c.name;
        if (is_bin_width(c))
            h += ",bin_width_source";
    }
    h += ",distribution_needed,irf_sha256";
    for (const SummaryColumn &c : ResponseSummaryColumns())
        h += ',' + c.name;
    return h + '\n';
}

std::string SummaryRow(const std::string &record, const PreparedRecord &read, const RecordAnalysis *analysed,
                       const std::string &message)
{
    const std::optional<double> &bin_width_s = read.bin_width_s;
    std::string row = field(record);
    row += analysed ? ",ok," : ",refused,";
    row += field(message);
    // The physical columns stay empty, not zero, when the bin width is
    // unknown; the bin width itself and its source are the reading's, for
    // a refused record too.
    const bool physical = bin_width_s.has_value();
    for (size_t i = 0; i < SummaryColumns().size(); i++) {
        const SummaryColumn &c = SummaryColumns()[i];
        if (i == layout().table_column_at) {
            // The column's number, and its name where the header names the columns: "2 (cts)".
            std::string column = read.column > 0 ? std::to_string(read.column) : std::string();
            if (!column.empty() && !read.column_name.empty())
                column += " (" + read.column_name + ")";
            row += ',' + field(column);
        }
        row += ',';
        if (is_bin_width(c)) {
            row += (physical ? written(*bin_width_s, c.kind) : std::string()) + "," + read.bin_width_source;
            continue;
        }
        if (analysed && (physical || !c.physical))
            row += written(c.value({*analysed, read}), c.kind);
    }
    // The verdict, a word; empty without the refined distribution or the discrete fits.
    row += ',';
    if (analysed && analysed->distribution_needed)
        row += NeededName(*analysed->distribution_needed);
    // The response and what its reconvolution found; empty without one.
    row += ',';
    if (read.response)
        row += read.response->sha256;
    for (const SummaryColumn &c : ResponseSummaryColumns()) {
        row += ',';
        if (analysed && (physical || !c.physical))
            row += written(c.value({*analysed, read}), c.kind);
    }
    row += '\n';
    return row;
}

}   // namespace vortamel
