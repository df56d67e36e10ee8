#!/usr/bin/env python3
"""The add-on's glimra.gdextension, written from the libraries an add-on folder holds.

One build writes it for its one library; the package merges the libraries of its builds and
writes it again, so the manifest names exactly the files that ship.

    manifest.py write OUT VERSION KEY=PATH...
"""
import re
import sys

TEMPLATE = """; Glimra for Godot {version}

[configuration]

entry_symbol = "glimrasdk_library_init"
compatibility_minimum = "4.5"

[libraries]

{libraries}
"""

LIBRARY_LINE = re.compile(r'^([a-z0-9_.]+) = "([^"]+)"$')


def write(path, version, libraries):
    lines = "\n".join(f'{key} = "{libraries[key]}"' for key in sorted(libraries))
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(TEMPLATE.format(version=version, libraries=lines))


def read_libraries(path):
    """The [libraries] entries of a manifest this module wrote."""
    libraries = {}
    section = None
    with open(path, encoding="utf-8") as manifest:
        for line in manifest:
            line = line.strip()
            if line.startswith("["):
                section = line
            elif section == "[libraries]" and line:
                match = LIBRARY_LINE.match(line)
                if not match:
                    raise ValueError(f"{path}: not a library line: {line}")
                libraries[match.group(1)] = match.group(2)
    return libraries


if __name__ == "__main__":
    if len(sys.argv) < 5 or sys.argv[1] != "write":
        sys.exit(__doc__)
    write(sys.argv[2], sys.argv[3], dict(entry.split("=", 1) for entry in sys.argv[4:]))
