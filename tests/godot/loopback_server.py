"""A small HTTP and websocket server on 127.0.0.1 for the networking tests in the real engine.

HTTP: GET /hello answers 200 "hello", POST /echo answers 201 with the method, path and body as JSON,
GET /missing answers 404. GET /stall never answers (until the client goes away). GET /closing answers 200 "closing" and closes the connection right after it,
as proxies and CDNs do; GET /huge answers 200 with 5 MiB of body. Websockets (same port): /ws/echo echoes text messages and, on "bye",
closes with 4000 "server closes".

For the C++ suites (tests/in_engine/): /inspect answers any verb with what arrived: the request
line's method and target, the header lines in order, an empty line and the body; /answer?status=&framing=length|chunked|close&close=1&body= answers as
asked; /size?bytes=N&framing= answers N bytes of "x"; /fault/close-before-answer closes without an
answer; /fault/drop-mid-body closes a tenth into the promised body; /trickle sends the header and a
little body, then waits like /stall. On /ws/echo, "!say TEXT" is answered with TEXT, "!burst N"
with the messages "0" to "N-1", "!big N" with N "x", "!close CODE REASON" with a close frame and
"!drop" by dropping the connection; GET /ws-last-close tells the code and reason of the last close
frame a client sent.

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
import urllib.parse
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
    last_client_close = "none"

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

    def request_body(self):
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def inspect(self):
        body = self.request_body().decode("utf-8")
        headers = [f"{name}: {value}" for name, value in self.headers.items()]
        self.answer(200, "\n".join([f"{self.command} {self.path}", *headers, "", body]))

    def answer_as_asked(self, query):
        status = int(query.get("status", ["200"])[0])
        body = query.get("body", [""])[0].encode("utf-8")
        if "bytes" in query:
            body = b"x" * int(query["bytes"][0])
        framing = query.get("framing", ["length"])[0]
        self.send_response(status)
        if "location" in query:
            self.send_header("Location", query["location"][0])
        if query.get("close") == ["1"] or framing == "close":
            self.send_header("Connection", "close")
            self.close_connection = True
        if framing == "length":
            self.send_header("Content-Length", str(len(body)))
        elif framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        if framing == "chunked":
            for start in range(0, len(body), 65536):
                piece = body[start:start + 65536]
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body)

    def answer_for_tests(self):
        """The C++ suites' endpoints; False for a path that is none of them."""
        target = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(target.query)
        if target.path == "/inspect":
            self.inspect()
        elif target.path in ("/answer", "/size"):
            self.request_body()
            self.answer_as_asked(query)
        elif target.path == "/fault/close-before-answer":
            self.close_connection = True
        elif target.path == "/fault/drop-mid-body":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"x" * 100)
            self.close_connection = True
        elif target.path == "/trickle":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"x" * 100)
            self.wfile.flush()
            self.stall()
        elif target.path == "/ws-last-close":
            self.answer(200, Handler.last_client_close)
        else:
            return False
        return True

    def do_GET(self):
        if self.answer_for_tests():
            return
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
        if self.answer_for_tests():
            return
        body = self.request_body().decode("utf-8")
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

    def do_other(self):
        if not self.answer_for_tests():
            self.answer(404, "not here")

    do_PUT = do_PATCH = do_DELETE = do_other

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
                elif opcode == OPCODE_TEXT and payload.startswith(b"!"):
                    if not self.obey(payload.decode("utf-8")[1:]):
                        return
                elif opcode == OPCODE_TEXT:
                    send_frame(self.connection, OPCODE_TEXT, payload)
                elif opcode == OPCODE_PING:
                    send_frame(self.connection, OPCODE_PONG, payload)
                elif opcode == OPCODE_CLOSE:
                    code = struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else "none"
                    Handler.last_client_close = f"{code} {payload[2:].decode('utf-8')}".strip()
                    send_frame(self.connection, OPCODE_CLOSE, payload[:2])
                    return
        except (ConnectionError, OSError):
            return

    def obey(self, command):
        """Carries out a test's "!" command; False once the connection is gone."""
        verb, _, rest = command.partition(" ")
        if verb == "say":
            send_frame(self.connection, OPCODE_TEXT, rest.encode("utf-8"))
        elif verb == "burst":
            for number in range(int(rest)):
                send_frame(self.connection, OPCODE_TEXT, str(number).encode())
        elif verb == "big":
            send_frame(self.connection, OPCODE_TEXT, b"x" * int(rest))
        elif verb == "close":
            code, _, reason = rest.partition(" ")
            send_frame(self.connection, OPCODE_CLOSE, struct.pack("!H", int(code)) + reason.encode("utf-8"))
        elif verb == "drop":
            self.connection.shutdown(socket.SHUT_RDWR)
            return False
        return True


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


class BackgroundServer:
    """An HTTP server on a free loopback port that serves from a thread while the `with` lasts."""

    def __init__(self, handler):
        self.server = QuietServer(("127.0.0.1", 0), handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


class LoopbackServer(BackgroundServer):
    def __init__(self):
        super().__init__(Handler)
