"""Every JSON document given checked against the schema of the program's
JSON document (docs/vortamel.schema.json), by Debian's python3-jsonschema.

    json_schema_check.py SCHEMA PATH...

A PATH is a document or a folder, searched for *.json. Each fault is said
as "FILE: /path/in/the/document: what is wrong"; the exit status is 1 when
there is one, else 0. The tests' documents are kept for it by
tests/json_kept.h (C++) and tests/python/conftest.py (Python).
"""

from __future__ import annotations

import json
import sys
from pathlib import Path

import jsonschema


def validator(schema_path: Path) -> jsonschema.protocols.Validator:
    schema = json.loads(schema_path.read_text())
    cls = jsonschema.validators.validator_for(schema)
    cls.check_schema(schema)
    return cls(schema)


def pointer(path) -> str:
    """The place in a document as a JSON pointer: /refined/summary/k_median."""
    return "/" + "/".join(str(p).replace("~", "~0").replace("/", "~1") for p in path)


def faults(check: jsonschema.protocols.Validator, document: Path) -> list[str]:
    """What is wrong with one document, each as FILE: POINTER: MESSAGE."""
    try:
        text = document.read_text(encoding="utf-8")
    except UnicodeDecodeError as e:
        return [f"{document}: not UTF-8: {e}"]
    return text_faults(check, text, str(document))


def text_faults(check: jsonschema.protocols.Validator, text: str, name: str) -> list[str]:
    """What is wrong with a document's text, each as NAME: POINTER: MESSAGE."""
    try:
        value = json.loads(text)
    except ValueError as e:
        return [f"{name}: not JSON: {e}"]
    errors = sorted(check.iter_errors(value), key=lambda e: list(map(str, e.absolute_path)))
    return [f"{name}: {pointer(e.absolute_path)}: {e.message[:300]}" for e in errors]


def documents(paths: list[Path]) -> list[Path]:
    found = []
    for p in paths:
        # A folder of kept documents that no test made holds none.
        found += sorted(p.rglob("*.json")) if p.is_dir() else [p] if p.exists() else []
    return found


def main(argv: list[str]) -> int:
    if len(argv) < 3:
        print("usage: json_schema_check.py SCHEMA PATH...", file=sys.stderr)
        return 2
    check = validator(Path(argv[1]))
    found = documents([Path(a) for a in argv[2:]])
    bad = 0
    for d in found:
        said = faults(check, d)
        bad += bool(said)
        for line in said:
            print(line)
    print(f"{len(found)} JSON documents checked against {argv[1]}: {bad} with faults")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
