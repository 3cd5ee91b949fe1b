"""The bytes that the archive fixture generators (tests/fixtures/tools/
make_*_fixtures.py) build alike: the CRC-32, DOS date and time words, the
upload's description, the programs that self-extractors carry before their
archives, and the writing of the files. It lives here, not beside them,
because every file under tests/fixtures is itself a fixture that both
programs are shown.
"""
import os
import struct
import sys
import zlib

# The FILE_ID.DIZ of every generated upload.
DIZ = b"SUPER UTILITY v1.0 - does everything\r\nShareware, registered version $10\r\n"


def crc32(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def dos_date(year, month, day):
    return ((year - 1980) << 9) | (month << 5) | day


def dos_time(hour, minute, second):
    # Two-second steps.
    return (hour << 11) | (minute << 5) | (second // 2)


def dos_stamp(year, month, day, hour, minute, second):
    # The date in the high word, the time in the low one.
    return (dos_date(year, month, day) << 16) | dos_time(hour, minute, second)


# 15 Aug 1994 12:30:44 and 31 Dec 1995 08:59:58, the two times of the
# members: as packed DOS stamps and as Unix times.
STAMP_1994 = dos_stamp(1994, 8, 15, 12, 30, 44)
STAMP_1995 = dos_stamp(1995, 12, 31, 8, 59, 58)
UNIX_1994 = 776953844  # 1994-08-15 12:30:44 UTC
UNIX_1995 = 820400398  # 1995-12-31 08:59:58 UTC


def dos_stub(length):
    # An "MZ" program of length bytes, as its DOS header counts them.
    stub = bytearray(length)
    stub[0:2] = b"MZ"
    struct.pack_into("<HH", stub, 2, length % 512, (length + 511) // 512)
    return bytes(stub)


def pe_stub(image_end):
    # A DOS header pointing at a PE header with one section that ends at
    # image_end: the archive follows the program image.
    stub = bytearray(image_end)
    stub[0:2] = b"MZ"
    struct.pack_into("<HH", stub, 2, 0x90, 3)
    struct.pack_into("<I", stub, 0x3C, 0x80)
    stub[0x80:0x84] = b"PE\x00\x00"
    struct.pack_into("<HH", stub, 0x84, 0x14C, 1)
    struct.pack_into("<H", stub, 0x94, 0xE0)
    section = 0x80 + 24 + 0xE0
    stub[section:section + 8] = b".text\x00\x00\x00"
    struct.pack_into("<II", stub, section + 16, image_end - 0x400, 0x400)
    return bytes(stub)


def write_fixtures(files):
    # files maps names below the fixture directory (the first argument,
    # tests/fixtures by default) to their bytes.
    out = sys.argv[1] if len(sys.argv) > 1 else "tests/fixtures"
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
