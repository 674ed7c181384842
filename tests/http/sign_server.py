#!/usr/bin/env python3
"""Loopback "re-sign" service for the Windows tests: a test that changes files in the vendor server's content
folder asks for that folder's manifest to be made again, as the vendor would after publishing.

Listens on 127.0.0.1 only (--port 0: any free port), prints "sign-server: listening on PORT" and serves until
stopped or until --lifetime seconds have passed. One request at a time, so signings never overlap.

  GET /sign/<folder>[?key=signing|another][&serial=N][&files=NAME,NAME...]

<folder> is relative to the content folder, its first component the server role ("file/wfile/common/crfile");
the URL folder of the manifest is the rest ("/wfile/common/crfile/"). Runs `publish-content sign` there with the
build's signing key (key=another: the key nobody trusts; serial=N: that serial instead of the previous + 1;
files=...: a manifest of those files of the folder only, e.g. files=cfversion.xml,v1/cf.xml).
Answers 200 with the tool's output when it succeeded, 500 with its message when it refused, 400 for a request
that names no such folder form.
"""
import argparse
import http.server
import subprocess
import threading
import urllib.parse


def make_handler(args):
    keys = {"signing": args.key, "another": args.another_key}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def answer(self, status, text):
            body = text.encode("utf-8", "replace")
            self.send_response(status)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            if not url.path.startswith("/sign/"):
                return self.answer(404, "not found\n")
            parts = [p for p in urllib.parse.unquote(url.path[len("/sign/"):]).split("/") if p]
            if len(parts) < 2 or any(p in (".", "..") or "\\" in p for p in parts):
                return self.answer(400, "the folder is role/path below the content folder, e.g. "
                                        "file/wfile/common/crfile\n")
            query = urllib.parse.parse_qs(url.query)
            key = keys.get(query.get("key", ["signing"])[0])
            if key is None:
                return self.answer(400, "key is signing or another\n")
            command = [args.tool, "sign", "--key", key, "--url-folder", "/" + "/".join(parts[1:]) + "/",
                       args.content + "/" + "/".join(parts)]
            if "serial" in query:
                command += ["--serial", query["serial"][0]]
            if "files" in query:
                command += ["--files", query["files"][0]]
            done = subprocess.run(command, capture_output=True, text=True)
            if done.returncode == 0:
                self.answer(200, done.stdout)
            else:
                self.answer(500, done.stderr or "publish-content failed\n")

        def log_message(self, format, *arguments):
            pass

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=900.0)
    parser.add_argument("--content", required=True)
    parser.add_argument("--tool", required=True, help="publish-content")
    parser.add_argument("--key", required=True, help="the signing key (PEM)")
    parser.add_argument("--another-key", required=True, help="a key the client does not trust (PEM)")
    args = parser.parse_args()
    server = http.server.HTTPServer(("127.0.0.1", args.port), make_handler(args))
    print("sign-server: listening on %d" % server.server_address[1], flush=True)
    stop = threading.Timer(args.lifetime, server.shutdown)
    stop.daemon = True
    stop.start()
    server.serve_forever()


if __name__ == "__main__":
    main()
