#!/usr/bin/python3
"""Write the instrument-response fixture: a photon-counting decay recorded
from before its rise, and its response, as a board exports them.

The response is a Gaussian of FWHM 6 bins at bin 60.3 over a baseline of 1
count per bin; the decay is the same Gaussian convolved with one exponential
of lifetime 40 bins, over a background of 2 counts per bin. Both are drawn
under Poisson noise with fixed seeds (Python's own generator, the same
counts on every machine), 400 bins of 50 ps, a time column in ns and a
line of names.
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
BINS, WIDTH_NS = 400, 0.05
CENTRE, FWHM, LIFETIME = 60.3, 6.0, 40.0
SUB = 20   # sub-bins a bin is integrated over


def poisson(rng, mean):
    """Knuth's multiplication for small means, a rounded normal beyond."""
    if mean > 50:
        return max(0, round(rng.gauss(mean, math.sqrt(mean))))
    limit, k, p = math.exp(-mean), 0, 1.0
    while True:
        p *= rng.random()
        if p <= limit:
            return k
        k += 1


def gaussian(t):
    sigma = FWHM / (2 * math.sqrt(2 * math.log(2)))
    return math.exp(-0.5 * ((t - CENTRE) / sigma) ** 2)


def shapes():
    """The response and the decay per bin, each of unit sum."""
    dt = 1 / SUB
    fine = [gaussian((i + 0.5) * dt) for i in range(BINS * SUB)]
    decay_fine, s = [], 0.0
    for v in fine:   # the pulse convolved with e^(-t / lifetime), step by step
        s = s * math.exp(-dt / LIFETIME) + v * dt
        decay_fine.append(s)
    per_bin = lambda f: [sum(f[b * SUB:(b + 1) * SUB]) for b in range(BINS)]
    r, d = per_bin(fine), per_bin(decay_fine)
    return [v / sum(r) for v in r], [v / sum(d) for v in d]


def write(name, counts):
    with open(os.path.join(HERE, name), "w") as f:
        f.write("t_ns,counts\n")
        for b, c in enumerate(counts):
            f.write(f"{b * WIDTH_NS:.2f},{c}\n")


def main():
    response, decay = shapes()
    rng = random.Random(24)
    write("irf.csv", [poisson(rng, 20000 * r + 1) for r in response])
    write("decay.csv", [poisson(rng, 200000 * d + 2) for d in decay])


if __name__ == "__main__":
    main()
