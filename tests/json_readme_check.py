"""The documentation's account of the JSON document names the fields the
schema has, and no other: every key of the example under the heading
`NAME.json` is a property of the schema (or one of its patterns, as the
bands' NAME_sd), and every property of the schema is a key there.

    json_readme_check.py DOCUMENT SCHEMA

DOCUMENT is the Markdown file that holds the section (docs/outputs.md).
"""

from __future__ import annotations

import json
import re
import sys
from pathlib import Path

HEADING = re.compile(r"^(#+) `NAME\.json`\s*$")
KEY = re.compile(r'"([A-Za-z_][A-Za-z0-9_-]*)"\s*:')


def section_keys(document: Path) -> set[str]:
    """The keys of the example (fenced or indented) in the section on NAME.json."""
    lines = document.read_text(encoding="utf-8").splitlines()
    starts = [(i, m.group(1)) for i, line in enumerate(lines) if (m := HEADING.match(line))]
    if len(starts) != 1:
        sys.exit(f"{document}: {len(starts)} headings `NAME.json`, not one")
    first, level = starts[0]
    keys = set()
    fenced = False
    for line in lines[first + 1:]:
        if line.startswith("```"):
            fenced = not fenced
            continue
        if not fenced and re.match(rf"^#{{1,{len(level)}}} ", line):
            break
        if fenced or line.startswith("    "):
            keys.update(KEY.findall(line.split("//")[0]))
    if not keys:
        sys.exit(f"{document}: the section `NAME.json` gives no example's keys")
    return keys


def schema_names(node, names: set[str], patterns: set[str]) -> None:
    """Every property name and pattern anywhere in the schema."""
    if isinstance(node, dict):
        names.update(node.get("properties", {}))
        patterns.update(node.get("patternProperties", {}))
        for value in node.values():
            schema_names(value, names, patterns)
    elif isinstance(node, list):
        for value in node:
            schema_names(value, names, patterns)


def main(document: str, schema: str) -> int:
    keys = section_keys(Path(document))
    names: set[str] = set()
    patterns: set[str] = set()
    schema_names(json.loads(Path(schema).read_text()), names, patterns)
    unknown = sorted(k for k in keys - names if not any(re.fullmatch(p, k) for p in patterns))
    untold = sorted(names - keys)
    for k in unknown:
        print(f"{document}: the section `NAME.json` gives \"{k}\", which {schema} does not have")
    for k in untold:
        print(f"{document}: the section `NAME.json` does not give \"{k}\" of {schema}")
    print(f"{len(keys)} keys in {document}, {len(names)} properties in {schema}")
    return 1 if unknown or untold else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: json_readme_check.py DOCUMENT SCHEMA")
    sys.exit(main(*sys.argv[1:]))
