#!/usr/bin/env python3
"""Checks nc_sb --deep against unar: the members' lines against those of the
files that unar unpacks.

Usage: tests/e2e/deep_unar_check.py NC_SB SCRATCH ARCHIVE...

For each archive, nc_sb --deep --print gives one block per member, headed
"==> ARCHIVE//MEMBER <=="; unar -nr unpacks the archive into SCRATCH, and
nc_sb --print --test over the files it wrote gives their blocks. Every member
at depth 1 that nc_sb examined and that unar wrote under the same path must
have the same lines (a member that is an archive: its listing, properties and
test). Members whose path is not unique or not plain ASCII, those that unar
wrote with another size than the archive keeps (a MacBinary member that it
unwraps), and archives that unar does not unpack, are left out. Prints the number of members compared; exit code 1 with
the differences named.
"""
import json
import os
import shutil
import subprocess
import sys


def blocks(text):
    """The blocks of a --print run, by their heading's path."""
    found = {}
    name = None
    for line in text.split("\n"):
        if line.startswith("==> ") and line.endswith(" <=="):
            name = line[4:-4]
            found[name] = []
        elif name is not None:
            found[name].append(line)
    for lines in found.values():
        while lines and lines[-1] == "":
            lines.pop()
    return found


def run(argv):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode(
        "utf-8", "replace")


def main():
    nc_sb, scratch, archives = sys.argv[1], sys.argv[2], sys.argv[3:]
    compared = 0
    problems = []
    for archive in archives:
        deep = blocks(run([nc_sb, "--deep", "--print", "--", archive]))
        prefix = archive + "//"
        members = {}
        for heading, lines in deep.items():
            if not heading.startswith(prefix):
                continue
            member = heading[len(prefix):]
            # Depth 1 only: unar unpacks one level.
            if "//" in member or any(line.startswith("    Not examined: ") for line in lines):
                continue
            members.setdefault(member.replace("\\", "/"), []).append(lines)
        if not members:
            continue
        # The sizes the archive keeps: where unar wrote another (it unwraps a
        # MacBinary member), the bytes are not the member's.
        sizes = {}
        for line in run([nc_sb, "--json", "--", archive]).splitlines():
            record = json.loads(line)
            for entry in record.get("archive", {}).get("members", []):
                sizes[entry["stored_path"].replace("\\", "/")] = entry["orig_size"]
        out = os.path.join(scratch, "unpacked")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        unpack = subprocess.run(["unar", "-q", "-nr", "-D", "-f", "-p", "", "-o", out, archive],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if unpack.returncode != 0:
            continue
        files = {}
        for member, seen in members.items():
            path = os.path.join(out, member)
            # A name on disk is shown as its bytes in code page 437, a member's
            # UTF-8 name as its characters: only plain ASCII names compare.
            if (len(seen) != 1 or not member.isascii() or os.path.islink(path) or
                    not os.path.isfile(path) or sizes.get(member) != os.path.getsize(path)):
                continue
            files[path] = (member, seen[0])
        if not files:
            continue
        # -r heads even one file's block.
        theirs = blocks(run([nc_sb, "--print", "--test", "-r", "-j", "1", "--"] + list(files)))
        for path, (member, lines) in files.items():
            compared += 1
            if theirs.get(path) != lines:
                problems.append("%s//%s:\n  deep:     %s\n  unpacked: %s" % (
                    archive, member, lines, theirs.get(path)))
    print(compared)
    for problem in problems[:20]:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
