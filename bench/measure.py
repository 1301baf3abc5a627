"""How the benchmark measures a command: wall clock and processor time, with
a warm or a cold cache, peak resident memory, and where the time goes."""
import os
import resource
import subprocess
import time

DROP_CACHES = "/proc/sys/vm/drop_caches"


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed_at_once(commands, rounds, before=None, stdout=None):
    """The best wall-clock time of the commands all running at once, and the
    processor time (user and system, all threads) of that round. Output goes
    to the file named by stdout, or nowhere; before() runs ahead of each
    round, outside the timing."""
    best = None
    for _ in range(rounds):
        if before:
            before()
        out = open(stdout, "wb") if stdout else subprocess.DEVNULL
        try:
            cpu = children_cpu()
            start = time.perf_counter()
            running = [subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL) for command in commands]
            for process in running:
                process.wait()
            elapsed = time.perf_counter() - start
        finally:
            if stdout:
                out.close()
        if best is None or elapsed < best[0]:
            best = (elapsed, children_cpu() - cpu)
    return best


def timed(command, rounds, before=None, stdout=None):
    return timed_at_once([command], rounds, before, stdout)


def in_turn(runs, rounds, rounds_of=None, every=None):
    """The best of `rounds` rounds of each run (name: a function timing one
    round), the runs taken in turn within each round: a burst of the
    neighbours' load then falls on every row alike rather than on the few
    that happened to run during it. `rounds_of` gives some runs a number of
    rounds of their own, taken in turn with the first rounds of the rest;
    `every`, when given, receives each run's times round by round."""
    rounds_of = rounds_of or {}
    best = {}
    for i in range(max([rounds, *rounds_of.values()])):
        for name, run in runs.items():
            if i >= rounds_of.get(name, rounds):
                continue
            result = run()
            if every is not None:
                every.setdefault(name, []).append(result[0])
            if name not in best or result[0] < best[name][0]:
                best[name] = result
    return best


def shares(nul_list, work, processes):
    """The list dealt out into `processes` lists, one file to each in turn."""
    with open(nul_list, "rb") as f:
        paths = f.read().split(b"\0")[:-1]
    names = []
    for i in range(processes):
        share = os.path.join(work, f"share{processes}-{i}")
        with open(share, "wb") as f:
            f.write(b"".join(p + b"\0" for p in paths[i::processes]))
        names.append(share)
    return names


def cold_cache_reason():
    """None when the page cache can be dropped here, else why not."""
    if os.geteuid() != 0:
        return "not root"
    if not os.access(DROP_CACHES, os.W_OK):
        return f"{DROP_CACHES} is not writable"
    try:
        drop_caches()
    except OSError as error:
        return f"{DROP_CACHES}: {error.strerror}"
    return None


def drop_caches():
    """Written-back pages, then the page cache, dentries and inodes dropped:
    the next command meets the tree as one nobody has read since boot (a
    virtual machine's host may still hold the disk's blocks)."""
    os.sync()
    with open(DROP_CACHES, "w") as f:
        f.write("3\n")


def peak_memory(helper, command, rounds):
    """The highest peak resident set of the command over the rounds, in KiB
    (its threads included), by bench/peak_memory.cpp, and whether every run
    finished (qxid's status 1 only says that some files could not be
    read)."""
    peak, ok = 0, True
    for _ in range(rounds):
        kib, status = subprocess.run([helper, *command], capture_output=True, text=True,
                                     check=True).stdout.split()
        peak = max(peak, int(kib))
        ok = ok and int(status) in (0, 1)
    return peak, ok


def perf_works():
    try:
        return subprocess.run(["perf", "record", "-e", "cpu-clock", "-o", os.devnull, "--", "true"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    except OSError:
        return False


def perf_profile(command, work):
    """A perf profile of the command (processor-clock samples, since a
    virtual machine often has no hardware counters): its entries, most
    samples first, as (share in percent, object, symbol)."""
    data = os.path.join(work, "perf.data")
    # perf passes on the command's status: qxid's 1 for the corpus's
    # unreadable files is no failure of the profile.
    subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", "4000", "-o", data, "--", *command],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    report = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children", "--sort", "dso,symbol"],
                            capture_output=True, text=True, check=True).stdout
    os.remove(data)
    entries = []
    for line in report.splitlines():
        fields = line.split()
        while fields and fields[-1] == "-":  # the columns of hardware counters it lacks
            fields.pop()
        if len(fields) >= 4 and fields[0].endswith("%") and not line.startswith("#"):
            entries.append((float(fields[0][:-1]), fields[1], " ".join(fields[3:])))
    return entries
