#!/bin/sh
# Install what is missing, build and run every test.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
