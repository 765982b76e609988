// Fuzz target: the whole analysis on records made from the fuzzer's bytes.
// The bytes choose a length (a few values up to the full 8000), a total
// count from tiny to near the 32-bit limit, possibly negative, a mixture of
// exponential decays with a count in the first bin, written as the
// cumulative record or (a user's mistake) as the survival curve, noise, and edits:
// decreasing stretches, zeros, negative values, rescaled stretches and raw
// float values. The record goes through the reader as a text file; whatever
// the reader accepts must give sound results (tests/results_check.h).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/record.h"
#include "core/refine.h"
#include "core/results.h"
#include "readers/record_file.h"
#include "tests/fuzz/memfile.h"
#include "tests/results_check.h"

using namespace vortamel;

// The record as text, one value per line, each float written exactly.
static std::string RecordText(FuzzedDataProvider &in)
{
    static const int lengths[][2] = {{1, 8}, {9, 300}, {301, 7999}, {RECORD_SIZE, RECORD_SIZE}};
    const int *range = lengths[in.ConsumeIntegral<uint8_t>() % 4];
    const int n = in.ConsumeIntegralInRange(range[0], range[1]);
    double total = std::pow(10.0, in.ConsumeFloatingPointInRange(-30.0, 9.33));
    if (in.ConsumeIntegral<uint8_t>() % 8 == 0)
        total = -total;
    const double first = in.ConsumeBool() ? in.ConsumeProbability<double>() : 0;

    const int ncomp = in.ConsumeIntegralInRange(1, 3);
    double weight[3], lambda[3], wsum = 0;
    for (int c = 0; c < ncomp; c++) {
        weight[c] = in.ConsumeProbability<double>() + 1e-3;
        lambda[c] = std::pow(10.0, in.ConsumeFloatingPointInRange(-5.0, 1.0));
        wsum += weight[c];
    }
    const bool survival = in.ConsumeIntegral<uint8_t>() % 4 == 0;
    std::vector<double> d(n);
    for (int i = 0; i < n; i++) {
        double v = 0;
        for (int c = 0; c < ncomp; c++)
            v += weight[c] / wsum * (1 - std::exp(-lambda[c] * (i + 1)));
        v = first + (1 - first) * v;
        d[i] = total * (survival ? 1 - v : v);
    }

    // Noise of about the square root of the count (Poisson-like), from a
    // generator seeded by the input.
    const double noise = in.ConsumeBool() ? in.ConsumeFloatingPointInRange(0.0, 10.0) : 0;
    uint32_t seed = in.ConsumeIntegral<uint32_t>() | 1;
    for (int i = 0; i < n && noise > 0; i++) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        d[i] += noise * std::sqrt(std::fabs(d[i])) * ((seed & 0xffff) / 32768.0 - 1);
    }

    while (in.remaining_bytes() > 0) {
        const int kind = in.ConsumeIntegral<uint8_t>() % 5;
        const int at = in.ConsumeIntegralInRange(0, n - 1);
        const int end = std::min(n, at + in.ConsumeIntegralInRange(1, 1000));
        switch (kind) {
        case 0: {   // a decreasing stretch
            const double drop = in.ConsumeProbability<double>() * total;
            for (int i = at; i < end; i++)
                d[i] -= drop * (i - at + 1) / (end - at);
            break;
        }
        case 1:
            for (int i = at; i < end; i++)
                d[i] = 0;
            break;
        case 2:
            for (int i = at; i < end; i++)
                d[i] = -std::fabs(d[i]);
            break;
        case 3: {
            const double factor = std::pow(10.0, in.ConsumeFloatingPointInRange(-30.0, 30.0));
            for (int i = at; i < end; i++)
                d[i] *= factor;
            break;
        }
        default: {
            const uint32_t bits = in.ConsumeIntegral<uint32_t>();
            float v;
            std::memcpy(&v, &bits, sizeof v);
            if (std::isfinite(v))
                d[at] = v;
        }
        }
    }

    std::string text;
    char buf[32];
    for (double v : d) {
        std::snprintf(buf, sizeof buf, "%.9g\n", (double)(float)v);
        text += buf;
    }
    return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MemFile file("record");
    FuzzedDataProvider in(data, size);
    const std::string text = RecordText(in);
    file.write(text.data(), text.size());
    // To see the record behind a finding: VORTAMEL_FUZZ_RECORD=file fuzz_analysis crash-...
    if (const char *keep = std::getenv("VORTAMEL_FUZZ_RECORD"))
        if (FILE *f = std::fopen(keep, "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }

    const RecordResult read = ReadRecordFile(file.path);
    if (!read.ok())
        return 0;
    const Analysis a = Analyse(read.record);
    std::string why = CheckResults(ResultsText(a));
    // The arrays behind the tables, unrounded.
    for (int k = 1; k < CUMUL && why.empty(); k++)
        if (!(a.cumulative[k] >= a.cumulative[k - 1] && a.cumulative[k] <= 1))
            why = "F at grid index " + std::to_string(k) + " decreases or exceeds 1";
    for (int k = 0; k < GRID && why.empty(); k++)
        if (!(a.phase[k] >= 0 && a.phase[k] <= 1))
            why = "phase at grid index " + std::to_string(k) + " outside [0, 1]";
    if (a.cumulative[0] != 0 && why.empty())
        why = "F_0 is not 0";
    // The refined distribution: F rising within [0, 1], or said to be impossible.
    const Refined refined = Refine(read.record, a);
    for (int i = 0; i < TABLE_ROWS && why.empty() && refined.error.empty(); i++)
        if (!(refined.curve.F[i] >= (i > 0 ? refined.curve.F[i - 1] : 0.0) && refined.curve.F[i] <= 1))
            why = "refined F at row " + std::to_string(i + 1) + " decreases or leaves [0, 1]";
    if (!why.empty()) {
        std::fprintf(stderr, "fuzz_analysis: results unsound: %s\nrecord (%d values, meanlife %g):\n%.2000s\n",
                     why.c_str(), read.record.size, (double)read.record.meanlife, text.c_str());
        std::abort();
    }
    return 0;
}
