#!/usr/bin/python3
"""An independent Poisson maximum-likelihood fit of exponentials plus a background.

    bench/discrete_peer.py RECORDS

RECORDS holds a record a line: a name, a seed, the number of exponentials n
and the counts of the bins. Bin j expects b + sum_i A_i exp(-k_i j), A_i its
count at bin 0; the Poisson deviance is minimised by scipy's L-BFGS-B over
(ln A_i, ln k_i, b >= 0) from a grid of starting rates, the best kept. Prints
a line a record: name, seed, n, the deviance, b, then tau_i = 1 / k_i and
fraction_i for each component, slowest first, the fraction of events over
all time, c_i = A_i / (1 - exp(-k_i)), over their sum.
"""
import itertools
import sys

import numpy as np
from scipy.optimize import minimize

# Starting rates, a factor 3.7 apart from 1e-4 to 1 a bin: every pair of them for two exponentials.
START_RATES = np.exp(np.linspace(np.log(1e-4), np.log(1.0), 8))


def deviance(theta, n, y, j, ylogy):
    A, k, b = np.exp(theta[:n]), np.exp(theta[n:2 * n]), theta[2 * n]
    e = np.exp(-np.outer(k, j))                 # n x bins
    mu = np.maximum(b + A @ e, 1e-300)
    d = 2 * np.sum(mu - y) + 2 * np.sum(ylogy - y * np.log(mu))
    w = 2 * (1 - y / mu)
    grad = np.empty(2 * n + 1)
    grad[:n] = (e * w).sum(axis=1) * A
    grad[n:2 * n] = -(e * w * j).sum(axis=1) * A * k
    grad[2 * n] = w.sum()
    return d, grad


def fit(n, y):
    j = np.arange(len(y), dtype=float)
    ylogy = np.where(y > 0, y * np.log(np.where(y > 0, y, 1)), 0.0)
    tail = y[-max(1, len(y) // 10):].mean()
    best = None
    for rates in itertools.combinations(START_RATES, n):
        k = np.array(rates)
        # each component's share of the events, at bin 0's rate A = c (1 - exp(-k))
        c = (y.sum() - tail * len(y)) / n
        A = np.maximum(c * -np.expm1(-k), 1e-3)
        theta = np.concatenate([np.log(A), np.log(k), [tail]])
        # wide bounds that keep exp() finite: A from 1e-5 counts to the whole record in one bin, k to 10 a bin
        bounds = [(np.log(1e-5), np.log(y.sum()))] * n + [(np.log(1e-7), np.log(10.0))] * n + [(0, None)]
        r = minimize(deviance, theta, args=(n, y, j, ylogy), jac=True, method="L-BFGS-B", bounds=bounds,
                     options={"ftol": 1e-15, "gtol": 1e-9, "maxiter": 20000, "maxfun": 40000})
        # a start that overflowed to a NaN deviance is no fit
        if np.isfinite(r.fun) and (best is None or r.fun < best.fun):
            best = r
    A, k, b = np.exp(best.x[:n]), np.exp(best.x[n:2 * n]), best.x[2 * n]
    c = A / -np.expm1(-k)
    order = np.argsort(k)
    return best.fun, b, 1 / k[order], (c / c.sum())[order]


def main():
    np.seterr(all="ignore")   # a start that strays to an overflow is dropped, not reported
    with open(sys.argv[1]) as f:
        for line in f:
            fields = line.split()
            name, seed, n = fields[0], fields[1], int(fields[2])
            y = np.array([float(v) for v in fields[3:]])
            dev, b, tau, frac = fit(n, y)
            print(name, seed, n, repr(dev), repr(b), " ".join(f"{t!r} {p!r}" for t, p in zip(tau, frac)), flush=True)


if __name__ == "__main__":
    main()
