#!/usr/bin/env python3
"""scripts/end-leftover-processes: the command's exit status comes through; what the command
left running (in a session of its own, ignoring SIGTERM, below a parent still alive, with an
empty command line) is named and ended, each after its own grace, and fails the run; a process it did not start is left alone, even one whose working
folder is a build tree. Usage: reaper_test.py SCRIPT"""

import os
import re
import subprocess
import sys
import tempfile
import time

script = sys.argv[1]
failures = 0


def fail(text):
    global failures
    failures += 1
    print(f"FAIL: {text}")


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2:].split()[0] != "Z"


def run(command):
    return subprocess.run([script, "sh", "-c", command], capture_output=True, text=True, timeout=60)


# (command, expected status): nothing left behind, so the command's own status.
for command, expected in [("exit 0", 0), ("exit 3", 3), ("kill -TERM $$", 128 + 15)]:
    result = run(command)
    if result.returncode != expected or result.stderr:
        fail(f"{command!r}: status {result.returncode} (expected {expected}), stderr {result.stderr!r}")

with tempfile.TemporaryDirectory() as root:
    tree = os.path.join(root, "build")
    os.mkdir(tree)
    outsider = subprocess.Popen(["sleep", "3000"], cwd=tree)
    # Read by a shell that holds it open for writing too, so that it waits for ever.
    fifo = os.path.join(root, "fifo")
    os.mkfifo(fifo)
    # One with an empty command line that ends on SIGTERM, noting that its handler ran: it is
    # named only once the others are being killed, and still has its grace.
    marker = os.path.join(root, "term-handled")
    late = os.path.join(root, "late.sh")
    with open(late, "w") as f:
        f.write(f"trap 'echo > {marker}; exit 0' TERM\nread line <> {fifo}\n")
    try:
        leaving = ("setsid sleep 3001 & "
                   "(trap '' TERM; exec sleep 3002) & "
                   "sh -c 'sleep 3003; :' & "
                   f"bash -c \"trap '' TERM; exec -a '' bash\" <> {fifo} & "
                   f"bash -c \"exec -a '' bash\" < {late} & "
                   "sleep 0.3; exit 0")
        result = run(leaving)
        named = {int(pid): command for pid, command in
                 re.findall(r"still running after the command, ended: pid (\d+): (.*)", result.stderr)}
        if result.returncode != 1:
            fail(f"leftovers: status {result.returncode}, expected 1")
        for duration in ("3001", "3002", "3003"):
            if not any(command == f"sleep {duration}" for command in named.values()):
                fail(f"leftovers: sleep {duration} not named in {result.stderr!r}")
        # One whose command line reads empty is named too, once the grace is over.
        if list(named.values()).count("") != 2:
            fail(f"leftovers: the two with an empty command line not named in {result.stderr!r}")
        if not os.path.exists(marker):
            fail("leftovers: one named late was killed without its grace (its SIGTERM handler never ran)")
        time.sleep(0.2)
        for pid, command in named.items():
            if alive(pid):
                fail(f"leftovers: pid {pid} ({command}) still running")
        if outsider.pid in named or outsider.poll() is not None:
            fail("a process the command did not start was ended")
    finally:
        outsider.kill()
        outsider.wait()

if failures:
    sys.exit(1)
print("end-leftover-processes: all cases passed")
