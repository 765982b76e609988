#!/bin/sh
# The installed package as a user gets it:
#   sh tests/install_test.sh BUILD SOURCE
# installs BUILD to a fresh prefix; runs the installed program there, with a
# figure, which it must find in its library folder, and checks its JSON
# document against the schema; builds tests/consumer
# against the prefix (the README's library example and every installed
# header) under the compiler's default standard, and checks that the
# package gave it C++20 and none of the project's floating-point options;
# and compares the example's results file with the program's, byte for byte.
set -eu
build=$(realpath "$1")
source=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" > "$tmp/install.log"
for f in bin/vortamel lib/vortamel/vortamel-figure.so lib/libvortamel_core.a include/vortamel/version.h \
    include/vortamel/core/analysis.h lib/cmake/Vortamel/VortamelConfig.cmake share/man/man1/vortamel.1 \
    share/bash-completion/completions/vortamel; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

cd "$tmp"
cp "$source/examples/single_exp.txt" .
"$prefix/bin/vortamel" -q -o out --plot figure.svg single_exp.txt
grep -q '<svg' figure.svg || { echo "the installed program drew no figure"; exit 1; }
/usr/bin/python3 "$source/tests/json_schema_check.py" "$source/docs/vortamel.schema.json" out

# The README's library example: the first C++ block of its section "The library".
python3 - "$source/README.md" example.cpp <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read().split("\n### The library\n", 1)[1]
open(sys.argv[2], "w").write(re.search(r"\n```cpp\n(.*?\n)```\n", text, re.S).group(1))
PY
grep -q 'int main' example.cpp || { echo "no example found in the README's library section"; exit 1; }
(cd "$prefix/include" && find vortamel -name '*.h' | sort | sed 's/.*/#include <&>/') > headers.cpp

cmake -S "$source/tests/consumer" -B consumer -DCMAKE_PREFIX_PATH="$prefix" -DEXAMPLE="$tmp/example.cpp" \
    -DHEADERS="$tmp/headers.cpp" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > configure.log
cmake --build consumer > build.log || { cat build.log; exit 1; }
grep -q -- '-std=[a-z]*++20' consumer/compile_commands.json || { echo "C++20 not passed on"; exit 1; }
if grep -q -- 'fp-contract\|fast-math' consumer/compile_commands.json; then
    echo "the floating-point options reached the consumer"
    exit 1
fi
consumer/example single_exp.txt > example.results.txt
cmp example.results.txt out/single_exp.results.txt
echo "installed, built against and identical"
