#include "core/results.h"

#include <charconv>

#include "core/scalars.h"

namespace vortamel {

namespace {

// The results file's fixed header, byte for byte: its "Version 0.8" and its
// release date belong to the file's format, not to the program's version
// (vortamel/version.h), and stay as they are whatever that is.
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

// A row of numbers as "%f\t%f...\n" would print them: to_chars with a
// precision is specified as printf's conversion in the C locale, and is
// many times faster than printf.
class Row {
public:
    Row &operator<<(double v)
    {
        if (p_ != buf_)
            *p_++ = '\t';
        p_ = std::to_chars(p_, buf_ + sizeof buf_ - 1, v, std::chars_format::fixed, 6).ptr;
        return *this;
    }
    void end(std::string &out)
    {
        *p_++ = '\n';
        out.append(buf_, p_ - buf_);
        p_ = buf_;
    }

private:
    char buf_[512];   // five numbers of a float's range with six decimals each
    char *p_ = buf_;
};

}   // namespace

bool IsResultsText(std::string_view head) { return head.starts_with(std::string_view(HEADER)); }

std::string ResultsText(const Analysis &analysis)
{
    std::string out;
    out.reserve(48 * 1024);   // 848 lines of up to 60 characters
    Row row;
    out += HEADER;
    for (const DistributionRow &r : analysis.rows) {
        row << r.k << (double)r.F << r.F_error << r.lnk_error << (double)r.density;
        row.end(out);
    }
    out += PHASE_HEADER;
    for (int i = 2; i < GRID; i++) {
        row << 2.0 * rate(i - 1) << (double)analysis.phase[i];
        row.end(out);
    }
    return out;
}

void WriteResults(std::ostream &out, const Analysis &analysis) { out << ResultsText(analysis); }

}   // namespace vortamel
