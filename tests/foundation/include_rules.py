#!/usr/bin/env python3
"""The include rules of the portable core and the port headers.

  include_rules.py SRC        checks the tree under SRC (the src folder)
  include_rules.py --self-test  checks that each rule catches what it is for

Rules:
- src/core and src/port include no operating-system or toolkit header: an
  angle-bracket include must name a C++ standard library header.
- A quoted include in src/core names a file of src/core or src/port; one in
  src/port names a file of src/port.
- The folders of src/core include each other without a cycle. With --graph
  the folder graph is printed, one line a folder.

Exits 0 when every rule holds, 1 with one line a fault otherwise.
"""
import os
import re
import sys
import tempfile

# The headers of the C++20 standard library, and the C library's as <cxxx>.
STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare
complex concepts condition_variable coroutine deque exception execution
expected filesystem format forward_list fstream functional future
initializer_list iomanip ios iosfwd iostream istream iterator latch limits
list locale map memory memory_resource mutex new numbers numeric optional
ostream queue random ranges ratio regex scoped_allocator semaphore set
shared_mutex source_location span sstream stack stdexcept stop_token
streambuf string string_view syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray
variant vector version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp
csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
cwctype
""".split())

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")


def sources(root):
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.join(folder, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1), m.group(2)


def find_cycle(graph):
    """A cycle of the folder graph as a list of folders, or None."""
    state = {}  # folder -> 1 on the path, 2 done
    path = []

    def visit(node):
        state[node] = 1
        path.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        path.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def check(src):
    """The faults of the tree under src, and the core's folder graph."""
    faults = []
    graph = {}
    for part, allowed in (("core", ("core/", "port/")), ("port", ("port/",))):
        root = os.path.join(src, part)
        for path in sources(root):
            rel = os.path.relpath(path, src)
            folder = rel.split(os.sep)[1] if part == "core" and rel.count(os.sep) >= 2 else None
            if folder:
                graph.setdefault(folder, set())
            for number, kind, name in includes(path):
                where = f"{rel}:{number}"
                if kind == "<":
                    if name not in STANDARD_HEADERS:
                        faults.append(f"{where}: <{name}> is not a C++ standard header")
                    continue
                if not name.startswith(allowed):
                    faults.append(f"{where}: \"{name}\" is outside {' and '.join(allowed)}")
                    continue
                if not os.path.isfile(os.path.join(src, name)):
                    faults.append(f"{where}: \"{name}\" does not exist")
                    continue
                pieces = name.split("/")
                if folder and pieces[0] == "core" and len(pieces) > 2 and pieces[1] != folder:
                    graph[folder].add(pieces[1])
    cycle = find_cycle(graph)
    if cycle:
        faults.append("core folders include each other in a cycle: " + " -> ".join(cycle))
    return faults, graph


def self_test():
    """Each rule on a small tree that breaks it, and on one that keeps them."""
    cases = [
        ("a tree that keeps the rules", {
            "core/a/a.h": '#include <cstdint>\n#include "port/p.h"\n',
            "core/b/b.cpp": '#include "core/a/a.h"\n#include <vector>\n',
            "port/p.h": "#include <cstddef>\n",
        }, None),
        ("an operating-system header in the core", {
            "core/a/a.cpp": "#include <unistd.h>\n",
        }, "<unistd.h> is not a C++ standard header"),
        ("a toolkit header in a port", {
            "port/p.h": "#include <QWidget>\n",
        }, "<QWidget> is not a C++ standard header"),
        ("a C header by its C name", {
            "core/a/a.cpp": "#include <string.h>\n",
        }, "<string.h> is not a C++ standard header"),
        ("a front-end header in the core", {
            "core/a/a.cpp": '#include "frontend/qt/qt_frontend.h"\n',
            "frontend/qt/qt_frontend.h": "",
        }, "is outside core/ and port/"),
        ("a core header in a port", {
            "port/p.h": '#include "core/a/a.h"\n',
            "core/a/a.h": "",
        }, "is outside port/"),
        ("a header that does not exist", {
            "core/a/a.cpp": '#include "core/a/gone.h"\n',
        }, "does not exist"),
        ("two folders that include each other", {
            "core/a/a.h": '#include "core/b/b.h"\n',
            "core/b/b.h": "",
            "core/b/b.cpp": '#include "core/c/c.h"\n',
            "core/c/c.h": '  #  include "core/a/a.h"\n',
        }, "cycle: a -> b -> c -> a"),
    ]
    failed = 0
    for title, files, expected in cases:
        with tempfile.TemporaryDirectory() as src:
            for rel, text in files.items():
                path = os.path.join(src, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            faults, _ = check(src)
        if expected is None:
            ok = not faults
        else:
            ok = len(faults) == 1 and expected in faults[0]
        if not ok:
            failed += 1
            print(f"FAILED: {title}: expected {expected or 'no fault'}, got {faults}")
    print(f"{len(cases) - failed} of {len(cases)} rule cases as expected")
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    args = [a for a in argv[1:] if a != "--graph"]
    if len(args) != 1:
        print(__doc__.strip())
        return 2
    faults, graph = check(args[0])
    if "--graph" in argv:
        for folder in sorted(graph):
            print(f"{folder} -> {' '.join(sorted(graph[folder])) or '(nothing)'}")
    for fault in faults:
        print(fault)
    if not faults:
        print("the core and the ports keep their include rules")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
