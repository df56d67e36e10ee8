"""A stand-in for glimra-sim's control endpoint, for the simulator panel's checks in the editor.

It answers status with two sessions and a waiting device code, and kinds with two small kinds; every
other command is answered with the command and the JSON body it received, so the panel shows what it
sent. A trigger whose numeric field is not a whole number is refused as glimra-sim refuses it.
"""

import http.server
import json

from loopback_server import BackgroundServer

STATUS = {"result": "2 sessions", "device_code": "WDJB-MJHT",
          "sessions": [{"id": "session-a", "subscriptions": ["channel.cheer", "channel.follow"]},
                       {"id": "session-b", "subscriptions": []}]}
KINDS = {"result": "2 event kinds", "kinds": [
    {"name": "cheer", "type": "channel.cheer", "fields": [{"name": "user", "default": "viewer1", "number": False},
                                                           {"name": "bits", "default": 100, "number": True}]},
    {"name": "raid", "type": "channel.raid", "fields": [{"name": "viewers", "default": 10, "number": True}]}]}
NUMERIC_FIELDS = ("bits", "viewers")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def answer(self, status, reply):
        data = json.dumps(reply).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))) or b"{}")
        command = self.path.removeprefix("/control/")
        if command == "status":
            self.answer(200, STATUS)
            return
        if command == "kinds":
            self.answer(200, KINDS)
            return
        for name, value in body.get("fields", {}).items():
            if name in NUMERIC_FIELDS and not isinstance(value, int):
                self.answer(400, {"error": f"--{name} must be a whole number, not {json.dumps(value)}"})
                return
        self.answer(200, {"result": f"received {command} {json.dumps(body, sort_keys=True)}"})


class ControlStandIn(BackgroundServer):
    def __init__(self):
        super().__init__(Handler)
