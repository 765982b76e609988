#!/bin/sh
# Generate the example decay record: one exponential with rate 0.01 per bin,
# 10000 events in all, as 8000 cumulative counts d[n] = 10000 (1 - exp(-0.01 (n + 1))).
cd "$(dirname "$0")"
awk 'BEGIN { for (n = 0; n < 8000; n++) printf "%.6f\n", 10000 * (1 - exp(-0.01 * (n + 1))) }' > single_exp.txt
