#!/usr/bin/env python3
"""Checks nc_sb --json output against doc/nc_sb.schema.json.

Usage: scripts/check_nc_sb_json.py [FILE]   (default: standard input)

Every line must be one whole JSON object, valid UTF-8, that the schema
accepts (Python's json and jsonschema, Debian's python3-jsonschema). Prints
the number of objects; exit code 0 when all hold, 1 with the first problems
named otherwise.
"""
import json
import sys
from pathlib import Path

import jsonschema

SCHEMA = Path(__file__).resolve().parent.parent / "doc" / "nc_sb.schema.json"


def main():
    schema = json.loads(SCHEMA.read_text(encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    data = Path(sys.argv[1]).read_bytes() if len(sys.argv) > 1 else sys.stdin.buffer.read()
    problems = []
    if data and not data.endswith(b"\n"):
        problems.append("the output does not end in a line end")
    lines = data.split(b"\n")[:-1] if data.endswith(b"\n") else data.split(b"\n")
    for number, raw in enumerate(lines, 1):
        try:
            record = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as error:
            problems.append("line %d: no JSON object: %s" % (number, error))
            continue
        if not isinstance(record, dict):
            problems.append("line %d: not an object" % number)
            continue
        for error in validator.iter_errors(record):
            problems.append("line %d (%s): %s at %s" % (number, record.get("path"), error.message,
                                                        "/".join(str(p) for p in error.path)))
    for text in problems[:20]:
        print(text, file=sys.stderr)
    print(len(lines))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
