#!/usr/bin/env python3
"""tools/check-layers.py on small trees: a sound tree passes, and each kind of fault is reported."""
import contextlib
import importlib.util
import io
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "check-layers.py")
script_spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(script_spec)
script_spec.loader.exec_module(check_layers)

# Two layers, a tool over both and a test of the upper one.
SOUND_TREE = {
    "layers.txt": "low:\nhigh: low\ntools: low high\n",
    "low/CMakeLists.txt": "orrinvale_library(low)\n",
    "low/Low.h": "#pragma once\nclass LowThing\n{\n};\n",
    "low/Low.cpp": '#include "low/Low.h"\n',
    "high/CMakeLists.txt": "# The upper layer.\norrinvale_library(high DEPENDS low juce_gui)\n",
    "high/High.h": '#pragma once\n#include "low/Low.h"\nnamespace highspace\n{\nvoid raise();\n}\n',
    "high/High.cpp": '#include "high/High.h"\n#  include <vector> // spacing and a comment\n// #include_next, #include HIGH\n',
    "tools/CMakeLists.txt": "add_executable(tool main.cpp)\ntarget_link_libraries(tool PRIVATE high -Wl,--as-needed)\n",
    "tools/main.cpp": '#include "high/High.h"\n',
    "tests/CMakeLists.txt": "add_library(test_support STATIC support/Support.cpp)\n",
    "tests/support/Support.h": "#pragma once\n",
    "tests/high/test_high.cpp": '#include "high/High.h"\n#include "tests/support/Support.h"\n#include "Local.h"\n',
    # A patch over JUCE: the file's own includes and a removed line are JUCE's business.
    "cmake/juce-patches/juce_x-hook.patch": "--- a/X/juce_X.cpp\n+++ b/X/juce_X.cpp\n@@ -1,2 +1,3 @@\n"
                                            '-#include "low/Low.h"\n #include "juce_X.h"\n+#include "../utility/juce_Y.h"\n'
                                            "+#include <vector>\n",
    "ARCHITECTURE.md": "`low/Low.h` holds `LowThing`; `highspace::raise()` and every `Low*`; `tools/` builds a tool.\n"
                       'An example, not a name: `#include "low/Low.h"`.\n',
}

# (what changes, what the check must say)
FAULTS = [
    ({"high/High.cpp": '#include "../low/Low.h"\n'}, 'high/High.cpp:1: relative include "../low/Low.h"'),
    ({"tests/high/test_high.cpp": '#include "./Local.h"\n'}, "tests/high/test_high.cpp:1: relative include"),
    # A path that climbs out of its folder and back in reads upward unseen.
    ({"low/Low.cpp": '#include "low/../high/High.h"\n'}, 'low/Low.cpp:1: relative include "low/../high/High.h"'),
    ({"tests/high/test_high.cpp": '#include "tests/./support/Support.h"\n'}, "tests/high/test_high.cpp:1: relative include"),
    # Forms whose file the check cannot name, or that search past the tree's own include folders.
    ({"low/Low.cpp": '#define HIGH "high/High.h"\n#include HIGH\n'}, "low/Low.cpp:2: #include HIGH"),
    ({"low/Low.cpp": '#include \\\n"high/High.h"\n'}, "low/Low.cpp:1: #include \\"),
    ({"low/Low.cpp": '#include_next "high/High.h"\n'}, "low/Low.cpp:1: #include_next"),
    ({"tests/high/test_high.cpp": "  # include_next <vector>\n"}, "tests/high/test_high.cpp:1: #include_next"),
    ({"high/High.cpp": "#include <low/Low.h>\n"}, 'high/High.cpp:1: <low/Low.h> names a project folder; write "low/Low.h"'),
    ({"tools/main.cpp": '#include "tests/support/Support.h"\n'}, "tools/main.cpp:1: only tests/ may include tests/"),
    ({"low/Low.cpp": '#include "high/High.h"\n'}, "low/Low.cpp:1: low may not include high/"),
    ({"low/CMakeLists.txt": "orrinvale_library(low PRIVATE_DEPENDS high)\n"}, "low/: links high (high/), which layers.txt does not let low use"),
    ({"tools/CMakeLists.txt": "add_executable(tool main.cpp)\ntarget_link_libraries(tool PUBLIC high test_support)\n"},
     "tools/: links test_support, a library of tests/"),
    ({"layers.txt": "low:\nhigh: low\nlone: low\ntools: low high\n", "lone/CMakeLists.txt": "orrinvale_library(lone)\n",
      "lone/Lone.cpp": "\n"}, "layers.txt: lone names low, which lone/ neither includes nor links"),
    ({"layers.txt": "low:\nhigh: low\ntools: low high\n", "extra/CMakeLists.txt": "orrinvale_library(extra)\n"}, "extra/: no row in layers.txt"),
    ({"layers.txt": "low: high\nhigh: low\ntools: low high\n"}, "layers.txt: low names high, which is not listed above it"),
    ({"high/CMakeLists.txt": "# orrinvale_library(high DEPENDS low)\n"}, "high/: no library or executable found in its CMake files"),
    # JUCE patched to read a project header, in either spelling.
    ({"cmake/juce-patches/juce_x-hook.patch": '--- a/X/juce_X.cpp\n+++ b/X/juce_X.cpp\n@@ -1 +1,2 @@\n #include "juce_X.h"\n'
                                              '+#include "high/High.h"\n'},
     "cmake/juce-patches/juce_x-hook.patch:5: JUCE would include high/High.h"),
    ({"cmake/juce-patches/juce_x-hook.patch": "+++ b/X/juce_X.cpp\n+ #  include <tests/support/Support.h>\n"},
     "cmake/juce-patches/juce_x-hook.patch:2: JUCE would include tests/support/Support.h"),
    ({"cmake/juce-patches/juce_x-hook.patch": '+++ b/X/juce_X.cpp\n+#include "../../../high/High.h"\n'},
     "cmake/juce-patches/juce_x-hook.patch:2: JUCE would include ../../../high/High.h"),
    # A patch's added include whose file the check cannot tell, as in sources.
    ({"cmake/juce-patches/juce_x-hook.patch": '+++ b/X/juce_X.cpp\n+#define HOOK "high/High.h"\n+#include HOOK\n'},
     "cmake/juce-patches/juce_x-hook.patch:3: #include HOOK"),
    ({"cmake/juce-patches/juce_x-hook.patch": '+++ b/X/juce_X.cpp\n+#include \\\n+"high/High.h"\n'},
     "cmake/juce-patches/juce_x-hook.patch:2: #include \\"),
    ({"cmake/juce-patches/juce_x-hook.patch": "+++ b/X/juce_X.cpp\n+#include_next <vector>\n"},
     "cmake/juce-patches/juce_x-hook.patch:2: #include_next"),
    ({"ARCHITECTURE.md": "See `low/Gone.h`.\n"}, "ARCHITECTURE.md:1: low/Gone.h does not exist"),
    ({"ARCHITECTURE.md": "The `GoneThing` class.\n"}, "ARCHITECTURE.md:1: GoneThing is not declared anywhere"),
    ({"ARCHITECTURE.md": "Call `LowThing::vanished`.\n"}, "ARCHITECTURE.md:1: vanished appears nowhere in the sources"),
    ({"ARCHITECTURE.md": "Names `Gone*`.\n"}, "ARCHITECTURE.md:1: no class or namespace starts with Gone"),
]


def run_check(tree):
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check_layers.main(root)
        return code, out.getvalue()


class CheckLayers(unittest.TestCase):
    def test_sound_tree_passes(self):
        code, out = run_check(SOUND_TREE)
        self.assertEqual(code, 0, out)

    def test_each_fault_is_reported(self):
        for change, expected in FAULTS:
            with self.subTest(expected=expected):
                code, out = run_check({**SOUND_TREE, **change})
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main()
