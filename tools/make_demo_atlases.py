#!/usr/bin/python3
"""Writes demo atlas PDFs that look like standard-detail sheets: a cover, a contents page and
several A3 drawing sheets with a border, a title block, vector linework, hatching, dimensions and
Chinese notes, and a nested outline. Chinese text uses the viewer's built-in CJK font (not
embedded), Latin text Helvetica.

Usage:
  make_demo_atlases.py --located <located.csv> [--default <program-dir>/16G101-1.pdf]
  make_demo_atlases.py --single <out.pdf> <code> <title> [--pages N] [--dense STROKES] [--a1]
                       [--password USER]
"""
import csv
import hashlib
import math
import random
import re
import struct
import sys
import zlib

A3 = (1190.55, 841.89)  # landscape
# Atlases of the demo catalogue that the sheets refer to.
REFERENCED = ["22G101-1", "16G101-3", "22G101-2", "12J201", "22G614-1", "02R110"]
A4 = (595.28, 841.89)   # portrait
A1 = (2383.94, 1683.78)  # landscape


def utf16(text):
    return "<FEFF" + text.encode("utf-16-be").hex().upper() + ">"


def cjk(text):
    return "<" + text.encode("utf-16-be").hex().upper() + ">"


class Page:
    def __init__(self, size):
        self.size = size
        self.ops = []

    def add(self, op):
        self.ops.append(op)

    def line(self, x1, y1, x2, y2):
        self.add(f"{x1:.2f} {y1:.2f} m {x2:.2f} {y2:.2f} l S")

    def rect(self, x, y, w, h, fill=False):
        self.add(f"{x:.2f} {y:.2f} {w:.2f} {h:.2f} re {'f' if fill else 'S'}")

    def width(self, w):
        self.add(f"{w:.2f} w")

    def color(self, r, g, b):
        self.add(f"{r} {g} {b} RG {r} {g} {b} rg")

    def zh(self, x, y, size, text):
        """Chinese text; its Latin letters and digits in Helvetica, spaced as typeset."""
        runs = re.findall(r"[\x20-\x7e]+|[^\x20-\x7e]+", text)
        shown = []
        for run in runs:
            if run[0] <= "\x7e":
                safe = run.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
                shown.append(f"/LA {size} Tf ({safe}) Tj")
            else:
                shown.append(f"/ZH {size} Tf {cjk(run)} Tj")
        self.add(f"BT {x:.2f} {y:.2f} Td {' '.join(shown)} ET")

    def latin(self, x, y, size, text):
        safe = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        self.add(f"BT /LA {size} Tf {x:.2f} {y:.2f} Td ({safe}) Tj ET")

    def hatch(self, x, y, w, h, spacing):
        """Diagonal hatching clipped to a rectangle, as for a concrete section."""
        self.add(f"q {x:.2f} {y:.2f} {w:.2f} {h:.2f} re W n 0.35 w")
        d = -h
        while d < w:
            self.add(f"{x + d:.2f} {y:.2f} m {x + d + h:.2f} {y + h:.2f} l")
            d += spacing
        self.add("S Q")

    def circle(self, cx, cy, r, fill=False):
        k = 0.5523 * r
        self.add(f"{cx + r:.2f} {cy:.2f} m {cx + r:.2f} {cy + k:.2f} {cx + k:.2f} {cy + r:.2f} {cx:.2f} {cy + r:.2f} c "
                 f"{cx - k:.2f} {cy + r:.2f} {cx - r:.2f} {cy + k:.2f} {cx - r:.2f} {cy:.2f} c "
                 f"{cx - r:.2f} {cy - k:.2f} {cx - k:.2f} {cy - r:.2f} {cx:.2f} {cy - r:.2f} c "
                 f"{cx + k:.2f} {cy - r:.2f} {cx + r:.2f} {cy - k:.2f} {cx + r:.2f} {cy:.2f} c {'f' if fill else 'S'}")

    def dimension(self, x1, x2, y, label):
        self.width(0.4)
        self.line(x1, y, x2, y)
        for x in (x1, x2):
            self.line(x, y - 8, x, y + 8)
            self.line(x - 3, y - 3, x + 3, y + 3)
        self.latin((x1 + x2) / 2 - 8, y + 4, 8, label)

    def content(self):
        return "\n".join(self.ops).encode()


def sheet_frame(page, code, title, number, sheet_title):
    w, h = page.size
    page.color(0, 0, 0)
    page.width(1.6)
    page.rect(20, 20, w - 40, h - 40)
    page.width(0.6)
    page.rect(60, 30, w - 90, h - 60)
    # Title block, bottom right.
    bx, by, bw, bh = w - 450, 30, 420, 70
    page.width(0.8)
    page.rect(bx, by, bw, bh)
    for x in (bx + 90, bx + 300):
        page.line(x, by, x, by + bh)
    page.line(bx, by + 35, bx + bw, by + 35)
    page.zh(bx + 8, by + 46, 12, "图集号")
    page.latin(bx + 8, by + 12, 12, code)
    page.zh(bx + 98, by + 46, 11, sheet_title[:16])
    page.zh(bx + 98, by + 12, 9, title[:20])
    page.zh(bx + 308, by + 46, 11, "页")
    page.latin(bx + 340, by + 46, 11, str(number))
    page.zh(bx + 308, by + 12, 9, "审核 校对 设计")


def detail_drawing(page, rng, strokes):
    """Beam and column sections, rebar, hatching and dimensions; `strokes` extra grid lines."""
    w, h = page.size
    page.color(0.1, 0.1, 0.1)
    cols = max(2, int((w - 200) // 260))
    for i in range(cols):
        x = 110 + i * 260
        y = h - 380
        sw, sh = 160 + rng.randint(-20, 20), 220 + rng.randint(-30, 30)
        page.width(1.2)
        page.rect(x, y, sw, sh)
        page.hatch(x, y, sw, sh, 7)
        page.color(0.75, 0.05, 0.05)
        for j in range(4):
            page.circle(x + 18 + j * (sw - 36) / 3, y + 18, 5, fill=True)
            page.circle(x + 18 + j * (sw - 36) / 3, y + sh - 18, 4, fill=True)
        page.width(0.8)
        page.rect(x + 10, y + 10, sw - 20, sh - 20)
        page.color(0.1, 0.1, 0.1)
        page.dimension(x, x + sw, y - 30, str(sw * 5))
        page.zh(x, y + sh + 14, 11, f"{i + 1}-{i + 1} 剖面")
    # A framing plan: axes with their bubbles, beams as double lines, stirrup ticks along them.
    left, right, bottom, top = w * 0.42, w - 80, 140, h - 470
    nx, ny = 6, 4
    xs = [left + (right - left) * i / (nx - 1) for i in range(nx)]
    ys = [bottom + (top - bottom) * j / (ny - 1) for j in range(ny)]
    page.width(0.3)
    page.color(0.2, 0.35, 0.6)
    page.add("[6 3 1 3] 0 d")
    for x in xs:
        page.line(x, bottom - 20, x, top + 20)
    for y in ys:
        page.line(left - 20, y, right + 20, y)
    page.add("[] 0 d")
    for i, x in enumerate(xs):
        page.circle(x, top + 32, 10)
        page.latin(x - 3, top + 29, 9, str(i + 1))
    for j, y in enumerate(ys):
        page.circle(left - 32, y, 10)
        page.latin(left - 35, y - 3, 9, "ABCDEFGH"[j])
    page.color(0.1, 0.1, 0.1)
    page.width(0.8)
    beams = [(x, bottom, x, top) for x in xs] + [(left, y, right, y) for y in ys]
    for x1, y1, x2, y2 in beams:
        if x1 == x2:
            page.line(x1 - 4, y1, x2 - 4, y2)
            page.line(x1 + 4, y1, x2 + 4, y2)
        else:
            page.line(x1, y1 - 4, x2, y2 - 4)
            page.line(x1, y1 + 4, x2, y2 + 4)
    page.width(0.25)
    per_beam = max(1, strokes // len(beams))
    for x1, y1, x2, y2 in beams:
        for k in range(per_beam):
            t = (k + 0.5) / per_beam
            x, y = x1 + (x2 - x1) * t, y1 + (y2 - y1) * t
            if x1 == x2:
                page.line(x - 4, y, x + 4, y)
            else:
                page.line(x, y - 4, x, y + 4)
    page.color(0.6, 0.1, 0.1)
    for x in xs:
        for y in ys:
            page.rect(x - 9, y - 9, 18, 18, fill=True)
    page.color(0, 0, 0)
    notes = ["说明：", "1. 本图尺寸以毫米为单位，标高以米为单位。", "2. 混凝土强度等级见各单体设计。",
             "3. 钢筋锚固长度按本图集第2页的规定执行。", "4. 未注明处按相应规范施工。"]
    for k, note in enumerate(notes):
        page.zh(90, 200 - k * 18, 11, note)


def build_pdf(pages, outline, password=None):
    """pages: list of Page; outline: list of (title, page_index, children[, "closed"])."""
    objects = [None, None]  # 1: catalog, 2: pages

    def add(obj):
        objects.append(obj)
        return len(objects)

    zh_desc = add(b"<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [0 -200 1000 900] "
                  b"/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>")
    zh_cid = add(b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry (Adobe) "
                 b"/Ordering (GB1) /Supplement 4 >> /FontDescriptor %d 0 R >>" % zh_desc)
    zh = add(b"<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H /DescendantFonts [%d 0 R] >>" % zh_cid)
    la = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    page_ids = []
    for page in pages:
        data = zlib.compress(page.content())
        stream = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
        page_ids.append(add(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {page.size[0]:.2f} {page.size[1]:.2f}] "
                            f"/Contents {stream} 0 R /Resources << /Font << /ZH {zh} 0 R /LA {la} 0 R >> >> >>".encode()))
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(f'{p} 0 R' for p in page_ids)}] /Count {len(page_ids)} >>".encode()

    outline_root = len(objects) + 1
    objects.append(None)

    def add_items(items, parent):
        ids = [len(objects) + 1 + i for i in range(len(items))]
        objects.extend([None] * len(items))
        total = 0
        for i, (title, page_index, children, *closed) in enumerate(items):
            fields = [f"/Title {utf16(title)}", f"/Parent {parent} 0 R",
                      f"/Dest [{page_ids[min(page_index, len(page_ids) - 1)]} 0 R /Fit]"]
            if i > 0:
                fields.append(f"/Prev {ids[i - 1]} 0 R")
            if i + 1 < len(items):
                fields.append(f"/Next {ids[i + 1]} 0 R")
            if children:
                first, last, count = add_items(children, ids[i])
                # A closed entry's count is negative, and its entries are not seen above it.
                fields += [f"/First {first} 0 R", f"/Last {last} 0 R",
                           f"/Count {-count if closed else count}"]
                total += 0 if closed else count
            objects[ids[i] - 1] = ("<< " + " ".join(fields) + " >>").encode()
            total += 1
        return ids[0], ids[-1], total

    first, last, count = add_items(outline, outline_root)
    objects[outline_root - 1] = f"<< /Type /Outlines /First {first} 0 R /Last {last} 0 R /Count {count} >>".encode()
    objects[0] = f"<< /Type /Catalog /Pages 2 0 R /Outlines {outline_root} 0 R /PageMode /UseOutlines >>".encode()

    return write_objects(objects, password)


def rc4(key, data):
    box = list(range(256))
    j = 0
    for i in range(256):
        j = (j + box[i] + key[i % len(key)]) % 256
        box[i], box[j] = box[j], box[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + box[i]) % 256
        box[i], box[j] = box[j], box[i]
        out.append(byte ^ box[(box[i] + box[j]) % 256])
    return bytes(out)


PASSWORD_PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def locked(objects, user_password, owner_password="owner"):
    """The objects with their strings and streams encrypted for the standard security handler
    (RC4, 40-bit key), opened by `user_password`; and what the trailer needs to say so."""
    padded = lambda password: (password.encode("latin-1") + PASSWORD_PAD)[:32]
    permissions = -4
    file_id = hashlib.md5(b"folivane demo atlas").digest()
    owner_entry = rc4(hashlib.md5(padded(owner_password)).digest()[:5], padded(user_password))
    key = hashlib.md5(padded(user_password) + owner_entry + struct.pack("<i", permissions) +
                      file_id).digest()[:5]
    user_entry = rc4(key, PASSWORD_PAD)

    def encrypt(number, obj):
        object_key = hashlib.md5(key + number.to_bytes(3, "little") + b"\0\0").digest()[:10]
        head, stream_mark, rest = obj.partition(b"stream\n")
        head = re.sub(rb"(?<!<)<([0-9A-Fa-f]+)>(?!>)",
                      lambda m: b"<" + rc4(object_key, bytes.fromhex(m.group(1).decode())).hex().encode() + b">",
                      head)
        if stream_mark:
            data, end_mark, tail = rest.rpartition(b"\nendstream")
            rest = rc4(object_key, data) + end_mark + tail
        return head + stream_mark + rest

    encrypted = [encrypt(number, obj) for number, obj in enumerate(objects, 1)]
    encrypted.append(f"<< /Filter /Standard /V 1 /R 2 /O <{owner_entry.hex()}> /U <{user_entry.hex()}> "
                     f"/P {permissions} >>".encode())
    return encrypted, f"/Encrypt {len(encrypted)} 0 R /ID [<{file_id.hex()}> <{file_id.hex()}>]"


def write_objects(objects, password=None):
    """A PDF file of the given objects, numbered from 1; object 1 is the catalog. With a
    password, it opens only with that password."""
    trailer = ""
    if password:
        objects, trailer = locked(objects, password)
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, obj in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + obj + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    out += b"".join(f"{o:010d} 00000 n \n".encode() for o in offsets)
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R {trailer}>>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


def atlas(code, title, sheets=5, dense=0, size=A3, password=None):
    rng = random.Random(code)
    cover = Page(A4)
    cover.color(0.12, 0.23, 0.37)
    cover.rect(0, 700, A4[0], 142, fill=True)
    cover.color(1, 1, 1)
    cover.zh(60, 780, 22, "国家建筑标准设计图集")
    cover.color(0, 0, 0)
    cover.latin(60, 600, 40, code)
    for k in range(0, len(title), 14):
        cover.zh(60, 540 - k / 14 * 30, 20, title[k:k + 14])
    cover.zh(60, 120, 14, "中国建筑标准设计研究院  组织编制")
    contents = Page(A4)
    contents.zh(250, 760, 20, "目  录")
    sheet_titles = ["一般构造要求", "钢筋锚固与搭接", "梁配筋构造", "柱配筋构造", "板配筋构造",
                    "节点详图", "楼梯构造", "基础构造"]
    pages = [cover, contents]
    for n in range(sheets):
        st = sheet_titles[n % len(sheet_titles)]
        contents.zh(80, 700 - n * 26, 13, f"{st} ······························ {n + 3}")
        page = Page(size)
        sheet_frame(page, code, title, n + 3, st)
        detail_drawing(page, rng, dense or 300)
        # References to other atlases and to pages of this one, as real sheets carry them; one
        # code broken over two lines.
        other = REFERENCED[(n + len(code)) % len(REFERENCED)]
        if other == code:
            other = REFERENCED[(n + len(code) + 1) % len(REFERENCED)]
        page.zh(90, 110, 11, f"5. 钢筋构造详见{other}第{n % 4 + 3}页，节点做法见第{(n + 1) % sheets + 3}页。")
        if n % 3 == 1:
            page.zh(90, 92, 11, "6. 基础部分做法详见22G101-")
            page.zh(90, 74, 11, "3第12页。")
        page.zh(90, page.size[1] - 90, 16, st)
        pages.append(page)
    half = max(1, sheets // 2)
    outline = [
        ("封面", 0, []),
        ("目录", 1, []),
        ("一、制图规则", 2, [(f"{i + 1}. {sheet_titles[i % len(sheet_titles)]}", 2 + i, []) for i in range(half)]),
        ("二、构造详图", 2 + half, [(f"{i + 1}. {sheet_titles[(half + i) % len(sheet_titles)]}", 2 + half + i,
                                   [("节点大样", 2 + half + i, [])] if i == 0 else [])
                                  for i in range(sheets - half)], "closed"),
    ]
    return build_pdf(pages, outline, password)


def main(argv):
    if argv[1] == "--single":
        out, code, title = argv[2:5]
        sheets = int(argv[argv.index("--pages") + 1]) if "--pages" in argv else 5
        dense = int(argv[argv.index("--dense") + 1]) if "--dense" in argv else 0
        size = A1 if "--a1" in argv else A3
        password = argv[argv.index("--password") + 1] if "--password" in argv else None
        open(out, "wb").write(atlas(code, title, sheets, dense, size, password))
        return
    located = list(csv.DictReader(open(argv[argv.index("--located") + 1], encoding="utf-8")))
    for row in located:
        open(row["path"], "wb").write(atlas(row["code"], row["title"], 3 + len(row["code"]) % 4))
    if "--default" in argv:
        open(argv[argv.index("--default") + 1], "wb").write(
            atlas("16G101-1", "混凝土结构施工图平面整体表示方法制图规则和构造详图（现浇混凝土框架、剪力墙、梁、板）", 8))


if __name__ == "__main__":
    main(sys.argv)
