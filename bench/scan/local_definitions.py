#!/usr/bin/env python3
"""What 100,000 local whole-file records and 10,000 local DOS records cost a
console scan: the same tree scanned by a portable copy of qvscan without and
with a definitions/ folder, best of seven warm runs each, wall and CPU time
(user + system; on a shared machine the steadier of the two). The records
are random (made here, matching nothing); the tree mixes programs, COM
files, scripts, batch files and data like the tree benchmark. Run by hand:

    bench/scan/local_definitions.py build/bin [WORK_DIR [TREE]]

TREE defaults to a 20,000-file tree made in WORK_DIR; give the tree of the
tree benchmark (bench_tree, $QV_BENCH_CACHE/tree-v1) for its figure.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

FILES = 20000
ROUNDS = 7


def make_tree(root, rnd):
    for i in range(FILES):
        folder = os.path.join(root, "d%03d" % (i // 100))
        os.makedirs(folder, exist_ok=True)
        kind = i % 10
        if kind in (0, 1, 9):
            head = bytearray(b"MZ" + rnd.randbytes(58))
            head[0x3C:0x40] = b"\x80\x00\x00\x00"
            data, ext = bytes(head) + rnd.randbytes(0x80 - 60) + b"PE\0\0" + rnd.randbytes(8000 + rnd.randrange(40000)), ".exe"
        elif kind == 2:
            data, ext = b"\xE9\x10\x00" + rnd.randbytes(1000 + rnd.randrange(9000)), ".com"
        elif kind == 3:
            data, ext = b"@echo off\r\ncopy a b\r\n" + b"r" * (200 + rnd.randrange(800)), ".bat"
        elif kind == 4:
            data, ext = b"<html><body>" + b"p" * (2000 + rnd.randrange(8000)) + b"</body></html>", ".htm"
        elif kind == 5:
            data, ext = b"t" * (500 + rnd.randrange(4000)), ".txt"
        else:
            data, ext = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + rnd.randbytes(10000 + rnd.randrange(30000)), ".doc"
        with open(os.path.join(folder, "f%05d%s" % (i, ext)), "wb") as f:
            f.write(data)


def write_whole_file(folder, rnd):
    with open(os.path.join(folder, "bench.staticdef.tsv"), "w") as f:
        for i in range(100000 - 2):  # room for the two built-in records
            length = rnd.randrange(1000, 8000000)
            f.write("Bench.Whole.%d\t%d\t%d\t1\tbenchmark\n" % (i, rnd.randrange(255 * length), length))


def write_dos(folder, rnd, scattered):
    """10,000 DOS records; with `scattered`, a fifth of them compared by the
    single-point test at a head offset of 1 to 2,000 bytes and a fifth at a
    tail offset of 100 to 5,000 bytes, else all at the entry point and the
    start of the file."""
    with open(os.path.join(folder, "bench.dosdef.tsv"), "w") as f:
        for i in range(10000):
            pattern = " ".join("%02X" % b for b in rnd.randbytes(rnd.randrange(8, 64)))
            head = rnd.randrange(1, 2000) if scattered and rnd.random() < 0.2 else 0
            tail = -rnd.randrange(100, 5000) if scattered and rnd.random() < 0.2 else 0
            f.write("Bench.Dos.%d\t%d\t%d\t0\t1\t1\tN/A.\t%s\tbenchmark\n" % (i, head, tail, pattern))


def one_run(program, tree, work):
    """Wall and CPU (user + system) seconds of one console scan."""
    start = time.perf_counter()
    child = subprocess.Popen([program, tree, "/TM-", "/CONSOLE"], cwd=work, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    child.returncode = 0  # reaped above
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="qv-localdefs-")
    rnd = random.Random(22)
    tree = sys.argv[3] if len(sys.argv) > 3 else os.path.join(work, "tree")
    if not os.path.exists(tree):
        make_tree(tree, rnd)
    setups = {
        "built-in records only": [],
        "100,000 whole-file": ["whole"],
        "10,000 DOS at the entry point": ["dos"],
        "10,000 DOS, 2/5 at scattered offsets": ["scattered"],
        "100,000 whole-file + 10,000 DOS at the entry point": ["whole", "dos"],
        "100,000 whole-file + 10,000 DOS, 2/5 scattered": ["whole", "scattered"],
    }
    programs = {}
    for k, (what, parts) in enumerate(setups.items()):
        folder = os.path.join(work, "copy%d" % k)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(os.path.join(folder, "definitions"))
        shutil.copy(os.path.join(bin_dir, "qvscan"), folder)
        rnd = random.Random(22)
        if "whole" in parts:
            write_whole_file(os.path.join(folder, "definitions"), rnd)
        if "dos" in parts or "scattered" in parts:
            write_dos(os.path.join(folder, "definitions"), rnd, "scattered" in parts)
        programs[what] = os.path.join(folder, "qvscan")
    one_run(programs["built-in records only"], tree, work)  # warm the cache
    best = {what: None for what in programs}
    for _ in range(ROUNDS):  # in turns, so that load on the machine hits all alike
        for what, program in programs.items():
            took = one_run(program, tree, work)
            best[what] = took if best[what] is None else tuple(map(min, best[what], took))
    base = best["built-in records only"]
    print("console scan of %s, best of %d runs taken in turns (wall, CPU):" % (tree, ROUNDS))
    for what, (wall, cpu) in best.items():
        print("  %-52s %.3f s %+6.1f%%   %.3f s %+6.1f%%" %
              (what, wall, 100 * (wall - base[0]) / base[0], cpu, 100 * (cpu - base[1]) / base[1]))


if __name__ == "__main__":
    main()
