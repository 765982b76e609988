#include "bench/accuracy/records.h"

#include <cstdint>

#include "core/poisson.h"

namespace accuracy {

std::vector<double> SurvivalAtEdges(const Decay &decay, int bins)
{
    std::vector<double> edges(bins + 1);
    for (int n = 0; n <= bins; n++)
        edges[n] = Survival(decay, n);
    return edges;
}

std::vector<float> ExpectedRecord(std::span<const double> edges, double total)
{
    std::vector<float> values(edges.size() - 1);
    for (size_t n = 0; n < values.size(); n++)
        values[n] = (float)(total * (1 - edges[n + 1]));
    return values;
}

std::vector<float> MeasuredRecord(std::span<const double> edges, double total, std::mt19937_64 &rng)
{
    std::vector<float> values(edges.size() - 1);
    std::int64_t sum = 0;
    for (size_t n = 0; n < values.size(); n++) {
        sum += vortamel::Poisson(total * (edges[n] - edges[n + 1]), rng);
        values[n] = (float)sum;
    }
    return values;
}

}   // namespace accuracy
