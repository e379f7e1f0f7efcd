#!/usr/bin/env python3
"""Checks the include graph of src/: fails, naming what it found, when

- two translation units need each other, directly or around a longer cycle (below);
- a layer includes a layer above it (support < host < os2 < control < archive < batch < driver;
  duv2cmd stands on os2 and host alone, below archive; proof stands on host alone, beside os2,
  and only archive and batch may take it; neither host, os2 nor proof takes anything from
  support but ShortString);
- a program source includes a test hook header (*_testing.h) other than its own, which it defines;
- a source includes a system header that its place may not include: the platform's .cpp files
  alone may include the C and POSIX headers, everything else only the standard C++ headers listed
  in CXX_HEADERS. (The "platform" is host and os2, and proof may reach the system too.)

The graph's nodes are translation units, not file names: a header belongs to the .cpp files that
define what it declares, found by name (its functions and extern variables by their names, its
classes by the "Class::" of their members' definitions, at file scope outside anonymous
namespaces), together with the .cpp of its own stem. A .cpp that includes a header thus depends
on the .cpp files that define it, so that a header without a .cpp of its own (declaring what some
other .cpp defines) cannot hide a cycle. A header that no .cpp defines (types and constants only)
is a node of its own.

Unit tests (*_test.cpp) and fuzz targets (*_fuzz.cpp) are the modules' clients, not part of the
layers. Usage: include_graph.py [SRC_DIR]
"""
import pathlib
import re
import sys

LAYERS = {"support": 0, "host": 1, "os2": 2, "proof": 2, "control": 3, "duv2cmd": 3,
          "archive": 4, "batch": 5, "driver": 6}
# The folders whose .cpp files may reach the system: the two of the platform, and the proof of a
# conversion, which reads archives with libarchive and trees by descriptor.
PLATFORM = {"host", "os2", "proof"}
# Who may include whom besides the order: duv2cmd and control are side by side, and of the layers
# above only archive, which runs the command processor built into duv2, uses duv2cmd.
# proof stands on host alone, beside os2, and only archive and batch may use it; batch runs no command
# processor of its own.
APART = {("duv2cmd", "control"), ("duv2cmd", "archive"), ("duv2cmd", "driver"),
         ("control", "duv2cmd"), ("driver", "duv2cmd"), ("proof", "os2"), ("os2", "proof"),
         ("control", "proof"), ("duv2cmd", "proof"), ("driver", "proof"),
         ("batch", "duv2cmd")}

# The standard C++ headers that any source may include: the language's own types, containers and
# algorithms. The C headers that reach the system (<cerrno>, <csignal>, <cstdio>, <cstdlib>,
# <ctime>, ...) and the host's files (<filesystem>, <fstream>) are the platform's.
CXX_HEADERS = {
    "algorithm", "array", "cassert", "chrono", "cstddef", "cstdint", "cstring", "functional",
    "initializer_list", "iterator", "limits", "map", "memory", "new", "optional", "queue", "set",
    "span", "sstream", "string", "string_view", "tuple", "type_traits", "unordered_map",
    "unordered_set", "utility", "variant", "vector",
}
# What the platform's .cpp files may include besides: the C library and POSIX, and threads (with
# the error a thread that cannot be had throws).
SYSTEM_HEADERS = {
    "atomic", "system_error", "thread",
    "cctype", "cerrno", "climits", "clocale", "csignal", "cstdio", "cstdlib", "ctime", "filesystem",
    "fstream", "dirent.h", "elf.h", "fcntl.h", "grp.h", "langinfo.h", "limits.h", "linux/fs.h",
    "locale.h", "malloc.h", "poll.h", "pwd.h", "sched.h", "signal.h", "spawn.h", "stdio.h", "stdlib.h",
    "termios.h", "ucontext.h", "unistd.h", "unwind.h", "sys/file.h", "sys/ioctl.h", "sys/mman.h",
    "sys/prctl.h", "sys/resource.h", "sys/stat.h", "sys/sysinfo.h", "sys/types.h", "sys/wait.h",
    "sys/xattr.h",
}
# Libraries that one platform source wraps, so that no other source sees them.
LIBRARY_HEADERS = {
    "proof/archive_inventory.cpp": {"archive.h", "archive_entry.h"},
}

LOCAL = re.compile(r'#include "([^"]+)"')
SYSTEM = re.compile(r"#include <([^>]+)>")


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "src")
    problems = []
    includes = {}  # program source -> the program headers it includes
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src).as_posix()
        folder = relative.rsplit("/", 1)[0]
        text = path.read_text(encoding="utf-8")
        if path.stem.endswith(("_test", "_fuzz")):
            continue
        for header in SYSTEM.findall(text):
            allowed = header in CXX_HEADERS or header in LIBRARY_HEADERS.get(relative, ()) or (
                header in SYSTEM_HEADERS and folder in PLATFORM and
                path.suffix == ".cpp")
            if not allowed:
                problems.append(f"{relative}: may not include <{header}>")
        includes[relative] = set()
        for included in LOCAL.findall(text):
            if not (src / included).exists():
                continue
            target = included.rsplit(".", 1)[0]
            if target.endswith("_testing") and target != relative.rsplit(".", 1)[0] + "_testing":
                problems.append(f"{relative}: includes the test hooks {included}")
            target_folder = included.rsplit("/", 1)[0]
            if (LAYERS[target_folder] > LAYERS[folder] or (folder, target_folder) in APART or
                    (folder in PLATFORM and target_folder == "support" and
                     included != "support/short_string.h")):
                problems.append(f"{relative}: {folder} may not include {included}")
            includes[relative].add(included)

    owners = Owners(src, includes)
    edges = {}
    for source, headers in includes.items():
        # What a header includes, its owners include: they compile it.
        units = {source} if source.endswith(".cpp") else owners[source]
        for header in headers:
            for unit in units:
                edges.setdefault(unit, set()).update(owners[header] - {unit})
    for cycle in Cycles(edges):
        problems.append(f"include cycle: {' -> '.join(cycle)}, through "
                        + "; ".join(Through(a, b, includes, owners)
                                    for a, b in zip(cycle, cycle[1:])))
    for problem in problems:
        print(problem)
    print(f"{len(edges)} translation units, {'no problems' if not problems else 'FAILED'}")
    return 1 if problems else 0


def Through(unit, owner, includes, owners):
    """The headers by which unit reaches owner's definitions: its own includes, and those of the
    headers it owns."""
    compiled = set(includes[unit]).union(
        *(includes[header] for header in includes if unit in owners.get(header, ())))
    headers = sorted(h for h in compiled if owner in owners[h])
    return f"{unit} includes {', '.join(headers)}"


def Owners(src, includes):
    """Each program header's owners: the .cpp files that define what it declares, with the .cpp
    of its own stem; a header that no .cpp defines owns itself."""
    defined = {}  # .cpp -> (names of functions and variables, classes of members)
    for relative in includes:
        if relative.endswith(".cpp"):
            names, classes = set(), set()
            for statement in FileScope((src / relative).read_text(encoding="utf-8")):
                name = DeclaredName(statement)
                if name:
                    qualifier, _, last = name.rpartition("::")
                    (classes if qualifier else names).add(qualifier or last)
            defined[relative] = (names, classes)
    owners = {}
    for relative in includes:
        if not relative.endswith(".h"):
            continue
        names, classes = set(), set()
        for statement in FileScope((src / relative).read_text(encoding="utf-8")):
            kind = re.match(r"(struct|class)\s+(\w+)[^;]*\{$", statement)
            if kind:
                classes.add(kind.group(2))
            elif statement.endswith(";") and not re.match(
                    r"(using|typedef|struct|class|enum|template|static|constexpr|inline)\b",
                    statement) and ("(" in statement or statement.startswith("extern ")):
                name = DeclaredName(statement)
                if name:
                    names.add(name)
        found = {cpp for cpp, (cpp_names, cpp_classes) in defined.items()
                 if names & cpp_names or classes & cpp_classes}
        own = relative[:-2] + ".cpp"
        if own in defined:
            found.add(own)
        owners[relative] = found or {relative}
    return owners


def FileScope(text):
    """The statements at file scope outside anonymous namespaces, one line each: a declaration
    ends with ";", the head of a body (a function's, a class's) with "{"."""
    text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'', '""', text)
    text = re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)
    statements = []
    current = ""
    scopes = []  # True for an anonymous namespace, False for a named one
    position = 0
    while position < len(text):
        character = text[position]
        position += 1
        if character == ";":
            if not any(scopes) and current.strip():
                statements.append(" ".join(current.split()) + ";")
            current = ""
        elif character == "{":
            head = " ".join(current.split())
            current = ""
            if re.fullmatch(r"namespace( \w+)?", head) or head == 'extern ""':
                scopes.append(head == "namespace")
                continue
            if not any(scopes):
                statements.append(head + " {")
            depth = 1
            while depth and position < len(text):
                depth += {"{": 1, "}": -1}.get(text[position], 0)
                position += 1
        elif character == "}":
            if scopes:
                scopes.pop()
            current = ""
        else:
            current += character
    return statements


def DeclaredName(statement):
    """The name that a declaration or definition at file scope introduces: the function's (with
    its class), or the variable's; None for types, aliases and operators."""
    statement = re.sub(r"\[\[[^\]]*\]\]", " ", statement).strip()
    if re.match(r"(using|typedef|struct|class|enum|namespace|template|friend)\b", statement):
        return None
    before = statement.split("(", 1)[0] if "(" in statement else re.split(r"[=\[{;]",
                                                                          statement)[0]
    name = re.search(r"(~?[A-Za-z_]\w*(?:::~?[A-Za-z_]\w*)*)\s*$", before)
    if not name or "operator" in name.group(1):
        return None
    return name.group(1)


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
