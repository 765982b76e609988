#!/bin/sh
# Build the accuracy benchmark (Release, in build-rel/) and print its tables:
#   sh bench/accuracy.sh [--threads N]
# The tables go to standard output, the time taken to standard error.
cd "$(dirname "$0")/.." || exit 1
cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DVORTAMEL_BENCH=ON > /dev/null &&
    cmake --build build-rel -j"$(nproc)" --target vortamel_accuracy > /dev/null || {
    echo "accuracy.sh: the build failed (run the two cmake commands in bench/accuracy.sh to see why)" >&2
    exit 1
}
exec build-rel/bench/vortamel_accuracy "$@"
