#!/usr/bin/env python3
"""with_signing.py ARCH PREFIX PROGRAM [ARGS...]

Runs a Windows test program under tests/http/with-servers with a loopback re-sign service beside it:
NET_PUBLISH_PORT, GET /sign/<folder below the content folder> (e.g. /sign/file/wfile/common/crfile) writes that
folder's manifest.txt (every regular file below it but the manifest and its signature, sorted, serial one above
the previous) and manifest.sig (openssl, the native build tree's signing key); 200 when done, 500 with the
reason otherwise. When with-servers offers this service itself, it is run alone.
"""
import hashlib
import http.server
import os
import re
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
WITH_SERVERS = os.path.join(ROOT, "tests", "http", "with-servers")
KEY = os.path.join(ROOT, "build", "native", "keys", "signing.key.pem")
NAME = re.compile(r"^[A-Za-z0-9._-]+(/[A-Za-z0-9._-]+)*$")


def sign(folder, url_folder):
    files = []
    for base, dirs, names in os.walk(folder):
        dirs.sort()
        for name in names:
            path = os.path.join(base, name)
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            if relative in ("manifest.txt", "manifest.sig") or not os.path.isfile(path) or os.path.islink(path):
                continue
            if not NAME.match(relative):
                raise ValueError("name not allowed: " + relative)
            with open(path, "rb") as f:
                data = f.read()
            files.append((relative, hashlib.sha256(data).hexdigest(), len(data)))
    files.sort()
    serial = 1
    try:
        with open(os.path.join(folder, "manifest.txt")) as f:
            serial = int(f.read().split("\n")[2].split(" ")[1]) + 1
    except (OSError, IndexError, ValueError):
        pass
    text = "TESSARO-MANIFEST 1\nfolder %s\nserial %d\n" % (url_folder, serial)
    text += "".join("file %s %d %s\n" % (digest, size, name) for name, digest, size in files)
    manifest = os.path.join(folder, "manifest.txt")
    with open(manifest + ".tmp", "w", newline="\n") as f:
        f.write(text)
    subprocess.run(["openssl", "dgst", "-sha256", "-sign", KEY, "-out", os.path.join(folder, "manifest.sig.tmp"),
                    manifest + ".tmp"], check=True, capture_output=True)
    os.replace(manifest + ".tmp", manifest)
    os.replace(os.path.join(folder, "manifest.sig.tmp"), os.path.join(folder, "manifest.sig"))


def content_folders(parent):
    """The --content folder of the vendor server that with-servers (process `parent`) started."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().split(b"\0")
        except (OSError, ValueError, IndexError):
            continue
        if ppid == parent and b"--content" in argv:
            found.append(argv[argv.index(b"--content") + 1].decode())
    return found


def main():
    with open(WITH_SERVERS) as f:
        if "NET_PUBLISH_PORT" in f.read():
            os.execv(WITH_SERVERS, [WITH_SERVERS] + sys.argv[1:])
    child = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, fmt, *args):
            pass

        def do_GET(self):
            status, body = 500, b"bad request\n"
            if self.path.startswith("/sign/"):
                relative = self.path[len("/sign/"):].strip("/")
                contents = content_folders(child[0].pid) if child else []
                parts = relative.split("/")
                if len(contents) != 1:
                    body = b"no content folder\n"
                elif ".." in parts or len(parts) < 2:
                    body = b"bad folder\n"
                else:
                    try:
                        sign(os.path.join(contents[0], relative), "/" + "/".join(parts[1:]) + "/")
                        status, body = 200, b"signed\n"
                    except (OSError, ValueError, subprocess.CalledProcessError) as e:
                        body = (str(e) + "\n").encode()
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    env = dict(os.environ, NET_PUBLISH_PORT=str(server.server_address[1]))
    try:
        child.append(subprocess.Popen([WITH_SERVERS] + sys.argv[1:], env=env))
        status = child[0].wait()
    finally:
        server.shutdown()
    sys.exit(status)


if __name__ == "__main__":
    main()
