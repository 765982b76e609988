#!/bin/sh
# Build the benchmark of the analysis with an instrument response (Release,
# in build-rel/), write its whole table to bench/irf_accuracy.md and put the
# new summary in docs/accuracy.md in place of the old one:
#   sh bench/irf_table.sh RESPONSE_FILE [--jobs N]
# RESPONSE_FILE is the measured response (its rows of the table need it; the
# file itself is not part of the project). N defaults to 4. Nothing is
# changed when the build, the run or the quote fails.
cd "$(dirname "$0")/.." || exit 1
[ $# -ge 1 ] || { echo "usage: sh bench/irf_table.sh RESPONSE_FILE [--jobs N]" >&2; exit 2; }
response=$1
shift
[ -r "$response" ] || { echo "irf_table.sh: $response cannot be read" >&2; exit 2; }
case "$response" in /*) ;; *) response="$OLDPWD/$response" ;; esac
cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DVORTAMEL_BENCH=ON > /dev/null &&
    cmake --build build-rel -j4 --target vortamel_irf_accuracy > /dev/null || {
    echo "irf_table.sh: the build failed (run the two cmake commands in bench/irf_table.sh to see why)" >&2
    exit 1
}
table=$(mktemp) || exit 1
trap 'rm -f "$table"' EXIT
build-rel/bench/vortamel_irf_accuracy --jobs 4 "$@" --no-cost --response "$response" > "$table" || exit 1
# The summary is the table's first part (as the test that checks it reads
# it): the page must hold the old one once, which the new one replaces.
python3 - bench/irf_accuracy.md "$table" docs/accuracy.md <<'PY' || exit 1
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, "tests")
from accuracy_in_docs import part

old_file, new_file, page = sys.argv[1:]
old, new = part(open(old_file, encoding="utf-8").read(), 1), open(new_file, encoding="utf-8").read()
text = open(page, encoding="utf-8").read()
if text.count(old) != 1:
    sys.exit(f"irf_table.sh: {page} does not quote the summary of {old_file} once; quote it there by hand")
open(page, "w", encoding="utf-8").write(text.replace(old, part(new, 1)))
open(old_file, "w", encoding="utf-8").write(new)
PY
