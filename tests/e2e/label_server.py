"""A label server on loopback for tests: it answers each request as the test says and keeps the
exact bytes it received, per connection."""
import dataclasses
import socket
import threading


@dataclasses.dataclass
class Answer:
    status: str = "200 OK"
    headers: tuple = ()
    body: bytes = b""
    framing: str = "length"   # "length", "chunked" or "close" (body up to the close)
    close: bool = False       # close the connection after answering
    cut_after: int = None     # send only this many body bytes, then close
    hang: threading.Event = None  # wait for this event before answering
    raw: bytes = None         # send exactly these bytes instead, then close

    def to_bytes(self):
        if self.raw is not None:
            return self.raw
        head = "HTTP/1.1 " + self.status + "\r\n"
        for name, value in self.headers:
            head += name + ": " + value + "\r\n"
        body = self.body
        if self.framing == "length":
            head += "Content-Length: %d\r\n" % len(self.body)
        elif self.framing == "chunked":
            head += "Transfer-Encoding: chunked\r\n"
            body = b"".join(b"%x\r\n%s\r\n" % (len(part), part)
                            for part in (self.body[:7], self.body[7:]) if part) + b"0\r\n\r\n"
        if self.close or self.framing == "close":
            head += "Connection: close\r\n"
        if self.cut_after is not None:
            body = body[:self.cut_after]
        return head.encode("latin-1") + b"\r\n" + body


@dataclasses.dataclass
class Request:
    raw: bytes
    connection: int

    @property
    def request_line(self):
        return self.raw.split(b"\r\n", 1)[0].decode("latin-1")

    @property
    def target(self):
        return self.request_line[len("GET "):-len(" HTTP/1.1")]

    def header(self, name):
        for line in self.raw.decode("latin-1").split("\r\n")[1:]:
            if line.lower().startswith(name.lower() + ": "):
                return line[len(name) + 2:]
        return None


class LabelServer:
    """`answer(request)` returns the Answer for each request. `host` may be an IPv6 literal;
    with `tls` (an ssl.SSLContext for a server) it speaks HTTPS."""

    def __init__(self, answer, host="127.0.0.1", port=0, tls=None):
        self.answer = answer
        self.requests = []
        self.connections = 0
        self.lock = threading.Lock()
        self.tls = tls
        family = socket.AF_INET6 if ":" in host else socket.AF_INET
        self.listener = socket.socket(family, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((host, port))
        self.listener.listen(16)
        self.host, self.port = self.listener.getsockname()[:2]
        self.stopping = False
        threading.Thread(target=self._accept, daemon=True).start()

    def stop(self):
        self.stopping = True
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the accepting thread
        except OSError:
            pass
        self.listener.close()

    def _accept(self):
        while not self.stopping:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                index = self.connections
                self.connections += 1
            threading.Thread(target=self._serve, args=(conn, index), daemon=True).start()

    def _serve(self, conn, index):
        pending = b""
        if self.tls:
            try:
                conn = self.tls.wrap_socket(conn, server_side=True)
            except (OSError, ValueError):  # a client that does not trust us hangs up
                conn.close()
                return
        with conn:
            while True:
                while b"\r\n\r\n" not in pending:
                    try:
                        data = conn.recv(65536)
                    except OSError:  # reset by a client that gave up
                        return
                    if not data:
                        return
                    pending += data
                raw, pending = pending.split(b"\r\n\r\n", 1)
                request = Request(raw + b"\r\n\r\n", index)
                with self.lock:
                    self.requests.append(request)
                answer = self.answer(request)
                if answer.hang is not None:
                    answer.hang.wait(60)
                try:
                    conn.sendall(answer.to_bytes())
                except OSError:  # the client gave up on an answer too large or too slow
                    return
                if (answer.close or answer.framing == "close" or answer.cut_after is not None
                        or answer.raw is not None):
                    return
