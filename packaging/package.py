#!/usr/bin/env python3
"""Assembles the release zips from the add-on folders of the release builds and checks them.

    package.py VERSION DIST_DIR BUILD_DIR...

Each BUILD_DIR holds addons/glimra/ with one library and its one-line manifest, and the release
builds glimra-sim in tools/. Writes DIST_DIR/glimra-for-godot-VERSION.zip (addons/glimra/: the
manifest, written from the libraries it copies into bin/ and so naming exactly those, the
glimra-sim of each platform in tools/, LICENSE, the third-party notices, README.md) and
DIST_DIR/glimra-for-godot-VERSION-debug-symbols.zip (the binaries' debug information, each beside
where its binary goes). Fails, naming every fault, when a binary does not pass
check_library.py --shipping.
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import zipfile

import manifest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
ADDON = pathlib.Path("addons/glimra")
ADDON_FILES = {ROOT / "LICENSE": "LICENSE", HERE / "addon" / "THIRD-PARTY-NOTICES.md": "THIRD-PARTY-NOTICES.md",
               HERE / "addon" / "README.md": "README.md"}


def objcopy_for(binary):
    return "x86_64-w64-mingw32-objcopy" if binary.suffix in (".dll", ".exe") else "objcopy"


# The shipped binary keeps a link to its debug file, so debuggers find the symbols beside it.
def split_debug_information(binary, debug_file):
    objcopy = objcopy_for(binary)
    subprocess.run([objcopy, "--only-keep-debug", str(binary), str(debug_file)], check=True)
    subprocess.run([objcopy, "--strip-all", f"--add-gnu-debuglink={debug_file}", str(binary)], check=True,
                   cwd=debug_file.parent)


def ship(source, shipped, symbols, folder, check_flags):
    """Copies a built binary into the add-on's folder, its debug information into the symbols' one;
    returns the faults check_library.py finds in it."""
    (shipped / ADDON / folder).mkdir(parents=True, exist_ok=True)
    (symbols / ADDON / folder).mkdir(parents=True, exist_ok=True)
    binary = shipped / ADDON / folder / source.name
    shutil.copy(source, binary)
    split_debug_information(binary, symbols / ADDON / folder / (source.name + ".debug"))
    checked = subprocess.run([sys.executable, str(HERE / "check_library.py"), str(binary), "--shipping", *check_flags],
                             stderr=subprocess.PIPE, text=True)
    return [line.replace(str(binary), source.name) for line in checked.stderr.splitlines()]


def zip_folder(folder, archive_path):
    with zipfile.ZipFile(archive_path, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(folder.rglob("*")):
            if path.is_file():
                archive.write(path, path.relative_to(folder))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    version, dist, builds = sys.argv[1], pathlib.Path(sys.argv[2]), [pathlib.Path(b) for b in sys.argv[3:]]
    faults = []
    with tempfile.TemporaryDirectory() as work:
        shipped, symbols = pathlib.Path(work) / "addon", pathlib.Path(work) / "symbols"
        libraries, tools = {}, []
        for build in builds:
            for key, path in manifest.read_libraries(build / ADDON / "glimra.gdextension").items():
                name = pathlib.PurePosixPath(path).name
                faults += ship(build / ADDON / "bin" / name, shipped, symbols, "bin", [])
                libraries[key] = f"res://{ADDON.as_posix()}/bin/{name}"
            for tool in sorted((build / ADDON / "tools").glob("*")):
                faults += ship(tool, shipped, symbols, "tools", ["--tool"])
                tools.append(f"{ADDON.as_posix()}/tools/{tool.name}")
        manifest.write(shipped / ADDON / "glimra.gdextension", version, libraries)
        for source, name in ADDON_FILES.items():
            shutil.copy(source, shipped / ADDON / name)
        for fault in faults:
            print(f"package: {fault}", file=sys.stderr)
        if faults:
            sys.exit(1)

        dist.mkdir(parents=True, exist_ok=True)
        package = dist / f"glimra-for-godot-{version}.zip"
        zip_folder(shipped, package)
        zip_folder(symbols, dist / f"glimra-for-godot-{version}-debug-symbols.zip")
    for key in sorted(libraries):
        print(f"package: {key} = {libraries[key]}")
    for tool in tools:
        print(f"package: {tool}")
    print(f"package: wrote {package} and its debug symbols")


if __name__ == "__main__":
    main()
