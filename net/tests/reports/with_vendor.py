#!/usr/bin/env python3
"""with_vendor.py ARCH PREFIX PROGRAM [ARGS...]

Runs a Windows test program like tests/wine/run, with the real vendor server on a free loopback port over a fresh
report database, and a reader of that database beside it, so that the program can see what the server stored.
The program finds them in REPORTS_VENDOR_PORT and REPORTS_ROWS_PORT. Both are stopped when the program ends.

The reader answers GET /rows?after=ID&count=N&wait=SECONDS with the stored reports whose id is above ID, one per
line, as soon as there are at least N of them or the wait is over: the id, then kind, name, ver, vlqa, path,
plugin_id, pid, source and target, each as hex bytes ("-" for none), separated by tabs.
"""
import http.server
import os
import select
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
COLUMNS = ["kind", "name", "ver", "vlqa", "path", "plugin_id", "pid", "source", "target"]
MAX_WAIT_SECONDS = 60


def vendor_server():
    path = os.environ.get("TESSARO_VENDOR_SERVER", os.path.join(ROOT, "build/native/server/vendor-server"))
    if not os.access(path, os.X_OK):
        for command in (["cmake", "--preset", "native"],
                        ["cmake", "--build", "--preset", "native", "--target", "vendor-server", "-j2"]):
            subprocess.run(command, cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    return path


def start_server(db, content):
    server = subprocess.Popen(
        [vendor_server(), "--content", content, "--db", db, "--listen", "127.0.0.1:0", "--threads", "2"],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # The first line names the port: "vendor-server: listening on 127.0.0.1:PORT (roles)".
    deadline = time.monotonic() + 30
    line = b""
    while not line.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([server.stdout], [], [], 0.5)
        if ready:
            byte = os.read(server.stdout.fileno(), 1)
            if not byte:
                break
            line += byte
    text = line.decode(errors="replace")
    prefix = "vendor-server: listening on 127.0.0.1:"
    if not text.startswith(prefix):
        server.kill()
        sys.exit("with_vendor: the vendor server did not start: " + text)
    # Keep reading its output so that it never blocks on a full pipe.
    threading.Thread(target=lambda: server.stdout.read(), daemon=True).start()
    return server, int(text[len(prefix):].split()[0])


def rows_after(db, after):
    connection = sqlite3.connect("file:%s?mode=ro" % db, uri=True)
    try:
        return connection.execute(
            "SELECT id, %s FROM reports WHERE id > ? ORDER BY id" % ", ".join(COLUMNS), (after,)).fetchall()
    finally:
        connection.close()


def as_hex(value):
    if value is None:
        return "-"
    if isinstance(value, str):
        value = value.encode()
    if isinstance(value, int):
        value = str(value).encode()
    return value.hex() or "="  # "=": present and empty


def start_reader(db):
    class Reader(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = dict(urllib.parse.parse_qsl(url.query))
            if url.path != "/rows":
                self.send_error(404)
                return
            after, count = int(query.get("after", 0)), int(query.get("count", 0))
            deadline = time.monotonic() + min(float(query.get("wait", 0)), MAX_WAIT_SECONDS)
            rows = rows_after(db, after)
            while len(rows) < count and time.monotonic() < deadline:
                time.sleep(0.05)  # the server commits on its own thread; poll its database
                rows = rows_after(db, after)
            body = "".join("%d\t%s\n" % (r[0], "\t".join(as_hex(v) for v in r[1:])) for r in rows).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    reader = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Reader)
    reader.daemon_threads = True
    threading.Thread(target=reader.serve_forever, daemon=True).start()
    return reader


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    arch, prefix, program = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="tessaro-reports-") as work:
        content = os.path.join(work, "content")
        for role in ("download", "file", "web"):
            os.makedirs(os.path.join(content, role))
        db = os.path.join(work, "reports.db")
        server, port = start_server(db, content)
        reader = start_reader(db)
        try:
            env = dict(os.environ, REPORTS_VENDOR_PORT=str(port), REPORTS_ROWS_PORT=str(reader.server_address[1]))
            status = subprocess.call([os.path.join(ROOT, "tests/wine/run"), arch, prefix, program] + sys.argv[4:],
                                     env=env)
        finally:
            reader.shutdown()
            server.terminate()
            try:
                server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
    sys.exit(status)


if __name__ == "__main__":
    main()
