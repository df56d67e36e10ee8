#!/usr/bin/env python3
"""Opens the real Godot editor under Xvfb on a project holding the add-on and checks the Glimra dock
and the Glimra Simulator panel.

Usage: run.py --godot GODOT_EDITOR_BIN --addon BUILD/addons/glimra --sim BUILD/sim/server/glimra-sim
              --screenshots DIR

The add-on must be a test build with the development host mapping, so that the dock's check reaches
glimra-sim. A copy of project/ in a temporary folder gets the add-on; the editor runs on its own
Xvfb display with Mesa's software OpenGL, its settings and caches in the temporary folder, and
project/addons/glimra_dock_checks runs the checks (stopping glimra-sim for the last one; the
answers glimra-sim never gives come from tests/godot/loopback_server.py), then the panel's checks
(panel_checks.gd: the panel starts the add-on's own glimra-sim on a free port, and uses
control_stand_in.py as a glimra-sim that already runs), and quits with the number that failed.
The dock's screenshots land in DIR. Fails on a non-zero exit, after four minutes, and on any
"ERROR:" or "SCRIPT ERROR:" line other than the known ones of a software-GL editor. Without Xvfb
it says so in one line and exits 77, which ctest reports as skipped.
"""

import argparse
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
from godot_project import install_addon, start_glimra_sim, with_sanitizers  # noqa: E402
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "godot"))
from loopback_server import LoopbackServer, unused_port  # noqa: E402
from control_stand_in import ControlStandIn  # noqa: E402

PROJECT = pathlib.Path(__file__).resolve().parent / "project"
VERSION = (pathlib.Path(__file__).resolve().parents[2] / "VERSION").read_text().strip()
CLIENT_ID = "glimra-dock-check"
TIMEOUT_SECONDS = 240
SKIPPED = 77
# Mesa's software GL cannot change V-Sync, and a fresh home folder has no font cache yet: the editor
# says so on every start under Xvfb, and neither touches what is checked.
KNOWN_SOFTWARE_GL_LINES = ("V-Sync", "Fontconfig", "fontconfig")



def copy_project(addon, sim, workspace):
    project = workspace / "project"
    shutil.copytree(PROJECT, project, ignore=shutil.ignore_patterns(".godot"))
    install_addon(addon, project)
    # The panel starts the add-on's own glimra-sim; a build that does not bundle it yet gets this one.
    tools = project / "addons" / "glimra" / "tools"
    if not (tools / "glimra-sim").exists():
        tools.mkdir(exist_ok=True)
        shutil.copy2(sim, tools / "glimra-sim")
    return project


# The dock's checks and the editor's library reach glimra-sim in simulator mode.
def use_simulator(project, port):
    with open(project / "project.godot", "a") as settings:
        settings.write(f"\n[glimra]\n\ndebug/simulator=true\ndebug/simulator_port={port}\n")


# Xvfb picks a free display and writes its number to the pipe once it accepts clients.
def start_display():
    read_end, write_end = os.pipe()
    display = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x900x24", "-nolisten", "tcp"],
                               pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not number:
        display.kill()
        raise RuntimeError("Xvfb did not start")
    return display, ":" + number


def unexpected(line):
    return line.startswith(("ERROR:", "SCRIPT ERROR:")) and not any(name in line for name in KNOWN_SOFTWARE_GL_LINES)


def run_editor(godot, project, env):
    command = [godot, "--editor", "--path", str(project), "--rendering-driver", "opengl3",
               "--resolution", "1600x900", "--position", "0,0"]
    print("$ " + " ".join(command), flush=True)
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    watchdog = threading.Timer(TIMEOUT_SECONDS, process.kill)
    watchdog.start()
    problems = []
    try:
        for line in process.stdout:
            print(line, end="", flush=True)
            if unexpected(line):
                problems.append("unexpected " + line.rstrip("\n"))
        process.wait()
    finally:
        watchdog.cancel()
        if process.poll() is None:
            process.kill()
    if process.returncode != 0:
        problems.insert(0, f"the editor exited with {process.returncode}")
    return problems


def stop(process):
    process.terminate()
    process.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--godot", required=True, help="the editor-capable engine binary")
    parser.add_argument("--addon", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--screenshots", required=True)
    options = parser.parse_args()
    if shutil.which("Xvfb") is None:
        print("Editor tests skipped: Xvfb is not installed (Debian's xvfb).")
        return SKIPPED
    # Stopped from outside, Xvfb and the simulator still stop with us.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    screenshots = pathlib.Path(options.screenshots).resolve()
    screenshots.mkdir(parents=True, exist_ok=True)

    # The loopback server answers the dock's checks that glimra-sim cannot: a 503, no answer at all.
    with tempfile.TemporaryDirectory(prefix="glimra-editor-") as workspace, LoopbackServer() as server, \
            ControlStandIn() as stand_in:
        workspace = pathlib.Path(workspace)
        project = copy_project(options.addon, options.sim, workspace)
        display, name = start_display()
        try:
            simulator, _, api_port = start_glimra_sim(options.sim, CLIENT_ID)
            try:
                use_simulator(project, api_port)
                home = workspace / "home"
                env = dict(os.environ, DISPLAY=name, GLIMRA_TEST_SIM_PORT=api_port, GLIMRA_TEST_PORT=str(server.port),
                           GLIMRA_SIM_PID=str(simulator.pid), GLIMRA_DOCK_CHECK_CLIENT_ID=CLIENT_ID,
                           GLIMRA_EXPECTED_VERSION=VERSION, GLIMRA_SCREENSHOTS=str(screenshots),
                           GLIMRA_PANEL_STAND_IN_PORT=str(stand_in.port), GLIMRA_PANEL_FREE_PORT=str(unused_port()),
                           XDG_DATA_HOME=str(home / "data"), XDG_CONFIG_HOME=str(home / "config"),
                           XDG_CACHE_HOME=str(home / "cache"))
                problems = run_editor(options.godot, project, with_sanitizers(env, options.addon))
            finally:
                stop(simulator)
        finally:
            stop(display)
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
