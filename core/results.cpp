#include "core/results.h"

#include <cstdio>
#include <sstream>

#include "core/scalars.h"

namespace vortamel {

namespace {

const char HEADER[] =
    "Vortamel (Version 0.8)\n\n"
    "--- a software for reconstruction of rate\nconstant distribution in complex decay data\n"
    "\n\nReleased May 22, 2006\nUlvasek Lab, Kestravia University\n\n\n"
    "Method: rate constant distributions by the phase function method.\n"
    "Please cite the journal publication of the method when you\n"
    "publish results obtained with this program.\n\n"
    "=======Probability Distribution=======\n"
    "k\t\tF(k)\t\t+/-F(k)\t\t+/-lnk\t\tdF(k)/dlnk\n";

const char PHASE_HEADER[] = "\n=======Phase Function========\nk\t\tphi(ik)/pi\n";

} // namespace

void WriteResults(std::ostream &out, const Analysis &analysis)
{
    char line[512];
    out << HEADER;
    for (const DistributionRow &r : analysis.rows) {
        int n = std::snprintf(line, sizeof line, "%f\t%f\t%f\t%f\t%f\n", r.k, (double)r.F, r.F_error,
                              r.lnk_error, (double)r.density);
        out.write(line, n);
    }
    out << PHASE_HEADER;
    for (int i = 2; i < GRID; i++) {
        int n = std::snprintf(line, sizeof line, "%f\t%f\n", 2.0 * rate(i - 1), (double)analysis.phase[i]);
        out.write(line, n);
    }
}

std::string ResultsText(const Analysis &analysis)
{
    std::ostringstream out;
    WriteResults(out, analysis);
    return out.str();
}

} // namespace vortamel
