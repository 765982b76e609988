#!/bin/sh
# Install the Debian packages that building, running and testing need, when missing.
set -e
build="build-essential cmake pkg-config libsdl2-dev libpng-dev hershey-fonts-data console-setup-linux nettle-dev libcairo2-dev fonts-dejavu-core zlib1g-dev libnlopt-dev help2man"
tests="libgtest-dev libbenchmark-dev xvfb xdotool imagemagick clang libclang-rt-14-dev valgrind cppcheck clang-tidy clang-format-14 git python3 time nlohmann-json3-dev libexpat1-dev"
# The Python package: built into a venv by pip from Debian's packages alone, and its tests.
tests="$tests python3-dev python3-venv python3-pip python3-setuptools python3-wheel pybind11-dev python3-numpy python3-dask python3-distributed python3-matplotlib python3-pytest python3-yaml"
# The JSON documents the tests write, checked against docs/vortamel.schema.json.
tests="$tests python3-jsonschema"
# The independent fit the discrete fits are measured against (bench/discrete_peer.py).
tests="$tests python3-scipy"
case "$1" in
  --test) want="$build $tests" ;;
  *) want="$build" ;;
esac
missing=""
for p in $want; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
