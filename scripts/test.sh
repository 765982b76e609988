#!/bin/sh
# Install what is missing, build and check:
#   sh scripts/test.sh         every step below
#   sh scripts/test.sh quick   release, python and format only (a few minutes)
# The steps:
#   release     the Release build and its whole test suite
#   python      the Python package from its sdist: a wheel built from it offline and installed into a fresh
#               venv (build-python/venv; tests/sdist_test.sh checks it there against the Release build's
#               program), and the package's tests (pytest) in that venv
#   format      every tracked C++ file laid out as .clang-format says (scripts/format.sh formats them)
#   sanitize    the test suite again under AddressSanitizer + UndefinedBehaviorSanitizer (but the statistical
#               tests, labelled statistics: the stages they measure run in the command line's tests there)
#   threads     the analysis core and the readers alone, built with the display switched off, and their
#               tests (but the statistical ones) under ThreadSanitizer
#   fuzz        the libFuzzer targets (clang, with the sanitizers), each for a bounded time
#   determinism the Release build, the sanitizers' Debug build and clang's write byte-identical results files
#   valgrind    memcheck on one whole run of the Release build
#   clang-tidy, cppcheck  static checks of core/, io/, readers/, report/, display/, figure/, driver/ and python/
# Ends with a summary; exits nonzero when any step fails.
#
# FUZZ_SECONDS (default 40) sets how long each fuzz target runs.
case "$#:$1" in
  0:) quick=false ;;
  1:quick) quick=true ;;
  *) echo "test.sh: unknown argument '$*' (usage: sh scripts/test.sh [quick])" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.." || exit 1
sh scripts/deps.sh --test || { echo "test.sh: installing the packages failed"; exit 1; }

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-40}
logs=build-logs
mkdir -p "$logs"
summary=""
failures=0
passed=0   # tests of both CTest runs, and each other step as one
failed=0
start=$(date +%s)

# pytest_count WORDS LINE: the sum of the counts before WORDS in pytest's
# closing LINE, as "1 failed, 95 passed, 1 error in 3.40s".
pytest_count() {
    echo "$2" | awk -v words="$1" '{ for (i = 2; i <= NF; i++) if ($i ~ "^(" words ")") n += $(i - 1) } END { print n + 0 }'
}

# step NAME COMMAND...: run a step with its output in build-logs/NAME.log.
step() {
    name=$1
    shift
    t0=$(date +%s)
    echo "== $name"
    if "$@" > "$logs/$name.log" 2>&1; then
        result=passed
    else
        result=FAILED
        failures=$((failures + 1))
        echo "-- $name failed; the end of $logs/$name.log:"
        tail -n 40 "$logs/$name.log" | sed 's/^/   /'
    fi
    summary="$summary$(printf '%-12s %-7s %5ss' "$name" "$result" $(($(date +%s) - t0)))
"
    # CTest's own closing line, and its counts for the total below.
    counts=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/$name.log")
    if [ -n "$counts" ]; then
        echo "   $counts"
        total=$(echo "$counts" | sed -E 's/.* out of ([0-9]+).*/\1/')
        bad=$(echo "$counts" | sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/')
        passed=$((passed + total - bad))
        failed=$((failed + bad))
    # pytest's closing line ("2 failed, 95 passed in 3.40s"), and its counts.
    elif tests=$(grep -E '(^|[ =])[0-9]+ (passed|failed|errors?)(, .*)? in [0-9.]+s' "$logs/$name.log" | tail -n 1) &&
        [ -n "$tests" ]; then
        echo "   $tests"
        passed=$((passed + $(pytest_count passed "$tests")))
        failed=$((failed + $(pytest_count 'failed|error' "$tests")))
    elif [ $result = passed ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
}
skip() {
    summary="$summary$(printf '%-12s %-7s (%s)' "$1" skipped "$2")
"
    failures=$((failures + 1))
}

configure_build() {   # DIR CMAKE-ARGS...: configure and build everything in DIR
    dir=$1
    shift
    cmake -S . -B "$dir" "$@" && cmake --build "$dir" -j"$jobs"
}

release() {
    # The options are given in full: scripts/run.sh configures the same
    # directory without tests, and CMake would keep its cached choice.
    # The Python module is built here too, so that the static checks see its sources.
    configure_build build -DCMAKE_BUILD_TYPE=Release -DVORTAMEL_TESTS=ON -DVORTAMEL_BENCH=ON \
        -DVORTAMEL_SANITIZE=OFF -DVORTAMEL_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3 \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON &&
        ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"
}
python_package() {
    sh tests/sdist_test.sh build/vortamel build-python/venv &&
        VORTAMEL_PROGRAM=build/vortamel PYTHONDONTWRITEBYTECODE=1 \
            build-python/venv/bin/python -m pytest -q -p no:cacheprovider tests/python
}
sanitize() {
    configure_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVORTAMEL_SANITIZE=ON -DVORTAMEL_TESTS=ON \
        -DVORTAMEL_BENCH=OFF &&
        UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$jobs" \
            -LE statistics
}
threads() {
    configure_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORTAMEL_TSAN=ON -DVORTAMEL_TESTS=ON \
        -DVORTAMEL_BENCH=OFF -DVORTAMEL_DISPLAY=OFF &&
        TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure --no-tests=error -j"$jobs" \
            -LE statistics
}

# Each target starts from the seed corpus in the repository (copied, so that
# what the fuzzer adds stays in the build directory) and stops at the first
# finding, which it writes to build-fuzz/findings/.
fuzz_run() {   # TARGET MAX_LEN
    rm -rf "build-fuzz/corpus-$1"
    cp -r "tests/fuzz/corpus/${1#fuzz_}" "build-fuzz/corpus-$1"
    mkdir -p build-fuzz/findings
    "build-fuzz/tests/fuzz/$1" -max_total_time="$fuzz_seconds" -max_len="$2" -len_control=0 -timeout=60 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ "build-fuzz/corpus-$1"
}
fuzz() {
    CC=clang CXX=clang++ configure_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORTAMEL_FUZZ=ON \
        -DVORTAMEL_TESTS=OFF -DVORTAMEL_BENCH=OFF || return 1
    # The three targets side by side, one core each: 40 s each by default,
    # the core time two targets of 60 s took.
    fuzz_run fuzz_record 4096 > "$logs/fuzz_record.log" 2>&1 &
    record_pid=$!
    fuzz_run fuzz_options 256 > "$logs/fuzz_options.log" 2>&1 &
    options_pid=$!
    fuzz_run fuzz_analysis 512 > "$logs/fuzz_analysis.log" 2>&1
    analysis=$?
    wait $record_pid
    record=$?
    wait $options_pid
    options=$?
    for t in fuzz_record fuzz_analysis fuzz_options; do
        echo "$t: $(grep -E '^Done [0-9]+ runs' "$logs/$t.log" || echo 'stopped early')"
    done
    [ $record -eq 0 ] || { echo "fuzz_record found a fault:"; tail -n 60 "$logs/fuzz_record.log"; }
    [ $analysis -eq 0 ] || { echo "fuzz_analysis found a fault:"; tail -n 60 "$logs/fuzz_analysis.log"; }
    [ $options -eq 0 ] || { echo "fuzz_options found a fault:"; tail -n 60 "$logs/fuzz_options.log"; }
    [ $record -eq 0 ] && [ $analysis -eq 0 ] && [ $options -eq 0 ]
}

# clang's build of the fuzz step joins the three when it is there.
determinism() {
    sh tests/determinism.sh . build/vortamel build-sanitize/vortamel \
        $([ -x build-fuzz/vortamel ] && echo build-fuzz/vortamel)
}

# One whole run of the example; the program's own exit status is 1.
memcheck() {
    tmp=$(mktemp -d)
    printf '%s\n%s\n' "$(pwd)/examples/single_exp.txt" "$tmp/results.txt" |
        DISPLAY= WAYLAND_DISPLAY= valgrind --error-exitcode=99 --leak-check=full \
            --errors-for-leak-kinds=definite,indirect build/vortamel > /dev/null
    rc=$?
    lines=$(wc -l < "$tmp/results.txt")
    rm -rf "$tmp"
    echo "valgrind: exit status $rc, results file of $lines lines"
    [ $rc -eq 1 ] && [ "$lines" -eq 848 ]
}

tidy() {
    run-clang-tidy -p build -j "$jobs" -quiet "$(pwd)/(core|io|readers|report|display|figure|driver|python)/"
}
cppcheck_run() {
    cppcheck --project=build/compile_commands.json -ibuild -itests --enable=warning,performance,portability \
        --inline-suppr --suppress=missingIncludeSystem --error-exitcode=1 -q -j "$jobs"
}

step release release
if [ -x build/vortamel ]; then step python python_package; else skip python "no Release build"; fi
step format sh scripts/format.sh --check
if ! $quick; then
    step sanitize sanitize
    step threads threads
    step fuzz fuzz
    if [ -x build/vortamel ] && [ -x build-sanitize/vortamel ]; then
        step determinism determinism
    else
        skip determinism "a build failed"
    fi
    if [ -x build/vortamel ]; then step valgrind memcheck; else skip valgrind "no Release build"; fi
    if [ -f build/compile_commands.json ]; then
        step clang-tidy tidy
        step cppcheck cppcheck_run
    else
        skip clang-tidy "no Release build"
        skip cppcheck "no Release build"
    fi
fi

echo
echo "== summary ($(($(date +%s) - start)) s in all; logs in $logs/)"
printf '%s' "$summary"
if [ $failures -ne 0 ]; then
    echo "test.sh: $failures step(s) did not pass"
else
    echo "test.sh: all steps passed"
fi
echo "total: $passed passed, $failed failed"
[ $failures -eq 0 ]
