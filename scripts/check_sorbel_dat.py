#!/usr/bin/env python3
"""Checks that an extension table (default data/SORBEL.DAT) is well formed.

Every line ends in CR LF and the file has no Ctrl-Z; every line that is not
a comment has a blank in column 4 and a description of 1 to 40 characters
(more would be cut when loaded) in plain ASCII; no key appears twice in the
same case (a later line would silently hide an earlier one); there are at
least 200 entries and fewer than 1024. Exit code 0 when all holds.
"""
import sys
from pathlib import Path

MIN_ENTRIES = 200
MAX_ENTRIES = 1023  # the loader takes 1024; keep room for the user's own
TEXT_MAX = 40
LINE_READ = 50


def check(path):
    data = Path(path).read_bytes()
    problems = []

    def problem(number, text):
        problems.append(f"{path}:{number}: {text}")

    if b"\x1a" in data:
        problem(0, "contains Ctrl-Z, which ends the file early")
    if not data.endswith(b"\r\n"):
        problem(0, "last line does not end in CR LF")
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    keys = {}
    entries = 0
    for number, raw in enumerate(lines, start=1):
        if b"\n" in raw or b"\r" in raw:
            problem(number, "line end is not CR LF")
            continue
        if any(b < 0x20 or b > 0x7E for b in raw):
            problem(number, "character outside printable ASCII")
            continue
        line = raw.decode("ascii")
        if line.startswith(":"):
            continue
        if len(line) < 4 or line[3] != " ":
            problem(number, f"no blank in column 4: {line!r}")
            continue
        key, text = line[:3], line[4:]
        name = key.rstrip()
        if not name or " " in name:
            problem(number, f"extension {key!r} is not padded on the right")
        elif name != name.upper() and name != name.lower():
            problem(number, f"extension {key!r} mixes upper and lower case")
        if not text or text != text.strip():
            problem(number, f"description empty or with outer blanks: {text!r}")
        if len(text) > TEXT_MAX or len(line) > LINE_READ:
            problem(number, f"description of {len(text)} characters: {text!r}")
        if key in keys:
            problem(number, f"extension {key!r} already on line {keys[key]}")
        keys[key] = number
        entries += 1
    if not MIN_ENTRIES <= entries <= MAX_ENTRIES:
        problem(0, f"{entries} entries, want {MIN_ENTRIES} to {MAX_ENTRIES}")
    return entries, problems


def main():
    default = Path(__file__).resolve().parent.parent / "data" / "SORBEL.DAT"
    path = sys.argv[1] if len(sys.argv) > 1 else str(default)
    entries, problems = check(path)
    for text in problems:
        print(text, file=sys.stderr)
    verdict = f"{len(problems)} problems" if problems else "all well formed"
    print(f"{path}: {entries} entries, {verdict}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
