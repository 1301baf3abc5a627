#!/usr/bin/env python3
"""The archive row of the qxid benchmark: members per second of qxid -z -j 1
over a zip of the corpus, against files per second of qxid -j 1 over the
same files unpacked (target: at least half that rate, inflating included).

The zip (deflated, the corpus's tree as member names) is written once into
the work directory beside the corpus and reused. Before timing, every
member's answer is checked against the answer for the same file unpacked.

Usage: archives.py --qxid BUILD/qxid [--work DIR] [--files 20000] [--rounds 5]
(run.py runs it last, with its own arguments.)
"""
import argparse
import os
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def corpus_files(work, files):
    """The corpus run.py uses (written here too when it is missing), as
    sorted paths relative to it."""
    corpus = os.path.join(work, f"corpus-{files}")
    if not os.path.isdir(corpus):
        subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), corpus + ".tmp", str(files)], check=True)
        os.rename(corpus + ".tmp", corpus)
    names = []
    for directory, subdirs, entries in os.walk(corpus):
        subdirs.sort()
        names += [os.path.relpath(os.path.join(directory, e), corpus) for e in sorted(entries)]
    return corpus, names


def zipped(work, corpus, names):
    archive = os.path.join(work, f"{os.path.basename(corpus)}.zip")
    if not os.path.exists(archive):
        with zipfile.ZipFile(archive + ".tmp", "w", zipfile.ZIP_DEFLATED) as z:
            for name in names:
                z.write(os.path.join(corpus, name), name)
        os.rename(archive + ".tmp", archive)
    return archive


def best_of(command, rounds):
    best = None
    for _ in range(rounds):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def answers(output, prefix):
    """TSV answers (result, ID) by the path after prefix."""
    found = {}
    for line in output.decode("utf-8", "surrogateescape").splitlines():
        fields = line.split("\t")
        if fields[0] and fields[4].startswith(prefix):
            found[fields[4][len(prefix):]] = tuple(fields[:2])
    return found


def archive_row(qxid, work, files, rounds):
    """Prints the row and its ratio; False when the members' answers differ
    from the files' or the target is missed."""
    corpus, names = corpus_files(work, files)
    archive = zipped(work, corpus, names)
    listing = os.path.join(work, "archive-list0")
    with open(listing, "wb") as f:
        f.write(b"".join(os.fsencode(os.path.join(corpus, n)) + b"\0" for n in names))

    direct = answers(subprocess.run([qxid, "-j", "1", "--tsv", "--files-from", listing, "-0"],
                                    capture_output=True).stdout, corpus + os.sep)
    # The corpus's names hold no "!": one that does is a member's member.
    members = {name: answer for name, answer in answers(subprocess.run([qxid, "-z", "-j", "1", "--tsv", archive],
                                                                       capture_output=True).stdout,
                                                        archive + "!").items() if "!" not in name}
    if members != direct:
        differ = sorted(n for n in set(direct) | set(members) if direct.get(n) != members.get(n))
        print(f"members answered unlike their files: {len(differ)}, e.g. {differ[:5]}", file=sys.stderr)
        return False

    unpacked = best_of([qxid, "-j", "1", "-q", "--files-from", listing, "-0"], rounds)
    inside = best_of([qxid, "-z", "-j", "1", "-q", archive], rounds)
    count = len(names)
    print(f"\narchive row: {count} files, best of {rounds} rounds")
    print(f"  qxid -j 1 over the files     {unpacked:8.3f} s {count / unpacked:10.0f} files/s")
    print(f"  qxid -z -j 1 over their zip  {inside:8.3f} s {count / inside:10.0f} members/s")
    ratio = unpacked / inside
    print(f"  members/s / files/s          {ratio:8.2f}   (target >= 0.5)")
    return ratio >= 0.5


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--qxid", required=True)
    parser.add_argument("--work", default=os.path.join("build", "bench"))
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    if not archive_row(os.path.abspath(args.qxid), args.work, args.files, args.rounds):
        sys.exit("the archive row missed its target or answered wrongly")


if __name__ == "__main__":
    main()
