#!/usr/bin/env python3
"""Runs the extension in a real Godot: the GDScript tests, or the class-reference check.

Usage:
  run.py --godot GODOT_BIN --addon BUILD/addons/glimra scripts
  run.py --godot GODOT_BIN --addon BUILD/addons/glimra class-reference --docs DOCS_DIR

The addon is copied into this project as a user would copy it. A run fails on a non-zero exit,
after two minutes, and on any "ERROR:" or "SCRIPT ERROR:" line that no test announced with
"[expect-error] <text>".
"""

import argparse
import filecmp
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True
from loopback_server import LoopbackServer, unused_port  # noqa: E402

PROJECT = pathlib.Path(__file__).resolve().parent
EXPECT_ERROR = "[expect-error] "
TIMEOUT_SECONDS = 120


def install_addon(addon):
    target = PROJECT / "addons" / "glimra"
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(addon, target)
    # The engine loads an extension at start only when this list names it; the editor would write it.
    (PROJECT / ".godot").mkdir(exist_ok=True)
    (PROJECT / ".godot" / "extension_list.cfg").write_text("res://addons/glimra/glimra.gdextension\n")


def run_godot(godot, args, env=None):
    command = [godot, "--headless", "--path", str(PROJECT)] + args
    print("$ " + " ".join(command), flush=True)
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    watchdog = threading.Timer(TIMEOUT_SECONDS, process.kill)
    watchdog.start()
    lines = []
    for line in process.stdout:
        print(line, end="", flush=True)
        lines.append(line.rstrip("\n"))
    process.wait()
    watchdog.cancel()
    problems = []
    if process.returncode != 0:
        problems.append(f"Godot exited with {process.returncode}")
    expected = [line[len(EXPECT_ERROR):] for line in lines if line.startswith(EXPECT_ERROR)]
    for line in lines:
        if line.startswith(("ERROR:", "SCRIPT ERROR:")) and not any(text in line for text in expected):
            problems.append("unexpected " + line)
    return problems


def run_scripts(godot, map_service):
    with LoopbackServer() as server:
        env = dict(os.environ, GLIMRA_TEST_PORT=str(server.port), GLIMRA_TEST_REFUSED_PORT=str(unused_port()))
        if map_service:
            # A build with the development host mapping reaches the service at the loopback server.
            env["GLIMRA_SIM_API_PORT"] = str(server.port)
        return run_godot(godot, ["--script", "res://run_tests.gd"], env)


# The engine merges docs/ with what the extension exposes, as it does for any class reference; the
# result must be docs/ unchanged: every class documented, nothing stale, every default as it is.
def check_class_reference(godot, docs):
    pages = {path.name: path for path in pathlib.Path(docs).glob("*.xml")}
    with tempfile.TemporaryDirectory() as workspace:
        written = pathlib.Path(workspace) / "doc_classes"
        written.mkdir()
        for page in pages.values():
            shutil.copy(page, written)
        problems = run_godot(godot, ["--doctool", workspace, "--gdextension-docs"])
        produced = {path.name: path for path in written.glob("*.xml")}
        for name in sorted(produced.keys() - pages.keys()):
            problems.append(f"{name}: the extension exposes this class but docs/ has no page for it")
        for name in sorted(pages.keys() - produced.keys()):
            problems.append(f"{name}: docs/ has this page but the extension exposes no such class")
        for name in sorted(produced.keys() & pages.keys()):
            if not filecmp.cmp(produced[name], pages[name], shallow=False):
                diff = subprocess.run(["diff", "-u", str(pages[name]), str(produced[name])],
                                      stdout=subprocess.PIPE, text=True).stdout
                problems.append(f"{name}: the engine writes it differently:\n{diff}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--godot", required=True)
    parser.add_argument("--addon", required=True)
    parser.add_argument("check", choices=["scripts", "class-reference"])
    parser.add_argument("--docs")
    parser.add_argument("--map-service", action="store_true",
                        help="the build maps the service's hosts to GLIMRA_SIM_API_PORT")
    options = parser.parse_args()

    install_addon(options.addon)
    if options.check == "scripts":
        problems = run_scripts(options.godot, options.map_service)
    else:
        problems = check_class_reference(options.godot, options.docs)
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
