#!/usr/bin/env python3
"""The checks of every test's registration, on small projects made for the purpose: the
configuration (cmake/KeloTestChecks.cmake) fails on a test without a time limit, in any
folder, on a hosted or display test outside a process group of its own and on test cases
discovered without kelo_add_test_folder, and passes each argument of add_test on whole;
scripts/check-test-limits fails on a configured tree with a test without a time limit.
Usage: test_checks_test.py REPOSITORY"""

import os
import subprocess
import sys
import tempfile

root = sys.argv[1]
failures = 0


def fail(text):
    global failures
    failures += 1
    print(f"FAIL: {text}")


def configure(folder, body, sub="", checked=True):
    """Configures a project of its own in folder: body in its CMakeLists.txt, sub in a subfolder's."""
    source = os.path.join(folder, "source")
    os.makedirs(os.path.join(source, "sub"))
    with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.22)\nproject(probe NONE)\n")
        if checked:
            f.write(f"include({root}/cmake/KeloTestChecks.cmake)\n")
        f.write("set(KELO_IN_OWN_GROUP /bin/in-own-group)\nenable_testing()\n"
                "add_test(NAME limited COMMAND true)\nset_tests_properties(limited PROPERTIES TIMEOUT 5)\n"
                f"{body}\nadd_subdirectory(sub)\n")
    with open(os.path.join(source, "sub", "CMakeLists.txt"), "w") as f:
        f.write(sub)
    build = os.path.join(folder, "build")
    return build, subprocess.run(["cmake", "-S", source, "-B", build], capture_output=True, text=True, timeout=60)


# (case, CMakeLists.txt, the subfolder's, the error expected or None)
cases = [
    ("every test limited", "", "add_test(NAME below COMMAND true)\nset_tests_properties(below PROPERTIES TIMEOUT 5)", None),
    ("no limit", "add_test(NAME unlimited COMMAND true)", "", "tests without a time limit (TIMEOUT): unlimited"),
    ("no limit, old form", "add_test(unlimited true)", "", "tests without a time limit (TIMEOUT): unlimited"),
    ("no limit in a subfolder", "", "add_test(NAME below COMMAND true)", "tests without a time limit (TIMEOUT): below"),
    ("hosted outside its group", "add_test(NAME h COMMAND /bin/plughost)\nset_tests_properties(h PROPERTIES TIMEOUT 5 LABELS \"unit;hosted\")",
     "", "tests not run under tests/hosted/in-own-group (${KELO_IN_OWN_GROUP}): h"),
    ("hosted in its group", "add_test(NAME h COMMAND ${KELO_IN_OWN_GROUP} /bin/plughost)\nset_tests_properties(h PROPERTIES TIMEOUT 5 LABELS hosted)",
     "", None),
    ("display outside a group", "add_test(NAME d COMMAND /usr/bin/xvfb-run true)\nset_tests_properties(d PROPERTIES TIMEOUT 5)",
     "", "tests not run under tests/hosted/in-own-group (${KELO_IN_OWN_GROUP}): d"),
    ("discovered elsewhere", "include(GoogleTest)\nadd_custom_target(cases)\ngtest_discover_tests(cases)", "",
     "cases: its cases are discovered without time limits"),
]
for name, body, sub, expected in cases:
    with tempfile.TemporaryDirectory() as folder:
        _, result = configure(folder, body, sub)
        output = " ".join((result.stdout + result.stderr).split())
        if expected is None and result.returncode != 0:
            fail(f"{name}: the configuration failed: {output}")
        elif expected is not None and (result.returncode == 0 or expected not in output):
            fail(f"{name}: expected a failed configuration naming {expected!r}, got status {result.returncode}: {output}")

# An argument holding a semicolon reaches the test whole.
with tempfile.TemporaryDirectory() as folder:
    build, result = configure(folder, "add_test(NAME semi COMMAND sh -c \"exit 0; :\")\n"
                                      "set_tests_properties(semi PROPERTIES TIMEOUT 5)")
    with open(os.path.join(build, "CTestTestfile.cmake")) as f:
        if result.returncode != 0 or "exit 0; :" not in f.read():
            fail(f"semicolon: the argument was not passed on whole: {result.stderr}")

# The check of a built tree, on one configured without the configuration's check.
for name, body, expected_status in [("limited", "", 0), ("unlimited", "add_test(NAME unlimited COMMAND true)", 1)]:
    with tempfile.TemporaryDirectory() as folder:
        build, _ = configure(folder, body, checked=False)
        result = subprocess.run([os.path.join(root, "scripts", "check-test-limits"), build],
                                capture_output=True, text=True, timeout=60)
        if result.returncode != expected_status or (expected_status and "  unlimited" not in result.stderr):
            fail(f"check-test-limits, {name}: status {result.returncode}, stderr {result.stderr!r}")

if failures:
    sys.exit(1)
print("test checks: all cases passed")
