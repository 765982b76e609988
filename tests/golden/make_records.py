#!/usr/bin/python3
"""Write the golden decay records: cumulative counts, one value per line.

Each record stands for a kind of decay users bring: one or several
exponentials, broad distributions of rates, Poisson noise, records that end
before the decay does, short and single-value records, and records that are
not clean cumulative counts. The values are rounded to a fixed number of
digits, so the text is the same on every machine.
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def cumulative(survival, n, total, digits=6):
    """Cumulative counts total * (1 - s(t)) at the ends t = 1 .. n of the bins."""
    return [round(total * (1 - survival(t + 1)), digits) for t in range(n)]


def mixture(weights_rates):
    wsum = sum(w for w, _ in weights_rates)
    return lambda t: sum(w * math.exp(-k * t) for w, k in weights_rates) / wsum


def lognormal(k0, sigma, m=201):
    """Rates spread log-normally around k0: a quadrature over ln k."""
    pts = []
    for i in range(m):
        z = -4 + 8 * i / (m - 1)
        pts.append((math.exp(-z * z / 2), k0 * math.exp(sigma * z)))
    return mixture(pts)


def poisson_counts(survival, n, total, seed):
    """A measured histogram: each bin's count Poisson-drawn, then summed."""
    rng = random.Random(seed)
    out, acc, prev = [], 0, 1.0
    for t in range(n):
        s = survival(t + 1)
        lam = total * (prev - s)
        prev = s
        acc += poisson(rng, lam)
        out.append(acc)
    return out


def poisson(rng, lam):
    if lam > 50:
        return max(0, int(round(rng.gauss(lam, math.sqrt(lam)))))
    l, k, p = math.exp(-lam), 0, 1.0
    while True:
        p *= rng.random()
        if p <= l:
            return k
        k += 1


def records():
    yield "single_fast", cumulative(mixture([(1, 0.2)]), 400, 10000)
    yield "single_slow", cumulative(mixture([(1, 0.002)]), 8000, 50000)
    yield "unfinished", cumulative(mixture([(1, 1e-4)]), 8000, 1e5)
    yield "two_step", cumulative(mixture([(1, 0.005), (1, 0.1)]), 4000, 20000)
    yield "three_rates", cumulative(mixture([(2, 0.001), (1, 0.02), (1, 0.3)]), 8000, 1e6)
    yield "lognormal_narrow", cumulative(lognormal(0.01, 0.3), 6000, 1e5)
    yield "lognormal_broad", cumulative(lognormal(0.003, 1.5), 8000, 1e5)
    yield "poisson_noise", poisson_counts(mixture([(1, 0.02), (1, 0.002)]), 3000, 2e4, 7)
    yield "sparse_counts", poisson_counts(mixture([(1, 0.05)]), 200, 150, 11)
    # Not clean cumulative counts: a jittered record that decreases here and there.
    rng = random.Random(3)
    yield "jittered", [round(v + rng.uniform(-40, 40), 3)
                       for v in cumulative(mixture([(1, 0.01)]), 1500, 10000)]
    yield "short", [0, 10, 15, 17]
    yield "single_value", [123.9]


for name, values in records():
    with open(os.path.join(HERE, "records", name + ".txt"), "w") as f:
        for v in values:
            f.write(f"{v}\n" if isinstance(v, int) else f"{v:.6f}\n")
