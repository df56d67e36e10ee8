"""A small HTTP and websocket server on 127.0.0.1 for the networking tests in the real engine.

HTTP: GET /hello answers 200 "hello", POST /echo answers 201 with the method, path and body as JSON,
GET /missing answers 404. GET /stall never answers (until the client goes away). GET /closing answers 200 "closing" and closes the connection right after it,
as proxies and CDNs do; GET /huge answers 200 with 5 MiB of body. Websockets (same port): /ws/echo echoes text messages and, on "bye",
closes with 4000 "server closes".

As the service, for a build that maps the service's hosts here: every API call is refused with 401,
a token refresh is refused with 400, as the service refuses a refresh token it no longer knows, and
a device-code request is refused with 400 naming the Client ID it came with. The editor's dock checks
an ID with the ID in the query: answered 200 when it carries the dock's headers and the ID
percent-encoded (400 otherwise), 503 for "answers-503", never for "never-answers".
"""

import base64
import hashlib
import http.server
import json
import socket
import struct
import sys
import threading
import urllib.parse

WEBSOCKET_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
OPCODE_TEXT = 0x1
OPCODE_CLOSE = 0x8
OPCODE_PING = 0x9
OPCODE_PONG = 0xA


def send_frame(connection, opcode, payload):
    header = bytes([0x80 | opcode])
    if len(payload) < 126:
        header += bytes([len(payload)])
    elif len(payload) < 65536:
        header += bytes([126]) + struct.pack("!H", len(payload))
    else:
        header += bytes([127]) + struct.pack("!Q", len(payload))
    connection.sendall(header + payload)


def read_exactly(stream, count):
    data = stream.read(count)
    if data is None or len(data) < count:
        raise ConnectionError("client went away")
    return data


def read_frame(stream):
    first, second = read_exactly(stream, 2)
    length = second & 0x7F
    if length == 126:
        length = struct.unpack("!H", read_exactly(stream, 2))[0]
    elif length == 127:
        length = struct.unpack("!Q", read_exactly(stream, 8))[0]
    mask = read_exactly(stream, 4) if second & 0x80 else bytes(4)
    payload = bytes(b ^ mask[i % 4] for i, b in enumerate(read_exactly(stream, length)))
    return first & 0x0F, payload


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def answer(self, status, body, content_type="text/plain", extra_headers=()):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in extra_headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path.startswith("/ws/"):
            self.serve_websocket()
        elif self.path == "/hello":
            self.answer(200, "hello")
        elif self.path == "/closing":
            # The header makes the server close the connection as soon as the answer is written.
            self.answer(200, "closing", extra_headers=[("Connection", "close")])
        elif self.path == "/stall":
            self.stall()
        elif self.path == "/huge":
            self.answer(200, "x" * (5 * 1024 * 1024))
        elif self.path.startswith("/novra/"):
            self.answer(401, json.dumps({"error": "Unauthorized", "status": 401, "message": "Invalid OAuth token"}),
                        "application/json")
        else:
            self.answer(404, "not here")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8")
        if self.path == "/oauth2/token":
            self.answer(400, json.dumps({"status": 400, "message": "Invalid refresh token"}), "application/json")
            return
        if self.path.startswith("/oauth2/device?"):
            self.check_client_id(self.path.split("?", 1)[1])
            return
        if self.path == "/oauth2/device":
            client_id = urllib.parse.parse_qs(body).get("client_id", [""])[0]
            self.answer(400, json.dumps({"status": 400, "error": "Bad Request", "message": "unknown client id " + client_id}),
                        "application/json")
            return
        echoed = {"method": self.command, "path": self.path, "body": body}
        self.answer(201, json.dumps(echoed), "application/json")

    # The dock's check: known only when it comes as the dock sends it, the ID percent-encoded.
    def check_client_id(self, query):
        client_id = urllib.parse.parse_qs(query).get("client_id", [""])[0]
        if client_id == "never-answers":
            self.stall()
            return
        if client_id == "answers-503":
            self.answer(503, "{}", "application/json")
            return
        sent_as_the_dock_sends = (query == "client_id=" + urllib.parse.quote(client_id, safe="")
                                  and self.headers.get("User-Agent", "").startswith("Glimra-Vardo-27/")
                                  and self.headers.get("Content-Type") == "application/x-www-form-urlencoded"
                                  and self.headers.get("Content-Length") == "0")
        self.answer(200 if sent_as_the_dock_sends else 400, "{}", "application/json")

    def stall(self):
        self.close_connection = True
        self.connection.settimeout(60)
        try:
            self.connection.recv(1)
        except OSError:
            pass

    def serve_websocket(self):
        if self.path != "/ws/echo" or self.headers.get("Upgrade", "").lower() != "websocket":
            self.answer(404, "no websocket here")
            return
        accept = base64.b64encode(hashlib.sha1((self.headers["Sec-WebSocket-Key"] + WEBSOCKET_GUID).encode()).digest())
        self.send_response(101)
        self.send_header("Upgrade", "websocket")
        self.send_header("Connection", "Upgrade")
        self.send_header("Sec-WebSocket-Accept", accept.decode())
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        try:
            while True:
                opcode, payload = read_frame(self.rfile)
                if opcode == OPCODE_TEXT and payload == b"bye":
                    send_frame(self.connection, OPCODE_CLOSE, struct.pack("!H", 4000) + b"server closes")
                elif opcode == OPCODE_TEXT:
                    send_frame(self.connection, OPCODE_TEXT, payload)
                elif opcode == OPCODE_PING:
                    send_frame(self.connection, OPCODE_PONG, payload)
                elif opcode == OPCODE_CLOSE:
                    return
        except (ConnectionError, OSError):
            return


def unused_port():
    """A port on 127.0.0.1 that nothing listens on: connections to it are refused."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class QuietServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    # The engine drops kept-alive connections when it is done with them.
    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class LoopbackServer:
    def __init__(self):
        self.server = QuietServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
