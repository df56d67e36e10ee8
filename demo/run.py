#!/usr/bin/env python3
"""Runs the demo headless in a real Godot against glimra-sim, as `scripts/dev demo` and its test do.

Usage: run.py --godot GODOT_BIN --addon BUILD/addons/glimra --sim BUILD/sim/server/glimra-sim

The demo runs from a copy of this project in a temporary folder, with the addon copied in as a user
copies it, its own user:// folder (so no saved login is used or lost), and in override.cfg the Client ID that
glimra-sim serves and simulator mode at glimra-sim's port. glimra-sim listens on free loopback ports and stops when the run ends. Fails on a
non-zero exit of Godot, after three minutes, and on any "ERROR:" or "SCRIPT ERROR:" line.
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

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "scripts"))
from godot_project import install_addon, simulator_settings, start_glimra_sim, with_sanitizers, write_project_settings  # noqa: E402

PROJECT = pathlib.Path(__file__).resolve().parent
CLIENT_ID = "glimra-demo"
TIMEOUT_SECONDS = 180
NOT_THE_PROJECT = shutil.ignore_patterns(".godot", "addons", "run.py", "README.md", "__pycache__")



def copy_project(addon, workspace):
    project = workspace / "demo"
    shutil.copytree(PROJECT, project, ignore=NOT_THE_PROJECT)
    install_addon(addon, project)
    return project


def run_godot(godot, project, env):
    command = godot.split() + ["--headless", "--path", str(project), "--", "--simulator"]
    print("$ " + " ".join(command), flush=True)
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    watchdog = threading.Timer(TIMEOUT_SECONDS, process.kill)
    watchdog.start()
    problems = []
    try:
        for line in process.stdout:
            print(line, end="", flush=True)
            if line.startswith(("ERROR:", "SCRIPT ERROR:")):
                problems.append("unexpected " + line.rstrip("\n"))
        process.wait()
    finally:
        watchdog.cancel()
        if process.poll() is None:
            process.kill()
    if process.returncode != 0:
        problems.insert(0, f"the demo exited with {process.returncode}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--godot", required=True, help="the engine binary, or a command such as 'wine godot.exe'")
    parser.add_argument("--addon", required=True)
    parser.add_argument("--sim", required=True)
    options = parser.parse_args()
    # Stopped from outside, the simulator still stops with us.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    with tempfile.TemporaryDirectory(prefix="glimra-demo-") as workspace:
        workspace = pathlib.Path(workspace)
        project = copy_project(options.addon, workspace)
        try:
            simulator, _, api_port = start_glimra_sim(options.sim, CLIENT_ID)
        except (OSError, RuntimeError) as error:
            print(f"FAIL: {error}", file=sys.stderr)
            return 1
        try:
            write_project_settings(project, {"glimra/auth/client_id": CLIENT_ID, **simulator_settings(api_port)})
            home = workspace / "home"
            env = dict(os.environ, XDG_DATA_HOME=str(home / "data"),
                       XDG_CONFIG_HOME=str(home / "config"), XDG_CACHE_HOME=str(home / "cache"))
            problems = run_godot(options.godot, project, with_sanitizers(env, options.addon))
        finally:
            simulator.terminate()
            simulator.wait(timeout=10)
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
