#!/usr/bin/env python3
"""Writes the benchmark corpus: COUNT mixed files in subdirectories of DIR.

The mix is deterministic (a fixed seed): plain texts of every line-break kind,
files that start like common document, picture, archive and encoding formats,
compound (structured-storage) headers, random binary data, a few empty files
and Internet shortcuts, with sizes from a few bytes to 64 KiB, most of them
small as real document trees are.

Usage: make_corpus.py DIR [COUNT]
"""
import os
import random
import sys

FILES_PER_DIRECTORY = 100

# (extension, leading bytes): the rest of each file is text or noise.
HEADERS = [
    (".pdf", b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"),
    (".png", b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR"),
    (".gif", b"GIF89a\x10\x00\x10\x00"),
    (".jpg", b"\xff\xd8\xff\xe0\x00\x10JFIF\x00"),
    (".zip", b"PK\x03\x04\x14\x00\x00\x00\x08\x00"),
    (".gz", b"\x1f\x8b\x08\x00\x00\x00\x00\x00"),
    (".rtf", b"{\\rtf1\\ansi\\deff0 "),
    (".html", b"<!DOCTYPE html>\n<html><head><title>t</title></head><body>"),
    (".ps", b"%!PS-Adobe-3.0\n%%Creator: bench\n"),
    (".bmp", b"BM\x36\x00\x0c\x00\x00\x00\x00\x00\x36\x00\x00\x00"),
    (".tif", b"II*\x00\x08\x00\x00\x00"),
    (".wpd", b"\xffWPC\x10\x00\x00\x00\x01\x0a\x02\x01"),
    (".eml", b"MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=x\n\n"),
    (".hqx", b"(This file must be converted with BinHex 4.0)\n:"),
    (".uue", b"begin 644 data.bin\nM"),
    (".doc", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\x00" * 16 + b"\x3e\x00\x03\x00\xfe\xff\x09\x00"),
    (".xls", b"\x09\x08\x10\x00\x00\x06\x05\x00"),
    (".wk1", b"\x00\x00\x02\x00\x06\x04"),
    (".dbf", b"\x03\x60\x01\x01\x00\x00\x00\x00"),
    (".pdb", b"Bench database" + b"\x00" * 18 + b"\x00\x08\x00\x01" + b"\x00" * 28 + b"TEXtREAd"),
]

LINE_BREAKS = [b"\n", b"\r\n", b"\r"]
WORDS = b"the quick brown fox jumps over a lazy dog while format tests read headers".split()


def size_for(rng):
    # Log-uniform from 16 bytes to 64 KiB: mostly small files.
    return int(2 ** rng.uniform(4, 16))


def text_sources(rng):
    """Per line-break kind, a long run of text to cut files from."""
    sources = []
    for brk in LINE_BREAKS:
        lines = [b" ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 12))) for _ in range(12000)]
        sources.append(brk.join(lines) + brk)
    return sources


def text(rng, texts, size):
    source = rng.choice(texts)
    start = rng.randrange(len(source) - size)
    return source[start:start + size]


def content(rng, texts, index):
    kind = rng.random()
    size = size_for(rng)
    if index % 500 == 0:
        return ".txt", b""
    if index % 250 == 1:
        return ".url", b"[InternetShortcut]\r\nURL=http://example.com/\r\n"
    if kind < 0.35:
        return rng.choice([".txt", ".log", ".csv", ""]), text(rng, texts, size)
    if kind < 0.80:
        ext, head = rng.choice(HEADERS)
        body = text(rng, texts, size) if rng.random() < 0.3 else rng.randbytes(size)
        return ext, head + body
    return rng.choice([".bin", ".dat", ""]), rng.randbytes(size)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    root = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 20000
    rng = random.Random(20261222)
    texts = text_sources(rng)
    for index in range(count):
        directory = os.path.join(root, f"d{index // FILES_PER_DIRECTORY:04d}")
        if index % FILES_PER_DIRECTORY == 0:
            os.makedirs(directory, exist_ok=True)
        ext, data = content(rng, texts, index)
        with open(os.path.join(directory, f"f{index:06d}{ext}"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
