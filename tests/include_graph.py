#!/usr/bin/env python3
"""Checks the include graph of src/: fails, naming what it found, when

- two modules (a .h/.cpp pair) include each other, directly or around a longer cycle;
- a layer includes a layer above it (support < platform < control < archive < driver, and
  duv2cmd stands on the platform alone, below archive, and the platform takes nothing from
  support but ShortString);
- a program source includes a test hook header (*_testing.h) other than its own, which it defines;
- a source outside src/support/platform/*.cpp includes a POSIX header;
- a source other than src/support/platform/archive_inventory.cpp includes libarchive's headers.

Unit tests (*_test.cpp) and fuzz targets (*_fuzz.cpp) are the modules' clients, not part of the
layers. Usage: include_graph.py [SRC_DIR]
"""
import pathlib
import re
import sys

LAYERS = {"support": 0, "support/platform": 1, "control": 2, "duv2cmd": 2, "archive": 3,
          "driver": 4}
# Who may include whom besides the order: duv2cmd and control are side by side, and of the layers
# above only archive, which runs the command processor built into duv2, uses duv2cmd.
APART = {("duv2cmd", "control"), ("duv2cmd", "archive"), ("duv2cmd", "driver"),
         ("control", "duv2cmd"), ("driver", "duv2cmd")}
POSIX = re.compile(r"#include <(unistd|fcntl|dirent|signal|spawn|pwd|grp|termios|poll|"
                   r"ucontext|limits|stdlib|stdio|dlfcn|sys/[a-z_]+)\.h>")
LOCAL = re.compile(r'#include "([^"]+)"')
LIBARCHIVE = re.compile(r"#include <archive(_entry)?\.h>")
# The one module that reads archives itself; everything else runs the archivers.
LIBARCHIVE_MODULE = "support/platform/archive_inventory.cpp"


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "src")
    problems = []
    edges = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src).as_posix()
        client = path.stem.endswith(("_test", "_fuzz"))
        module = relative.rsplit(".", 1)[0]
        folder = relative.rsplit("/", 1)[0]
        text = path.read_text(encoding="utf-8")
        if not client and POSIX.search(text) and not (
                folder == "support/platform" and path.suffix == ".cpp"):
            problems.append(f"{relative}: a POSIX header outside the platform's sources")
        if not client and LIBARCHIVE.search(text) and relative != LIBARCHIVE_MODULE:
            problems.append(f"{relative}: libarchive's headers outside {LIBARCHIVE_MODULE}")
        for included in LOCAL.findall(text):
            target = included.rsplit(".", 1)[0]
            if not (src / included).exists():
                continue
            if client:
                continue
            if target.endswith("_testing") and target != module + "_testing":
                problems.append(f"{relative}: includes the test hooks {included}")
            target_folder = included.rsplit("/", 1)[0]
            if (LAYERS[target_folder] > LAYERS[folder] or (folder, target_folder) in APART or
                    (folder == "support/platform" and target_folder == "support" and
                     included != "support/short_string.h")):
                problems.append(f"{relative}: {folder} may not include {included}")
            if target != module:
                edges.setdefault(module, set()).add(target)
    problems += [f"include cycle: {' -> '.join(cycle)}" for cycle in Cycles(edges)]
    for problem in problems:
        print(problem)
    print(f"{len(edges)} modules, {'no problems' if not problems else 'FAILED'}")
    return 1 if problems else 0


def Cycles(edges):
    """Each cycle that a depth-first walk of the graph closes."""
    found = []
    state = {}  # 1 on the path, 2 done

    def visit(node, path):
        state[node] = 1
        path.append(node)
        for target in sorted(edges.get(node, ())):
            if state.get(target) == 1:
                found.append(path[path.index(target):] + [target])
            elif target not in state:
                visit(target, path)
        path.pop()
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node, [])
    return found


if __name__ == "__main__":
    sys.exit(main())
