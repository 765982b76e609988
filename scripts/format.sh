#!/bin/sh
# Format every tracked C++ file (*.cpp, *.h) in place by .clang-format; run it
# before committing.
#   sh scripts/format.sh           format the files
#   sh scripts/format.sh --check   change nothing; list the files not formatted
#                                  and exit nonzero when there are any
# clang-format 14 by name: another version lays some constructs out otherwise.
cd "$(dirname "$0")/.." || exit 1
clang_format=clang-format-14
case "$1" in
  "") check=false ;;
  --check) check=true ;;
  *) echo "format.sh: unknown argument '$1' (usage: sh scripts/format.sh [--check])" >&2; exit 2 ;;
esac
command -v $clang_format > /dev/null || { echo "format.sh: $clang_format not found (sh scripts/deps.sh --test)" >&2; exit 1; }
files=$(git ls-files '*.cpp' '*.h') || { echo "format.sh: not a git checkout: the tracked files are not known" >&2; exit 1; }

if ! $check; then
    echo "$files" | xargs $clang_format -i
    exit
fi
bad=""
for f in $files; do
    $clang_format --dry-run --Werror "$f" > /dev/null 2>&1 || bad="$bad $f"
done
total=$(echo "$files" | wc -l)
[ -z "$bad" ] && { echo "format.sh: all $total C++ files formatted"; exit 0; }
printf '%s\n' $bad
echo "format.sh: the $(echo $bad | wc -w) files above (of $total) are not formatted by .clang-format;" \
    "sh scripts/format.sh formats them"
exit 1
