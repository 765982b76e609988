// The analysis on a team of threads and on many threads at once: every
// thread count, and every analysis running beside others, gives the bits of
// the single-threaded analysis of the same record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "core/analysis.h"
#include "core/results.h"
#include "core/workers.h"

using namespace vortamel;

namespace {

// Different kinds of record: one rate, two rates, a short record, a broad mixture.
Record make(int kind)
{
    std::vector<float> v;
    int n = kind == 2 ? 300 : RECORD_SIZE;
    for (int i = 0; i < n; i++) {
        double t = i + 1, s;
        switch (kind) {
        case 0: s = std::exp(-0.01 * t); break;
        case 1: s = 0.4 * std::exp(-0.002 * t) + 0.6 * std::exp(-0.05 * t); break;
        case 2: s = std::exp(-0.03 * t); break;
        default: s = (std::exp(-0.0005 * t) + std::exp(-0.005 * t) + std::exp(-0.05 * t)) / 3; break;
        }
        v.push_back((float)(20000 * (1 - s)));
    }
    RecordResult r = MakeRecord(v, "record");
    EXPECT_TRUE(r.ok()) << r.error;
    return r.record;
}

bool same_bits(const Analysis &a, const Analysis &b)
{
    // Rows hold padding between their members: compare member by member.
    for (int k = 0; k < TABLE_ROWS; k++) {
        const DistributionRow &x = a.rows[k], &y = b.rows[k];
        if (std::memcmp(&x.k, &y.k, sizeof x.k) || std::memcmp(&x.F, &y.F, sizeof x.F)
            || std::memcmp(&x.F_error, &y.F_error, sizeof x.F_error)
            || std::memcmp(&x.lnk_error, &y.lnk_error, sizeof x.lnk_error)
            || std::memcmp(&x.density, &y.density, sizeof x.density) || x.window != y.window)
            return false;
    }
    return a.total == b.total && std::memcmp(&a.meanlife, &b.meanlife, sizeof a.meanlife) == 0
           && a.measured_phase == b.measured_phase && a.phase == b.phase && a.cumulative == b.cumulative;
}

TEST(Threads, EveryThreadCountGivesTheSameBits)
{
    for (int kind = 0; kind < 4; kind++) {
        Record r = make(kind);
        Analysis alone = Analyse(r);
        for (int threads : {1, 2, 3, 8}) {
            Workers team(threads);
            EXPECT_EQ(team.threads(), threads);
            Analysis shared = Analyse(r, nullptr, &team);
            EXPECT_TRUE(same_bits(shared, alone)) << "record " << kind << ", " << threads << " threads";
            EXPECT_EQ(ResultsText(shared), ResultsText(alone));
        }
    }
}

TEST(Threads, ConcurrentAnalysesDoNotMeet)
{
    std::vector<Record> records;
    std::vector<Analysis> alone;
    for (int kind = 0; kind < 4; kind++) {
        records.push_back(make(kind));
        alone.push_back(Analyse(records.back()));
    }
    // Eight threads, two per record, each analysing its record three times;
    // half of them share a team of workers between them.
    Workers team(3);
    std::vector<std::vector<Analysis>> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            for (int rep = 0; rep < 3; rep++)
                got[t].push_back(Analyse(records[t % 4], nullptr, t < 4 ? nullptr : &team));
        });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < 8; t++)
        for (const Analysis &a : got[t])
            EXPECT_TRUE(same_bits(a, alone[t % 4])) << "thread " << t;
}

TEST(Threads, TeamCoversEveryIterationOnce)
{
    Workers team(4);
    for (int n : {0, 1, 7, 64, 1000})
        for (int grain : {1, 3, 64}) {
            std::vector<int> seen(n, 0);
            team.run(n, grain, [&](int begin, int end) {
                EXPECT_LE(end - begin, grain);
                for (int i = begin; i < end; i++)
                    seen[i]++;
            });
            for (int i = 0; i < n; i++)
                ASSERT_EQ(seen[i], 1) << "n " << n << ", grain " << grain << ", iteration " << i;
        }
    EXPECT_GE(Workers(0).threads(), 1);
}

}   // namespace
