#!/usr/bin/python3
"""The changelog and the citation file agree with the project.

    tests/release_files.py REPOSITORY

CHANGELOG.md's newest version is the one of project() in CMakeLists.txt;
CITATION.cff is valid Citation File Format YAML with the keys it requires,
its authors entities (no person's name: a "name" and none of a person's
keys), and the package's licence. Prints what does not hold, exits 1 then.
"""
import re
import sys
from pathlib import Path

import yaml

repo = Path(sys.argv[1])
wrong = []
version = re.search(r"^project\(vortamel\s+VERSION\s+(\S+)", (repo / "CMakeLists.txt").read_text(), re.M).group(1)
newest = re.search(r"^## (\S+)", (repo / "CHANGELOG.md").read_text(), re.M)
if not newest or newest.group(1) != version:
    wrong.append(f"CHANGELOG.md's newest version is {newest and newest.group(1)}, project()'s {version}")

citation = yaml.safe_load((repo / "CITATION.cff").read_text())
for key in ("cff-version", "message", "title", "authors"):
    if key not in citation:
        wrong.append(f"CITATION.cff has no {key}")
for author in citation.get("authors", []):
    if "name" not in author or {"given-names", "family-names", "orcid"} & author.keys():
        wrong.append(f"CITATION.cff: an author that is not an entity: {author}")
licence = re.search(r'^license = \{text = "([^"]+)"\}', (repo / "pyproject.toml").read_text(), re.M).group(1)
if citation.get("license") != licence:
    wrong.append(f"CITATION.cff's license {citation.get('license')}, the package's {licence}")

for w in wrong:
    print(w)
sys.exit(1 if wrong else 0)
