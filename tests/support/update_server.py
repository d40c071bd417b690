#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the update tests.

Serves the files of --root at their paths. Paths under /stall/ answer with headers and a first
part of the body, then send nothing more; paths under /silent/ never answer; paths under
/nolength/ serve the file without a Content-Length. Paths under /declared/N/ announce a body of
N bytes, send a first part of it, then nothing more; paths under /unbounded/ send a body without
a Content-Length that goes on until the client leaves (made as it is sent, never stored).
Prints "PORT <n>" once it listens, and serves until it is ended.
"""
import argparse
import http.server
import os
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path.startswith("/silent/"):
            time.sleep(120)
            return
        if path.startswith("/stall/"):
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            time.sleep(120)
            return
        if path.startswith("/declared/"):
            self.send_response(200)
            self.send_header("Content-Length", path.split("/")[2])
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            time.sleep(120)
            return
        if path.startswith("/unbounded/"):
            self.send_response(200)
            self.end_headers()
            chunk = b" " * 65536
            try:
                # A bound far above any client's, so that a client that never stops cannot keep
                # the server busy for ever.
                for _ in range(65536):
                    self.wfile.write(chunk)
                self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            return
        no_length = path.startswith("/nolength/")
        if no_length:
            path = path[len("/nolength"):]
        file = os.path.realpath(os.path.join(self.server.root, path.lstrip("/")))
        if not file.startswith(self.server.root + os.sep) or not os.path.isfile(file):
            self.send_response(404)
            self.send_header("Content-Length", "9")
            self.end_headers()
            self.wfile.write(b"not found")
            return
        with open(file, "rb") as f:
            body = f.read()
        self.send_response(200)
        if not no_length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        # In several writes, so that the client sees several chunks.
        for start in range(0, len(body), 16384):
            self.wfile.write(body[start:start + 16384])
            self.wfile.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    options = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = os.path.realpath(options.root)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
