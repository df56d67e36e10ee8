"""What the runners that start a real Godot against glimra-sim share: a project with the add-on
installed as a user installs it, and glimra-sim on loopback ports."""

import re
import shutil
import subprocess


def install_addon(addon, project, client_id=None):
    """Copies the add-on into the project; with client_id, the project's Client ID setting is that."""
    shutil.copytree(addon, project / "addons" / "glimra")
    # The engine loads an extension at start only when this list names it; the editor would write it.
    (project / ".godot").mkdir()
    (project / ".godot" / "extension_list.cfg").write_text("res://addons/glimra/glimra.gdextension\n")
    if client_id is not None:
        (project / "override.cfg").write_text(f'[glimra]\n\nauth/client_id="{client_id}"\n')


def start_glimra_sim(binary, client_id, proxy_port="0", api_port="0", extra=()):
    """glimra-sim serving client_id; returns the process, its proxy port and its control (API) port."""
    simulator = subprocess.Popen([binary, "serve", "--proxy-port", proxy_port, "--api-port", api_port,
                                  "--client-id", client_id, *extra], stdout=subprocess.PIPE, text=True)
    banner = simulator.stdout.readline()
    print(banner, end="", flush=True)
    found = re.search(r"ws://127\.0\.0\.1:(\d+)/.* controls at http://127\.0\.0\.1:(\d+)", banner)
    if not found:
        simulator.kill()
        simulator.wait()
        raise RuntimeError("glimra-sim did not start: " + (banner.strip() or "no output"))
    return simulator, found.group(1), found.group(2)
