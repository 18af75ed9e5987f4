#!/usr/bin/python3
"""Fails when a source file includes a header of a floor above its own.

Floors, lowest first: a folder may include headers of its own floor and of
the floors below. Every folder under src/ must be named here once.
"""
import os
import re
import sys

FLOORS = {
    "core": 0,
    "platform": 0,
    "dialog": 1,
    "settings": 1,
    "sessions": 1,
    "documents": 1,
    "editing": 1,
    "upload": 1,
    "templates": 1,
    "remote": 1,
    "history": 1,
    "search": 1,
    "update": 1,
    "app": 2,
}
TOP = 3  # src/main.cpp
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"')


def floor_of(rel):
    top = rel.split("/", 1)[0]
    if "/" not in rel:
        return TOP, top
    if top not in FLOORS:
        return None, top
    return FLOORS[top], top


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    faults = []
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            own, folder = floor_of(rel)
            if own is None:
                faults.append(f"{rel}: folder '{folder}' has no floor in tools/check-floors.py")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for lineno, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or m.group(1) not in FLOORS and not os.path.isdir(os.path.join(src, m.group(1))):
                        continue
                    target = m.group(1)
                    if target not in FLOORS:
                        faults.append(f"{rel}:{lineno}: folder '{target}' has no floor in tools/check-floors.py")
                    elif FLOORS[target] > own:
                        faults.append(f"{rel}:{lineno}: includes {line.strip()[9:]} from a floor above its own ({folder})")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("no upward includes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
