#!/usr/bin/python3
"""Fails when an include in src/ points the wrong way between the layers.

Each folder under src/ is one library. A file may include its own folder's headers and those of
the layers below it, as the libraries link them:

    app -> label, customers -> controls, printing, dbase -> core

core/ and dbase/ hold plain C++ (no Qt header at all), and printing/ knows no window (no Qt
Widgets header). Usage: check_includes.py <source root> [<QtWidgets include folder>]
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
    "customers": {"controls", "dbase", "core"},
    "app": {"label", "customers", "controls", "printing", "dbase", "core"},
}
WITHOUT_QT = {"core", "dbase"}
WITHOUT_WIDGETS = {"core", "dbase", "printing"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def widget_headers(qt_widgets):
    folder = pathlib.Path(qt_widgets)
    return {p.name for p in folder.iterdir()} if folder.is_dir() else set()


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
            if kind == "<":
                name = target.split("/")[-1]
                is_qt = re.match(r"Q[A-Z]|Qt", target) is not None
                if layer in WITHOUT_QT and is_qt:
                    yield f"{where}: {layer}/ is plain C++ and includes no Qt header"
                elif layer in WITHOUT_WIDGETS and (name in widgets or target.startswith("QtWidgets")):
                    yield f"{where}: {layer}/ knows no window and includes no Qt Widgets header"


def main():
    root = sys.argv[1]
    qt = sys.argv[2] if len(sys.argv) > 2 else "/usr/include/x86_64-linux-gnu/qt6/QtWidgets"
    found = list(problems(root, widget_headers(qt)))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
