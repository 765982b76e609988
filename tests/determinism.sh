#!/bin/sh
# The results file is compared digit by digit with earlier runs, so every
# build of the program must write the same bytes: each binary named here
# analyses the example record and a few records made below, and every results
# file must equal the first binary's, byte for byte.
#
# usage: determinism.sh SOURCE_DIR VORTAMEL_BINARY...

src=$1
shift
[ $# -ge 2 ] || { echo "usage: $0 SOURCE_DIR BINARY BINARY..." >&2; exit 2; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vortamel-determinism-XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/records"

cp "$src/examples/single_exp.txt" "$tmp/records/single_exp.txt"
# Two components, 30 % at 0.002 and 70 % at 0.05 per bin.
awk 'BEGIN { for (n = 0; n < 8000; n++)
    printf "%.4f\n", 10000 * (0.3 * (1 - exp(-0.002 * (n + 1))) + 0.7 * (1 - exp(-0.05 * (n + 1)))) }' \
    > "$tmp/records/mixture.txt"
# A short record with a fifth of the events in the first bin.
awk 'BEGIN { for (n = 0; n < 25; n++) printf "%.2f\n", 500 * (0.2 + 0.8 * (1 - exp(-0.1 * (n + 1)))) }' \
    > "$tmp/records/short.txt"
# Noise on the cumulative values and a stretch that decreases.
awk 'BEGIN { srand(7); for (n = 0; n < 3000; n++) {
    v = 20000 * (1 - exp(-0.004 * (n + 1))) + 60 * (rand() - 0.5)
    if (n >= 1200 && n < 1400) v -= 3 * (n - 1200)
    printf "%.3f\n", v } }' > "$tmp/records/noisy.txt"
# Close to the 32-bit limit, and a record of seven events.
awk 'BEGIN { for (n = 0; n < 8000; n++) printf "%.1f\n", 2.1e9 * (1 - exp(-0.03 * (n + 1))) }' \
    > "$tmp/records/huge.txt"
awk 'BEGIN { for (n = 0; n < 400; n++) printf "%.5f\n", 7 * (1 - exp(-0.02 * (n + 1))) }' \
    > "$tmp/records/few.txt"

status=0
i=0
for bin in "$@"; do
    case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
    i=$((i + 1))
    mkdir "$tmp/$i"
    for rec in "$tmp"/records/*.txt; do
        name=$(basename "$rec" .txt)
        # Exit status 1 is a complete run.
        printf '%s\n%s\n' "$rec" "$name.res" | (cd "$tmp/$i" && DISPLAY= WAYLAND_DISPLAY= "$bin" > /dev/null 2> "$name.err")
        rc=$?
        if [ $rc -ne 1 ]; then
            echo "determinism: $bin on $name: exit status $rc"
            sed 's/^/    /' "$tmp/$i/$name.err"
            status=1
        elif [ $i -gt 1 ] && ! cmp -s "$tmp/1/$name.res" "$tmp/$i/$name.res"; then
            echo "determinism: $bin on $name: results differ from $1:"
            diff "$tmp/1/$name.res" "$tmp/$i/$name.res" | head -n 8 | sed 's/^/    /'
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "determinism: $# builds wrote identical results for $(ls "$tmp/records" | wc -l) records"
exit $status
