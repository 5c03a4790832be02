#!/usr/bin/env python3
"""Fails when a static library of the project uses a symbol that only a
library it does not link defines.

The configure step writes one line per library to static_links.txt: its
name, its archive and the project libraries it reaches through its links.
`nm` lists what each archive defines and what it leaves undefined; a
symbol left undefined in one archive and defined only in archives outside
its reach would link only by the luck of a program's link order, and means
the declared links (and with them the layer check) say less than the code
does.
"""

import os
import subprocess
import sys

# nm types of symbols another object can link against.
DEFINED = set("ABCDGRSTVWiu")


def archive_symbols(archive):
    """(defined, undefined) names of an archive, as nm -P gives them."""
    out = subprocess.run(["nm", "-P", "-g", archive], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":"):
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind in DEFINED:
            defined.add(name)
    return defined, undefined - defined


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return out.splitlines()


def main(argv):
    args = argv[1:]
    if len(args) != 1:
        print("usage: check_static_links.py <build>/static_links.txt", file=sys.stderr)
        return 2
    libraries = {}
    with open(args[0], encoding="utf-8") as table:
        for line in table:
            fields = line.split()
            if len(fields) >= 2:
                libraries[fields[0]] = (fields[1], set(fields[2:]))
    missing = [archive for archive, _ in libraries.values() if not os.path.isfile(archive)]
    if missing:
        print("not built yet: " + ", ".join(missing))
        return 1
    symbols = {name: archive_symbols(archive) for name, (archive, _) in libraries.items()}
    definers = {}
    for name, (defined, _) in symbols.items():
        for symbol in defined:
            definers.setdefault(symbol, set()).add(name)

    failures = []
    for name, (_, reach) in libraries.items():
        allowed = reach | {name}
        stray = {}
        for symbol in symbols[name][1]:
            owners = definers.get(symbol)
            if owners and not owners & allowed:
                stray.setdefault(", ".join(sorted(owners)), []).append(symbol)
        for owners, names in sorted(stray.items()):
            shown = demangle(sorted(names)[:5])
            more = f" and {len(names) - 5} more" if len(names) > 5 else ""
            failures.append(f"{name} uses symbols defined only in {owners}, which it does not link: "
                            + "; ".join(shown) + more)

    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"{len(libraries)} static libraries use only symbols of libraries they link")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
