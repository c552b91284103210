#!/usr/bin/env python3
"""scripts/end-leftover-processes: the command's exit status comes through; what the command
left running (in a session of its own, ignoring SIGTERM, below a parent still alive or one
that survives SIGTERM, with an empty command line) is named and ended, the whole tree at once,
each after its own grace, and fails the run; a process it did not start is left alone, even one
whose working folder is a build tree. The test waits on no clock: the command ends once each
leftover has said it runs. Usage: reaper_test.py SCRIPT"""

import os
import re
import subprocess
import sys
import tempfile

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
    return subprocess.run([script, "sh", "-c", command], capture_output=True, text=True, timeout=40)


# (command, expected status): nothing left behind, so the command's own status.
for command, expected in [("exit 0", 0), ("exit 3", 3), ("kill -TERM $$", 128 + 15)]:
    result = run(command)
    if result.returncode != expected or result.stderr:
        fail(f"{command!r}: status {result.returncode} (expected {expected}), stderr {result.stderr!r}")

# A leftover for the case below: set up as its role says, it announces itself on the ready fifo
# once it runs as what the reaper will name, then waits for ever on a fifo nobody writes.
STAY = """role=${1:-$ROLE}
case $role in
    ignores-term | empty-ignores) trap '' TERM ;;
    # Named late (an empty command line), it needs a moment to end: only its own grace has it.
    late) trap 'read -t 0.5 line <> "$HOLD"; echo > "$MARKS/late-ended"; exit 0' TERM ;;
    # Its child is started first: a signal ignored at a shell's start cannot be trapped.
    survives-term) bash "$STAY" child-of-survivor & trap '' TERM ;;
    # Ended while its parent still lives (and is still its parent): the reaper takes the
    # whole tree at once, not a child only once its parent is gone.
    child-of-survivor) trap 'read -r _ _ _ parent _ < /proc/$$/stat
        [ "$parent" = "$PPID" ] && echo > "$MARKS/parent-alive"; exit 0' TERM ;;
esac
echo "$role" > "$READY"
read line <> "$HOLD"
"""
# Each runs in the way its role names: its own session, below a parent still alive, with an
# empty command line. The command ends only once every one has announced itself.
LEAVE = """setsid bash "$STAY" session &
bash "$STAY" ignores-term &
sh -c 'bash "$STAY" below-parent; :' &
ROLE=empty-ignores bash -c "exec -a '' bash" < "$STAY" &
ROLE=late bash -c "exec -a '' bash" < "$STAY" &
bash "$STAY" survives-term &
exec 3<> "$READY"
n=0
while [ $n -lt 7 ]; do
    read line <&3
    n=$((n + 1))
done
exit 0
"""

with tempfile.TemporaryDirectory() as root:
    tree = os.path.join(root, "build")
    os.mkdir(tree)
    outsider = subprocess.Popen(["sleep", "3000"], cwd=tree)
    paths = {name: os.path.join(root, name) for name in ("STAY", "LEAVE", "READY", "HOLD", "MARKS")}
    with open(paths["STAY"], "w") as f:
        f.write(STAY)
    with open(paths["LEAVE"], "w") as f:
        f.write(LEAVE)
    os.mkfifo(paths["READY"])
    os.mkfifo(paths["HOLD"])
    os.mkdir(paths["MARKS"])
    os.environ.update(paths)
    try:
        result = run(f'exec sh "{paths["LEAVE"]}"')
        named = {int(pid): command for pid, command in
                 re.findall(r"still running after the command, ended: pid (\d+): (.*)", result.stderr)}
        if result.returncode != 1:
            fail(f"leftovers: status {result.returncode}, expected 1")
        stay = paths["STAY"]
        for command in [f"bash {stay} session", f"bash {stay} ignores-term", f"sh -c bash \"$STAY\" below-parent; :",
                        f"bash {stay} below-parent", f"bash {stay} survives-term", f"bash {stay} child-of-survivor"]:
            if command not in named.values():
                fail(f"leftovers: {command!r} not named in {result.stderr!r}")
        # One whose command line reads empty is named too, once the grace is over.
        if list(named.values()).count("") != 2:
            fail(f"leftovers: the two with an empty command line not named in {result.stderr!r}")
        if not os.path.exists(os.path.join(paths["MARKS"], "late-ended")):
            fail("leftovers: one named late was killed before its own grace was over")
        if not os.path.exists(os.path.join(paths["MARKS"], "parent-alive")):
            fail("leftovers: a child was ended only once its parent had gone")
        # The reaper returns once none of them runs.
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
