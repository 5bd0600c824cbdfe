#!/usr/bin/python3
"""Fails when an include in src/ points the wrong way between the layers.

Each folder under src/ is one library. A file may include its own folder's headers and those of
the layers below it, as the libraries link them:

    app -> label, customers -> controls, printing, customer_table -> dbase -> core

core/, dbase/ and customer_table/ hold plain C++ (no Qt header at all), and printing/ knows no
window (no Qt Widgets header).

Inside dbase/ the rooms keep to themselves as well: format/ (the file format, over bytes)
includes neither the table, the index nor the storage; index/ and checker/ never include the
table's headers; only storage/ includes the operating system's headers, so that another
system's storage can sit beside it.

printing/ keeps each system's print spooler in a folder of its own, which the build chooses:
only cups/ includes CUPS, only win32/ includes the operating system's headers, and win32/ is
plain C++ (no Qt header), so that it builds before Qt does. The rest of printing/ knows neither:
it includes no file of cups/ or win32/, and the two include nothing of each other.

The tests of core/, dbase/ and customer_table/, which run on Windows as well, reach the operating
system through the tests' own seam (tests/support/test_system.h): only its sides in
tests/support/posix/ and tests/support/win32/, and the Windows-only tests in windows/ folders,
include the system's headers.

Usage: check_includes.py <source root> [<QtWidgets include folder>]
"""

import pathlib
import re
import sys

# What each layer may include besides itself.
ALLOWED = {
    "core": set(),
    "dbase": {"core"},
    "printing": {"core"},
    "controls": {"core"},
    "label": {"controls", "printing", "core"},
    "customer_table": {"dbase", "core"},
    "customers": {"customer_table", "controls", "dbase", "core"},
    "app": {"label", "customers", "customer_table", "controls", "printing", "dbase", "core"},
}
WITHOUT_QT = {"core", "dbase", "customer_table"}
WITHOUT_WIDGETS = {"core", "dbase", "customer_table", "printing"}

# The headers at the top of dbase/ that any of its rooms may include: plain declarations.
DBASE_LEAVES = {"dbase/dialect.h", "dbase/field.h", "dbase/value.h", "dbase/files.h"}
# What each room of dbase/ may include of dbase/ besides itself and the leaves; "top" is the
# table's own files and the public face, which may include every room.
DBASE_ROOMS = {
    "format": set(),
    "storage": set(),
    "index": {"format", "storage"},
    "checker": {"index", "format", "storage"},
}
SYSTEM_HEADER = re.compile(
    r"^(sys/|unistd\.h$|fcntl\.h$|signal\.h$|dlfcn\.h$|pthread\.h$|dirent\.h$|poll\.h$|"
    r"termios\.h$|spawn\.h$|windows\.h$|winspool\.h$|shellapi\.h$|io\.h$)"
)
# The print spooler's system folders under printing/.
PRINTING_SYSTEMS = {"cups", "win32"}
# Test folders that hold no system call, and the folders below them that may.
PORTABLE_TESTS = ("tests/core", "tests/dbase", "tests/customer_table", "tests/support")
SYSTEM_SIDES = {"posix", "win32", "windows"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def widget_headers(qt_widgets):
    folder = pathlib.Path(qt_widgets)
    return {p.name for p in folder.iterdir()} if folder.is_dir() else set()


def dbase_room(path_parts):
    """The room of a file under src/dbase/, from its path parts after src/."""
    return path_parts[1] if len(path_parts) > 2 and path_parts[1] in DBASE_ROOMS else "top"


def room_problems(where, parts, kind, target):
    layer = parts[0]
    if layer == "dbase":
        room = dbase_room(parts)
        if kind == '"' and target.startswith("dbase/") and room != "top":
            target_parts = target.split("/")
            target_room = target_parts[1] if len(target_parts) > 2 else "top"
            if target_room != room and target not in DBASE_LEAVES and (
                target_room not in DBASE_ROOMS[room]
            ):
                yield f"{where}: dbase/{room}/ may not include {target}"
        if kind == "<" and SYSTEM_HEADER.match(target) and room != "storage":
            yield f"{where}: only dbase/storage/ includes the operating system's headers"
    elif layer == "printing":
        yield from printing_problems(where, parts, kind, target)
    if kind == "<" and target.startswith("cups/") and not (
        layer == "printing" and printing_system(parts) == "cups"
    ):
        yield f"{where}: only printing/cups/ includes CUPS"


def printing_system(path_parts):
    """The system folder of a file under src/printing/, or None for the shared files."""
    return path_parts[1] if len(path_parts) > 2 and path_parts[1] in PRINTING_SYSTEMS else None


def printing_problems(where, parts, kind, target):
    system = printing_system(parts)
    if kind == "<" and SYSTEM_HEADER.match(target) and system != "win32":
        yield f"{where}: only printing/win32/ includes the operating system's headers"
    if kind == "<" and system == "win32" and re.match(r"Q[A-Z]|Qt", target):
        yield f"{where}: printing/win32/ is plain C++ and includes no Qt header"
    target_parts = target.split("/")
    if kind == '"' and target_parts[0] == "printing":
        target_system = printing_system(target_parts)
        if target_system is not None and target_system != system:
            yield f"{where}: only printing/{target_system}/ includes its own files"


def problems(root, widgets):
    src = pathlib.Path(root) / "src"
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in ALLOWED:
            yield f"{path}: folder src/{layer} is no known layer"
            continue
        for kind, target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            first = target.split("/")[0]
            closing = '"' if kind == '"' else ">"
            where = f"{path.relative_to(root)}: #include {kind}{target}{closing}"
            if kind == '"' and first in ALLOWED and first != layer and first not in ALLOWED[layer]:
                yield f"{where}: {layer}/ may not include {first}/"
            yield from room_problems(where, path.relative_to(src).parts, kind, target)
            if kind == "<":
                name = target.split("/")[-1]
                is_qt = re.match(r"Q[A-Z]|Qt", target) is not None
                if layer in WITHOUT_QT and is_qt:
                    yield f"{where}: {layer}/ is plain C++ and includes no Qt header"
                elif layer in WITHOUT_WIDGETS and (name in widgets or target.startswith("QtWidgets")):
                    yield f"{where}: {layer}/ knows no window and includes no Qt Widgets header"


def test_problems(root):
    for folder in PORTABLE_TESTS:
        base = pathlib.Path(root) / folder
        for path in sorted(base.rglob("*")) if base.is_dir() else []:
            relative = path.relative_to(root)
            if path.suffix not in (".h", ".cpp") or SYSTEM_SIDES & set(relative.parts[2:-1]):
                continue
            for kind, target in INCLUDE.findall(path.read_text(encoding="utf-8")):
                if kind == "<" and SYSTEM_HEADER.match(target):
                    yield (
                        f"{relative}: #include <{target}>: tests reach the operating system "
                        "through tests/support/test_system.h"
                    )


def main():
    root = sys.argv[1]
    qt = sys.argv[2] if len(sys.argv) > 2 else "/usr/include/x86_64-linux-gnu/qt6/QtWidgets"
    found = list(problems(root, widget_headers(qt))) + list(test_problems(root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
