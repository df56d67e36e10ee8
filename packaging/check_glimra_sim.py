#!/usr/bin/env python3
"""Drives the glimra-sim that a package ships through an offline session, as a game developer would.

    check_glimra_sim.py ZIP linux|windows

Takes addons/glimra/tools/glimra-sim (Linux: its executable bit as the zip stores it) or
glimra-sim.exe (run with wine; WINEPREFIX comes from the environment) out of the zip, serves on
free loopback ports and checks `status`, a device code asked for over HTTP that `approve` lets
through to a token, a Relayo websocket session that subscribes over REST with that token and
receives the cheer `trigger` sends, then `reconnect`, `drop`, and that Ctrl+C stops it. Exits
non-zero naming the step that failed.
"""
import base64
import json
import os
import pathlib
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "scripts"))
sys.path.insert(0, str(ROOT / "src" / "generated"))
sys.path.insert(0, str(ROOT / "tests" / "godot"))
from event_kinds import NOTIFICATIONS  # noqa: E402
from godot_project import start_glimra_sim  # noqa: E402
from loopback_server import OPCODE_CLOSE, OPCODE_TEXT, read_frame  # noqa: E402

TOOLS = {"linux": ["addons/glimra/tools/glimra-sim"], "windows": ["wine", "addons/glimra/tools/glimra-sim.exe"]}
CLIENT_ID = "glimra-package-check"
DEVICE_GRANT = "urn:ietf:params:oauth:grant-type:device_code"
CHEER = next(notification for notification in NOTIFICATIONS if notification.type == "channel.cheer")
BITS = 250
# Loopback answers within milliseconds; Wine's start of each command costs about a second.
WAIT_SECONDS = 20


def service_paths():
    """The paths the service answers, by their names in the core's endpoints header."""
    header = (ROOT / "core" / "include" / "glimra" / "api" / "endpoints.h").read_text()
    return dict(re.findall(r'inline constexpr std::u16string_view (\w+) = u"(/[^"]*)";', header))


class CheckFailed(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise CheckFailed(what)


class RelayoSocket:
    """A websocket client that only listens, which is all a Relayo session asks of one: the server's
    frames are read with the loopback server's framing."""

    def __init__(self, port, path):
        self.connection = socket.create_connection(("127.0.0.1", int(port)), timeout=WAIT_SECONDS)
        key = base64.b64encode(os.urandom(16)).decode()
        self.connection.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                                f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n".encode())
        self.stream = self.connection.makefile("rb")
        status = self.stream.readline().decode()
        expect(" 101 " in status, f"the websocket upgrade answered {status.strip()}")
        while self.stream.readline() not in (b"\r\n", b""):
            pass

    def next_message(self):
        """The next JSON message; None once the server has closed the connection."""
        while True:
            try:
                opcode, payload = read_frame(self.stream)
            except ConnectionError:
                return None
            if opcode == OPCODE_CLOSE:
                return None
            if opcode == OPCODE_TEXT:
                return json.loads(payload)

    def close(self):
        self.stream.close()
        self.connection.close()


class Session:
    def __init__(self, command, api_port):
        self.command = command
        self.api = f"http://127.0.0.1:{api_port}"
        self.api_port = api_port
        self.paths = service_paths()

    def cli(self, *args):
        """What the command printed; fails the check when it exits non-zero."""
        done = subprocess.run([*self.command, *args, "--api-port", self.api_port], capture_output=True, text=True,
                              timeout=WAIT_SECONDS)
        print(f"$ glimra-sim {' '.join(args)}\n{done.stdout}{done.stderr}", end="", flush=True)
        expect(done.returncode == 0, f"glimra-sim {args[0]} exited {done.returncode}")
        return done.stdout

    def http(self, method, path, body=None, form=None, token=None):
        """The status and the JSON answer."""
        headers = {"Client-Id": CLIENT_ID}
        data = None
        if form is not None:
            data = urllib.parse.urlencode(form).encode()
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        elif body is not None:
            data = json.dumps(body).encode()
            headers["Content-Type"] = "application/json"
        if token is not None:
            headers["Authorization"] = f"Bearer {token}"
        request = urllib.request.Request(self.api + path, data=data, method=method, headers=headers)
        try:
            with urllib.request.urlopen(request, timeout=WAIT_SECONDS) as answer:
                return answer.status, json.load(answer)
        except urllib.error.HTTPError as error:
            return error.code, json.load(error)

    def log_in(self):
        """An access token for a device code that `approve` let through."""
        status, code = self.http("POST", self.paths["device_code"], form={"client_id": CLIENT_ID})
        expect(status == 200, f"the device code request answered {status}: {code}")
        poll = {"grant_type": DEVICE_GRANT, "device_code": code["device_code"], "client_id": CLIENT_ID}
        status, answer = self.http("POST", self.paths["token"], form=poll)
        expect(status == 400, f"the token endpoint answered {status} before the approval: {answer}")
        expect(code["user_code"] in self.cli("status"), "status does not name the waiting device code")
        self.cli("approve")
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            status, answer = self.http("POST", self.paths["token"], form=poll)
            if status == 200:
                return answer["access_token"]
            time.sleep(0.1)
        raise CheckFailed(f"no token after the approval: {answer}")

    @staticmethod
    def receive(relayo, message_type):
        """The payload of the next message other than a keepalive, which must be of message_type."""
        message = relayo.next_message()
        while message is not None and message["metadata"]["message_type"] == "session_keepalive":
            message = relayo.next_message()
        expect(message is not None, f"the websocket closed before {message_type}")
        received = message["metadata"]["message_type"]
        expect(received == message_type, f"the websocket sent {received}, not {message_type}")
        return message["payload"]

    def run(self):
        expect(self.cli("status").startswith("0 sessions"), "a fresh glimra-sim reports sessions")
        token = self.log_in()
        status, users = self.http("GET", self.paths["users"], token=token)
        expect(status == 200 and users["data"], f"the users endpoint answered {status}: {users}")
        user_id = users["data"][0]["id"]

        relayo = RelayoSocket(self.api_port, self.paths["relayo_websocket"])
        try:
            session_id = self.receive(relayo, "session_welcome")["session"]["id"]
            subscription = {"type": CHEER.type, "version": CHEER.version, "condition": {CHEER.condition: user_id},
                            "transport": {"method": "websocket", "session_id": session_id}}
            status, answer = self.http("POST", self.paths["relayo_subscriptions"], body=subscription, token=token)
            expect(200 <= status < 300, f"the subscription answered {status}: {answer}")
            expect(CHEER.type in self.cli("status"), f"status does not list the {CHEER.type} subscription")

            self.cli("trigger", "cheer", "--bits", str(BITS))
            event = self.receive(relayo, "notification")["event"]
            expect(event["bits"] == BITS and event[CHEER.condition] == user_id, f"the cheer arrived as {event}")

            self.cli("reconnect")
            self.receive(relayo, "session_reconnect")
            self.cli("drop")
            expect(relayo.next_message() is None, "the websocket stayed open after drop")
        finally:
            relayo.close()


def stop(simulator):
    """Ctrl+C, as a developer stops it (Wine hands it on to the .exe); whether it then exited 0."""
    simulator.send_signal(signal.SIGINT)
    try:
        return simulator.wait(timeout=WAIT_SECONDS) == 0
    except subprocess.TimeoutExpired:
        simulator.kill()
        simulator.wait()
        return False


def tool_command(package, platform, folder):
    """The command that runs the packaged glimra-sim, unzipped into folder."""
    *runner, path = TOOLS[platform]
    with zipfile.ZipFile(package) as archive:
        entry = archive.getinfo(path)
        tool = pathlib.Path(archive.extract(entry, folder))
    if platform == "linux":
        mode = entry.external_attr >> 16
        expect(mode & 0o111, f"{path} is not executable in the zip (mode {mode:o})")
        tool.chmod(mode)
    return [*runner, str(tool)]


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in TOOLS:
        sys.exit(__doc__)
    package, platform = sys.argv[1], sys.argv[2]
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as folder:
        simulator = None
        try:
            command = tool_command(package, platform, folder)
            simulator, _, api_port = start_glimra_sim(command, CLIENT_ID)
            Session(command, api_port).run()
            stopped, simulator = stop(simulator), None
            expect(stopped, "glimra-sim serve did not stop at Ctrl+C")
        except (CheckFailed, RuntimeError, KeyError, OSError, subprocess.TimeoutExpired) as failure:
            sys.exit(f"check_glimra_sim: {platform}: {type(failure).__name__}: {failure}")
        finally:
            if simulator is not None:
                stop(simulator)
    print(f"check_glimra_sim: the packaged {platform} glimra-sim served a whole session "
          f"in {time.monotonic() - started:.1f} s")


if __name__ == "__main__":
    main()
