#!/usr/bin/env python3
"""Checks the library graph that CMake writes with --graphviz: no cycle, and no library
of the desktop (gui, the Qt and Win32 desktop services, Qt itself) reachable from tarnward-cli or
from the window logic (tarnward_window); with the source folder as a second argument, also
that no file of src/window includes a toolkit's header."""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

build = Path(sys.argv[1])
with tempfile.TemporaryDirectory() as tmp:
    dot = Path(tmp) / "graph.dot"
    subprocess.run(["cmake", f"--graphviz={dot}", "."], cwd=build, check=True,
                   stdout=subprocess.DEVNULL)
    text = dot.read_text()

names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
edges = {}
for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
    edges.setdefault(names[a], set()).add(names[b])

# Depth-first search for a cycle among the project's own libraries.
state = {}
def visit(node, path):
    state[node] = "open"
    for nxt in sorted(edges.get(node, ())):
        if state.get(nxt) == "open":
            sys.exit("cycle: " + " -> ".join(path + [node, nxt]))
        if nxt not in state:
            visit(nxt, path + [node])
    state[node] = "done"
for node in sorted(edges):
    if node not in state:
        visit(node, [])

def reachable(start):
    seen, todo = set(), [start]
    while todo:
        n = todo.pop()
        for nxt in edges.get(n, ()):
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return seen

def desktop(nodes):
    return sorted(n for n in nodes
                  if n in ("tarnward_gui", "tarnward_platform_qt", "tarnward_gui_win32",
                           "tarnward_platform_win32_desktop") or n.startswith("Qt6::"))

cli = reachable("tarnward-cli")
if desktop(cli):
    sys.exit("tarnward-cli links " + ", ".join(desktop(cli)))
if "tarnward_window" not in edges:
    sys.exit("no tarnward_window in the graph")
if desktop(reachable("tarnward_window")):
    sys.exit("tarnward_window links " + ", ".join(desktop(reachable("tarnward_window"))))

if len(sys.argv) > 2:
    toolkit = re.compile(r'^\s*#\s*include\s*[<"](Q[A-Za-z]*|qt[^>"]*|windows\.h|gtk[^>"]*)[>"/]',
                         re.MULTILINE | re.IGNORECASE)
    for path in sorted((Path(sys.argv[2]) / "src" / "window").glob("*")):
        found = toolkit.findall(path.read_text())
        if found:
            sys.exit(f"{path.name} includes a toolkit: {', '.join(found)}")
print(f"{len(edges)} targets with dependencies, no cycle; tarnward-cli reaches {len(cli)}:",
      ", ".join(sorted(cli)))
