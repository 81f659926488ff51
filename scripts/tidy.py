#!/usr/bin/env python3
"""Runs clang-tidy over C++ files of a CMake + Ninja build, several at a time.

Usage: tidy.py ROOT BUILD_DIR JOBS CACHE_DIR LOG FILE...

Each FILE is checked with its command from BUILD_DIR/compile_commands.json; a FILE the
build does not compile is named and left out. A file found clean is remembered in
CACHE_DIR under the hash of all that its check reads: the clang-tidy version,
.clang-tidy, its compile command, and the bytes of the file and of every header it
includes (from Ninja's dependency records), paths taken relative to ROOT so that another
copy of the sources shares the record. While an object file is older than one of its
inputs, the records are out of date, so that file is checked and not remembered.
Headers under ROOT/src/ are checked too, within each file that includes them. Words in
$TIDY_EXTRA_ARGS are passed to clang-tidy as --extra-arg (a cross build's target).
Prints the findings in files under ROOT/src/; exits 1 when there are any, or when
clang-tidy fails.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys


def ninja_deps(build_dir):
    """Object file (relative to BUILD_DIR) -> the inputs Ninja recorded for it."""
    out = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], capture_output=True,
                         text=True, check=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            current = deps.setdefault(line.split(": #deps", 1)[0], [])
        elif current is not None:
            current.append(line.strip())
    return deps


class Hasher:
    """Hashes of file contents, each file read once."""

    def __init__(self):
        self.known = {}

    def of(self, path):
        if path not in self.known:
            with open(path, "rb") as f:
                self.known[path] = hashlib.sha256(f.read()).hexdigest()
        return self.known[path]


def check_key(root, build_dir, entry, deps, hasher, fixed):
    """The record's name for one file, or None when the build's records are out of date."""
    args = shlex.split(entry["command"])
    obj = args[args.index("-o") + 1]
    obj_path = os.path.join(build_dir, obj)
    inputs = deps.get(obj)
    if not inputs or not os.path.exists(obj_path):
        return None
    built = os.stat(obj_path).st_mtime
    paths = [os.path.normpath(os.path.join(build_dir, p)) for p in inputs] + [entry["file"]]
    h = hashlib.sha256(fixed)
    h.update(entry["command"].replace(root, ".").encode())
    for path in sorted(set(paths)):
        if os.stat(path).st_mtime > built:
            return None
        h.update(b"\0" + path.replace(root, ".").encode() + b"\0" + hasher.of(path).encode())
    return h.hexdigest()


def run_tidy(build_dir, header_filter, extra_args, path):
    done = subprocess.run(["clang-tidy", "-p", build_dir, "-quiet",
                           "-header-filter=" + header_filter]
                          + ["--extra-arg=" + a for a in extra_args] + [path],
                          capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def main():
    root, build_dir, jobs, cache_dir, log_path = sys.argv[1:6]
    root = os.path.realpath(root)
    build_dir = os.path.realpath(build_dir)
    files = [os.path.realpath(f) for f in sys.argv[6:]]
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = {e["file"]: e for e in json.load(f)}
    left_out = [f for f in files if f not in entries]
    files = [f for f in files if f in entries]
    if left_out:
        folders = sorted({os.path.dirname(os.path.relpath(f, root)) for f in left_out})
        print(f"clang-tidy: {len(left_out)} files that this build does not compile are left out "
              f"({', '.join(folders)})")

    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True,
                             check=True).stdout
    # Headers under src/ are checked where they are included; the others (the system's,
    # Qt's, generated ones) are not ours to rename.
    header_filter = "^" + re.escape(root) + "/src/"
    # Arguments the compile commands lack, such as the target of a cross build.
    extra_args = os.environ.get("TIDY_EXTRA_ARGS", "").split()
    with open(os.path.join(root, ".clang-tidy"), "rb") as f:
        fixed = (version.encode() + b"\0" + f.read() + b"\0" +
                 b"headers under src/\0" + " ".join(extra_args).encode() + b"\0")
    deps = ninja_deps(build_dir)
    hasher = Hasher()
    keys = {f: check_key(root, build_dir, entries[f], deps, hasher, fixed) for f in files}
    os.makedirs(cache_dir, exist_ok=True)
    todo = [f for f in files if not (keys[f] and os.path.exists(os.path.join(cache_dir, keys[f])))]
    # The largest first, so that no long check starts last.
    todo.sort(key=os.path.getsize, reverse=True)
    print(f"clang-tidy: {len(todo)} of {len(files)} files to check "
          f"({len(files) - len(todo)} unchanged since they were found clean)", flush=True)

    finding = re.compile(r"^" + re.escape(root) + r"/src/.*:\d+:\d+: (warning|error):")
    findings, failed = set(), []
    with open(log_path, "w") as log, \
            concurrent.futures.ThreadPoolExecutor(max_workers=int(jobs)) as pool:
        futures = {pool.submit(run_tidy, build_dir, header_filter, extra_args, f): f for f in todo}
        for future in concurrent.futures.as_completed(futures):
            path = futures[future]
            status, output = future.result()
            log.write(f"== {path} (exit {status})\n{output}\n")
            found = {line for line in output.splitlines() if finding.match(line)}
            findings |= found
            if status != 0 and not found:
                failed.append(path)
            if status == 0 and not found and keys[path]:
                open(os.path.join(cache_dir, keys[path]), "w").close()
    for line in sorted(findings)[:60]:
        print(line)
    for path in failed:
        print(f"clang-tidy failed on {path} (see {log_path})")
    return 1 if findings or failed else 0


if __name__ == "__main__":
    sys.exit(main())
