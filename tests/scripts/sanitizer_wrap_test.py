#!/usr/bin/env python3
"""cmake/check-sanitizer-wrap: a shared object or program linked with JUCE's ChildProcess::start
but without the wrapper fails its link and is removed; one with the wrapper, or without
ChildProcess at all, is kept; a link that fails by itself fails with the linker's status.
Usage: sanitizer_wrap_test.py SCRIPT CXX"""

import os
import subprocess
import sys
import tempfile

script, compiler = sys.argv[1:3]
start = "_ZN4juce12ChildProcess5startERKNS_6StringEi"
wrap = [f"-Wl,--wrap={start}", f"-Wl,--undefined=__wrap_{start}"]
sources = {
    # JUCE's ChildProcess::start as the linker sees it, with a caller.
    "start": "namespace juce { class String; struct ChildProcess { bool start (const String&, int); }; }\n"
             "bool juce::ChildProcess::start (const juce::String&, int) { return false; }\n"
             "bool startIt (juce::ChildProcess& p, const juce::String& s) { return p.start (s, 0); }\n",
    # The sanitizer trees' wrapper (cmake/SanitizerNoFork.cpp), reduced to its symbols.
    "wrapper": "namespace juce { class String; struct ChildProcess; }\n"
               f"bool realStart (juce::ChildProcess*, const juce::String&, int) asm (\"__real_{start}\");\n"
               f"bool wrapped (juce::ChildProcess* p, const juce::String& s, int f) asm (\"__wrap_{start}\");\n"
               "bool wrapped (juce::ChildProcess* p, const juce::String& s, int f) { return realStart (p, s, f); }\n",
    "main": "int main() { return 0; }\n",
    "plain": "int plain() { return 1; }\n",
    "unresolved": "int missing(); int calls() { return missing(); }\n",
}
failures = []

with tempfile.TemporaryDirectory() as root:
    for name, text in sources.items():
        with open(os.path.join(root, name + ".cpp"), "w") as f:
            f.write(text)
    subprocess.run([compiler, "-fPIC", "-c", *(name + ".cpp" for name in sources)], cwd=root, check=True, timeout=60)
    objects = {name: os.path.join(root, name + ".o") for name in sources}

    # (what is linked, the link's arguments before the objects, its objects, whether it passes)
    cases = [
        ("shared object without the wrap", ["-shared"], ["start"], False),
        ("program without the wrap", [], ["start", "main"], False),
        ("shared object with the wrap", ["-shared"] + wrap, ["start", "wrapper"], True),
        ("program with the wrap", wrap, ["start", "wrapper", "main"], True),
        ("shared object without ChildProcess", ["-shared"], ["plain"], True),
        ("program whose link fails", [], ["unresolved", "main"], False),
    ]
    for index, (what, arguments, linked, passes) in enumerate(cases):
        output = os.path.join(root, f"lib{index}.so" if "-shared" in arguments else f"program{index}")
        command = [script, compiler, *arguments, "-o", output, *(objects[name] for name in linked)]
        result = subprocess.run(command, capture_output=True, text=True, timeout=60)
        named = "without the wrapper" in result.stderr
        if passes and (result.returncode != 0 or not os.path.exists(output) or result.stderr):
            failures.append(f"{what}: status {result.returncode}, kept {os.path.exists(output)}, stderr {result.stderr!r}")
        if not passes and "fails" in what and (result.returncode == 0 or named):
            failures.append(f"{what}: status {result.returncode}, stderr {result.stderr!r}")
        if not passes and "fails" not in what and (result.returncode == 0 or os.path.exists(output) or not named):
            failures.append(f"{what}: status {result.returncode}, kept {os.path.exists(output)}, stderr {result.stderr!r}")

for failure in failures:
    print(f"FAIL: {failure}")
if failures:
    sys.exit(1)
print("check-sanitizer-wrap: all cases passed")
