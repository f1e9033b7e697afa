#!/usr/bin/env python3
"""Writes common/code_page_tables.cpp, the code-page tables.

Usage: tools/gen_code_pages.py [DATA_DIR] > common/code_page_tables.cpp
       tools/gen_code_pages.py --check [DATA_DIR] FILE   (exit 1 when FILE differs)

DATA_DIR (default: tools/code_page_data beside this script) holds
  - oem437_to_ansi1252.tsv and ansi1252_to_oem437.tsv: the 437/1252 tables the
    module has always used (256 rows "in<TAB>out", hex);
  - bestfit1252.txt: the Windows best-fit table of code page 1252 (MBTABLE
    byte -> Unicode, WCTABLE Unicode -> byte with its best fits);
  - bestfit_rows.tsv: the rows of the other ANSI pages' best-fit tables that
    the OEM pages below need (the characters each lacks, and the bytes its
    vendor mapping leaves undefined).

Byte -> Unicode comes from Python's codecs (the vendor mappings); a byte a
codec leaves undefined takes the best-fit MBTABLE's code point (ANSI pages:
C1 controls or private-use points) or U+FFFD (the few OEM bytes no table
defines).

OEM -> ANSI, for each pair: the OEM byte's character, then the ANSI byte the
ANSI page's best-fit WCTABLE gives it; no row: the default character '?'.
This is the rule oem437_to_ansi1252.tsv was made by, and the generator checks
that it gives that table again.

ANSI -> OEM: 437 keeps ansi1252_to_oem437.tsv (made from the 437 best-fit
table). For the other OEM pages, which have no published best-fit table: the
OEM byte of the same character; else of the character's compatibility
decomposition's base (S with caron -> S); else '?'.

The output is committed; the build does not run this script (a test does,
with --check).
"""
import codecs
import pathlib
import sys
import unicodedata

OEM_PAGES = [437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869]
ANSI_PAGES = [1250, 1251, 1252, 1253, 1254, 1255, 1257]
# The ANSI page a system with each OEM page pairs it with.
PAIRS = [(437, 1252), (737, 1253), (775, 1257), (850, 1252), (852, 1250), (855, 1251),
         (857, 1254), (860, 1252), (861, 1252), (862, 1255), (863, 1252), (865, 1252),
         (866, 1251), (869, 1253)]
DEFAULT_CHAR = 0x3F
REPLACEMENT = 0xFFFD


def fail(message):
    sys.exit(f"gen_code_pages.py: {message}")


def byte_table(path):
    table = {}
    for line in path.read_text(encoding="ascii").splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        src, dst = line.split("\t")[:2]
        table[int(src, 16)] = int(dst, 16)
    if sorted(table) != list(range(256)):
        fail(f"{path}: expected one row for each byte 00..FF")
    return [table[b] for b in range(256)]


def bestfit_file(path):
    """MBTABLE and WCTABLE of a Windows best-fit file."""
    mb, wc, section = {}, {}, None
    for line in path.read_bytes().decode("ascii").replace("\x1a", "").splitlines():
        line = line.split(";", 1)[0].strip()
        if not line:
            continue
        word = line.split()[0]
        if word in ("MBTABLE", "WCTABLE"):
            section = word
            continue
        if not word.startswith("0x"):
            section = None
            continue
        a, b = (int(x, 16) for x in line.split()[:2])
        if section == "MBTABLE":
            mb[a] = b
        elif section == "WCTABLE":
            wc[a] = b
    return mb, wc


def bestfit_rows(path):
    """page -> (MBTABLE rows, WCTABLE rows with None for 'no row')."""
    pages = {}
    for line in path.read_text(encoding="ascii").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        page, kind, a, b = line.split("\t")
        mb, wc = pages.setdefault(int(page), ({}, {}))
        if kind == "MB":
            mb[int(a, 16)] = int(b, 16)
        elif kind == "WC":
            wc[int(a, 16)] = None if b == "-" else int(b, 16)
        else:
            fail(f"{path}: unknown row kind {kind}")
    return pages


def codec_table(page, undefined):
    out = []
    for b in range(256):
        try:
            out.append(ord(bytes([b]).decode(f"cp{page}")))
        except UnicodeDecodeError:
            if b not in undefined:
                fail(f"cp{page}: byte {b:02X} has no code point")
            out.append(undefined[b])
    return out


def load(data):
    mb1252, wc1252 = bestfit_file(data / "bestfit1252.txt")
    rows = bestfit_rows(data / "bestfit_rows.tsv")
    rows = {page: (mb, wc, False) for page, (mb, wc) in rows.items()}
    rows[1252] = (mb1252, wc1252, True)  # the whole table: a character without a row has none
    to_unicode = {}
    for page in ANSI_PAGES:
        mb = rows[page][0]
        to_unicode[page] = codec_table(page, mb)
        for b, u in mb.items():
            if to_unicode[page][b] != u:
                fail(f"cp{page}: best-fit MBTABLE gives {b:02X} U+{u:04X}, the codec another")
    for page in OEM_PAGES:
        to_unicode[page] = codec_table(page, {b: REPLACEMENT for b in range(256)})
    return to_unicode, {page: rows[page][1:] for page in ANSI_PAGES}


def oem_to_ansi(oem_uni, ansi_uni, bestfit, oem, ansi):
    wctable, complete = bestfit
    exact = {}
    for b in range(255, -1, -1):
        exact[ansi_uni[b]] = b
    out = []
    for b in range(256):
        u = oem_uni[b]
        if u in exact:
            out.append(exact[u])
        elif u == REPLACEMENT:
            out.append(DEFAULT_CHAR)
        elif u in wctable or complete:
            fit = wctable.get(u)
            out.append(DEFAULT_CHAR if fit is None else fit)
        else:
            fail(f"{oem}->{ansi}: no best-fit row for U+{u:04X} (byte {b:02X}); add it to bestfit_rows.tsv")
    return out


def base_character(u):
    decomposed = unicodedata.normalize("NFKD", chr(u))
    return ord(decomposed[0]) if decomposed and ord(decomposed[0]) != u else None


def ansi_to_oem(ansi_uni, oem_uni):
    exact = {}
    for b in range(255, -1, -1):
        if oem_uni[b] != REPLACEMENT:
            exact[oem_uni[b]] = b
    out = []
    for b in range(256):
        u = ansi_uni[b]
        if u in exact:
            out.append(exact[u])
            continue
        base = base_character(u)
        out.append(exact[base] if base in exact else DEFAULT_CHAR)
    return out


def emit(name, ctype, values, width):
    rows = []
    for i in range(0, 256, 8):
        rows.append("    " + ", ".join(f"0x{v:0{width}X}" for v in values[i:i + 8]) + ",")
    return f"const {ctype} {name}[256] = {{\n" + "\n".join(rows) + "\n};\n"


def generate(data):
    to_unicode, wctables = load(data)
    legacy_o2a = byte_table(data / "oem437_to_ansi1252.tsv")
    legacy_a2o = byte_table(data / "ansi1252_to_oem437.tsv")

    out = []
    p = out.append
    p("// GENERATED by tools/gen_code_pages.py from Python's codecs (the vendor mappings) and the")
    p("// Windows best-fit tables in tools/code_page_data. Do not edit; run the generator.")
    p('#include "code_pages.h"')
    p("")
    p("namespace ptx::cp {")
    p("")
    for page in OEM_PAGES + ANSI_PAGES:
        kind = "OEM" if page in OEM_PAGES else "ANSI"
        name = {437: "kOemToUnicode", 1252: "kAnsiToUnicode"}.get(page, f"kCp{page}ToUnicode")
        p(f"// Code page {page} ({kind}) byte -> UTF-16.")
        p(emit(name, "uint16_t", to_unicode[page], 4))
    for oem, ansi in PAIRS:
        o2a = oem_to_ansi(to_unicode[oem], to_unicode[ansi], wctables[ansi], oem, ansi)
        if oem == 437:
            if o2a != legacy_o2a:
                fail("437 -> 1252 by the best-fit rule differs from oem437_to_ansi1252.tsv")
            a2o = legacy_a2o
            names = ("kOemToAnsi", "kAnsiToOem")
        else:
            a2o = ansi_to_oem(to_unicode[ansi], to_unicode[oem])
            names = (f"kOem{oem}ToAnsi{ansi}", f"kAnsi{ansi}ToOem{oem}")
        for table in (o2a, a2o):
            if table[:128] != list(range(128)):
                fail(f"{oem}/{ansi}: a table changes ASCII")
        p(f"// OEM {oem} -> ANSI {ansi}, best fit where {ansi} lacks the character.")
        p(emit(names[0], "uint8_t", o2a, 2))
        p(f"// ANSI {ansi} -> OEM {oem}, best fit where {oem} lacks the character.")
        p(emit(names[1], "uint8_t", a2o, 2))
    p("// One byte to the same byte: the view of a file already in ANSI.")
    p(emit("kIdentity", "uint8_t", list(range(256)), 2))

    def uni(page):
        return {437: "kOemToUnicode", 1252: "kAnsiToUnicode"}.get(page, f"kCp{page}ToUnicode")

    p("const CodePage kCodePages[] = {")
    for page in OEM_PAGES + ANSI_PAGES:
        p(f"    {{{page}, {'true' if page in OEM_PAGES else 'false'}, {uni(page)}}},")
    p("};")
    p("const std::size_t kCodePageCount = sizeof kCodePages / sizeof kCodePages[0];")
    p("")
    p("const OemAnsiPair kOemAnsiPairs[] = {")
    for oem, ansi in PAIRS:
        names = ("kOemToAnsi", "kAnsiToOem") if oem == 437 else (f"kOem{oem}ToAnsi{ansi}", f"kAnsi{ansi}ToOem{oem}")
        p(f"    {{{oem}, {ansi}, {uni(oem)}, {uni(ansi)}, {names[0]}, {names[1]}}},")
    p("    {1252, 1252, kAnsiToUnicode, kAnsiToUnicode, kIdentity, kIdentity},")
    p("};")
    p("const std::size_t kOemAnsiPairCount = sizeof kOemAnsiPairs / sizeof kOemAnsiPairs[0];")
    p("")
    p("}  // namespace ptx::cp")
    return "\n".join(out) + "\n"


def main():
    args = sys.argv[1:]
    check = bool(args) and args[0] == "--check"
    if check:
        args = args[1:]
    if check and not args:
        sys.exit(__doc__)
    target = pathlib.Path(args.pop()) if check else None
    if len(args) > 1:
        sys.exit(__doc__)
    data = pathlib.Path(args[0]) if args else pathlib.Path(__file__).resolve().parent / "code_page_data"
    text = generate(data)
    if not check:
        sys.stdout.write(text)
        return
    if target.read_text(encoding="ascii") != text:
        sys.exit(f"{target} is not what tools/gen_code_pages.py writes: run the generator")


if __name__ == "__main__":
    main()
