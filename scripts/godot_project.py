"""What the runners that start a real Godot against glimra-sim share: a project with the add-on
installed as a user installs it, its settings (simulator mode), and glimra-sim on loopback ports."""

import collections
import hashlib
import json
import os
import pathlib
import re
import shutil
import subprocess
import tempfile

SUPPRESSIONS = pathlib.Path(__file__).resolve().parents[1] / "tests" / "sanitizers"
SANITIZER_RUNTIMES = ("libasan.so", "libubsan.so")


def install_addon(addon, project):
    """Copies the add-on into the project."""
    shutil.copytree(addon, project / "addons" / "glimra")
    # The engine loads an extension at start only when this list names it; the editor would write it.
    (project / ".godot").mkdir()
    (project / ".godot" / "extension_list.cfg").write_text("res://addons/glimra/glimra.gdextension\n")


def write_project_settings(project, settings):
    """Writes override.cfg, whose values the engine reads at start over project.godot's. Values as a
    project file holds them: strings and booleans are written as in JSON."""
    sections = collections.defaultdict(list)
    for name, value in settings.items():
        section, key = name.split("/", 1)
        sections[section].append(f"{key}={json.dumps(value)}\n")
    (project / "override.cfg").write_text("".join(f"[{section}]\n\n{''.join(keys)}\n" for section, keys in sections.items()))


def simulator_settings(port):
    """Simulator mode: the game reaches the whole service at glimra-sim's port."""
    return {"glimra/debug/simulator": True, "glimra/debug/simulator_port": int(port)}


def start_glimra_sim(binary, client_id, proxy_port="0", api_port="0", extra=()):
    """glimra-sim serving client_id; returns the process, its proxy port and its control (API) port.
    binary is its path, or the command that runs it (as wine and the .exe)."""
    command = [binary] if isinstance(binary, (str, os.PathLike)) else list(binary)
    simulator = subprocess.Popen([*command, "serve", "--proxy-port", proxy_port, "--api-port", api_port,
                                  "--client-id", client_id, *extra], stdout=subprocess.PIPE, text=True)
    banner = simulator.stdout.readline()
    print(banner, end="", flush=True)
    found = re.search(r"ws://127\.0\.0\.1:(\d+)/.* controls at http://127\.0\.0\.1:(\d+)", banner)
    if not found:
        simulator.kill()
        simulator.wait()
        raise RuntimeError("glimra-sim did not start: " + (banner.strip() or "no output"))
    return simulator, found.group(1), found.group(2)


def with_sanitizers(env, addon):
    """env for a Godot that loads the add-on; for a sanitized build, with the sanitizers' runtimes loaded
    first (the engine itself is not built with them) and any finding fatal."""
    runtimes = []
    for library in sorted(pathlib.Path(addon, "bin").glob("*.so")):
        linked = subprocess.run(["ldd", str(library)], stdout=subprocess.PIPE, text=True).stdout
        for line in linked.splitlines():
            name, _, path = line.strip().partition(" => ")
            if name.startswith(SANITIZER_RUNTIMES) and path:
                runtimes.append(path.split(" (")[0])
    if not runtimes:
        return env
    # The shim must come first to see Godot's dlopen before the sanitizers do. What each option
    # turns off, and why, is in tests/sanitizers/README.md.
    preload = [str(dlopen_without_deepbind()), *dict.fromkeys(runtimes)]
    asan_options = ["verify_asan_link_order=0", "alloc_dealloc_mismatch=0", "detect_leaks=0", "halt_on_error=1",
                    f"suppressions={SUPPRESSIONS / 'asan.supp'}"]
    return dict(env, LD_PRELOAD=":".join(preload), ASAN_OPTIONS=":".join(asan_options),
                UBSAN_OPTIONS=f"halt_on_error=1:print_stacktrace=1:suppressions={SUPPRESSIONS / 'ubsan.supp'}")


def dlopen_without_deepbind():
    """tests/sanitizers/dlopen_without_deepbind.c built once per version of it, in the temporary folder."""
    source = SUPPRESSIONS / "dlopen_without_deepbind.c"
    digest = hashlib.sha256(source.read_bytes()).hexdigest()[:16]
    library = pathlib.Path(tempfile.gettempdir()) / f"glimra-dlopen-without-deepbind-{digest}.so"
    if not library.exists():
        built = library.with_suffix(f".{id(library)}.tmp")
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", str(built), str(source), "-ldl"], check=True)
        built.replace(library)
    return library
