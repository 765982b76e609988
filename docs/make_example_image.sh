#!/bin/sh
# Regenerate docs/example-screen.png, the screen of the example run
# (examples/single_exp.txt) as the program itself writes it. Builds nothing.
# usage: sh docs/make_example_image.sh PATH/TO/vortamel
set -e
if [ $# -ne 1 ]; then
    echo "usage: $0 PATH/TO/vortamel" >&2
    exit 2
fi
case $1 in
    /*) bin=$1 ;;
    *) bin=$PWD/$1 ;;
esac
docs=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$docs/../examples/single_exp.txt" "$tmp/"
cd "$tmp"
# Headless: no window; the key wait ends at the end of the answers.
# A complete run ends with status 1.
printf 'single_exp.txt\nresults.txt\n' | DISPLAY='' WAYLAND_DISPLAY='' "$bin" >/dev/null || [ $? -eq 1 ]
cp results.png "$docs/example-screen.png"
echo "wrote $docs/example-screen.png"
