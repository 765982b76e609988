#!/usr/bin/python3
"""Each folder of the code includes only from the folders below it.

    tests/include_directions.py REPOSITORY

The layers, from the bottom: the analysis core; the file writer and
message helpers; the readers; the reports; the screen and the figure; the
front ends (python/ runs the program of driver/ too). vortamel/ is the generated version header, which all may see.
Prints every include that points the wrong way and exits 1 if there is one.
"""
import re
import sys
from pathlib import Path

ALLOWED = {
    "core": {"core"},
    "io": {"io"},
    "readers": {"core", "io", "readers"},
    "report": {"core", "io", "readers", "report"},
    "display": {"core", "io", "display"},
    "figure": {"core", "report", "figure"},
    "driver": {"core", "io", "readers", "report", "display", "figure", "driver"},
    "python": {"core", "io", "readers", "report", "driver", "python"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)


def main():
    repo = Path(sys.argv[1])
    wrong = []
    for folder, allowed in ALLOWED.items():
        for f in sorted((repo / folder).rglob("*")):
            if f.suffix not in (".cpp", ".h"):
                continue
            for target in INCLUDE.findall(f.read_text()):
                if target != "vortamel" and target not in allowed:
                    wrong.append(f"{f.relative_to(repo)} includes {target}/")
    for w in wrong:
        print(w)
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
