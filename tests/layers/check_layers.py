#!/usr/bin/env python3
"""Every #include in the tree goes down the layers, never up or across.

The link checks catch a call into a layer above; this catches the include that uses only a header
(an inline function, a constant, a type), and the platform headers that belong to one layer only.
Prints each wrong include as FILE:LINE and exits 1 when there is one.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]

KIT = ["platform/foundation", "platform/ui", "platform/render", "platform/web", "platform/services",
       "platform/script"]
# What each folder may include of the tree, besides itself.
ALLOWED = {
    "platform/foundation": [],
    "platform/ui": ["platform/foundation"],
    "platform/render": ["platform/foundation", "platform/ui"],
    "platform/web": ["platform/foundation", "platform/ui"],
    "platform/services": ["platform/foundation", "platform/ui"],
    "platform/script": ["platform/foundation", "platform/ui", "platform/web", "platform/services"],
    "platform/gtk": ["platform/foundation", "platform/ui", "platform/render", "platform/web"],
    "platform/testing": ["platform/foundation", "platform/ui", "platform/web"],
    "common": KIT,
    "pages": KIT + ["common"],
    "bridge": KIT + ["common"],
    "verify": KIT + ["common"],
    "app": KIT + ["common", "pages", "bridge", "verify"],
    "demo": KIT + ["common"],
    "tools": KIT + ["platform/gtk", "common", "pages", "bridge", "verify", "app", "demo"],
}
# Library headers only some folders may include: GTK and WebKit belong to the GTK backend; the drawing
# libraries to the renderer, the backend and the development tools (the demo site draws its puzzles).
LIBRARIES = [
    (re.compile(r"<(gtk|gdk|webkit|wpe)/"), ["platform/gtk"]),
    (re.compile(r"<(cairo|pango/|librsvg/|gdk-pixbuf/|fontconfig/)"),
     ["platform/render", "platform/gtk", "demo", "tools"]),
]
INCLUDE = re.compile(r'^\s*#\s*include\s+("([^"]+)"|<[^>]+>)')


def folder_of(path):
    """The layer folder a source file belongs to: the longest key of ALLOWED that holds it."""
    text = path.as_posix()
    matches = [f for f in ALLOWED if text.startswith(f + "/")]
    return max(matches, key=len) if matches else None


def layer_of_include(target):
    """The layer folder an include names, or None for a file outside the layers."""
    return folder_of(pathlib.PurePosixPath(target))


def faults(relative, text):
    folder = folder_of(relative)
    if folder is None:
        return
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        if match.group(2):
            target = layer_of_include(match.group(2))
            if target and target != folder and not target.startswith(folder + "/") \
                    and target not in ALLOWED[folder]:
                yield f"{relative}:{number}: {folder}/ includes {match.group(2)}, a layer it may not reach"
        else:
            for pattern, owners in LIBRARIES:
                if pattern.match(match.group(1)) and folder not in owners:
                    yield f"{relative}:{number}: {match.group(1)} belongs in {', '.join(owners)} only"


def main():
    found = []
    tops = sorted({folder.split("/")[0] for folder in ALLOWED})
    for path in sorted(p for top in tops for p in (ROOT / top).rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(ROOT)
        found.extend(faults(relative, path.read_text(errors="replace")))
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
