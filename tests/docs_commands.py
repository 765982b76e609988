#!/usr/bin/python3
"""The commands of the README and of docs/ run as written, and their links lead somewhere.

Usage: docs_commands.py PROGRAM REPOSITORY

Every fenced `sh` block and every `console` transcript of README.md and
docs/*.md is run, a page's blocks in order in one scratch folder of its own
(a `cd` in one block holds for the next, as in a terminal), with PROGRAM as
`vortamel` on the PATH, `/path/to/vortamel/build/vortamel` standing for
PROGRAM and `/path/to/vortamel` for REPOSITORY, no display, and TMPDIR in
the scratch folder. The line just before a block's fence may say more:

    <!-- not run: WHY -->              the block is not run (installs, builds, needs files
                                       the repository does not hold)
    <!-- checked: status N -->         a sh block ends with status N (else 0)
    <!-- checked: writes FILE... -->   ... and leaves these files (from the folder it ends in)
    <!-- checked: lines of FILE -->    a text block: its lines, blanks evened out, stand
                                       one after another in FILE, written by a block before

Clauses of `checked` are joined by `;`. A console transcript's commands
start with `$ `; the lines after a command are its standard output and then
its standard error, each line whole, `...` standing for any text; `$?` is
the previous command's status. Every relative link and image must name a
file of the repository, and a link's `#anchor` a heading of its page.
Prints what does not hold and exits 1 then.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

program, repo = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
pages = [repo / "README.md"] + sorted((repo / "docs").glob("*.md"))
wrong = []
FENCE = re.compile(r"^( *)```(\S*)\s*$")
MARKER = re.compile(r"^\s*<!-- (not run|checked): (.+?) -->\s*$")
TIMEOUT = 300  # seconds a block may take; the slowest writes a few analyses and figures


def blocks(path):
    """(line number, info string, marker kind, marker text, lines) of each fenced block."""
    lines = path.read_text(encoding="utf-8").split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        indent, info, start = len(m.group(1)), m.group(2), i
        body = []
        i += 1
        while i < len(lines) and lines[i].strip() != "```":
            body.append(lines[i][indent:])
            i += 1
        marker = MARKER.match(lines[start - 1]) if start else None
        if start and lines[start - 1].lstrip().startswith("<!--") and not marker:
            wrong.append(f"{path.name}:{start}: a comment before the block that says neither 'not run:' nor 'checked:'")
        yield start + 1, info, marker and marker.group(1), marker and marker.group(2), body
        i += 1


def slug(heading):
    """The anchor a heading gets: lower case, its punctuation dropped, blanks as hyphens."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower().replace("`", ""))
    return text.replace(" ", "-")


def check_links(path):
    text = path.read_text(encoding="utf-8")
    prose = re.sub(r"^( *)```.*?^\1```", "", text, flags=re.S | re.M)
    prose = re.sub(r"`[^`\n]*`", "", prose)
    for target in re.findall(r"\]\(([^)\s]+)\)", prose):
        if re.match(r"[a-z]+:", target):
            continue
        file, _, anchor = target.partition("#")
        dest = (path.parent / file).resolve() if file else path
        if not dest.exists():
            wrong.append(f"{path.name}: the link {target} names no file")
        elif anchor and dest.suffix == ".md":
            headings = re.findall(r"^#+ (.+)$", re.sub(r"^```.*?^```", "", dest.read_text(encoding="utf-8"),
                                                         flags=re.S | re.M), re.M)
            if anchor not in {slug(h) for h in headings}:
                wrong.append(f"{path.name}: the link {target}: {dest.name} has no heading of that anchor")


def substitute(command):
    return command.replace("/path/to/vortamel/build/vortamel", str(program)).replace("/path/to/vortamel", str(repo))


class Session:
    """One page's commands, run one after another as in one terminal."""

    def __init__(self, scratch):
        self.cwd = scratch / "work"
        self.cwd.mkdir()
        (scratch / "tmp").mkdir()
        (scratch / "bin").mkdir()
        (scratch / "bin" / "vortamel").symlink_to(program)
        self.where = scratch / "cwd"
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(PATH=f"{scratch / 'bin'}:{os.environ.get('PATH', '/usr/bin:/bin')}", TMPDIR=str(scratch / "tmp"))
        self.status = 0

    def run(self, script, strict):
        """Runs script in the current folder; returns its status, output and errors."""
        prelude = f"trap 'pwd > \"{self.where}\"' EXIT\n" + ("" if strict else f"(exit {self.status})\n")
        run = subprocess.run(["sh", "-ec" if strict else "-c", prelude + substitute(script)], cwd=self.cwd, env=self.env,
                             capture_output=True, text=True, timeout=TIMEOUT)
        self.cwd = Path(self.where.read_text().strip())
        self.status = run.returncode
        return run


def matches(pattern, line):
    return re.fullmatch(".*".join(re.escape(part) for part in pattern.split("...")), line) is not None


def check_console(where, session, body):
    commands = []
    for line in body:
        if line.startswith("$ "):
            commands.append((line[2:], []))
        elif commands and commands[-1][0].endswith("\\"):
            commands[-1] = (commands[-1][0] + "\n" + line, [])
        elif commands:
            commands[-1][1].append(line)
        else:
            wrong.append(f"{where}: a console block must start with a '$ ' command")
            return
    for command, expected in commands:
        run = session.run(command, strict=False)
        got = run.stdout.splitlines() + run.stderr.splitlines()
        if len(got) != len(expected) or not all(matches(e, g) for e, g in zip(expected, got)):
            wrong.append(f"{where}: '$ {command}' printed\n  " + "\n  ".join(got) +
                         "\nwhere the page shows\n  " + "\n  ".join(expected))


def check_sh(where, session, body, clauses):
    run = session.run("\n".join(body) + "\n", strict=True)
    want = int(clauses.get("status", "0"))
    if run.returncode != want:
        wrong.append(f"{where}: ended with status {run.returncode}, not {want}:\n{run.stderr}")
    for name in clauses.get("writes", "").split():
        if not (session.cwd / name).is_file():
            wrong.append(f"{where}: wrote no {name} (in {session.cwd})")


def check_lines(where, session, body, name):
    even = lambda line: " ".join(line.split())
    path = session.cwd / name
    got = [even(line) for line in path.read_text().splitlines()] if path.is_file() else []
    at = 0
    for runs in "\n".join(even(line) for line in body if line.strip()).split("\n...\n"):
        want = runs.split("\n")
        found = next((i for i in range(at, len(got) - len(want) + 1) if got[i:i + len(want)] == want), None)
        if found is None:
            wrong.append(f"{where}: these lines are not in {name}, one after another: {want[0]!r} ...")
            return
        at = found + len(want)


ran = skipped = 0
for page in pages:
    check_links(page)
    scratch = Path(tempfile.mkdtemp(prefix="docs-commands-"))
    try:
        session = Session(scratch)
        for line, info, kind, text, body in blocks(page):
            where = f"{page.relative_to(repo)}:{line}"
            if kind == "not run":
                skipped += 1
                continue
            clauses = {}
            for clause in (text or "").split(";") if kind == "checked" else []:
                m = re.fullmatch(r"\s*(status|writes|lines of) (.+?)\s*", clause)
                if not m:
                    wrong.append(f"{where}: '{clause.strip()}' is no clause of 'checked:'")
                    continue
                clauses[m.group(1)] = m.group(2)
            if info == "sh":
                check_sh(where, session, body, clauses)
            elif info == "console":
                check_console(where, session, body)
            elif "lines of" in clauses:
                check_lines(where, session, body, clauses["lines of"])
            else:
                continue
            ran += 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

if ran == 0:
    wrong.append("no block of the pages was run")
for w in wrong:
    print(w)
print(f"{ran} blocks run and checked, {skipped} marked not run, on {len(pages)} pages")
sys.exit(1 if wrong else 0)
