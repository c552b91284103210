#!/usr/bin/env python3
"""tests/hosted/in-own-group: the command's status comes through; what it left in its group
is ended and named; a command still running at KELO_STACKS_AFTER has its stacks printed (by
gdb, where there is one) and still runs to its end. Usage: in_own_group_test.py RUNNER"""

import os
import shutil
import subprocess
import sys

runner = sys.argv[1]
failures = 0


def fail(text):
    global failures
    failures += 1
    print(f"FAIL: {text}")


def run(command, **environment):
    return subprocess.run([runner, "sh", "-c", command], capture_output=True, text=True, timeout=120,
                          env={**os.environ, **environment})


for command, expected in [("exit 0", 0), ("exit 3", 3)]:
    result = run(command)
    if result.returncode != expected or result.stderr:
        fail(f"{command!r}: status {result.returncode} (expected {expected}), stderr {result.stderr!r}")

result = run("sleep 3001 & sleep 0.2; exit 0")
if result.returncode != 0 or "(left running when the test ended): sleep 3001" not in result.stderr:
    fail(f"left running: status {result.returncode}, stderr {result.stderr!r}")

# Slow, not hung: the stacks come at 1 s, and the command still ends on its own. One
# process, with time left for gdb on a busy machine.
result = run("exec sleep 10", KELO_STACKS_AFTER="1")
if result.returncode != 0:
    fail(f"stacks: status {result.returncode}, expected 0")
if "still running after 1 s" not in result.stderr:
    fail(f"stacks: no notice in {result.stderr!r}")
# Where gdb may not attach (a container without ptrace), its refusal is the stack it gives.
if shutil.which("gdb") and "Operation not permitted" not in result.stderr and "nanosleep" not in result.stderr:
    fail(f"stacks: no frame of sleep's in {result.stderr!r}")

result = run("sleep 2", KELO_STACKS_AFTER="0")
if "still running" in result.stderr:
    fail(f"stacks without a time: {result.stderr!r}")

print("PASS" if failures == 0 else f"{failures} failed")
sys.exit(1 if failures else 0)
