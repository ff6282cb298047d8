#!/usr/bin/env python3
"""HTTPS server on 127.0.0.1 for the updater's tests.

Serves the files of a folder over three listeners: one with a certificate for
127.0.0.1 from the test's authority, one whose certificate names another host,
one whose certificate comes from an authority the client does not trust.
Prints {"good": port, "wrong_name": port, "other_ca": port} on one line, then
serves until its standard input closes.

Paths beyond plain files:
  /redirect-http/<path>   302 to http://127.0.0.1:<good>/<path>
  /redirect-https/<path>  302 to https://127.0.0.1:<good>/<path>
  /slow/<path>            waits 10 s, then serves <path>
  /stream/<bytes>         that many bytes with no Content-Length, then closes
"""
import http.server
import json
import os
import ssl
import sys
import threading
import time


def handler_for(folder, ports):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *args):
            pass

        def send_file(self, path):
            full = os.path.realpath(os.path.join(folder, path.lstrip("/")))
            if not full.startswith(os.path.realpath(folder) + os.sep) or not os.path.isfile(full):
                self.send_response(404)
                self.send_header("Content-Length", "9")
                self.end_headers()
                self.wfile.write(b"not found")
                return
            with open(full, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def redirect(self, location):
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_GET(self):
            path = self.path
            if path.startswith("/redirect-http/"):
                return self.redirect("http://127.0.0.1:%d/%s" % (ports["good"], path[len("/redirect-http/"):]))
            if path.startswith("/redirect-https/"):
                return self.redirect("https://127.0.0.1:%d/%s" % (ports["good"], path[len("/redirect-https/"):]))
            if path.startswith("/slow/"):
                time.sleep(10)
                return self.send_file(path[len("/slow"):])
            if path.startswith("/stream/"):
                remaining = int(path[len("/stream/"):])
                self.send_response(200)
                self.end_headers()
                chunk = b"x" * 65536
                try:
                    while remaining > 0:
                        self.wfile.write(chunk[:remaining])
                        remaining -= len(chunk)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                    pass
                return
            return self.send_file(path)

    return Handler


def listener(folder, ports, cert, key):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_for(folder, ports))
    server.daemon_threads = True
    # Refused handshakes are what several tests are about; they need no report.
    server.handle_error = lambda request, address: None
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    folder, good_cert, good_key, name_cert, name_key, other_cert, other_key = sys.argv[1:8]
    ports = {}
    ports["good"] = listener(folder, ports, good_cert, good_key)
    ports["wrong_name"] = listener(folder, ports, name_cert, name_key)
    ports["other_ca"] = listener(folder, ports, other_cert, other_key)
    print(json.dumps(ports), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
