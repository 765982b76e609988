#!/bin/sh
# Install what is missing, build the program and start it in the folder this
# command was started from, so that the names typed in the dialog are found
# where the user is.
set -e
here=$(pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
sh scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORTAMEL_TESTS=OFF -DVORTAMEL_BENCH=OFF -DVORTAMEL_PYTHON=OFF >/dev/null
cmake --build build -j"$(nproc)" --target vortamel
cd "$here"
exec "$repo/build/vortamel"
