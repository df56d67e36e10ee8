#!/usr/bin/env python3
"""Assembles the release zips from the add-on folders of the release builds and checks them.

    package.py VERSION DIST_DIR BUILD_DIR...

Each BUILD_DIR holds addons/glimra/ with one library and its one-line manifest. Writes
DIST_DIR/glimra-for-godot-VERSION.zip (addons/glimra/: the manifest, written from the libraries it
copies into bin/ and so naming exactly those, LICENSE, the third-party notices, README.md) and
DIST_DIR/glimra-for-godot-VERSION-debug-symbols.zip (the libraries' debug information, each
beside where its library goes). Fails, naming every fault, when a library does not pass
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


def objcopy_for(library):
    return "x86_64-w64-mingw32-objcopy" if library.suffix == ".dll" else "objcopy"


# The shipped library keeps a link to its debug file, so debuggers find the symbols beside it.
def split_debug_information(library, debug_file):
    objcopy = objcopy_for(library)
    subprocess.run([objcopy, "--only-keep-debug", str(library), str(debug_file)], check=True)
    subprocess.run([objcopy, "--strip-all", f"--add-gnu-debuglink={debug_file}", str(library)], check=True,
                   cwd=debug_file.parent)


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
        (shipped / ADDON / "bin").mkdir(parents=True)
        (symbols / ADDON / "bin").mkdir(parents=True)
        libraries = {}
        for build in builds:
            for key, path in manifest.read_libraries(build / ADDON / "glimra.gdextension").items():
                name = pathlib.PurePosixPath(path).name
                library = shipped / ADDON / "bin" / name
                shutil.copy(build / ADDON / "bin" / name, library)
                debug_file = symbols / ADDON / "bin" / (name + ".debug")
                split_debug_information(library, debug_file)
                checked = subprocess.run([sys.executable, str(HERE / "check_library.py"), str(library), "--shipping"],
                                         stderr=subprocess.PIPE, text=True)
                faults += [line.replace(str(library), name) for line in checked.stderr.splitlines()]
                libraries[key] = f"res://{ADDON.as_posix()}/bin/{name}"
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
    print(f"package: wrote {package} and its debug symbols")


if __name__ == "__main__":
    main()
