#include "report/report.h"

#include <cmath>
#include <span>

#include "core/scalars.h"
#include "io/json.h"

namespace vortamel {

namespace {

const char PROGRAM[] = "vortamel";
const char VERSION[] = "0.8";

// The statistics in the order of the summary's columns and the JSON's keys.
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
    w.key("program").begin_object().key("name").value(PROGRAM).key("version").value(VERSION).end_object();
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

std::string SummaryHeader()
{
    std::string h = "record,status,message,total,meanlife";
    for (const Statistic &s : STATISTICS)
        h += std::string(",") + s.name;
    h += ",bin_width_s,bin_width_source,meanlife_s";
    for (const Statistic &s : RATES)
        h += std::string(",") + s.name + "_per_s";
    for (const Statistic &s : RATES)
        h += std::string(",tau_") + (s.name + 2) + "_s";
    return h + ",chi2_per_bin,residual_max,residual_max_bin\n";
}

std::string SummaryRow(const std::string &record, const Analysis *a, const Summary *summary,
                       const DecayFit *fit, const std::string &message, double bin_width_s,
                       const std::string &bin_width_source)
{
    std::string row = field(record);
    row += a ? ",ok," : ",refused,";
    row += field(message);
    row += ',';
    if (a)
        row += std::to_string(a->total);
    row += ',';
    if (a)
        row += number(a->meanlife);
    for (const Statistic &s : STATISTICS) {
        row += ',';
        if (summary)
            row += number(summary->*s.member);
    }
    // The physical columns stay empty, not zero, when the bin width is unknown.
    const bool physical = a && summary && std::isfinite(bin_width_s);
    row += ',';
    if (std::isfinite(bin_width_s))
        row += number(bin_width_s);
    row += ',';
    row += bin_width_source;
    row += ',';
    if (physical)
        row += number((double)a->meanlife * bin_width_s);
    for (const Statistic &s : RATES) {
        row += ',';
        if (physical)
            row += number(summary->*s.member / bin_width_s);
    }
    for (const Statistic &s : RATES) {
        row += ',';
        if (physical)
            row += number(bin_width_s / (summary->*s.member));
    }
    row += ',';
    if (fit)
        row += number(fit->chi2_per_bin);
    row += ',';
    if (fit)
        row += number(fit->residual_max);
    row += ',';
    if (fit && fit->residual_max_bin >= 0)
        row += std::to_string(fit->residual_max_bin);
    row += '\n';
    return row;
}

} // namespace vortamel
