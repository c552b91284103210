#!/usr/bin/env python3
"""tests/hosted/in-own-group: the command's status comes through; what it left in its group
is ended and named; a command still running at KELO_STACKS_AFTER has its stacks printed (by
gdb, where there is one) and is left running. Usage: in_own_group_test.py RUNNER"""

import os
import re
import shutil
import signal
import subprocess
import sys

runner = sys.argv[1]
failures = []
fail = failures.append


def run(command, **environment):
    return subprocess.run([runner, "sh", "-c", command], capture_output=True, text=True, timeout=120,
                          env={**os.environ, **environment})


for command, expected in [("exit 0", 0), ("exit 3", 3)]:
    result = run(command)
    if result.returncode != expected or result.stderr:
        fail(f"{command!r}: status {result.returncode} (expected {expected}), stderr {result.stderr!r}")

# Named by its command line, which on a loaded machine may still be the shell's before its exec.
result = run("sleep 3001 & sleep 0.2; exit 0")
if result.returncode != 0 or "(left running when the test ended)" not in result.stderr:
    fail(f"left running: status {result.returncode}, stderr {result.stderr!r}")

# Slow, not hung: the stacks come at 1 s and the runner leaves the command running; this
# test ends it once gdb is done, however long gdb takes on a busy machine.
waiting = subprocess.Popen([runner, "sh", "-c", "exec sleep 90"], stderr=subprocess.PIPE, text=True,
                           env={**os.environ, "KELO_STACKS_AFTER": "1"})
printed, pid = [], None
for line in waiting.stderr:
    printed.append(line)
    if (match := re.match(r"in-own-group: pid (\d+): .*sleep 90", line)):
        pid = int(match.group(1))
    if pid is not None and re.search(r"detached\]|no gdb here|gdb took over|ptrace:", line):
        os.kill(pid, signal.SIGTERM)
        break
printed.append(waiting.communicate(timeout=60)[1])
stderr = "".join(printed)
if waiting.returncode != -signal.SIGTERM:
    fail(f"stacks: status {waiting.returncode}, expected the command's own end by SIGTERM")
if "still running after 1 s" not in stderr:
    fail(f"stacks: no notice in {stderr!r}")
# Where gdb may not attach (a container without ptrace), its refusal is the stack it gives.
if shutil.which("gdb") and "Operation not permitted" not in stderr and not re.search(r"^#0 ", stderr, re.M):
    fail(f"stacks: no frame in {stderr!r}")

result = run("sleep 2", KELO_STACKS_AFTER="0")
if "still running" in result.stderr:
    fail(f"stacks without a time: {result.stderr!r}")

for failure in failures:
    print(f"FAIL: {failure}")
print("PASS" if not failures else f"{len(failures)} failed")
sys.exit(1 if failures else 0)
