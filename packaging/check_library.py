#!/usr/bin/env python3
"""Checks a built extension library or glimra-sim (ELF or PE) from its tables, as a user's machine
will load it.

    check_library.py BINARY [--shipping] [--tool]

Always: the library exports glimrasdk_library_init and nothing else; with --tool, glimra-sim
exports nothing. With --shipping (the binaries the package holds): on Linux it needs no glibc above
2.31 and no libstdc++ from the system, on Windows it imports only Windows' own DLLs, and it is not a
test or development build. Exits non-zero and names every fault.
"""
import re
import subprocess
import sys

ENTRY = "glimrasdk_library_init"
GLIBC_CEILING = (2, 31)
# DLLs every Windows installation has; anything else would have to ship beside the game.
WINDOWS_SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ws2_32.dll", "mswsock.dll", "advapi32.dll", "user32.dll", "bcrypt.dll", "shell32.dll", "ole32.dll"}
# Names only the test build's hooks contain.
DEVELOPMENT_MARKERS = [b"GlimraNetworkProbe", b"GlimraTaskProbe"]
# Names only a sanitized build contains: it needs the sanitizers' runtimes on the user's machine.
SANITIZER_MARKERS = [b"__asan_init", b"__ubsan_handle_"]
# What each kind of binary the package ships may export, and the names that give away a build that
# must not ship; the glibc ceiling and the Windows import table hold for both.
KINDS = {
    "library": {"exports": [ENTRY], "markers": DEVELOPMENT_MARKERS + SANITIZER_MARKERS},
    "tool": {"exports": [], "markers": SANITIZER_MARKERS},
}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def export_faults(exported, kind):
    wanted = KINDS[kind]["exports"]
    if exported == wanted:
        return []
    if wanted:
        return [f"exports {exported}, not {wanted[0]} alone"]
    return [f"exports {exported}, where it should export nothing"]


def elf_faults(path, kind, shipping):
    exported = [line.split()[-1] for line in run("nm", "-D", "--defined-only", path).splitlines() if line.strip()]
    faults = export_faults(exported, kind)
    if shipping:
        for version in sorted(set(re.findall(r"\b(GLIBC_[0-9.]+|GLIBCXX_[0-9.]+|CXXABI_[0-9.]+)\b", run("objdump", "-T", path)))):
            name, _, number = version.partition("_")
            if name != "GLIBC":
                faults.append(f"imports {version}: libstdc++ must be linked in statically")
            elif tuple(int(part) for part in number.split(".")) > GLIBC_CEILING:
                faults.append(f"imports {version}, above the glibc 2.31 it must load on")
    return faults


def pe_faults(path, kind, shipping):
    listing = run("x86_64-w64-mingw32-objdump", "-p", path)
    names = re.search(r"^\[Ordinal/Name Pointer\] Table\n((?:\s+\[\s*\d+\] \S+\n)*)", listing, re.M)
    exported = re.findall(r"\] (\S+)", names.group(1)) if names else []
    faults = export_faults(exported, kind)
    if shipping:
        for dll in re.findall(r"^\s*DLL Name: (\S+)$", listing, re.M):
            if dll.lower() not in WINDOWS_SYSTEM_DLLS:
                faults.append(f"imports {dll}, which is not part of Windows")
    return faults


def main():
    if len(sys.argv) < 2 or not set(sys.argv[2:]) <= {"--shipping", "--tool"}:
        sys.exit(__doc__)
    path, shipping, kind = sys.argv[1], "--shipping" in sys.argv, "tool" if "--tool" in sys.argv else "library"
    with open(path, "rb") as binary:
        content = binary.read()
    if content.startswith(b"\x7fELF"):
        faults = elf_faults(path, kind, shipping)
    elif content.startswith(b"MZ"):
        faults = pe_faults(path, kind, shipping)
    else:
        faults = ["is neither an ELF nor a PE binary"]
    if shipping:
        faults += [f"contains {marker.decode()}: a test or development build"
                   for marker in KINDS[kind]["markers"] if marker in content]
    for fault in faults:
        print(f"{path}: {fault}", file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
