#!/usr/bin/env python3
"""Writes the memory benchmark's tree: COUNT hard links to the corpus's files.

DIR/files/tNN/dNNN/ holds 1000 links each, 100 directories to a tNN, so that
DIR/files/t00 alone is a tree of 100,000 files (when COUNT reaches it) and
DIR/files the whole tree. Links cost a directory entry and no data, so a
million of them take seconds and a few tens of megabytes; they point at the
corpus's files in turn, so no one file is met often enough to hold threads
back. DIR/list-100000 and DIR/list-COUNT name the first 100,000 and all of
the files, NUL-separated.

Usage: make_tree.py DIR CORPUS COUNT
"""
import os
import sys

PER_DIRECTORY = 1000
DIRECTORIES_PER_TOP = 100


def corpus_files(corpus):
    paths = []
    for directory, subdirs, names in os.walk(corpus):
        subdirs.sort()
        paths += [os.path.join(directory, name) for name in sorted(names)]
    return paths


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    root, corpus, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    sources = corpus_files(corpus)
    if not sources:
        sys.exit(f"{corpus}: no files to link to")
    files = os.path.join(root, "files")
    made = []
    for i in range(count):
        directory = os.path.join(files, f"t{i // (PER_DIRECTORY * DIRECTORIES_PER_TOP):02d}",
                                 f"d{i // PER_DIRECTORY % DIRECTORIES_PER_TOP:03d}")
        if i % PER_DIRECTORY == 0:
            os.makedirs(directory)
        source = sources[i % len(sources)]
        # The source's extension keeps the mix of answers, .url shortcuts included.
        path = os.path.join(directory, f"f{i % PER_DIRECTORY:03d}{os.path.splitext(source)[1]}")
        os.link(source, path)
        made.append(os.fsencode(path))
    for size in sorted({min(count, 100_000), count}):
        with open(os.path.join(root, f"list-{size}"), "wb") as f:
            f.write(b"".join(path + b"\0" for path in made[:size]))


if __name__ == "__main__":
    main()
