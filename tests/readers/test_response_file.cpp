// The instrument's response measured and cut to a record's bins: its peak,
// rise and baseline, the window's default start, the run above the baseline
// taken channel for channel through the record's window and rebinning, and
// what is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "readers/input.h"
#include "readers/options.h"
#include "readers/response.h"

using namespace vortamel;

namespace {

// Ten channels that recorded nothing, a baseline of 3 with one stray count,
// a pulse 5, 20, 40, 20, 5 at channels 60 to 64, and the baseline again.
std::vector<double> Pulse()
{
    std::vector<double> c(100, 3);
    for (int i = 0; i < 10; i++)
        c[i] = 0;
    c[30] = 9;
    const double pulse[] = {5, 20, 40, 20, 5};
    for (int i = 0; i < 5; i++)
        c[60 + i] = pulse[i];
    return c;
}

// A record of 100 bins of 70 counts read by `given`, with the response.
PreparedRecord Prepared(const std::map<std::string, std::string> &given, const ResponseFile &response)
{
    ReadingOptions o;
    EXPECT_EQ(ParseReadingOptions(
                  given, [](const std::string &n) { return n; }, &o),
              "");
    PreparedRecord p = PrepareValues(std::vector<double>(100, 70), RecordOptions(o, &response), "values");
    AttachResponse(response, &p);
    return p;
}

TEST(ResponseFile, MeasuredAndCutChannelForChannel)
{
    const ResponseFile r = ResponseOfCounts(Pulse(), "irf");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.peak, 62);
    EXPECT_EQ(r.rise, 61);   // the first of the run at half the peak, 20 of 40
    // Twice the width at half maximum (2: the counts cross 20 at 61 and 63)
    // and the background's bins before the rise.
    EXPECT_EQ(r.window_start, 61 - 2 * 2 - RESPONSE_BACKGROUND_BINS);
    // The median from the first channel that counted: the stray 9 moves it not.
    EXPECT_EQ(r.baseline, 3);
    EXPECT_EQ(r.first_above, 60);
    EXPECT_EQ(r.last_above, 64);

    // Bins 37 to 98 summed in pairs: pair g holds channels 37 + 2g and 38 + 2g.
    const PreparedRecord p = Prepared({{"counts", "true"}, {"rebin", "2"}}, r);
    ASSERT_TRUE(p.result.ok() && p.response) << p.result.error;
    EXPECT_EQ(p.first_bin, 37);
    std::vector<double> want(31, 0);
    want[11] = 5 - 3;                 // channels 59, 60
    want[12] = (20 - 3) + (40 - 3);   // 61, 62
    want[13] = (20 - 3) + (5 - 3);    // 63, 64
    EXPECT_EQ(p.response->response.counts, want);
    EXPECT_EQ(p.response->baseline, 3);
    EXPECT_TRUE(p.result.warnings.empty());

    // A start given is kept; after the rise it is warned of.
    const PreparedRecord late = Prepared({{"counts", "true"}, {"start", "62"}}, r);
    ASSERT_TRUE(late.result.ok()) << late.result.error;
    EXPECT_EQ(late.first_bin, 62);
    ASSERT_EQ(late.result.warnings.size(), 1u);
    EXPECT_NE(late.result.warnings[0].find("irf: the window starts at bin 62, after the response's rise at bin 61"),
              std::string::npos)
        << late.result.warnings[0];
}

TEST(ResponseFile, Refused)
{
    std::vector<double> nan_at_4 = Pulse();
    nan_at_4[4] = NAN;
    struct {
        std::vector<double> counts;
        std::string error;
    } measured[] = {
        {{}, "irf: holds no value"},
        {{0, 0, 0}, "irf: holds no count (every bin is 0)"},
        {{1, 2, -1, 4}, "irf: bin 2 holds -1: a response is a histogram, counts of 0 or more per bin"},
        {nan_at_4, "irf: bin 4 holds nan"},
    };
    for (const auto &c : measured)
        EXPECT_EQ(ResponseOfCounts(c.counts, "irf").error.rfind(c.error, 0), 0u) << c.error;

    std::vector<double> short_pulse = Pulse();
    short_pulse.pop_back();
    EXPECT_EQ(Prepared({{"counts", "true"}}, ResponseOfCounts(short_pulse, "irf")).result.error,
              "irf: holds 99 bins, the record's file 100: a response is recorded over the same channels as the decay");
    EXPECT_EQ(Prepared({{"counts", "true"}, {"start", "70"}}, ResponseOfCounts(Pulse(), "irf")).result.error,
              "irf: no count above its baseline of 3 per bin in the window (bins 70 to 99)");
}

}   // namespace
