#!/usr/bin/env python3
"""Checks the counts and versions of nc_sb --json against a reading of its own.

Usage: nc_sb --json FILE... | tests/e2e/kind_facts_check.py

For each record of a kind whose counts or version the facts carry, reads the
file's header here with struct (not nc_sb's code) and, where `file -b` names
the value, takes file's word too; every value must agree with the record's.
Prints the number of records checked; exit code 1 with the differences named.
"""
import json
import re
import struct
import subprocess
import sys

TPU_VERSIONS = {b"0": "4.0", b"5": "5.0", b"6": "5.5", b"9": "6.0", b"Q": "7.0"}


def file_says(path):
    return subprocess.run(["file", "-b", path], capture_output=True, text=True).stdout


def dbf(path, data):
    records = struct.unpack_from("<I", data, 4)[0]
    header = struct.unpack_from("<H", data, 8)[0]
    fields = 0
    for at in range(32, min(header, len(data)), 32):
        if data[at] == 0x0D:
            break
        fields += 1
    want = {"records": records, "fields": fields,
            "last_update": "%04d-%02d-%02d" % (1900 + data[1], data[2], data[3])}
    said = file_says(path)
    match = re.search(r"(no|\d+) records? \*", said)
    if match:
        want["file records"] = 0 if match.group(1) == "no" else int(match.group(1))
    match = re.search(r"update-date (\d+)-(\d+)-(\d+)", said)
    if match:
        y, m, d = (int(g) for g in match.groups())
        want["file last_update"] = "%04d-%02d-%02d" % (1900 + y, m, d)
    return want


def midi(path, data):
    fmt, tracks = struct.unpack_from(">HH", data, 8)
    want = {"midi_format": fmt, "tracks": tracks}
    match = re.search(r"format (\d+)\) using (\d+) tracks", file_says(path))
    if match:
        want["file midi_format"], want["file tracks"] = int(match.group(1)), int(match.group(2))
    return want


def guide(path, data):
    return {"menus": struct.unpack_from("<H", data, 6)[0]}


def tpu(path, data):
    return {"version": TPU_VERSIONS[data[3:4]]} if data[3:4] in TPU_VERSIONS else {}


def bgi(path, data):
    match = re.search(r"BGI Device Driver \([^)]*\) (\d+\.\d+)", file_says(path))
    return {"file version": match.group(1)} if match else {}


def wordperfect(path, data):
    product, file_type, major, minor = data[8], data[9], data[10], data[11]
    want = {"product": product, "file_type": file_type, "version": "%d.%d" % (major, minor)}
    match = re.search(r"WordPerfect document, v(\d+)\.(\d+)", file_says(path))
    if match:
        want["file minor version"] = int(match.group(2))
    return want


def flic(path, data):
    frames, width, height, depth = struct.unpack_from("<HHHH", data, 6)
    want = {"frames": frames, "width": width, "height": height, "bits_per_pixel": depth}
    match = re.search(r"animation, (\d+)x(\d+)x(\d+), (\d+) frames", file_says(path))
    if match:
        w, h, d, n = (int(g) for g in match.groups())
        want.update({"file width": w, "file height": h, "file bits_per_pixel": d, "file frames": n})
    return want


def voice(path, data):
    if not data.startswith(b"Creative Voice File"):
        return {}
    want = {"version": "%d.%02d" % (data[23], data[22])}
    match = re.search(r"version (\d+\.\d+)", file_says(path))
    if match:
        want["file version"] = match.group(1)
    return want


def truetype(path, data):
    want = {"tables": struct.unpack_from(">H", data, 4)[0], "version": "1.0"}
    match = re.search(r"(\d+) tables", file_says(path))
    if match:
        want["file tables"] = int(match.group(1))
    return want


READERS = {"dbf": dbf, "midi": midi, "norton_guide": guide, "tpu": tpu,
           "bgi": bgi, "wordperfect": wordperfect, "flic": flic,
           "data_file": voice, "truetype": truetype}


def main():
    checked = 0
    problems = []
    for line in sys.stdin:
        record = json.loads(line)
        reader = READERS.get(record.get("kind"))
        if reader is None:
            continue
        path = record["path"]
        with open(path, "rb") as f:
            data = f.read(65536) + bytes(32)
        facts = record["facts"]
        for key, value in reader(path, data).items():
            # "file KEY": the value as file -b gives it.
            got = facts.get(key.split(" ")[-1]) if key.startswith("file ") else facts.get(key)
            if key == "file minor version":
                got = int(facts["version"].split(".")[1])
            if got != value:
                problems.append("%s: %s is %r, here %r" % (path, key, got, value))
        checked += 1
    for text in problems[:20]:
        print(text, file=sys.stderr)
    print(checked)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
