#!/usr/bin/python3
"""The manual page and the bash completion tell what the program does.

    tests/manual_and_completion.py PROGRAM MANUAL COMPLETION

man -l renders MANUAL with its synopsis, every long option of PROGRAM's
--help and the version of --version. The completion, sourced by bash,
offers every long option of the help, the fixed values of the options that
have them, folders for a folder and nothing for a number. Exits 1 on the
first that does not hold.
"""
import os
import re
import subprocess
import sys
import tempfile

program, manual, completion = map(os.path.abspath, sys.argv[1:4])
help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
version = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout.split()[1]
long_options = sorted(set(re.findall(r"^ +(?:-[a-z], )?(--[a-z-]+)", help_text, re.M)))
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


# The page as man shows it, on lines wide enough that no option is hyphenated.
shown = subprocess.run(["man", "-l", manual], capture_output=True, text=True,
                       env={**os.environ, "MANPAGER": "cat", "MANWIDTH": "250", "LC_ALL": "C.UTF-8"})
check(shown.returncode == 0, f"man -l {manual}: status {shown.returncode}: {shown.stderr}")
page = re.sub(r".\x08", "", shown.stdout)
check(re.search(r"^SYNOPSIS\n +vortamel \[OPTIONS\] RECORD\.\.\.$", page, re.M), "no synopsis:\n" + page[:600])
for section in ("NAME", "DESCRIPTION", "ENVIRONMENT", "FILES"):
    check(re.search(f"^{section}$", page, re.M), f"no section {section}")
for option in long_options:
    check(re.search(rf"(^|\s){option}\b", page), f"{option} not in the manual page")
check(f"vortamel {version}" in page, f"the manual page is not of version {version}")

# COMP_WORDS as bash makes them (it splits at '='), in a folder of one
# record file and one folder.
CASES = [
    (["--ti"], ["--time-column", "--time-unit"]),
    (["--"], long_options),
    (["--time-unit", "m"], ["min", "ms"]),
    (["--time-unit", "=", "p"], ["ps"]),
    (["--start", "p"], ["peak", "peak+"]),
    (["--background", ""], ["range:", "tail:"]),
    (["--rebin", "a"], ["auto"]),
    (["-o", ""], ["outputs"]),
    (["--summary", "r"], ["record.txt"]),
    (["--jobs", ""], []),
    (["--column", ""], []),
    (["--counts", "r"], ["record.txt"]),
]
with tempfile.TemporaryDirectory() as folder:
    open(os.path.join(folder, "record.txt"), "w").close()
    os.mkdir(os.path.join(folder, "outputs"))
    for words, want in CASES:
        script = (f'source "$1"; COMP_WORDS=("$2" "${{@:3}}"); COMP_CWORD={len(words)}; _vortamel; '
                  'printf "%s\\n" "${COMPREPLY[@]}"')
        done = subprocess.run(["bash", "-c", script, "bash", completion, program, *words], cwd=folder,
                              capture_output=True, text=True)
        got = sorted(filter(None, done.stdout.split("\n")))
        check(done.returncode == 0 and got == sorted(want), f"completing {words}: {got}, not {sorted(want)}")
    check(subprocess.run(["bash", "-c", 'source "$1"; complete -p vortamel', "bash", completion],
                         capture_output=True).returncode == 0, "the completion is not registered for vortamel")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
