#!/usr/bin/env python3
"""HTTP(S) server on 127.0.0.1 for the download tests.

Serves the files of a folder; a routes file (JSON, re-read at every request)
can give a path (or, ending in "*", every path that begins with the rest)
its own status, content type and body, a delay before the
reply, make it never answer, send its body a byte a second ("trickle": the
length) or send that many zero bytes ("zeros", with "undeclared" to leave
out the length); "gzip" sends the body gzip-coded, offered or not. Every
request is logged as
"<path>\t<User-Agent>\t<target>\t<Host>" to the log file, the target with its
query.
With --cert and --key it speaks HTTPS. Prints "PORT <n>" once listening.
"""
import argparse
import gzip
import http.server
import json
import mimetypes
import os
import ssl
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--routes")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def routes(self):
            if not args.routes or not os.path.exists(args.routes):
                return {}
            with open(args.routes, encoding="utf-8") as f:
                return json.load(f)

        def reply(self, status, content_type, body, coding=None):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            if coding:
                self.send_header("Content-Encoding", coding)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()

        def stream(self, route):
            length = route.get("trickle", route.get("zeros", 0))
            self.send_response(200)
            self.send_header("Content-Type", route.get("type", "image/png"))
            if not route.get("undeclared"):
                self.send_header("Content-Length", str(length))
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                if "trickle" in route:
                    for _ in range(length):
                        self.wfile.write(b"x")
                        self.wfile.flush()
                        time.sleep(1)
                else:
                    block = b"\0" * 65536
                    sent = 0
                    while sent < length:
                        part = block[:min(len(block), length - sent)]
                        self.wfile.write(part)
                        sent += len(part)
            except OSError:
                pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            with log_lock, open(args.log, "a", encoding="utf-8") as log:
                log.write("%s\t%s\t%s\t%s\n" % (path, self.headers.get("User-Agent", ""), self.path,
                                                 self.headers.get("Host", "")))
            routes = self.routes()
            route = routes.get(path)
            if route is None:
                # "/prefix/*" stands for every path below the prefix.
                for key, value in routes.items():
                    if key.endswith("*") and path.startswith(key[:-1]):
                        route = value
                        break
            if route is not None:
                if route.get("silent"):
                    time.sleep(route.get("seconds", 5))
                    return
                if route.get("delay"):
                    time.sleep(route["delay"])
                if "trickle" in route or "zeros" in route:
                    self.stream(route)
                    return
                if "location" in route:
                    self.send_response(route.get("status", 302))
                    self.send_header("Location", route["location"])
                    self.send_header("Content-Length", "0")
                    self.send_header("Connection", "close")
                    self.end_headers()
                    return
                if "file" in route:
                    with open(os.path.join(args.root, route["file"]), "rb") as f:
                        body = f.read()
                else:
                    body = route.get("body", "").encode("utf-8")
                coding = None
                if route.get("gzip"):
                    # Whatever the request offered, as some servers do.
                    body = gzip.compress(body)
                    coding = "gzip"
                self.reply(route.get("status", 200), route.get("type", "application/octet-stream"), body, coding)
                return
            local = os.path.join(args.root, path.lstrip("/"))
            if os.path.isfile(local):
                with open(local, "rb") as f:
                    body = f.read()
                guessed = mimetypes.guess_type(local)[0] or "application/octet-stream"
                self.reply(200, guessed, body)
                return
            self.reply(404, "text/html", b"<html><body><h1>404 Not Found</h1></body></html>")

    class Server(http.server.ThreadingHTTPServer):
        request_queue_size = 64

    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
