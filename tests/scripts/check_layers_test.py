#!/usr/bin/env python3
"""scripts/check-layers over one-file trees: which includes the layer graph lets
through and which it stops, in both include forms. Usage: check_layers_test.py SCRIPT"""

import subprocess
import sys
import tempfile
from pathlib import Path

script = sys.argv[1]

# (file, include line, allowed)
CASES = [
    ("plugin/A.cpp", '#include "dsp/B.h"', True),
    ("plugin/A.cpp", '#include "convolution/B.h"', False),  # a sibling branch, not below
    ("plugin/A.cpp", "#include <fft/B.h>", False),
    ("fft/A.cpp", '#include "plugin/B.h"', False),
    ("convolution/A.cpp", "#include <fft/B.h>", True),
    ("dsp/A.h", "#  include <ui/B.h>", False),
    ("ui/A.cpp", '#include "convolution/B.h"', True),
    ("ui/A.cpp", "#include <products/modules/B.h>", False),
    ("products/modules/A.cpp", '#include "ui/B.h"', True),
    ("products/modules/A.cpp", '#include "products/pro/B.h"', False),
    ("products/modules/A.cpp", '#include "../pro/B.h"', False),  # relative, resolved from the file
    ("products/pro/A.cpp", '#include "products/modules/B.h"', True),
    ("products/lv2/A.cpp", '#include "dsp/B.h"', True),
    ("products/lv2/A.cpp", '#include "products/lv2/B.h"', True),
    ("products/lv2/A.cpp", '#include "ui/B.h"', False),  # the format layer sees editors through JUCE
    ("products/lv2/A.cpp", '#include "plugin/B.h"', False),
    ("products/lv2/A.cpp", '#include "products/modules/B.h"', False),
    ("products/lv2/A.cpp", '#include "../tone/B.h"', False),
    ("products/modules/A.cpp", '#include "products/lv2/B.h"', False),
    ("dsp/A.cpp", "#include <juce_core/juce_core.h>", True),  # no layer: a library's header
    ("tests/A.cpp", '#include "products/pro/B.h"', True),
]

failures = 0
for path, line, allowed in CASES:
    with tempfile.TemporaryDirectory() as root:
        # A whole tree: the script refuses one with a layer folder missing or no sources.
        for layer in ("dsp", "fft", "convolution", "plugin", "ui", "products/modules"):
            Path(root, layer).mkdir(parents=True)
        Path(root, "dsp/Base.h").write_text("#pragma once\n")
        source = Path(root, path)
        source.parent.mkdir(parents=True, exist_ok=True)
        source.write_text(line + "\n")
        run = subprocess.run([sys.executable, script, root], capture_output=True, text=True)
        if (run.returncode == 0) != allowed:
            failures += 1
            print(f"{path}: {line}: expected {'pass' if allowed else 'failure'}, got exit {run.returncode}\n{run.stdout}")

print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
sys.exit(1 if failures else 0)
