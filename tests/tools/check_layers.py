#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher layer, or a window header from core,
or when includes close a circle between module folders or between the files of one ui/ folder.

Layers, bottom to top: base, data, platform, common, the modules, app. A file may include its
own layer and those below; a ui/ file also ui/ headers of those layers; a module may use another
module's core but never its ui/. The modules share one rank, so a circle between them (absence
using personnel while personnel uses absence) is looked for separately. Within one ui/ folder a
header and its source count as one file; a window that needs one of its users takes a callback
or a forward declaration instead of its header.
"""
import pathlib
import re
import sys

RANK = {"base": 0, "data": 1, "platform": 2, "common": 3,
        "personnel": 4, "absence": 4, "timerecording": 4, "calendar": 4, "app": 5}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def place(rel):
    parts = rel.split("/")
    if parts[0] not in RANK:
        return None
    return parts[0], (len(parts) > 2 and parts[1] == "ui") or parts[0] == "app"


def window_unit(rel):
    """("personnel/ui", "personnel/ui/stammliste") for a file of a ui/ folder, else None."""
    parts = rel.split("/")
    if len(parts) != 3 or parts[1] != "ui" or parts[0] not in RANK:
        return None
    return parts[0] + "/ui", rel.rsplit(".", 1)[0]


def circles(edges):
    """Strongly connected groups of more than one node (Tarjan, iterative)."""
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = 0
    for root in sorted(edges):
        if root in index:
            continue
        work = [(root, iter(sorted(edges.get(root, ()))))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on.add(root)
        while work:
            node, it = work[-1]
            nxt = next(it, None)
            if nxt is not None:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on.add(nxt)
                    work.append((nxt, iter(sorted(edges.get(nxt, ())))))
                elif nxt in on:
                    low[node] = min(low[node], index[nxt])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    found.append(sorted(group))
    return found


def check(src):
    faults = []
    modules = {}   # module folder -> module folders it includes
    windows = {}   # file of a ui/ folder (without suffix) -> files of the same folder it includes
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(src).as_posix()
        own = place(rel)
        if own is None:
            continue
        for no, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = place(m.group(1))
            if target is None:
                continue
            (layer, ui), (tlayer, tui) = own, target
            why = None
            if RANK[tlayer] > RANK[layer]:
                why = "higher layer"
            elif tui and not ui:
                why = "window header in core"
            elif tui and tlayer != layer and RANK[tlayer] == RANK[layer]:
                why = "another module's windows"
            if why:
                faults.append(f"{rel}:{no}: includes {m.group(1)} ({why})")
            if tlayer != layer and RANK[tlayer] == RANK[layer] == RANK["personnel"]:
                modules.setdefault(layer, set()).add(tlayer)
            mine, theirs = window_unit(rel), window_unit(m.group(1))
            if mine and theirs and mine[0] == theirs[0] and mine[1] != theirs[1]:
                windows.setdefault(mine[1], set()).add(theirs[1])
    for group in circles(modules):
        faults.append("module circle: " + " <-> ".join(group))
    for group in circles(windows):
        faults.append("ui circle: " + " <-> ".join(group))
    return faults


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    faults = check(src)
    for f in faults:
        print(f)
    print(f"{len(faults)} layering faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
