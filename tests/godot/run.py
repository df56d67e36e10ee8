#!/usr/bin/env python3
"""Runs the extension in a real Godot: the GDScript tests, or the class-reference check.

Usage:
  run.py --godot GODOT_BIN --addon BUILD/addons/glimra scripts [--sim BUILD/sim/server/glimra-sim]
  run.py --godot GODOT_BIN --addon BUILD/addons/glimra class-reference --docs DOCS_DIR
  run.py --godot GODOT_BIN --package dist/glimra-for-godot-X.zip [--release-library] scripts|class-reference
  run.py --godot GODOT_BIN --addon ...|--package ... exports
  run.py --godot GODOT_BIN --addon BUILD/addons/glimra engine-tests [-- GoogleTest options]

The addon is copied into this project as a user would copy it. A package is unzipped into a fresh
copy of this project in a temporary folder, as a user installs it, and only the tests that need no
test build run, with the package's own glimra-sim as the service of the runs that need one; engine-tests runs the C++ suites compiled into a Linux test build
(tests/in_engine/) against the same loopback server; --release-library makes the engine load the release exports' library instead of
the debug one. Runs with a service turn on simulator mode in their project settings, at the
loopback server or, with --sim, at glimra-sim for the runs that need a whole service (its port is also
in GLIMRA_TEST_SIM_PORT); a release library ignores simulator mode and must say so once. A run fails on a non-zero exit,
after two minutes, on any "ERROR:" or "SCRIPT ERROR:" line that no test announced with
"[expect-error] <text>", and when a Glimra warning that the run expects at start or that tests
announced with "[expect-warning] <text>" is not printed exactly as often as it was expected.

`scripts` starts the engine once for each entry of RUNS: each reads its own project settings at
start and runs the test files of its own folder.
"""

import argparse
import collections
import contextlib
import difflib
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import xml.etree.ElementTree
import zipfile

sys.dont_write_bytecode = True
from loopback_server import LoopbackServer, unused_port  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "packaging"))
import manifest  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
from godot_project import simulator_settings, start_glimra_sim, with_sanitizers, write_project_settings  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "src" / "generated"))
from class_reference_pages import pages as class_reference_pages  # noqa: E402


PROJECT = pathlib.Path(__file__).resolve().parent
PROJECT_FILES = ["project.godot", "run_tests.gd", "run_engine_tests.gd", "glimra_test.gd", "tests", "runs"]
MANIFEST = "addons/glimra/glimra.gdextension"
EXPECT_ERROR = "[expect-error] "
EXPECT_WARNING = "[expect-warning] "
GLIMRA_WARNING = "WARNING: [GlimraSDK] "
TIMEOUT_SECONDS = 120
# The Client ID glimra-sim knows; tests/glimra_sim.gd logs in with it.
SIM_CLIENT_ID = "glimra-tests"

MISSING_CLIENT_ID = ("No Glimra Client ID is set (Project Settings > Glimra > Auth > Client Id; get one at dev.glimra.com). "
                     "The library starts once Glimra.set_client_id() is called.")
RELAYO_PROXY = "Using the local RelayoProxy (glimra/debug/use_relayo_proxy). Never enable this in releases."
STARTED = "[GlimraSDK] Initializing with client id abc123"
SIMULATOR_IGNORED = "Ignoring glimra/debug/simulator: a release export never uses the simulator."
SIMULATOR_ANNOUNCED = ("[GlimraSDK] Simulator mode (glimra/debug/simulator): the Glimra service is glimra-sim at "
                       "127.0.0.1:{port}; logins are kept apart from real ones.")

# folder: the test files; settings: the project's values as the engine reads them at start; args: for
# the engine; warnings: Glimra's at start, each as often as listed; printed: lines that must (True) or must not (False) appear;
# service: what simulator mode reaches, the loopback server or glimra-sim (given --sim; without it the run is skipped),
# or None for a run without simulator mode.
Run = collections.namedtuple("Run", "folder settings args warnings printed service", defaults=["loopback"])
RUNS = [
    Run("tests", {}, [], [MISSING_CLIENT_ID], {}),
    Run("runs/client_id_in_project", {"glimra/auth/client_id": " abc123 "}, [], [], {STARTED: False}),
    # Debug lines reach log_message always, the output only when the engine is verbose.
    Run("runs/client_id_in_project", {"glimra/auth/client_id": " abc123 "}, ["--verbose"], [], {STARTED: True}),
    Run("runs/relayo_proxy", {"glimra/auth/client_id": "abc123", "glimra/debug/use_relayo_proxy": True}, [], [RELAYO_PROXY], {}, None),
    Run("runs/relayo_proxy_without_client_id", {"glimra/debug/use_relayo_proxy": True}, [], [MISSING_CLIENT_ID], {}, None),
    Run("runs/singleton_freed", {}, [], [MISSING_CLIENT_ID], {}),
    Run("runs/live_channel", {}, [], [MISSING_CLIENT_ID], {}, "glimra-sim"),
    Run("runs/offline_game", {"glimra/auth/client_id": SIM_CLIENT_ID}, [], [], {}, "glimra-sim"),
]


def install_addon(project, addon):
    target = project / "addons" / "glimra"
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(addon, target)
    list_extension(project)


# The engine loads an extension at start only when this list names it; the editor would write it.
def list_extension(project):
    (project / ".godot").mkdir(exist_ok=True)
    (project / ".godot" / "extension_list.cfg").write_text(f"res://{MANIFEST}\n")


def copy_project(project):
    for name in PROJECT_FILES:
        source = PROJECT / name
        (shutil.copytree if source.is_dir() else shutil.copy)(source, project / name)


def runs_windows(godot):
    return godot[-1].endswith(".exe")


# Under wine a crash can still exit 0.
def crashed(output):
    return "CrashHandlerException" in output or "Unhandled page fault" in output


def install_package(project, package, release_library, godot):
    with zipfile.ZipFile(package) as archive:
        archive.extractall(project)
    list_extension(project)
    libraries = manifest.read_libraries(project / MANIFEST)
    problems = [f"{MANIFEST} names {key} = {path}, which the package does not hold"
                for key, path in libraries.items() if not (project / path.removeprefix("res://")).is_file()]
    if release_library:
        # An editor loads the debug library; only this way does the release one run in a test.
        platform = "windows" if runs_windows(godot) else "linux"
        release = [path for key, path in libraries.items() if key.startswith(f"{platform}.release.")]
        if len(release) != 1:
            return [f"{MANIFEST} has no single {platform} release library: {libraries}"]
        manifest.write(project / MANIFEST, "release-library test", {f"{platform}.x86_64": release[0]})
    return problems


# The package's own glimra-sim for this machine, which serves the engine under Wine too; unzipping
# drops its executable bit.
def packaged_glimra_sim(project):
    tool = project / "addons" / "glimra" / "tools" / "glimra-sim"
    if not tool.is_file():
        return None
    tool.chmod(0o755)
    return str(tool)


def run_godot(godot, project, args, env=None, warnings=(), printed=None):
    command = godot + ["--headless", "--path", str(project)] + args
    print("$ " + " ".join(command), flush=True)
    env = with_sanitizers(env or os.environ, project / "addons" / "glimra")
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
    if crashed("\n".join(lines)):
        problems.append("the engine crashed")
    expected = [line[len(EXPECT_ERROR):] for line in lines if line.startswith(EXPECT_ERROR)]
    for line in lines:
        if line.startswith(("ERROR:", "SCRIPT ERROR:")) and not any(text in line for text in expected):
            problems.append("unexpected " + line)
    announced = list(warnings) + [line[len(EXPECT_WARNING):] for line in lines if line.startswith(EXPECT_WARNING)]
    warned = [line[len(GLIMRA_WARNING):] for line in lines if line.startswith(GLIMRA_WARNING)]
    for text in sorted(set(announced)):
        if warned.count(text) != announced.count(text):
            problems.append(f"Glimra warned {warned.count(text)} times, not {announced.count(text)}: {text}")
    for text, wanted in (printed or {}).items():
        if (text in lines) != wanted:
            problems.append(f"the output {'lacks' if wanted else 'has'} the line {text!r}")
    return problems


def run_scripts(godot, project, package, release_library, sim):
    problems = []
    for run in RUNS:
        if run.service == "glimra-sim" and not sim:
            print(f"skip {run.folder}: it needs glimra-sim (--sim)", flush=True)
            continue
        try:
            name = " ".join([run.folder] + run.args)
            problems += [f"{name}: {problem}" for problem in run_one(godot, project, run, package, release_library, sim)]
        finally:
            (project / "override.cfg").unlink()
    return problems


# A user:// of its own (on Linux), so that no saved login of another run or checkout is read.
def run_one(godot, project, run, package, release_library, sim):
    with LoopbackServer() as server, tempfile.TemporaryDirectory(prefix="glimra-user-") as user_data, \
            contextlib.ExitStack() as stack:
        env = dict(os.environ, GLIMRA_TEST_PORT=str(server.port), GLIMRA_TEST_REFUSED_PORT=str(unused_port()),
                   XDG_DATA_HOME=user_data)
        settings, warnings, printed = dict(run.settings), list(run.warnings), dict(run.printed)
        if run.service:
            port = str(server.port)
            if run.service == "glimra-sim":
                simulator, _, port = start_glimra_sim(sim, SIM_CLIENT_ID)
                stack.callback(simulator.wait)
                stack.callback(simulator.kill)
                env["GLIMRA_TEST_SIM_PORT"] = port
            settings.update(simulator_settings(port))
            warnings += [SIMULATOR_IGNORED] if release_library else []
            printed[SIMULATOR_ANNOUNCED.format(port=port)] = not release_library
        write_project_settings(project, settings)
        if package:
            env["GLIMRA_TEST_PACKAGE"] = "1"
        if release_library:
            env["GLIMRA_TEST_RELEASE_LIBRARY"] = "1"
        arguments = run.args + ["--script", "res://run_tests.gd", "--", run.folder]
        return run_godot(godot, project, arguments, env, warnings, printed)



# The C++ suites compiled into the test build, against the loopback server.
def run_engine_tests(godot, project, gtest_options):
    with LoopbackServer() as server, tempfile.TemporaryDirectory(prefix="glimra-user-") as user_data:
        env = dict(os.environ, GLIMRA_TEST_PORT=str(server.port), GLIMRA_TEST_REFUSED_PORT=str(unused_port()),
                   XDG_DATA_HOME=user_data)
        arguments = ["--script", "res://run_engine_tests.gd", *(["--", *gtest_options] if gtest_options else [])]
        return run_godot(godot, project, arguments, env)

# The engine writes an entry it finds undocumented with no text: every method, member, signal and
# constant must say something, and the class what it is in brief.
def undescribed_entries(page):
    root = xml.etree.ElementTree.fromstring(page)
    entries = [] if (root.findtext("brief_description") or "").strip() else ["the class"]
    for tag in ("method", "signal"):
        entries += [f"{tag} {entry.get('name')}" for entry in root.iter(tag) if not (entry.findtext("description") or "").strip()]
    for tag in ("member", "constant"):
        entries += [f"{tag} {entry.get('name')}" for entry in root.iter(tag) if not (entry.text or "").strip()]
    return entries


# The engine merges docs/ (with the event kinds' entries from the API table) with what the extension
# exposes, as it does for any class reference; the result must be those pages unchanged: every class
# documented, nothing stale, every default as it is.
def check_class_reference(godot, project, docs):
    pages = class_reference_pages(docs)
    with tempfile.TemporaryDirectory() as workspace:
        written = pathlib.Path(workspace) / "doc_classes"
        written.mkdir()
        for name, text in pages.items():
            (written / name).write_text(text, encoding="utf-8")
        target = workspace
        if runs_windows(godot):  # under wine the engine needs the folder as Windows names it
            target = subprocess.run(["winepath", "-w", workspace], check=True, stdout=subprocess.PIPE, text=True).stdout.strip()
        problems = run_godot(godot, project, ["--doctool", target, "--gdextension-docs"])
        produced = {path.name: path for path in written.glob("*.xml")}
        for name in sorted(produced.keys() - pages.keys()):
            problems.append(f"{name}: the extension exposes this class but docs/ has no page for it")
        for name in sorted(pages.keys() - produced.keys()):
            problems.append(f"{name}: docs/ has this page but the extension exposes no such class")
        for name in sorted(pages):
            problems += [f"{name}: {entry} has no description" for entry in undescribed_entries(pages[name])]
        for name in sorted(produced.keys() & pages.keys()):
            text = produced[name].read_bytes().decode("utf-8")
            if text != pages[name]:
                diff = "".join(difflib.unified_diff(pages[name].splitlines(True), text.splitlines(True),
                                                    f"expected/{name}", f"written/{name}"))
                problems.append(f"{name}: the engine writes it differently:\n{diff}")
    return problems


# One preset per target platform, exported as a pack (a release export that needs no export
# templates): what the add-on's export plug-in says about each, as "ERROR: Glimra: ..." and
# "WARNING: Glimra: ...". This engine build has no Android platform: a Linux preset with the
# custom feature "android" and no INTERNET permission stands in for one.
EXPORT_PRESETS = {
    "linux": ("Linux", ""),
    "windows": ("Windows Desktop", ""),
    "macos": ("macOS", ""),
    "web": ("Web", ""),
    "ios": ("iOS", ""),
    "android": ("Linux", "android"),
}
SHIPPED_PLATFORMS = ("linux", "windows", "android")
NO_LIBRARY = "ERROR: Glimra: Glimra for Godot has no library for this export"
TEST_BUILD = "ERROR: Glimra: This Glimra for Godot add-on is a test build"
NO_INTERNET = "WARNING: Glimra: Glimra for Godot needs the network: enable the INTERNET permission"


def write_export_presets(project):
    sections = []
    for index, (name, (platform, features)) in enumerate(EXPORT_PRESETS.items()):
        sections.append(f'[preset.{index}]\n\nname="{name}"\nplatform="{platform}"\nrunnable=false\n'
                        f'dedicated_server=false\ncustom_features="{features}"\nexport_filter="all_resources"\n'
                        'include_filter=""\nexclude_filter=""\nexport_path=""\n\n'
                        f'[preset.{index}.options]\n')
    (project / "export_presets.cfg").write_text("\n".join(sections))


# A test build holds one debug library, so a release export finds none for any platform.
def expected_export_messages(preset, test_build):
    expected = set()
    if test_build or preset not in SHIPPED_PLATFORMS:
        expected.add(NO_LIBRARY)
    if test_build:
        expected.add(TEST_BUILD)
    if preset == "android":
        expected.add(NO_INTERNET)
    return expected


def check_exports(godot, project, test_build):
    write_export_presets(project)
    problems = []
    with tempfile.TemporaryDirectory() as output:
        for preset in EXPORT_PRESETS:
            command = godot + ["--headless", "--path", str(project), "--export-pack", preset, f"{output}/{preset}.pck"]
            print("$ " + " ".join(command), flush=True)
            finished = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=TIMEOUT_SECONDS,
                                      env=with_sanitizers(os.environ, project / "addons" / "glimra"))
            said = {line for line in finished.stdout.splitlines() if line.startswith(("ERROR: Glimra:", "WARNING: Glimra:"))}
            said = {next((known for known in (NO_LIBRARY, TEST_BUILD, NO_INTERNET) if line.startswith(known)), line) for line in said}
            expected = expected_export_messages(preset, test_build)
            print(f"{preset}: " + ("; ".join(sorted(said)) or "nothing from Glimra"), flush=True)
            if said != expected:
                problems.append(f"export {preset}: expected {sorted(expected)}, the export plug-in said {sorted(said)}")
            if crashed(finished.stdout) or finished.returncode < 0:
                problems.append(f"export {preset}: the engine crashed")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--godot", required=True, help="the engine binary, or a command such as 'wine godot.exe'")
    installed = parser.add_mutually_exclusive_group(required=True)
    installed.add_argument("--addon")
    installed.add_argument("--package")
    parser.add_argument("check", choices=["scripts", "class-reference", "exports", "engine-tests"])
    parser.add_argument("--docs")
    parser.add_argument("--release-library", action="store_true")
    parser.add_argument("--sim", help="glimra-sim, for the tests that need a whole service")
    parser.add_argument("gtest_options", nargs="*", help="after --, for engine-tests: GoogleTest's options")
    options = parser.parse_args()
    godot = options.godot.split()

    with tempfile.TemporaryDirectory() as fresh:
        project = PROJECT
        problems = []
        if options.package or options.check == "exports":
            project = pathlib.Path(fresh)
            copy_project(project)
        sim = options.sim
        if options.package:
            problems = install_package(project, options.package, options.release_library, godot)
            sim = sim or packaged_glimra_sim(project)
        else:
            install_addon(project, options.addon)
        if options.check == "scripts":
            problems += run_scripts(godot, project, options.package, options.release_library, sim)
        elif options.check == "engine-tests":
            problems += run_engine_tests(godot, project, options.gtest_options)
        elif options.check == "exports":
            problems += check_exports(godot, project, test_build=not options.package)
        else:
            problems += check_class_reference(godot, project, options.docs)
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
