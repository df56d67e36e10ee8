#!/usr/bin/env python3
"""Checks a built extension library (ELF or PE) from its tables, as a user's machine will load it.

    check_library.py LIBRARY [--shipping]

Always: the library exports glimrasdk_library_init and nothing else. With --shipping (the
libraries the package holds): a Linux library needs no glibc above 2.31 and no libstdc++ from the
system, a Windows DLL imports only Windows' own DLLs, and no test hook or development host mapping
is compiled in. Exits non-zero and names every fault.
"""
import re
import subprocess
import sys

ENTRY = "glimrasdk_library_init"
GLIBC_CEILING = (2, 31)
# DLLs every Windows installation has; anything else would have to ship beside the game.
WINDOWS_SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ws2_32.dll", "advapi32.dll", "user32.dll", "bcrypt.dll", "shell32.dll", "ole32.dll"}
# Names only the test build's hooks contain.
DEVELOPMENT_MARKERS = [b"GlimraNetworkProbe", b"GlimraTaskProbe"]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def elf_faults(path, shipping):
    faults = []
    exported = [line.split()[-1] for line in run("nm", "-D", "--defined-only", path).splitlines() if line.strip()]
    if exported != [ENTRY]:
        faults.append(f"exports {exported}, not {ENTRY} alone")
    if shipping:
        for version in sorted(set(re.findall(r"\b(GLIBC_[0-9.]+|GLIBCXX_[0-9.]+|CXXABI_[0-9.]+)\b", run("objdump", "-T", path)))):
            name, _, number = version.partition("_")
            if name != "GLIBC":
                faults.append(f"imports {version}: libstdc++ must be linked in statically")
            elif tuple(int(part) for part in number.split(".")) > GLIBC_CEILING:
                faults.append(f"imports {version}, above the glibc 2.31 it must load on")
    return faults


def pe_faults(path, shipping):
    faults = []
    listing = run("x86_64-w64-mingw32-objdump", "-p", path)
    names = re.search(r"^\[Ordinal/Name Pointer\] Table\n((?:\s+\[\s*\d+\] \S+\n)*)", listing, re.M)
    exported = re.findall(r"\] (\S+)", names.group(1)) if names else []
    if exported != [ENTRY]:
        faults.append(f"exports {exported}, not {ENTRY} alone")
    if shipping:
        for dll in re.findall(r"^\s*DLL Name: (\S+)$", listing, re.M):
            if dll.lower() not in WINDOWS_SYSTEM_DLLS:
                faults.append(f"imports {dll}, which is not part of Windows")
    return faults


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--shipping"):
        sys.exit(__doc__)
    path, shipping = sys.argv[1], len(sys.argv) == 3
    with open(path, "rb") as library:
        content = library.read()
    if content.startswith(b"\x7fELF"):
        faults = elf_faults(path, shipping)
    elif content.startswith(b"MZ"):
        faults = pe_faults(path, shipping)
    else:
        faults = ["is neither an ELF nor a PE library"]
    if shipping:
        faults += [f"contains {marker.decode()}: a test or development build" for marker in DEVELOPMENT_MARKERS if marker in content]
    for fault in faults:
        print(f"{path}: {fault}", file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
