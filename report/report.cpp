#include "report/report.h"

#include <cmath>
#include <span>
#include <string_view>

#include "core/scalars.h"
#include "io/json.h"
#include "vortamel/version.h"

namespace vortamel {

namespace {

const char PROGRAM[] = "vortamel";

// The JSON's summary: the statistics in the order of the CSV's columns.
struct Statistic {
    const char *name;
    double Summary::*member;
};
const Statistic STATISTICS[] = {
    {"k_median", &Summary::k_median}, {"k_q10", &Summary::k_q10},     {"k_q25", &Summary::k_q25},
    {"k_q75", &Summary::k_q75},       {"k_q90", &Summary::k_q90},     {"k_mode", &Summary::k_mode},
    {"lnk_mean", &Summary::lnk_mean}, {"lnk_sd", &Summary::lnk_sd},   {"F_low", &Summary::F_low},
    {"F_high", &Summary::F_high},
};
// The first six are rates: in s^-1, and as lifetimes 1/k in s, when the
// bin width is known.
const std::span<const Statistic> RATES(STATISTICS, 6);

// A number as the JSON has it; empty for NaN.
template <class T>
std::string number(T v)
{
    return std::isnan(v) ? std::string() : NumberText(v);
}

// A CSV field: quoted when it holds a comma, a quote or a line end.
std::string field(const std::string &s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char c : s)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

} // namespace

std::string AnalysisJson(const RecordSource &source, const PreparedRecord &read, const Analysis &a,
                         const Summary &summary, const DecayFit &fit)
{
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
    const double bw = read.bin_width_s;
    const bool physical = std::isfinite(bw);

    JsonWriter w;
    w.begin_object();
    w.key("program").begin_object().key("name").value(PROGRAM).key("version").value(VORTAMEL_VERSION).end_object();
    w.key("record").begin_object();
    w.key("path").value(source.path).key("sha256").value(source.sha256.empty() ? nullptr : source.sha256.c_str());
    if (source.column > 0)
        w.key("column").value(source.column);
    w.key("values_read").value(read.values_read).key("values_used").value(read.result.record.size);
    w.key("total").value(a.total).key("meanlife_bins").value(a.meanlife);
    w.key("bin_width_s").value(bw).key("bin_width_source").value(read.bin_width_source);
    if (physical)
        w.key("meanlife_s").value((double)a.meanlife * bw);
    w.end_object();
    w.key("options").begin_object();
    for (const auto &[name, value] : source.options)
        w.key(name).value(value);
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
    for (const Statistic &s : STATISTICS)
        w.key(s.name).value(summary.*s.member);
    if (physical)
        for (const Statistic &s : RATES) {
            w.key(std::string(s.name) + "_per_s").value(summary.*s.member / bw);
            w.key("tau_" + std::string(s.name + 2) + "_s").value(bw / (summary.*s.member));
        }
    w.end_object();
    w.key("fit").begin_object();
    w.key("chi2_per_bin").value(fit.chi2_per_bin).key("chi2_terms").value(fit.chi2_terms);
    w.key("residual_max").value(fit.residual_max).key("residual_max_bin").value(fit.residual_max_bin);
    if (physical)
        w.key("residual_max_time_s").value(fit.residual_max_bin < 0 ? NAN : fit.residual_max_bin * bw);
    w.end_object();
    w.key("warnings").begin_array();
    for (const std::string &warning : read.result.warnings)
        w.value(warning);
    w.end_array();
    w.end_object();
    return w.text() + "\n";
}

namespace {

template <double Summary::*field>
double in_bins(const RecordOutcome &o)
{
    return o.summary.*field;
}
// A rate in s^-1 and as a lifetime 1/k in s.
template <double Summary::*field>
double per_s(const RecordOutcome &o)
{
    return o.summary.*field / o.bin_width_s;
}
template <double Summary::*field>
double tau_s(const RecordOutcome &o)
{
    return o.bin_width_s / (o.summary.*field);
}

using enum SummaryColumn::Kind;
const SummaryColumn TABLE[] = {
    {"total", [](const RecordOutcome &o) { return (double)o.analysis.total; }, INTEGER, false},
    {"meanlife", [](const RecordOutcome &o) { return (double)o.analysis.meanlife; }, FLOAT, false},
    {"k_median", in_bins<&Summary::k_median>, DOUBLE, false},
    {"k_q10", in_bins<&Summary::k_q10>, DOUBLE, false},
    {"k_q25", in_bins<&Summary::k_q25>, DOUBLE, false},
    {"k_q75", in_bins<&Summary::k_q75>, DOUBLE, false},
    {"k_q90", in_bins<&Summary::k_q90>, DOUBLE, false},
    {"k_mode", in_bins<&Summary::k_mode>, DOUBLE, false},
    {"lnk_mean", in_bins<&Summary::lnk_mean>, DOUBLE, false},
    {"lnk_sd", in_bins<&Summary::lnk_sd>, DOUBLE, false},
    {"F_low", in_bins<&Summary::F_low>, DOUBLE, false},
    {"F_high", in_bins<&Summary::F_high>, DOUBLE, false},
    {"bin_width_s", [](const RecordOutcome &o) { return o.bin_width_s; }, DOUBLE, true},
    {"meanlife_s", [](const RecordOutcome &o) { return (double)o.analysis.meanlife * o.bin_width_s; }, DOUBLE, true},
    {"k_median_per_s", per_s<&Summary::k_median>, DOUBLE, true},
    {"k_q10_per_s", per_s<&Summary::k_q10>, DOUBLE, true},
    {"k_q25_per_s", per_s<&Summary::k_q25>, DOUBLE, true},
    {"k_q75_per_s", per_s<&Summary::k_q75>, DOUBLE, true},
    {"k_q90_per_s", per_s<&Summary::k_q90>, DOUBLE, true},
    {"k_mode_per_s", per_s<&Summary::k_mode>, DOUBLE, true},
    {"tau_median_s", tau_s<&Summary::k_median>, DOUBLE, true},
    {"tau_q10_s", tau_s<&Summary::k_q10>, DOUBLE, true},
    {"tau_q25_s", tau_s<&Summary::k_q25>, DOUBLE, true},
    {"tau_q75_s", tau_s<&Summary::k_q75>, DOUBLE, true},
    {"tau_q90_s", tau_s<&Summary::k_q90>, DOUBLE, true},
    {"tau_mode_s", tau_s<&Summary::k_mode>, DOUBLE, true},
    {"chi2_per_bin", [](const RecordOutcome &o) { return o.fit.chi2_per_bin; }, DOUBLE, false},
    {"residual_max", [](const RecordOutcome &o) { return o.fit.residual_max; }, DOUBLE, false},
    {"residual_max_bin",
     [](const RecordOutcome &o) { return o.fit.residual_max_bin < 0 ? NAN : (double)o.fit.residual_max_bin; },
     INTEGER, false},
};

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

bool is_bin_width(const SummaryColumn &c) { return std::string_view(c.name) == "bin_width_s"; }

} // namespace

const std::span<const SummaryColumn> SUMMARY_COLUMNS(TABLE);

std::string SummaryHeader()
{
    std::string h = "record,status,message";
    for (const SummaryColumn &c : SUMMARY_COLUMNS) {
        h += std::string(",") + c.name;
        if (is_bin_width(c))
            h += ",bin_width_source";
    }
    return h + "\n";
}

std::string SummaryRow(const std::string &record, const RecordOutcome *outcome, const std::string &message,
                       double bin_width_s, const std::string &bin_width_source)
{
    std::string row = field(record);
    row += outcome ? ",ok," : ",refused,";
    row += field(message);
    // The physical columns stay empty, not zero, when the bin width is
    // unknown; the bin width itself and its source are the reading's, for
    // a refused record too.
    const bool physical = std::isfinite(bin_width_s);
    for (const SummaryColumn &c : SUMMARY_COLUMNS) {
        row += ',';
        if (is_bin_width(c)) {
            row += (physical ? written(bin_width_s, c.kind) : std::string()) + "," + bin_width_source;
            continue;
        }
        if (outcome && (physical || !c.physical))
            row += written(c.value(*outcome), c.kind);
    }
    row += '\n';
    return row;
}

} // namespace vortamel
