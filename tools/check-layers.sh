#!/usr/bin/env bash
# Fails when a file of a library folder includes a header of a folder that
# the folder's libraries do not depend on (directly or through others).
# The allowed edges come from the CMake declarations themselves:
# lq_library(NAME ... DEPS ...) and, for plain add_library targets,
# target_link_libraries(NAME ...). Usage: tools/check-layers.sh [repo root]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
exec python3 - "$root" <<'PY'
import os
import re
import sys

root = sys.argv[1]
library_roots = ["platform", "pdflib", "app", "cli"]

# Known exceptions, each "folder -> header" with the reason it is tolerated
# for now. Remove an entry as soon as its include is gone.
KNOWN = set()  # includes tolerated for a while, each with its reason

def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())

def calls(text, name):
    for match in re.finditer(r"\b" + name + r"\s*\(([^)]*)\)", text):
        yield match.group(1).split()

library_folder = {}  # library -> folder
deps = {}            # library -> declared dependencies
for top in library_roots:
    for dirpath, _, files in os.walk(os.path.join(root, top)):
        if "CMakeLists.txt" not in files:
            continue
        folder = os.path.relpath(dirpath, root)
        text = strip_comments(open(os.path.join(dirpath, "CMakeLists.txt")).read())
        for args in calls(text, "lq_library"):
            name, rest = args[0], args[1:]
            library_folder[name] = folder
            listed = rest[rest.index("DEPS") + 1:] if "DEPS" in rest else []
            deps[name] = [d for d in listed if d.startswith("lq_")]
        plain = {args[0] for args in calls(text, "add_library")}
        for name in plain:
            library_folder[name] = folder
            deps.setdefault(name, [])
        for args in calls(text, "target_link_libraries"):
            if args[0] in plain:
                deps[args[0]] += [d for d in args[1:] if d.startswith("lq_")]

def closure(name, seen):
    for dep in deps.get(name, []):
        if dep not in seen:
            seen.add(dep)
            closure(dep, seen)
    return seen

folders = sorted(set(library_folder.values()))
allowed = {f: {f} for f in folders}
for name, folder in library_folder.items():
    for dep in closure(name, set()):
        if dep in library_folder:
            allowed[folder].add(library_folder[dep])

def owner(path):
    # The deepest library folder holding path, or None.
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
failures, known = [], []
for folder in folders:
    for dirpath, _, files in os.walk(os.path.join(root, folder)):
        for file in sorted(files):
            if not file.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(dirpath, file), root)
            if owner(path) != folder:
                continue
            for number, line in enumerate(open(os.path.join(root, path), errors="replace"), 1):
                match = include.match(line)
                if not match:
                    continue
                target = owner(match.group(1))
                if target is None or target in allowed[folder]:
                    continue
                message = f"{path}:{number}: {folder} includes {match.group(1)} ({target} is not below it)"
                (known if (folder, match.group(1)) in KNOWN else failures).append(message)

for message in known:
    print("known, tolerated for now: " + message)
for message in failures:
    print(message)
if failures:
    print(f"check-layers: {len(failures)} include(s) reach a folder that is not below", file=sys.stderr)
    sys.exit(1)
print(f"check-layers: {len(folders)} folders, no include reaches upward")
PY
