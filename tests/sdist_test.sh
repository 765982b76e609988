#!/bin/sh
# The Python package from its source distribution, as a packager builds it:
#   sh tests/sdist_test.sh PROGRAM [VENV]
# builds the sdist of this checkout, a wheel from the sdist alone, offline
# (Debian's setuptools and pybind11, no index, no build isolation), installs
# the wheel into a fresh venv (VENV, made anew, and kept for the package's
# tests; else a temporary one) and analyses a record there, with analyse()
# and with python -m vortamel (a figure too): the results file, the JSON
# document (checked against the schema) and the figure must be PROGRAM's,
# byte for byte.
set -eu
program=$(realpath "$1")
source=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
venv=$tmp/venv
if [ $# -ge 2 ]; then
    rm -rf "$2"
    mkdir -p "$(dirname "$2")"
    venv=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
fi

# The package's metadata goes to the temporary folder, not into python/.
(cd "$source" && /usr/bin/python3 setup.py -q egg_info --egg-base "$tmp" sdist --dist-dir "$tmp/dist")
sdist=$(echo "$tmp"/dist/vortamel-*.tar.gz)
echo "sdist: $(basename "$sdist"), $(tar tzf "$sdist" | wc -l) entries"
# The README and the pages it links to go with the source.
for page in README.md $(cd "$source" && ls docs/*.md); do
    tar tzf "$sdist" | grep -qx "vortamel-[^/]*/$page" || { echo "the sdist lacks $page"; exit 1; }
done
/usr/bin/python3 -m pip wheel -q --no-build-isolation --no-index --no-deps --no-cache-dir -w "$tmp/wheel" "$sdist"
wheel=$(echo "$tmp"/wheel/vortamel-*.whl)
echo "wheel: $(basename "$wheel")"

/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install -q --no-index --no-deps --no-cache-dir "$wheel"
cd "$tmp"
cp "$source/examples/single_exp.txt" .
"$program" -q -o out --no-image --plot out/figure.svg single_exp.txt
"$venv/bin/python" -m vortamel -q -o module --no-image --plot module/figure.svg single_exp.txt
cmp module/single_exp.results.txt out/single_exp.results.txt
cmp module/figure.svg out/figure.svg
cmp module/single_exp.json out/single_exp.json
/usr/bin/python3 "$source/tests/json_schema_check.py" "$source/docs/vortamel.schema.json" module
PYTHONDONTWRITEBYTECODE=1 "$venv/bin/python" - <<'PY'
import sys
from pathlib import Path

import numpy as np
import vortamel

venv = Path(sys.prefix).resolve()
assert venv in Path(vortamel.__file__).resolve().parents, f"vortamel imported from {vortamel.__file__}"
vortamel.analyse(np.loadtxt("single_exp.txt")).write_results("python.results.txt")
assert Path("python.results.txt").read_bytes() == Path("out/single_exp.results.txt").read_bytes(), "results differ"
print(f"vortamel {vortamel.__version__} from the wheel, in {venv}: the program's results file")
PY
