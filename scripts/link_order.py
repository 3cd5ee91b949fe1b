#!/usr/bin/env python3
"""Writes src/link_order.txt: the functions nc_sb runs and the data it writes,
in the order the linker is to place them.

A file manager starts nc_sb once for every file, and most of such a run is
the system mapping the program's pages: every page of code it touches is
read in with its neighbours, and every page of data it writes is copied or
cleared for it. With what it uses side by side, one run touches a few
hundred kilobytes of code and a few pages of data instead of most of them.

The functions come from callgrind (package valgrind) over a build of nc_sb:
first one small file, so that what every run needs comes first, then every
test fixture, so that what each kind needs follows. Functions that glibc
picks by processor (memchr and the like) are listed with all their
variants, as valgrind's processor is not the one that runs the program.
The data are the variables of the program's writable segments that the
same small file's run touches, in the order it first touches them, as
valgrind's lackey traces them. Names no longer in the program are ignored
by the linker, so a stale list costs only speed; run this again after
large changes:

    scripts/link_order.py [BUILD]     (default: build)
"""
import bisect
import re
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
OUT = REPO / "src" / "link_order.txt"
VARIANT = re.compile(r"^(__\w+?)_(sse2|ssse3|sse4_1|sse4_2|avx|avx2|avx512|evex|evex512|erms)(?=_|$)")
# What a static program runs before main that valgrind does not show: the
# resolvers that pick those variants (all named *_ifunc), the start-up of the
# C++ run time, and the reading of the system's vDSO, which valgrind gives
# no program.
START_UP = ["_init", "frame_dummy", "register_tm_classes", "deregister_tm_classes",
            "__do_global_dtors_aux", "_dl_new_object", "_dl_add_to_namespace_list",
            "_dl_setup_hash", "_dl_lookup_symbol_x", "do_lookup_x", "check_match",
            "_dl_name_match_p", "__strcmp_avx2", "_fini"]


def functions_run(nc_sb, args, scratch, name):
    out = Path(scratch) / name
    subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                    "--callgrind-out-file=%s" % out, nc_sb] + args,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    names = []
    for line in out.read_text(errors="replace").splitlines():
        match = re.match(r"^c?fn=\(\d+\) (.+)$", line)
        if match:
            # callgrind marks a recursion's depth with a quote and a number.
            symbol = re.sub(r"'\d+$", "", match.group(1))
            if not symbol.startswith("0x") and not symbol.startswith("("):
                names.append(symbol)
    return names


def data_touched(nc_sb, args, scratch):
    """The writable data symbols a run touches, in the order it first does."""
    log = Path(scratch) / "lackey"
    subprocess.run(["valgrind", "--tool=lackey", "--trace-mem=yes", "--log-file=%s" % log,
                    nc_sb] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=False)
    symbols = []
    listing = subprocess.run(["nm", "-n", "-S", "--defined-only", nc_sb], stdout=subprocess.PIPE,
                             text=True, check=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        # Initialised data, zeroed data, and the read-only-after-start data
        # that the C library writes before it protects them.
        if len(fields) == 4 and fields[2] in "bBdDVu":
            symbols.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    starts = [start for start, _, _ in symbols]
    order = []
    seen = set()
    for line in log.read_text(errors="replace").splitlines():
        match = re.match(r"^ [SLM] ([0-9a-f]+),", line)
        if not match:
            continue
        address = int(match.group(1), 16)
        at = bisect.bisect_right(starts, address) - 1
        if at < 0:
            continue
        start, size, name = symbols[at]
        if start <= address < start + max(size, 1) and name not in seen:
            seen.add(name)
            order.append(name)
    return order


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else REPO / "build").resolve()
    nc_sb = str(build / "nc_sb")
    fixtures = REPO / "tests" / "fixtures"
    small = next(p for p in sorted((fixtures / "ident").rglob("*.gif")) if p.stat().st_size < 4096)
    with tempfile.TemporaryDirectory() as scratch:
        order = functions_run(nc_sb, ["--print", str(small)], scratch, "one")
        order += functions_run(nc_sb, ["--print", "-j", "1", "-r", str(fixtures)], scratch, "all")
        data = data_touched(nc_sb, ["--print", str(small)], scratch)
    symbols = subprocess.run(["nm", "--defined-only", "--format=just-symbols", nc_sb],
                             stdout=subprocess.PIPE, text=True, check=True).stdout.split()
    listed = []
    seen = set()

    def add(symbol):
        if symbol not in seen:
            seen.add(symbol)
            listed.append(symbol)

    # Every variant of a function, by the name they share.
    variants = {}
    for symbol in symbols:
        variant = VARIANT.match(symbol)
        if variant:
            variants.setdefault(variant.group(1), []).append(symbol)
    for symbol in START_UP + [s for s in symbols if s.endswith("_ifunc")] + order:
        add(symbol)
        variant = VARIANT.match(symbol)
        for other in variants.get(variant.group(1), []) if variant else []:
            add(other)
    functions = len(listed)
    for symbol in data:
        add(symbol)
    header = ("# The functions nc_sb runs and the data it writes, in the order the linker\n"
              "# places them: written by scripts/link_order.py, which says why. One symbol\n"
              "# a line.\n")
    OUT.write_text(header + "".join(s + "\n" for s in listed))
    print("%s: %d functions, %d variables" % (OUT.relative_to(REPO), functions,
                                                len(listed) - functions))


if __name__ == "__main__":
    main()
