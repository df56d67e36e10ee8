#!/usr/bin/env python3
"""A live session through a failing network: the real extension in a real Godot against glimra-sim.

Usage: run.py --godot GODOT_BIN --addon BUILD/addons/glimra --sim BUILD/sim/server/glimra-sim

game.gd logs in (this script approves its device code through glimra-sim's control endpoint),
opens a cheer stream and prints every cheer it reads. Meanwhile this script triggers hundreds of
cheers, each with a message of its own, and between them drops every connection, asks for a
reconnect the client follows and one it refuses, and kills glimra-sim and starts it again on the
same ports with the same state file, so that the restarted service still knows the login.

Passes when every cheer that glimra-sim delivered (its trigger answer counts the subscriptions it
went to) reached the game exactly once, and the session came back by itself after every fault:
subscribed again at glimra-sim and, as the library reports its connection state, through
RECONNECTING back to CONNECTED. A cheer triggered while no session is subscribed goes to nobody
and is not expected. Fails naming the lost and doubled cheers, a fault the session did not recover
from, a "SCRIPT ERROR:" line, a non-zero exit of Godot, and after two minutes.
"""

import argparse
import collections
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
from godot_project import install_addon, simulator_settings, start_glimra_sim, with_sanitizers, write_project_settings  # noqa: E402


PROJECT = pathlib.Path(__file__).resolve().parent
PROJECT_FILES = ["project.godot", "game.tscn", "game.gd"]
CLIENT_ID = "glimra-chaos"
TIMEOUT_SECONDS = 120
# Each fault meets the aftermath of the one before: a refused reconnect leaves the client on the
# old socket, which the next fault then takes away. The first restart finds the client still on
# the first session the service ever opened.
FAULTS = ["restart", "drop", "reconnect", "refused reconnect", "restart", "drop", "reconnect", "refused reconnect",
          "drop"]
# Cheers sent back to back before and after each fault.
BURST = 40
# While the session recovers, a cheer every so often shows what reaches nobody and what still arrives.
TRICKLE_SECONDS = 0.02
# A restart waits out the library's backoff, which starts at up to a second and doubles when the
# service is still down; a welcome starts it over.
RECOVERY_SECONDS = 15
# On loopback a cheer arrives within milliseconds; one still missing after this is lost.
ARRIVAL_SECONDS = 5
# The client follows a reconnect only within the scheme, host and port its session is on.
ELSEWHERE = "wss://elsewhere.example/ws"
# Glimra.ConnectionState
CONNECTED, RECONNECTING = 2, 3


def cheer_number(message):
    return int(message.removeprefix("chaos-"))


class Simulator:
    """glimra-sim, started again on the same ports with the same state file."""

    def __init__(self, binary, state_file):
        self.binary = binary
        self.state_file = state_file
        self.proxy_port = self.api_port = "0"
        self.process = None

    def start(self):
        self.process, self.proxy_port, self.api_port = start_glimra_sim(
            self.binary, CLIENT_ID, self.proxy_port, self.api_port, ["--state", str(self.state_file)])

    def kill(self):
        self.process.kill()
        self.process.wait()

    def control(self, command, body=None):
        """The answer: its text under "result" and its figures; raises RuntimeError when glimra-sim
        refuses the command."""
        request = urllib.request.Request(f"http://127.0.0.1:{self.api_port}/control/{command}",
                                         data=json.dumps(body or {}).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return json.load(answer)
        except urllib.error.HTTPError as error:
            raise RuntimeError(f"glimra-sim {command}: {json.load(error).get('error', error.reason)}") from None

    def subscribed(self):
        """Whether a session is subscribed to cheers."""
        return any("channel.cheer" in session["subscriptions"] for session in self.control("status")["sessions"])

    def sessions(self):
        return [session["id"] for session in self.control("status")["sessions"]]


class Game:
    """Godot running game.gd; a thread reads its lines as they come."""

    def __init__(self, command, env):
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        self.changed = threading.Condition()
        self.cheers = collections.Counter()
        self.states = []
        self.lines = []
        self.script_errors = []
        self.ended = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            said = line.removeprefix("[game] ") if line.startswith("[game] ") else None
            # Hundreds of cheers would bury the rest; the verdict names the ones that matter.
            if said is None or not said.startswith("cheer "):
                print(line, flush=True)
            with self.changed:
                if said is not None and said.startswith("cheer "):
                    self.cheers[said.removeprefix("cheer ")] += 1
                elif said is not None and said.startswith("state "):
                    self.states.append(int(said.removeprefix("state ")))
                elif said is not None:
                    self.lines.append(said)
                elif line.startswith("SCRIPT ERROR:"):
                    self.script_errors.append(line)
                self.changed.notify_all()
        with self.changed:
            self.ended = True
            self.changed.notify_all()

    def wait_until(self, condition, seconds):
        """Whether condition() came true within `seconds`; False at once when the game has ended."""
        with self.changed:
            self.changed.wait_for(lambda: self.ended or condition(), timeout=seconds)
            return condition()

    def said(self, prefix):
        return next((line for line in self.lines if line.startswith(prefix)), None)

    def came_back_since(self, mark):
        """Whether the states after the first `mark` went through RECONNECTING back to CONNECTED."""
        later = self.states[mark:]
        return RECONNECTING in later and CONNECTED in later[later.index(RECONNECTING):]


class Chaos:
    """The cheers sent, the faults caused and what went wrong."""

    def __init__(self, simulator, game):
        self.simulator = simulator
        self.game = game
        self.delivered = collections.Counter()  # message: notifications glimra-sim sent
        self.triggered = 0
        self.problems = []
        # When each cheer was sent, such as "before fault 3 (drop)", to tell where the lost ones went.
        self.moment = "before the login"
        self.sent_when = {}
        # Delivered since the last wait for arrival.
        self.awaited = []

    def cheer(self):
        self.triggered += 1
        message = f"chaos-{self.triggered}"
        answer = self.simulator.control("trigger", {"kind": "cheer", "fields": {"message": message}})
        sent = answer["sent"]
        if sent:
            self.delivered[message] = sent
            self.sent_when[message] = self.moment
            self.awaited.append(message)

    def burst(self):
        for _ in range(BURST):
            self.cheer()

    def wait_for_arrival(self):
        """Waits until the cheers delivered since the last wait have arrived; the verdict names those that never do."""
        self.game.wait_until(lambda: all(self.game.cheers[m] >= self.delivered[m] for m in self.awaited),
                             ARRIVAL_SECONDS)
        self.awaited = []

    def log_in(self):
        if not self.game.wait_until(lambda: self.game.said("device code"), 60):
            self.problems.append("the game asked for no device code")
            return False
        print("[run] " + self.simulator.control("approve")["result"], flush=True)
        return self.recover("the login", reconnects=False)

    def fault(self, number, fault):
        what = f"fault {number} ({fault})"
        mark = len(self.game.states)
        sessions = self.simulator.sessions()
        self.moment = "before " + what
        self.burst()
        # A killed service takes with it what it had not yet written to its sockets. And what reaches
        # the game in the same read as the service's close is discarded by the engine's WebSocketPeer,
        # which hands out no message once a Close frame came in: no client on it can read those. So
        # that only what the library decides is judged, what was delivered arrives first.
        if fault in ("restart", "drop"):
            self.wait_for_arrival()
        if fault == "restart":
            self.simulator.kill()
            self.simulator.start()
            answer = "restarted glimra-sim"
        elif fault == "drop":
            answer = self.simulator.control("drop")["result"]
        elif fault == "reconnect":
            answer = self.simulator.control("reconnect")["result"]
        else:
            answer = self.simulator.control("reconnect", {"url": ELSEWHERE})["result"]
        print(f"[run] {what}: {answer}", flush=True)
        reconnects = fault in ("drop", "restart")
        if not self.recover(what, reconnects, mark):
            return False
        # Followed or refused, a reconnect keeps the session; only a failure starts a new one.
        if not reconnects and self.simulator.sessions() != sessions:
            self.problems.append(f"{what} left the session: {sessions} before, {self.simulator.sessions()} after")
        return True

    def recover(self, what, reconnects, mark=0):
        """Sends a trickle of cheers until the session is subscribed again, then a burst that must arrive."""
        self.moment = "during recovery from " + what
        started = time.monotonic()
        while not self.recovered(reconnects, mark):
            if time.monotonic() - started > RECOVERY_SECONDS or self.game.ended:
                self.problems.append(f"the session did not recover within {RECOVERY_SECONDS} s after {what}"
                                     f" (connection states since: {self.game.states[mark:]})")
                return False
            self.cheer()
            time.sleep(TRICKLE_SECONDS)
        print(f"[run] recovered from {what} in {time.monotonic() - started:.1f} s", flush=True)
        self.moment = "after recovery from " + what
        self.burst()
        self.wait_for_arrival()
        return True

    def recovered(self, reconnects, mark):
        if not self.simulator.subscribed():
            return False
        with self.game.changed:
            if not reconnects:
                return bool(self.game.states) and self.game.states[-1] == CONNECTED
            return self.game.came_back_since(mark)

    def end(self):
        """Sends the cheer that ends the game; whether it quit with 0."""
        while not self.simulator.subscribed():
            time.sleep(TRICKLE_SECONDS)
        self.simulator.control("trigger", {"kind": "cheer", "fields": {"message": "end"}})
        return self.game.process.wait(timeout=ARRIVAL_SECONDS) == 0

    def verdict(self):
        arrived = self.game.cheers
        lost = sorted((m for m, sent in self.delivered.items() if arrived[m] < sent), key=cheer_number)
        doubled = sorted((m for m, count in arrived.items() if m in self.delivered and count > self.delivered[m]),
                         key=cheer_number)
        unsent = sorted((m for m in arrived if m not in self.delivered), key=cheer_number)
        problems = list(self.problems)
        for moment in dict.fromkeys(self.sent_when[m] for m in lost):
            group = [m for m in lost if self.sent_when[m] == moment]
            problems.append(f"{len(group)} cheers delivered {moment} never arrived: " + ", ".join(group))
        if doubled:
            problems.append(f"{len(doubled)} cheers arrived more often than delivered: " +
                            ", ".join(f"{m} ({arrived[m]} times)" for m in doubled))
        if unsent:
            problems.append(f"{len(unsent)} cheers arrived that glimra-sim sent to nobody: " + ", ".join(unsent))
        return problems


def copy_project(addon, workspace):
    project = workspace / "game"
    project.mkdir()
    for name in PROJECT_FILES:
        shutil.copy(PROJECT / name, project / name)
    install_addon(addon, project)
    return project


def play(chaos):
    if not chaos.log_in():
        return
    for number, fault in enumerate(FAULTS, 1):
        if not chaos.fault(number, fault):
            return
    if not chaos.end():
        chaos.problems.append("the game did not quit with 0 after the last cheer")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--godot", required=True, help="the engine binary, or a command such as 'wine godot.exe'")
    parser.add_argument("--addon", required=True)
    parser.add_argument("--sim", required=True)
    options = parser.parse_args()
    # Stopped from outside, glimra-sim and Godot still stop with us.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="glimra-chaos-") as workspace:
        workspace = pathlib.Path(workspace)
        project = copy_project(options.addon, workspace)
        simulator = Simulator(options.sim, workspace / "glimra-sim-state.json")
        try:
            simulator.start()
        except (OSError, RuntimeError) as error:
            print(f"FAIL: {error}", file=sys.stderr)
            return 1
        write_project_settings(project, {"glimra/auth/client_id": CLIENT_ID, **simulator_settings(simulator.api_port)})
        home = workspace / "home"
        env = dict(os.environ, XDG_DATA_HOME=str(home / "data"),
                   XDG_CONFIG_HOME=str(home / "config"), XDG_CACHE_HOME=str(home / "cache"))
        command = options.godot.split() + ["--headless", "--path", str(project)]
        print("$ " + " ".join(command), flush=True)
        game = Game(command, with_sanitizers(env, options.addon))
        watchdog = threading.Timer(TIMEOUT_SECONDS, game.process.kill)
        watchdog.start()
        chaos = Chaos(simulator, game)
        try:
            play(chaos)
        except (OSError, RuntimeError, subprocess.TimeoutExpired) as error:
            chaos.problems.append(str(error))
        finally:
            watchdog.cancel()
            if game.process.poll() is None:
                game.process.kill()
            game.process.wait()
            simulator.kill()
    problems = chaos.verdict() + game.script_errors
    failed = game.said("failed:")
    if failed:
        problems.insert(0, "the game " + failed)
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    if not problems:
        print(f"[run] {len(FAULTS)} faults and {chaos.triggered} cheers, of which {sum(chaos.delivered.values())} "
              f"delivered: each arrived exactly once, in {time.monotonic() - started:.0f} s")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
