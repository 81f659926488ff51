#!/usr/bin/env python3
"""Checks the library graph that CMake writes with --graphviz against the rooms of src/:
every library of the project stands in a room, and links only libraries of its own room or
of rooms below it; there is no cycle; no library of the desktop (gui, the Qt and Win32
desktop services, Qt itself) is reachable from tarnward-cli, tarnward_cli or the window
logic (tarnward_window). With the source folder as a second argument, also that the pure
rooms include nothing but the standard C++ library and the project's own headers."""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

# The rooms from the bottom up; a library may link those of its own room and of lower ones.
ROOMS = [
    ("names", {"tarnward_names"}),
    ("platform", {"tarnward_platform"}),
    ("config", {"tarnward_config"}),
    ("platform/portable", {"tarnward_platform_portable"}),
    ("platform back ends", {"tarnward_platform_linux", "tarnward_platform_win32",
                            "tarnward_platform_qt"}),
    ("platform/win32 desktop", {"tarnward_platform_win32_desktop"}),
    ("engine", {"tarnward_engine"}),
    ("sysinfo", {"tarnward_sysinfo"}),
    ("discovery", {"tarnward_discovery"}),
    ("workflows", {"tarnward_workflows"}),
    ("window", {"tarnward_window"}),
    ("fileutil", {"tarnward_fileutil"}),
    ("cli", {"tarnward_cli"}),
    ("gui", {"tarnward_gui", "tarnward_gui_win32"}),
    ("programs", {"tarnward", "tarnward-cli"}),
]
# Rooms whose files are plain C++: no system, toolkit or back-end header.
PURE_ROOMS = ["names", "config", "engine", "sysinfo", "discovery", "workflows", "window",
              "fileutil"]
DESKTOP = {"tarnward_gui", "tarnward_platform_qt", "tarnward_gui_win32",
           "tarnward_platform_win32_desktop"}


def room_of(name):
    for rank, (_, libraries) in enumerate(ROOMS):
        if name in libraries:
            return rank
    return None


def is_test_support(name):
    return name.startswith(("tarnward_fake", "tarnward_test"))


def upward_arrows(edges):
    """Arrows from a library to one in a higher room, and project libraries in no room."""
    problems = []
    for a in sorted(edges):
        if is_test_support(a) or not a.startswith("tarnward"):
            continue
        if room_of(a) is None:
            problems.append(f"{a} stands in no room (add it to ROOMS in {Path(__file__).name})")
            continue
        for b in sorted(edges[a]):
            if room_of(b) is not None and room_of(b) > room_of(a):
                problems.append(f"{a} ({ROOMS[room_of(a)][0]}) links {b}, "
                                f"which stands higher ({ROOMS[room_of(b)][0]})")
    return problems


def find_cycle(edges):
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return path + [node, nxt]
            if nxt not in state:
                found = visit(nxt, path + [node])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def reachable(edges, start):
    seen, todo = set(), [start]
    while todo:
        n = todo.pop()
        for nxt in edges.get(n, ()):
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return seen


def desktop(nodes):
    return sorted(n for n in nodes if n in DESKTOP or n.startswith("Qt6::"))


# A standard C++ header has neither a dot nor a slash in its name (<string>, <cstdio>);
# <unistd.h>, <sys/stat.h>, <windows.h> and Qt's <QString> are the system's or a toolkit's.
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]*[./][^>]*|Q[A-Za-z]*)>', re.MULTILINE)
OWN_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
BACK_ENDS = ("platform/linux/", "platform/win32/", "platform/qt/", "platform/portable/",
             "gui/", "app/", "cli/")


def impure_includes(src):
    """Files of the pure rooms that include a system, toolkit or back-end header."""
    problems = []
    for room in PURE_ROOMS:
        for path in sorted((src / room).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            text = path.read_text()
            found = SYSTEM_INCLUDE.findall(text)
            found += [f'"{h}"' for h in OWN_INCLUDE.findall(text) if h.startswith(BACK_ENDS)]
            if found:
                problems.append(f"{path.relative_to(src)} includes {', '.join(found)}")
    return problems


def read_graph(build):
    with tempfile.TemporaryDirectory() as tmp:
        dot = Path(tmp) / "graph.dot"
        subprocess.run(["cmake", f"--graphviz={dot}", "."], cwd=build, check=True,
                       stdout=subprocess.DEVNULL)
        text = dot.read_text()
    names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
    edges = {}
    for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
        edges.setdefault(names[a], set()).add(names[b])
    return edges


def check(edges, src):
    """Every problem found, as lines for the user; empty when the rooms hold."""
    problems = upward_arrows(edges)
    cycle = find_cycle(edges)
    if cycle:
        problems.append("cycle: " + " -> ".join(cycle))
    for start in ("tarnward-cli", "tarnward_cli", "tarnward_window"):
        if start not in edges:
            problems.append(f"no {start} in the graph")
        elif desktop(reachable(edges, start)):
            problems.append(f"{start} links " + ", ".join(desktop(reachable(edges, start))))
    if src is not None:
        problems += impure_includes(src)
    return problems


def main():
    edges = read_graph(Path(sys.argv[1]))
    src = Path(sys.argv[2]) / "src" if len(sys.argv) > 2 else None
    problems = check(edges, src)
    if problems:
        sys.exit("\n".join(problems))
    cli = reachable(edges, "tarnward-cli")
    print(f"{len(edges)} targets with dependencies, rooms in order, no cycle; "
          f"tarnward-cli reaches {len(cli)}:", ", ".join(sorted(cli)))


if __name__ == "__main__":
    main()
