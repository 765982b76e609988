#!/bin/sh
# Install what is missing, build the program and start it.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORTAMEL_TESTS=OFF -DVORTAMEL_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target vortamel
exec ./build/vortamel
