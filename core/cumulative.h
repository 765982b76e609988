#pragma once

#include <span>

#include "core/constants.h"

namespace vortamel {

class Workers;

// Which transform the phase came from: the survival form weighs each
// interval by (k_i + k_(i+1)) meanlife, the decay form does not.
enum CumulForm { SURVIVAL_FORM, DECAY_FORM };

// The cumulative probability F_1..F_416 from F_0 (read, never set) and the
// phase theta_0..theta_416 by the product formula of the phase function
// method. Each F_(i+1) = min(1, F_i + f_i (k_(i+1) - k_i) / (k_i + k_(i+1))),
// where the 416 products f_i are independent of each other.
void Cumulate(std::span<float, CUMUL> F, std::span<const float, CUMUL> theta, CumulForm form, float meanlife,
              Workers *workers = nullptr);

}   // namespace vortamel
