#!/usr/bin/env python3
"""The qxid benchmark: files per second over a generated corpus.

Measures, over the same list of files in the same run and with a warm cache:
  floor      open, read 8 KiB, close each file (bench/floor.cpp), one thread
  the module's file calls alone: floor.cpp --module replays them (one
             open with fstat and flock, three reads from the start, one
             close), one thread
  qxid -j 1  the tool on one thread, given the list; and walking the corpus
             with -r, which needs no stat(2) of its own for plain files
  qxid -j N  the tool on N threads, for N = 2, 4, ... up to the processors
  N processes of qxid -j 1, each on a share of the list, for the same N: the
             speed-up the machine allows parallel work that shares nothing,
             to judge -j N by
  file -b    file(1), the usual way to ask what a file is
  worst compound files: the costliest compound files the tests build, each
             identified end to end (qxid_worst_files, built beside the
             tests), against the target of 50 ms an identification
  the memory entry: bench/memory.cpp loads the corpus into memory, then
             times qxRecognizeMemory over it and Recognize over the paths
             in the same process, one thread; under strace -c (when it is
             installed), the system calls the memory entry makes per file
and, for each N, what N processes of the floor get against one, and what N
copies of a loop that needs only a processor get against one copy: the
machine's own ceilings for N-fold file work and for N-fold arithmetic.

Each figure is the best of several rounds (file(1), being slow, runs once by
default), with the processor time of that round: on a busy machine the wall
clock of the parallel runs says more about the neighbours than about qxid.
Prints a table and the ratios: qxid -j 1 against file -b and against the
floor, the module's file calls against both (near the bound on the tool),
and the speed-up of -j N over -j 1 per thread beside that of N processes.

Usage: run.py --qxid BUILD/qxid [--library BUILD/libqxid.so] [--work DIR] [--files 20000] [--rounds 5]
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import time

import archives

HERE = os.path.dirname(os.path.abspath(__file__))


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, rounds):
    """The best wall-clock time of the command, output discarded, and the
    processor time (user and system, all threads) of that round."""
    best = None
    for _ in range(rounds):
        cpu = children_cpu()
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        elapsed = time.perf_counter() - start
        if best is None or elapsed < best[0]:
            best = (elapsed, children_cpu() - cpu)
    return best


def prepare(work, files):
    corpus = os.path.join(work, f"corpus-{files}")
    if not os.path.isdir(corpus):
        print(f"generating {files} files in {corpus} ...", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), corpus + ".tmp", str(files)], check=True)
        os.rename(corpus + ".tmp", corpus)
    paths = []
    for directory, subdirs, names in os.walk(corpus):
        subdirs.sort()
        paths += [os.path.join(directory, name) for name in sorted(names)]
    nul_list = os.path.join(work, "list0")
    with open(nul_list, "wb") as f:
        f.write(b"".join(os.fsencode(p) + b"\0" for p in paths))
    line_list = os.path.join(work, "list")
    with open(line_list, "wb") as f:
        f.write(b"".join(os.fsencode(p) + b"\n" for p in paths))
    floor = os.path.join(work, "floor")
    compiler = os.environ.get("CXX", "c++")
    subprocess.run([compiler, "-O2", "-std=c++20", "-o", floor, os.path.join(HERE, "floor.cpp")], check=True)
    return corpus, len(paths), nul_list, line_list, floor


def build_memory(work, library):
    """bench/memory.cpp built against the library under test."""
    memory = os.path.join(work, "memory")
    compiler = os.environ.get("CXX", "c++")
    include = os.path.join(os.path.dirname(HERE), "include")
    library_dir = os.path.dirname(os.path.abspath(library))
    subprocess.run([compiler, "-O2", "-std=c++20", "-I", include, "-o", memory, os.path.join(HERE, "memory.cpp"),
                    os.path.abspath(library), f"-Wl,-rpath,{library_dir}"], check=True)
    return memory


def system_calls(command, work):
    """How many system calls the command makes, by strace -c -f."""
    report = os.path.join(work, "strace-c")
    subprocess.run(["strace", "-f", "-c", "-o", report, *command], stdout=subprocess.DEVNULL, check=True)
    with open(report) as f:
        total = [line.split() for line in f if line.rstrip().endswith(" total")]
    return int(total[-1][3])


def timed_at_once(commands, rounds):
    """The best wall-clock time of the commands all running at once, output
    discarded, and the processor time of that round."""
    best = None
    for _ in range(rounds):
        cpu = children_cpu()
        start = time.perf_counter()
        running = [subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                   for command in commands]
        for process in running:
            process.wait()
        elapsed = time.perf_counter() - start
        if best is None or elapsed < best[0]:
            best = (elapsed, children_cpu() - cpu)
    return best


def timed_in_processes(tool, nul_list, work, processes, rounds):
    """The best time of `processes` copies of the tool, each on its share of
    the list at the same time: what the machine gives to parallel work that
    shares nothing in one process."""
    with open(nul_list, "rb") as f:
        paths = f.read().split(b"\0")[:-1]
    shares = []
    for i in range(processes):
        share = os.path.join(work, f"share{processes}-{i}")
        with open(share, "wb") as f:
            f.write(b"".join(p + b"\0" for p in paths[i::processes]))
        shares.append(share)
    return timed_at_once([tool(share) for share in shares], rounds)


def thread_counts():
    cores = len(os.sched_getaffinity(0))
    counts, n = [], 2
    while n < cores:
        counts.append(n)
        n *= 2
    return counts + [cores] if cores > 1 else []


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--qxid", required=True)
    parser.add_argument("--library", help="the libqxid.so to load (default: the one beside --qxid)")
    parser.add_argument("--work", default=os.path.join("build", "bench"))
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--file-rounds", type=int, default=1, help="0 leaves file(1) out")
    args = parser.parse_args()
    if args.files < 20000:
        print("note: fewer than 20000 files; the figures are less steady", file=sys.stderr)
    os.makedirs(args.work, exist_ok=True)
    corpus, count, nul_list, line_list, floor = prepare(args.work, args.files)
    qxid = os.path.abspath(args.qxid)
    file_tool = shutil.which("file")

    # Warm the cache, and check that the tool answers for every file.
    subprocess.run([floor, nul_list], stdout=subprocess.DEVNULL, check=True)
    done = subprocess.run([qxid, "-j", "1", "-q", "--summary", "--tsv", "--files-from", nul_list, "-0"],
                          capture_output=True, text=True)
    answered = sum(int(line.split("\t")[0]) for line in done.stdout.splitlines())
    if answered != count:
        sys.exit(f"qxid answered for {answered} of {count} files")

    results = [("floor (open, read 8 KiB, close)", timed([floor, nul_list], args.rounds)),
               ("the module's file calls alone", timed([floor, nul_list, "--module"], args.rounds))]
    results.append(("qxid -j 1", timed([qxid, "-j", "1", "--files-from", nul_list, "-0"], args.rounds)))
    results.append(("qxid -j 1 -r (walking the corpus)", timed([qxid, "-j", "1", "-r", corpus], args.rounds)))
    for n in thread_counts():
        results.append((f"qxid -j {n}", timed([qxid, "-j", str(n), "--files-from", nul_list, "-0"], args.rounds)))
        results.append((f"{n} processes of qxid -j 1",
                        timed_in_processes(lambda share: [qxid, "-j", "1", "--files-from", share, "-0"],
                                           nul_list, args.work, n, args.rounds)))
        results.append((f"{n} processes of the floor",
                        timed_in_processes(lambda share: [floor, share], nul_list, args.work, n, args.rounds)))
    if file_tool and args.file_rounds > 0:
        results.append(("file -b", timed([file_tool, "-b", "-f", line_list], args.file_rounds)))
    elif args.file_rounds > 0:
        print("file(1) is not installed: its row is left out", file=sys.stderr)

    memory = build_memory(args.work, args.library or os.path.join(os.path.dirname(qxid), "libqxid.so"))
    timings = subprocess.run([memory, nul_list, str(args.rounds)], capture_output=True, text=True, check=True)
    in_process = {kind: (float(seconds), float(cpu))
                  for kind, seconds, cpu in (line.split() for line in timings.stdout.splitlines())}
    results.append(("qxRecognizeMemory (preloaded)", in_process["memory"]))
    results.append(("Recognize by path (in process)", in_process["path"]))
    memory_calls = None
    if shutil.which("strace"):
        memory_calls = (system_calls([memory, nul_list, "--once"], args.work)
                        - system_calls([memory, nul_list, "--load"], args.work))
    else:
        print("strace is not installed: the memory entry's system calls are not counted", file=sys.stderr)

    spin_one = timed_at_once([[floor, "--spin"]], 3)[0]
    spin_speedup = {n: n * spin_one / timed_at_once([[floor, "--spin"]] * n, 3)[0] for n in thread_counts()}

    rate = {name: count / seconds for name, (seconds, _) in results}
    print(f"\n{count} files, best of {args.rounds} rounds ({args.file_rounds} for file -b); "
          f"load average {os.getloadavg()[0]:.1f} on {len(os.sched_getaffinity(0))} processors\n")
    print(f"{'':34}{'seconds':>9}{'files/s':>12}{'cpu s':>9}{'files/cpu s':>13}")
    for name, (seconds, cpu) in results:
        per_cpu = f"{count / cpu:13.0f}" if cpu > 0 else f"{'-':>13}"
        print(f"{name:34}{seconds:9.3f}{rate[name]:12.0f}{cpu:9.3f}{per_cpu}")
    floor_rate, single = rate[results[0][0]], rate["qxid -j 1"]
    print("\nratios")
    walking, calls = rate["qxid -j 1 -r (walking the corpus)"], rate["the module's file calls alone"]
    if "file -b" in rate:
        print(f"  qxid -j 1 / file -b        {single / rate['file -b']:8.1f}   (target >= 30)")
        print(f"  floor / file -b            {floor_rate / rate['file -b']:8.1f}")
        print(f"  the file calls / file -b   {calls / rate['file -b']:8.1f}   (three reads for every file)")
    print(f"  floor / qxid -j 1          {floor_rate / single:8.2f}   (target <= 4)")
    print(f"  floor / qxid -j 1 -r       {floor_rate / walking:8.2f}")
    print(f"  floor / the file calls     {floor_rate / calls:8.2f}   (three reads for every file)")
    memory_rate = rate["qxRecognizeMemory (preloaded)"]
    print(f"  qxRecognizeMemory / by path{memory_rate / rate['Recognize by path (in process)']:8.2f}   (the same process)")
    print(f"  qxRecognizeMemory / floor  {memory_rate / floor_rate:8.2f}")
    if memory_calls is not None:
        print(f"  system calls of the memory entry: {memory_calls} for {count} files (target: none per file)")
    for n in thread_counts():
        threads = rate[f"qxid -j {n}"] / single
        processes = rate[f"{n} processes of qxid -j 1"] / single
        print(f"  qxid -j {n:<3}/ qxid -j 1    {threads:8.2f}   = {threads / n:.2f} N (target >= 0.8 N); "
              f"{n} processes: {processes:.2f} = {processes / n:.2f} N; "
              f"floor: {rate[f'{n} processes of the floor'] / floor_rate / n:.2f} N; "
              f"processor-only loop: {spin_speedup[n] / n:.2f} N")

    worst = os.path.join(os.path.dirname(qxid), "tests", "qxid_worst_files")
    if os.path.exists(worst):
        print("\nworst-case row: one identification of each costliest compound file")
        if subprocess.run([worst, str(max(args.rounds, 5))]).returncode != 0:
            sys.exit("a worst compound file missed its target or was answered wrongly")
    else:
        print(f"{worst} is not built: the worst-case row is left out", file=sys.stderr)

    if not archives.archive_row(qxid, args.work, args.files, args.rounds):
        sys.exit("the archive row missed its target or answered wrongly")


if __name__ == "__main__":
    main()
