"""The benchmark's corpora, made afresh in a scratch directory on every run.

Everything is drawn from one seeded generator and every time stamp is fixed,
so two runs make the same files byte for byte (the archivers are real ones:
zip, arj and jlha; the one stamp arj takes from the clock is overwritten).

- ident/: 10,000 small files of every recogniser kind and unknown ones. The
  kinds whose fixtures are in tests/fixtures/ident are copies of those,
  grown to a drawn size; the others are written from their header layouts
  with varied fields. Sizes run from a few dozen bytes to 48 KiB, spread
  evenly on a log scale, so that many are longer than the 25,600 bytes the
  viewer reads and most are far shorter.
- zip/many.zip: 20,000 tiny members in 40 directories, by `zip`.
- arj/many.arj, lha/many.lzh: 5,000 tiny members each, by `arj a` and
  `jlha a`.
- packed/: 400 text members of 1 to 64 KiB (about 12 MiB in all), packed
  by the real archivers as a test of each reads them: text.7z (LZMA2, one
  solid block), bcj.7z (BCJ before LZMA), text.lzh (jlha's -lh5-) and
  text.arj (arj's method 1). Decoding is most of a test of these.
- list7z/many.7z: 20,000 tiny members by `7z a`, its headers packed as
  7-Zip packs them by default.
- mix/: 10,000 names of a BBS collection's mix, drawn from ../shared/realfiles
  and the project's fixtures (35 % text, 15 % DOS programs, 20 % images,
  20 % archives, 10 % other kinds), hard links (or copies) spread over 100
  directories, and mix-names, their NUL-separated list in the order of a
  walk; only where the real files are beside the checkout.
- zipreal/real.zip: 5,000 members by `zip`, real files of the same sources
  (up to 64 KiB each) under fresh names.
- zipmillion/million.zip: 1,000,000 empty stored members, written here.
- cab/mszip.cab: 400 text members of 4 to 64 KiB in one MSZIP folder, by
  `gcab -c -z`.
- deep/tree/: 2,000 real archives (the archive share of the mix's sources,
  the deep examination's bomb left out), hard links spread over 20
  directories; deep/bombs/: tests/fixtures/archive/deep/bomb.zip (42.zip's
  shape), 10,000 ZIPs inside each other, and a GIF after them; only where
  the real files are beside the checkout.
- cab/lzx.cab: no program at hand makes LZX, so the LZX folder of
  tests/fixtures/decode/cab/lzx_members.cab (four members, 3,412 bytes) is
  repeated in 3,000 folders of one cabinet, 12,000 members, 10 MB unpacked.
"""

import io
import math
import os
import random
import shutil
import struct
import subprocess
import time
import zipfile
import zlib
from pathlib import Path

IDENT_FILES = 10_000
ZIP_MEMBERS = 20_000
ARJ_MEMBERS = 5_000
LHA_MEMBERS = 5_000
PACKED_MEMBERS = 400
LIST7Z_MEMBERS = 20_000

# 15 August 1994, 12:30:44 local time: the members' modification time.
MEMBER_TIME = (1994, 8, 15, 12, 30, 44, 0, 0, -1)

TEXT_WORDS = ("file", "board", "upload", "sysop", "modem", "baud", "node", "door", "echo",
              "mail", "ansi", "menu", "caller", "ratio", "points", "the", "of", "and", "to")


def drawn_size(rng, least):
    """A size between least and 48 KiB, log-uniformly from 48 bytes."""
    size = int(math.exp(rng.uniform(math.log(48), math.log(48 * 1024))))
    return max(size, least)


HIGH_BYTES = bytes(b | 0x80 for b in range(256))


def grown(rng, head, size):
    """head followed by random bytes up to size (never shorter than head).
    The bytes are all 80h or above: no archive signature can form in them, so
    a program grown this way does not turn into a self-extractor."""
    if size <= len(head):
        return head
    return head + rng.randbytes(size - len(head)).translate(HIGH_BYTES)


def text_body(rng, size):
    lines = []
    length = 0
    while length < size:
        line = " ".join(rng.choice(TEXT_WORDS) for _ in range(rng.randint(3, 12))) + "\r\n"
        lines.append(line)
        length += len(line)
    return "".join(lines).encode("ascii")[:size]


def printable(rng, length):
    return bytes(rng.randint(0x41, 0x5A) for _ in range(length))


def padded(data, length):
    return data[:length] + bytes(max(0, length - len(data)))


# Header layouts of the kinds that have no fixture yet, one writer per kind.
# Each returns (extension, head); the head is then grown to the drawn size.

def make_mod(rng):
    title = padded(b"SONG " + printable(rng, rng.randint(3, 14)), 20)
    samples = b""
    for _ in range(31):
        samples += padded(b"sample " + printable(rng, rng.randint(1, 12)), 22)
        samples += struct.pack(">HBBHH", rng.randint(0, 30000), 0, rng.randint(0, 64), 0, 1)
    order = bytes([rng.randint(0, 20) for _ in range(128)])
    return "MOD", title + samples + bytes([rng.randint(1, 128), 127]) + order + b"M.K."


def make_cmf(rng):
    texts = b"Title " + printable(rng, 8) + b"\0Composer " + printable(rng, 6) + b"\0Remark\0"
    title = 0x28
    composer = title + texts.index(b"Composer")
    remarks = title + texts.index(b"Remark")
    header = b"CTMF" + struct.pack("<HHHHHHHH", 0x0101, 0x80, 0x100, 120, 120, title,
                                   composer, remarks)
    return "CMF", padded(header, title) + texts


def make_midi(rng):
    tracks = rng.randint(1, 16)
    header = b"MThd" + struct.pack(">IHHH", 6, rng.randint(0, 1), tracks, 96)
    track = b"MTrk" + struct.pack(">I", 4) + b"\x00\xff\x2f\x00"
    return "MID", header + track * tracks


def make_adlib_bank(rng):
    used = rng.randint(1, 200)
    return "BNK", struct.pack("<BB", 1, 0) + b"ADLIB-" + struct.pack("<HHII", used, used, 28,
                                                                     28 + used * 12)


def make_rol(rng):
    return "ROL", struct.pack("<HH", 0, 4) + padded(b"\\roll\\default", 40) + struct.pack(
        "<HH", rng.randint(1, 8), rng.randint(60, 200))


def make_tga(rng):
    kind = rng.choice((1, 2, 3, 9, 10, 11))
    colormap = 1 if kind in (1, 9) else 0
    bits = rng.choice((8, 16, 24)) if kind not in (1, 9) else 8
    return "TGA", struct.pack("<BBBHHBHHHHBB", 0, colormap, kind, 0, 256 if colormap else 0,
                              24 if colormap else 0, 0, 0, rng.randint(1, 1024),
                              rng.randint(1, 768), bits, 0)


def make_jpeg(rng):
    app0 = b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\0" + bytes([1, 1, 0, 0, 1, 0, 1, 0, 0])
    comment = b"\xff\xfe" + struct.pack(">H", 18) + b"made for the bench"
    tables = b"\xff\xdb" + struct.pack(">H", 67) + bytes(65)
    components = rng.choice((1, 3))
    frame = b"\xff\xc0" + struct.pack(">HBHHB", 8 + 3 * components, 8, rng.randint(1, 2000),
                                      rng.randint(1, 2000), components)
    frame += b"".join(bytes([i + 1, 0x11, 0]) for i in range(components))
    return "JPG", b"\xff\xd8" + app0 + comment + tables + frame


def make_gif(rng):
    return "GIF", rng.choice((b"GIF87a", b"GIF89a")) + struct.pack(
        "<HHBBB", rng.randint(1, 1024), rng.randint(1, 768), rng.choice((0xF7, 0x80, 0x91)), 0, 0)


def make_pcx(rng):
    planes, bits = rng.choice(((1, 8), (4, 1), (3, 8), (1, 1)))
    width, height = rng.randint(1, 1024), rng.randint(1, 768)
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, bits, 0, 0, width - 1, height - 1, 75, 75)
    header += bytes(48) + bytes([0, planes]) + struct.pack("<HHHH", width, 1, width, height)
    return "PCX", padded(header, 128)


def make_bmp(rng):
    bits = rng.choice((1, 4, 8, 24))
    width, height = rng.randint(1, 1024), rng.randint(1, 768)
    return "BMP", b"BM" + struct.pack("<IHHIIiiHHIIiiII", 0, 0, 0, 54, 40, width, height, 1,
                                      bits, 0, 0, 2835, 2835, 0, 0)


def make_tiff(rng):
    entries = [(256, rng.randint(1, 2000)), (257, rng.randint(1, 2000)), (258, rng.choice((1, 8))),
               (259, rng.choice((1, 2, 5, 32773)))]
    ifd = struct.pack("<H", len(entries))
    ifd += b"".join(struct.pack("<HHIHH", tag, 3, 1, value, 0) for tag, value in entries)
    return "TIF", b"II" + struct.pack("<HI", 42, 8) + ifd + struct.pack("<I", 0)


def make_flic(rng):
    header = struct.pack("<IHHHHHHHI", 0, 0xAF11, rng.randint(1, 4000), 320, 200, 8, 0, 5, 0)
    frame = struct.pack("<IHH", 16, 0xF1FA, 0) + bytes(8)
    return rng.choice(("FLI", "FLC")), padded(header, 128) + frame


def make_ani_font(rng):
    size = rng.choice((6, 8, 12, 14, 16, 20, 24))  # never a TGA image type in byte 2
    name = padded(b"Font " + printable(rng, rng.randint(2, 20)), 32)
    return "FNT", struct.pack("<HH", 0x9600, size) + name + struct.pack("<HH", 32, 128)


def make_cel_pic(rng):
    width = rng.randint(256, 640)  # a size of 255 or more is no Animator font
    return rng.choice(("CEL", "PIC")), struct.pack("<HHHHHBB", 0x9119, width,
                                                   rng.randint(1, 480), 0, 0, 8,
                                                   rng.randint(0, 1)) + bytes(20)


def not_a_font(type_word):
    """A header that the Animator font test refuses: a control byte in the name."""
    return struct.pack("<HH", type_word, 0) + b"\x00\x01REC" + bytes(27) + struct.pack(
        "<HH", 300, 300)


def make_ani_record(rng):
    return "REC", not_a_font(0x0713)


def make_ani_optics(rng):
    return "OPT", not_a_font(0x1A3F)


LAYOUT_KINDS = {
    "mod": make_mod, "cmf": make_cmf, "midi": make_midi, "adlib": make_adlib_bank,
    "rol": make_rol, "tga": make_tga, "jpeg": make_jpeg, "gif": make_gif, "pcx": make_pcx,
    "bmp": make_bmp, "tiff": make_tiff, "flic": make_flic, "anifont": make_ani_font,
    "celpic": make_cel_pic, "anirecord": make_ani_record, "aniopticks": make_ani_optics,
}

TEXT_EXTENSIONS = {".txt", ".ans", ".avt", ".asc", ".diz", ".nfo"}


def unknown_head(rng):
    """Binary data that no content test takes: not text, no magic, no font."""
    head = bytearray(rng.randbytes(64))
    head[0:2] = b"\xc3\x85"
    head[5:15] = bytes((1, 2, 3, 4, 5, 6, 8, 11, 14, 15))
    return bytes(head)


def known_extensions(sorbel_dat):
    """The extensions that SORBEL.DAT describes, in file order."""
    found = []
    for raw in Path(sorbel_dat).read_bytes().split(b"\n"):
        line = raw.rstrip(b"\r").decode("latin-1")
        if len(line) >= 4 and line[0] != ":" and line[3] == " " and line[:3].strip() == line[:3]:
            if line[:3].isalnum() and line[:3] not in ("MOD", "ROL", "DBF"):
                found.append(line[:3])
    return found


def templates(repo):
    """The (name, writer) pairs that the files are spread over evenly."""
    result = []
    fixtures = sorted((repo / "tests/fixtures/ident").iterdir())
    fixture_files = [f for f in fixtures if f.is_file() and not f.name.startswith("README")]
    for fixture in fixture_files:
        data = fixture.read_bytes()
        suffix = fixture.suffix

        if suffix.lower() in TEXT_EXTENSIONS:
            body = data.rstrip(b"\x1a")
            def write(rng, body=body, suffix=suffix):
                size = drawn_size(rng, len(body))
                return suffix.upper(), body + text_body(rng, size - len(body)) + b"\x1a"
        else:
            def write(rng, data=data, suffix=suffix):
                return suffix.upper(), grown(rng, data, drawn_size(rng, len(data)))
        result.append(("fixture:" + fixture.name, write))

    for name, make in LAYOUT_KINDS.items():
        def write(rng, make=make):
            extension, head = make(rng)
            return "." + extension, grown(rng, head, drawn_size(rng, len(head)))
        result.append(("layout:" + name, write))

    known = known_extensions(repo / "data/SORBEL.DAT")

    def known_by_extension(rng):
        head = unknown_head(rng)
        return "." + rng.choice(known), grown(rng, head, drawn_size(rng, len(head)))

    def unknown(rng):
        head = unknown_head(rng)
        return "." + rng.choice(("XQ1", "ZZZ", "$$$", "Q7W", "")), grown(
            rng, head, drawn_size(rng, len(head)))

    def plain_text(rng):
        return ".DOC", text_body(rng, drawn_size(rng, 16))

    # The fallback and unknown files are what an old collection holds most of.
    result += [("extension", known_by_extension)] * 4
    result += [("unknown", unknown)] * 2
    result += [("text", plain_text)] * 2
    return result


def make_ident(repo, target, rng):
    target.mkdir()
    kinds = templates(repo)
    names = []
    for number in range(IDENT_FILES):
        _, write = kinds[number % len(kinds)]
        extension, data = write(rng)
        name = "F%07d%s" % (number, extension)
        (target / name).write_bytes(data)
        names.append(name)
    return names


def tiny_member(rng, number):
    return ("member %d of the bench\r\n" % number).encode("ascii") * rng.randint(1, 6)


def write_members(target, count, rng, directories):
    """count tiny files under target, in the given number of directories;
    returns their names relative to target, in archive order."""
    names = []
    stamp = time.mktime(MEMBER_TIME)
    for number in range(count):
        directory = "D%03d" % (number % directories) if directories else ""
        name = ("%s/" % directory if directory else "") + "M%07d.TXT" % number
        path = target / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(tiny_member(rng, number))
        os.utime(path, (stamp, stamp))
        names.append(name)
    for directory in {n.rsplit("/", 1)[0] for n in names if "/" in n}:
        os.utime(target / directory, (stamp, stamp))
    return names


def run_quiet(command, cwd, stdin=None):
    subprocess.run(command, cwd=cwd, input=stdin, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_zip(target, rng):
    target.mkdir()
    names = write_members(target / "src", ZIP_MEMBERS, rng, 40)
    run_quiet(["zip", "-q", "-X", "-D", "-9", "-@", str(target / "many.zip")], target / "src",
              stdin="\n".join(names).encode())
    return target / "many.zip"


def fix_arj_main_header(path):
    """Sets the archive's creation and change stamps, which arj takes from the
    clock, to the members' time, and puts the main header's CRC right."""
    data = bytearray(path.read_bytes())
    size = struct.unpack_from("<H", data, 2)[0]
    stamp = ((MEMBER_TIME[0] - 1980) << 25 | MEMBER_TIME[1] << 21 | MEMBER_TIME[2] << 16
             | MEMBER_TIME[3] << 11 | MEMBER_TIME[4] << 5 | MEMBER_TIME[5] // 2)
    struct.pack_into("<II", data, 4 + 8, stamp, stamp)
    struct.pack_into("<I", data, 4 + size, zlib.crc32(bytes(data[4:4 + size])))
    path.write_bytes(bytes(data))


def make_arj(target, rng):
    target.mkdir()
    names = write_members(target / "src", ARJ_MEMBERS, rng, 0)
    (target / "list").write_text("\n".join(names) + "\n")
    run_quiet(["arj", "a", "-y", "-i", str(target / "many.arj"), "!" + str(target / "list")],
              target / "src")
    fix_arj_main_header(target / "many.arj")
    return target / "many.arj"


def make_lha(target, rng):
    target.mkdir()
    names = write_members(target / "src", LHA_MEMBERS, rng, 0)
    run_quiet(["jlha", "a", str(target / "many.lzh")] + names, target / "src")
    return target / "many.lzh"


def write_texts(target, count, rng):
    """count text files of 1 to 64 KiB under target; returns their names."""
    names = []
    stamp = time.mktime(MEMBER_TIME)
    target.mkdir(parents=True)
    for number in range(count):
        size = int(math.exp(rng.uniform(math.log(1024), math.log(64 * 1024))))
        name = "T%05d.TXT" % number
        (target / name).write_bytes(text_body(rng, size))
        os.utime(target / name, (stamp, stamp))
        names.append(name)
    return names


def make_packed(target, rng):
    target.mkdir()
    names = write_texts(target / "src", PACKED_MEMBERS, rng)
    source = target / "src"
    run_quiet(["7z", "a", "-bd", "-mmt=1", "-m0=LZMA2", "-ms=on", str(target / "text.7z")]
              + names, source)
    run_quiet(["7z", "a", "-bd", "-mmt=1", "-m0=BCJ", "-m1=LZMA", str(target / "bcj.7z")]
              + names, source)
    run_quiet(["jlha", "a", str(target / "text.lzh")] + names, source)
    (target / "list").write_text("\n".join(names) + "\n")
    run_quiet(["arj", "a", "-y", "-i", "-m1", str(target / "text.arj"), "!" + str(target / "list")],
              source)
    fix_arj_main_header(target / "text.arj")


def make_list7z(target, rng):
    target.mkdir()
    names = write_members(target / "src", LIST7Z_MEMBERS, rng, 40)
    (target / "list").write_text("\n".join(names) + "\n")
    run_quiet(["7z", "a", "-bd", "-mmt=1", str(target / "many.7z"), "@" + str(target / "list")],
              target / "src")
    return target / "many.7z"


MIX_NAMES = 10_000
MIX_DIRECTORIES = 100
ZIPREAL_MEMBERS = 5_000
MILLION_MEMBERS = 1_000_000
MIX_SHARES = (("text", 35), ("program", 15), ("image", 20), ("archive", 20), ("other", 10))
MIX_EXTENSIONS = {
    "text": ("TXT", "DIZ", "NFO", "DOC", "ANS", "ASC", "ME", "1ST", "BBS", "LST", "SDI"),
    "program": ("COM", "EXE"),
    "image": ("GIF", "PCX", "BMP", "JPG", "TGA", "TIF", "TIFF", "LBM", "IFF", "PNG", "ICO"),
    "archive": ("ZIP", "ARJ", "LZH", "LHA", "LZS", "ARC", "PAK", "ZOO", "RAR", "ACE", "7Z",
                "CAB", "HA", "SQZ", "PMA", "HYP"),
}


def mix_sources(repo):
    """The real files and fixtures by share of the mix, each at most 1 MiB;
    None where the real files are not beside the checkout."""
    real = repo.parent / "shared" / "realfiles"
    if not real.is_dir():
        return None
    by_share = {share: [] for share, _ in MIX_SHARES}
    for root in (real, repo / "tests/fixtures/ident", repo / "tests/fixtures/archive"):
        for path in sorted(root.rglob("*")):
            if not path.is_file() or path.name.startswith("README") or path.stat().st_size > 1 << 20:
                continue
            extension = path.suffix[1:].upper()
            share = next((name for name, extensions in MIX_EXTENSIONS.items()
                          if extension in extensions), "other")
            by_share[share].append(path)
    return by_share


def placed(source, target):
    target.parent.mkdir(parents=True, exist_ok=True)
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


def make_mix(repo, target, rng):
    """Returns the names in the order a walk of target meets them."""
    sources = mix_sources(repo)
    if sources is None:
        return None
    target.mkdir()
    # Text is what such a collection holds most of, and the real files hold
    # little of it: most is written here.
    generated = target.parent / "mix-text"
    generated.mkdir()
    for number in range(200):
        path = generated / ("T%03d.TXT" % number)
        path.write_bytes(text_body(rng, drawn_size(rng, 64)))
        sources["text"].append(path)
    shares = [share for share, percent in MIX_SHARES for _ in range(MIX_NAMES * percent // 100)]
    rng.shuffle(shares)
    names = []
    for number, share in enumerate(shares):
        source = rng.choice(sources[share])
        name = "D%02d/N%05d%s" % (number % MIX_DIRECTORIES, number, source.suffix.upper())
        placed(source, target / name)
        names.append(name)
    return sorted(names)


DEEP_ARCHIVES = 2_000
DEEP_DIRECTORIES = 20
NESTED_ZIPS = 10_000


def nested_zips(levels):
    """A ZIP of one stored member, itself a ZIP of one, levels deep."""
    data, name = b"the innermost text\r\n", "INNER.TXT"
    for level in range(levels):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w") as made:
            made.writestr(zipfile.ZipInfo(name, MEMBER_TIME[:6]), data)
        data, name = out.getvalue(), "L%05d.ZIP" % level
    return data


def make_deep(repo, target, rng):
    """The tree of real archives for nc_sb --deep, and its bombs."""
    target.mkdir()
    sources = mix_sources(repo)
    if sources is None:
        return
    pool = [path for path in sources["archive"] if path.name != "bomb.zip"]
    tree = target / "tree"
    for number in range(DEEP_ARCHIVES):
        source = rng.choice(pool)
        placed(source, tree / ("D%02d" % (number % DEEP_DIRECTORIES)) /
               ("A%04d%s" % (number, source.suffix.upper())))
    bombs = target / "bombs"
    bombs.mkdir()
    shutil.copyfile(repo / "tests/fixtures/archive/deep/bomb.zip", bombs / "1BOMB.ZIP")
    (bombs / "2NESTED.ZIP").write_bytes(nested_zips(NESTED_ZIPS))
    shutil.copyfile(repo / "tests/fixtures/ident/gif87.gif", bombs / "3AFTER.GIF")


def make_zipreal(repo, target, rng):
    sources = mix_sources(repo)
    target.mkdir()
    source = target / "src"
    source.mkdir()
    pool = [p for share in (sources or {}).values() for p in share if p.stat().st_size <= 65536]
    names = []
    for number in range(ZIPREAL_MEMBERS):
        if pool:
            picked = rng.choice(pool)
            name = "R%05d%s" % (number, picked.suffix.upper())
            placed(picked, source / name)
        else:
            name = "R%05d.TXT" % number
            (source / name).write_bytes(text_body(rng, drawn_size(rng, 64)))
        names.append(name)
    run_quiet(["zip", "-q", "-X", "-D", "-@", str(target / "real.zip")], source,
              stdin="\n".join(names).encode())


def make_zipmillion(target):
    """Stored empty members D000/M0000000.TXT ...: what zip would make of
    them, written directly, since zip takes minutes over a million files."""
    target.mkdir()
    stamp = ((MEMBER_TIME[0] - 1980) << 25 | MEMBER_TIME[1] << 21 | MEMBER_TIME[2] << 16
             | MEMBER_TIME[3] << 11 | MEMBER_TIME[4] << 5 | MEMBER_TIME[5] // 2)
    date, clock = stamp >> 16, stamp & 0xFFFF
    local, central = [], []
    offset = 0
    for number in range(MILLION_MEMBERS):
        name = ("D%03d/M%07d.TXT" % (number % 1000, number)).encode()
        header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, clock, date, 0, 0, 0,
                             len(name), 0) + name
        central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 10, 10, 0, 0, clock, date,
                                   0, 0, 0, len(name), 0, 0, 0, 0, 0, offset) + name)
        local.append(header)
        offset += len(header)
    directory = b"".join(central)
    # A million members need ZIP64's counts: the classic record says FFFF.
    end64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, MILLION_MEMBERS,
                        MILLION_MEMBERS, len(directory), offset)
    locator = struct.pack("<IIQI", 0x07064B50, 0, offset + len(directory), 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, len(directory), offset, 0)
    (target / "million.zip").write_bytes(b"".join(local) + directory + end64 + locator + end)
CAB_MSZIP_MEMBERS = 400
CAB_LZX_FOLDERS = 3_000


def make_cab_mszip(target, rng):
    target.mkdir(parents=True, exist_ok=True)
    source = target / "src"
    source.mkdir()
    stamp = time.mktime(MEMBER_TIME)
    names = []
    for number in range(CAB_MSZIP_MEMBERS):
        name = "M%05d.TXT" % number
        (source / name).write_bytes(text_body(rng, rng.randint(4 << 10, 64 << 10)))
        os.utime(source / name, (stamp, stamp))
        names.append(name)
    run_quiet(["gcab", "-c", "-z", str(target / "mszip.cab")] + names, source)
    return target / "mszip.cab"


def make_cab_lzx(repo, target):
    """The one LZX folder of the fixture, its members and its data blocks,
    repeated in CAB_LZX_FOLDERS folders (the published CFHEADER, CFFOLDER and
    CFFILE layouts; the fixture has no reserved areas)."""
    source = (repo / "tests/fixtures/decode/cab/lzx_members.cab").read_bytes()
    folders, files, flags = struct.unpack_from("<HHH", source, 26)
    assert folders == 1 and not flags & 4
    data_at, blocks, kind = struct.unpack_from("<IHH", source, 36)
    at = struct.unpack_from("<I", source, 16)[0]
    members = []
    for _ in range(files):
        size, offset, _, date, clock, attributes = struct.unpack_from("<IIHHHH", source, at)
        end = source.index(b"\0", at + 16)
        members.append((size, offset, date, clock, attributes, source[at + 16:end]))
        at = end + 1
    data = source[data_at:]
    entries = b"".join(
        struct.pack("<IIHHHH", size, offset, folder, date, clock, attributes) +
        b"D%04d/" % folder + name + b"\0"
        for folder in range(CAB_LZX_FOLDERS)
        for size, offset, date, clock, attributes, name in members)
    header_size = 36
    files_at = header_size + 8 * CAB_LZX_FOLDERS
    first_data = files_at + len(entries)
    total = first_data + CAB_LZX_FOLDERS * len(data)
    header = b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, total, 0, files_at, 0, 3, 1,
                                   CAB_LZX_FOLDERS, CAB_LZX_FOLDERS * files, 0, 0, 0)
    table = b"".join(struct.pack("<IHH", first_data + folder * len(data), blocks, kind)
                     for folder in range(CAB_LZX_FOLDERS))
    target.mkdir(parents=True, exist_ok=True)
    (target / "lzx.cab").write_bytes(header + table + entries + data * CAB_LZX_FOLDERS)
    return target / "lzx.cab"


def paths(scratch):
    return {"ident": scratch / "ident", "zip": scratch / "zip/many.zip",
            "arj": scratch / "arj/many.arj", "lha": scratch / "lha/many.lzh",
            "packed": scratch / "packed", "list7z": scratch / "list7z/many.7z",
            "mix": scratch / "mix", "zipreal": scratch / "zipreal/real.zip",
            "zipmillion": scratch / "zipmillion/million.zip",
            "cab_mszip": scratch / "cab/mszip.cab", "cab_lzx": scratch / "cab/lzx.cab",
            "deep": scratch / "deep"}


CORPORA = ("ident", "zip", "arj", "lha", "packed", "list7z", "zipreal", "zipmillion",
           "cab", "deep")


def made_before(scratch):
    """The corpora that an earlier run completed in scratch, or None (also
    where it was made before a corpus was added)."""
    if not (scratch / "complete").exists():
        return None
    if not all(path.exists() for path in paths(scratch).values()):
        return None
    made = paths(scratch)
    if not all((scratch / name).is_dir() for name in CORPORA):
        return None
    made["ident_names"] = (scratch / "complete").read_text().split("\n")
    mix_names = scratch / "mix-names"
    made["mix_names"] = mix_names.read_bytes().split(b"\0") if mix_names.exists() else None
    return made


def make_all(repo, scratch):
    """Makes every corpus under scratch, empty or half made; returns their
    paths and the identification corpus' file names."""
    for name in CORPORA + ("mix", "mix-text"):
        shutil.rmtree(scratch / name, ignore_errors=True)
    # The archivers turn the members' times into DOS stamps in local time.
    saved_zone = os.environ.get("TZ")
    os.environ["TZ"] = "UTC"
    time.tzset()
    try:
        rng = random.Random(19940815)
        made = paths(scratch)
        made["ident_names"] = make_ident(repo, made["ident"], rng)
        make_zip(scratch / "zip", rng)
        make_arj(scratch / "arj", rng)
        make_lha(scratch / "lha", rng)
        make_packed(scratch / "packed", rng)
        make_list7z(scratch / "list7z", rng)
        mix_names = make_mix(repo, scratch / "mix", rng)
        made["mix_names"] = [os.fsencode(n) for n in mix_names] if mix_names else None
        if mix_names:
            (scratch / "mix-names").write_bytes(b"\0".join(made["mix_names"]))
        make_zipreal(repo, scratch / "zipreal", rng)
        make_zipmillion(scratch / "zipmillion")
        make_cab_mszip(scratch / "cab", rng)
        make_cab_lzx(repo, scratch / "cab")
        make_deep(repo, scratch / "deep", rng)
    finally:
        if saved_zone is None:
            del os.environ["TZ"]
        else:
            os.environ["TZ"] = saved_zone
        time.tzset()
    for name in CORPORA[1:]:
        shutil.rmtree(scratch / name / "src", ignore_errors=True)
    (scratch / "complete").write_text("\n".join(made["ident_names"]))
    return made
