#!/usr/bin/env python3
"""HTTP server for the client's fault tests: answers that the vendor server never gives.

Listens on 127.0.0.1 only, on the given port (0: any free one), prints "fault-server: listening on PORT" and
serves until stopped or until --lifetime seconds have passed. Every answer closes its connection.

GET routes (PLAIN is the text the tests rebuild: lines "Tessaro test body NNNNN\n" for NNNNN = 0..1999):
  /plain              200, PLAIN
  /status/N           status N, a short body
  /no-length          200, PLAIN without Content-Length
  /short              200, Content-Length of PLAIN, only its first half sent
  /empty              200, Content-Length: 0
  /gzip-caps          200, "Content-Encoding: GZIP", gzip of PLAIN
  /gzip-unlabelled    200, gzip of PLAIN without Content-Encoding
  /gzip-corrupt       200, "Content-Encoding: gzip", gzip of PLAIN with its deflate data damaged
  /gzip-truncated     200, "Content-Encoding: gzip", the first half of gzip of PLAIN (a valid length)
  /gzip-at-bound      200, "Content-Encoding: gzip", gzip of exactly 64 MiB of zero bytes
  /gzip-bomb          200, "Content-Encoding: gzip", gzip of 64 MiB + 1 zero bytes
  /over-bound         200, "Content-Length: 67108865", nothing sent
  /huge               200, "Content-Length: 2147483648", nothing sent
  /headers            200, the request's header lines as received
  /echo-target...     200, the request target as received
  /stall              200, status line and headers ("Content-Length: 1048576"), then nothing for 120 s (or until
                      the server is stopped), then the connection closes without a body
  /stall-silent       nothing at all for 120 s (or until the server is stopped), then the connection closes
  /stalls             200, "started=N ended=M": how many stalls (both kinds) began and how many ended their wait
  /agent-check        404, and keeps the request's User-Agent
  /status-file/N?file=PATH  status N, the first 4096 bytes of the local file PATH (404 when it cannot be read)
  /agent-last         200, the User-Agent that /agent-check kept last (empty before)
  /as/ROUTE/~/REST    the answer of /ROUTE, whatever REST is: a client whose paths are fixed below a host
                      setting gets the fault with the host "127.0.0.1:PORT/as/ROUTE/~"
POST routes:
  /post               200, "content-length=<values, comma-separated>;type=<Content-Type>;host=<Host>;body=<body>"
  /post-status/N      status N
  /post-big           200, "Content-Length: 1048577" and that many bytes
"""
import argparse
import gzip
import http.server
import functools
import sys
import threading
import time
import urllib.parse

MIB = 1024 * 1024
PLAIN = "".join("Tessaro test body %05d\n" % i for i in range(2000)).encode()


_gzip_lock = threading.Lock()
STALL_SECONDS = 120
_stalls = {"started": 0, "ended": 0}
_stalls_lock = threading.Lock()
_last_agent = [""]


def count_stall(key):
    with _stalls_lock:
        _stalls[key] += 1


def gzipped(data_key):
    # The two 64 MiB streams take a second or two each: made once, in the background from the start.
    with _gzip_lock:
        return _gzipped(data_key)


@functools.lru_cache(maxsize=None)
def _gzipped(data_key):
    if data_key == "plain":
        return gzip.compress(PLAIN, mtime=0)
    if data_key == "at-bound":
        return gzip.compress(bytes(64 * MIB), compresslevel=9, mtime=0)
    if data_key == "bomb":
        return gzip.compress(bytes(64 * MIB + 1), compresslevel=9, mtime=0)
    raise KeyError(data_key)


def corrupt(data):
    # Past the 10-byte header, in the deflate data: inflate reports a data error (or a bad check at the end).
    damaged = bytearray(data)
    for i in range(20, 60):
        damaged[i] ^= 0x55
    return bytes(damaged)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, body, headers=(), length=None):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if length is not False:
            self.send_header("Content-Length", str(len(body) if length is None else length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_GET(self):
        path = self.path
        if path.startswith("/as/") and "/~/" in path:
            path = "/" + path[len("/as/"):].split("/~/", 1)[0]
        gz = [("Content-Encoding", "gzip")]
        if path == "/plain":
            self.answer(200, PLAIN)
        elif path.startswith("/status-file/"):
            self.status_file(path)
        elif path.startswith("/status/"):
            self.answer(int(path[len("/status/"):]), b"status page\n")
        elif path == "/no-length":
            self.answer(200, PLAIN, length=False)
        elif path == "/short":
            self.answer(200, PLAIN[: len(PLAIN) // 2], length=len(PLAIN))
        elif path == "/empty":
            self.answer(200, b"")
        elif path == "/gzip-caps":
            self.answer(200, gzipped("plain"), [("Content-Encoding", "GZIP")])
        elif path == "/gzip-unlabelled":
            self.answer(200, gzipped("plain"))
        elif path == "/gzip-corrupt":
            self.answer(200, corrupt(gzipped("plain")), gz)
        elif path == "/gzip-truncated":
            data = gzipped("plain")
            self.answer(200, data[: len(data) // 2], gz)
        elif path == "/gzip-at-bound":
            self.answer(200, gzipped("at-bound"), gz)
        elif path == "/gzip-bomb":
            self.answer(200, gzipped("bomb"), gz)
        elif path == "/over-bound":
            self.answer(200, b"", length=64 * MIB + 1)
        elif path == "/huge":
            self.answer(200, b"", length=2 * 1024 * MIB)
        elif path == "/headers":
            self.answer(200, str(self.headers).encode("latin-1"))
        elif path.startswith("/echo-target"):
            self.answer(200, path.encode("latin-1"))
        elif path == "/agent-check":
            _last_agent[0] = self.headers.get("User-Agent", "")
            self.answer(404, b"no such file\n")
        elif path == "/agent-last":
            self.answer(200, _last_agent[0].encode("latin-1"))
        elif path == "/stall":
            self.stall(headers=True)
        elif path == "/stall-silent":
            self.stall(headers=False)
        elif path == "/stalls":
            with _stalls_lock:
                text = "started=%d ended=%d" % (_stalls["started"], _stalls["ended"])
            self.answer(200, text.encode())
        else:
            self.answer(404, b"no such route\n")

    def status_file(self, path):
        route, _, query = path.partition("?")
        name = urllib.parse.parse_qs(query).get("file", [""])[0]
        try:
            with open(name, "rb") as f:
                body = f.read(4096)
        except OSError:
            self.answer(404, b"no such file\n")
            return
        self.answer(int(route[len("/status-file/"):]), body)

    def stall(self, headers):
        # The answer starts as any download does (or not at all), and then nothing more comes: a client without
        # receive time-outs waits the whole stall.
        if headers:
            self.send_response(200)
            self.send_header("Content-Length", str(MIB))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.flush()
        count_stall("started")
        try:
            time.sleep(STALL_SECONDS)
        finally:
            count_stall("ended")
        self.close_connection = True

    def do_POST(self):
        lengths = self.headers.get_all("Content-Length") or []
        body = self.rfile.read(int(lengths[0])) if len(lengths) == 1 else b""
        if self.path == "/post":
            text = "content-length=%s;type=%s;host=%s;body=" % (
                ",".join(lengths), self.headers.get("Content-Type", ""), self.headers.get("Host", ""))
            self.answer(200, text.encode("latin-1") + body)
        elif self.path.startswith("/post-status/"):
            self.answer(int(self.path[len("/post-status/"):]), b"refused\n")
        elif self.path == "/post-big":
            self.answer(200, bytes(MIB + 1))
        else:
            self.answer(404, b"no such route\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=900.0)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print("fault-server: listening on %d" % server.server_address[1], flush=True)
    threading.Thread(target=lambda: [gzipped(key) for key in ("plain", "at-bound", "bomb")], daemon=True).start()
    stop = threading.Timer(args.lifetime, server.shutdown)
    stop.daemon = True
    stop.start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
