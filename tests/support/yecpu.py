#!/usr/bin/env python3
"""Runs one end-to-end test and splits its processor time by program: where an end-to-end test's CPU goes.

Usage (in the test tree, with the sanitizers' environment of scripts/test.sh and YARO_E2E_TIMES=1 for
the waits):
    taskset -c 2,3 python3 ../tests/support/yecpu.py tests/test_e2e_gui <gtest filter> [output file]
Prints one line of JSON: the wall time, the CPU seconds of the test and every process it started and
waited for (the kernel's own count), whether it passed, the split by program name ("test" is the
test process: its waits, screen grabs and the loopback servers) and the harness's "ye-time" lines.
The split samples /proc of the test's process tree every quarter second and takes each process's
last sample, so a process shorter than that is in the total but not in the split. The test's own
output goes to the output file.
"""
import json, os, subprocess, sys, threading, time

HZ = os.sysconf("SC_CLK_TCK")

def stat(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            s = f.read()
    except OSError:
        return None
    comm = s[s.index("(") + 1:s.rindex(")")]
    rest = s[s.rindex(")") + 2:].split()
    ppid = int(rest[1])
    cpu = (int(rest[11]) + int(rest[12])) / HZ
    return comm, ppid, cpu

def tree(root):
    kids = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            st = stat(int(d))
            if st:
                kids.setdefault(st[1], []).append(int(d))
    out, todo = [], [root]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(kids.get(p, []))
    return out

def main():
    prog, filt = sys.argv[1], sys.argv[2]
    t0 = time.monotonic()
    p = subprocess.Popen([prog, f"--gtest_filter={filt}"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seen = {}
    lines = []
    def reader():
        for l in p.stdout:
            lines.append(l.decode(errors="replace"))
    th = threading.Thread(target=reader); th.start()
    while p.poll() is None:
        for pid in tree(p.pid):
            st = stat(pid)
            if st:
                name = st[0] if pid != p.pid else "test"
                seen[pid] = (name, st[2])
        time.sleep(0.25)
    th.join()
    wall = time.monotonic() - t0
    # The test and all its reaped descendants, from the kernel.
    r = os.times()
    total = r.children_user + r.children_system
    by = {}
    for pid, (name, cpu) in seen.items():
        by[name] = by.get(name, 0) + cpu
    passed = any("[  PASSED  ] 1 test" in l for l in lines)
    res = {"test": filt, "wall": round(wall, 1), "cpu": round(total, 1), "passed": passed,
           "split": {k: round(v, 1) for k, v in sorted(by.items(), key=lambda kv: -kv[1])},
           "times": [l.rstrip() for l in lines if l.startswith("ye-time")]}
    print(json.dumps(res))
    if len(sys.argv) > 3:
        with open(sys.argv[3], "w") as f:
            f.write("".join(lines))

main()
