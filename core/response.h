// The instrument response: a photon-counting decay analysed from before its
// rise, as the response convolved with the decay's mixture of exponentials
// plus a constant background, so that the distribution reported is the
// decay's own and not the response's smear of it.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace vortamel {

// The measured response over the record's bins: counts[n] is the response's
// count in the same channel as the record's bin n (after the same window and
// rebinning), its own baseline removed. Only its shape matters; it is
// normalised to unit sum where it is used.
struct Response {
    std::vector<double> counts;
};

// What the reconvolution found besides the distribution.
struct ResponseFit {
    // The displacement of the recorded response that best explains the
    // rise, in bins; > 0: the decay lags it.
    double shift_bins = NAN;
    double fwhm_bins = NAN;    // the response's full width at half its maximum
    double background = NAN;   // counts per bin of the model's constant (fitted, or 0 when given and subtracted)
    bool background_fitted = true;
    long tail_start = 0;   // first bin of the record the phase function analysed (its start for the reconvolution)
    std::string error;     // why there is no reconvolution (empty when there is)
    bool ok() const { return error.empty(); }
};

}   // namespace vortamel
