#!/usr/bin/env python3
"""Checks that nc_sb --deep --json gives one record per member.

Usage: nc_sb --deep --json ... | tests/e2e/deep_records_check.py DEPTH

Every archive record (of a file on disk, or of a member above DEPTH) must be
followed, before the next file's record, by one record for each of its
members that is no directory (every member that holds bytes, at least), in
the order of its listing, each with the archive's member chain and its own
stored path; each record's depth is the length of its chain. Prints the number of member records; exit code 1
with the differences named.
"""
import json
import sys


def main():
    limit = int(sys.argv[1])
    records = [json.loads(line) for line in sys.stdin.buffer.read().decode("utf-8").splitlines()]
    problems = []
    members = 0
    for index, record in enumerate(records):
        chain = record.get("member", [])
        if "member" in record:
            members += 1
            if record["depth"] != len(chain):
                problems.append("%s %s: depth %d" % (record["path"], chain, record["depth"]))
        if record.get("what") != "archive" or len(chain) > limit:
            continue
        listed = [m["stored_path"] for m in record["archive"]["members"]]
        holding = [m["stored_path"] for m in record["archive"]["members"] if m["orig_size"] > 0]
        got = []
        for later in records[index + 1:]:
            if later.get("path") != record["path"] or "member" not in later:
                break
            inner = later["member"]
            if len(inner) == len(chain) + 1 and inner[:len(chain)] == chain:
                got.append(inner[-1])
        # The records follow the listing's order; a directory (which the
        # listing shows with the others) has none, a member with bytes has.
        order = iter(listed)
        if not all(name in order for name in got) or any(name not in got for name in holding):
            problems.append("%s %s: members %s, records %s" % (record["path"], chain, listed[:5],
                                                              got[:5]))
    print(members)
    for problem in problems[:20]:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
