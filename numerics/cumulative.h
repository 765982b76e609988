#pragma once

// Which transform the phase came from: the survival form weighs each
// interval by (k_i + k_(i+1)) meanlife, the decay form does not.
enum CumulForm { SURVIVAL_FORM, DECAY_FORM };

// Build F[1..416] from F[0] and the phase theta[0..416] by the product formula.
void Cumulate(float *F, const float *theta, CumulForm form, float meanlife);
