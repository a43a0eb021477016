#!/usr/bin/env python3
"""A loopback relay in front of obl-server's file URLs, for the resume test.

The first --stalls GETs without a Range header whose body is longer than
--stall-after bytes get the upstream status, headers and that many bytes of
the body, then silence until the client hangs up: a client killed in that
silence leaves a partial file of exactly that many bytes, however fast the
machine is. Every other GET is relayed whole. Each request is logged to stderr as
    GET <path> range=<Range header or -> -> <status> <body bytes relayed>
The upstream base URL is read from --upstream-file at each request, so the
relay can start before the server whose manifest points at it. The relay's
own address goes to stdout as "relaying at http://127.0.0.1:PORT"; it ends by
itself after --lifetime seconds.
"""

import argparse
import http.client
import http.server
import select
import sys
import threading
import time
import urllib.parse

# Headers that belong to one connection, not to the message.
HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "upgrade", "te", "trailer", "host"}
CHUNK = 64 * 1024
HOLD_SECONDS = 120


class Relay(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        range_header = self.headers.get("Range")
        with open(self.server.upstream_file, encoding="utf-8") as f:
            upstream = urllib.parse.urlsplit(f.read().strip())
        conn = http.client.HTTPConnection(upstream.hostname, upstream.port, timeout=30)
        try:
            headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
            conn.request("GET", self.path, headers=headers)
            answer = conn.getresponse()
            self.send_response(answer.status, answer.reason)
            for key, value in answer.getheaders():
                if key.lower() not in HOP_BY_HOP:
                    self.send_header(key, value)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            stall = range_header is None and int(answer.getheader("Content-Length") or 0) > self.server.stall_after
            limit = self.server.stall_after if stall and self.server.take_stall() else None
            sent = self.relay_body(answer, limit)
            self.log_line(range_header, answer.status, sent)
            if limit is not None and sent >= limit:
                self.hold()
        finally:
            conn.close()

    def relay_body(self, answer, limit):
        sent = 0
        while limit is None or sent < limit:
            chunk = answer.read(CHUNK if limit is None else min(CHUNK, limit - sent))
            if not chunk:
                break
            self.wfile.write(chunk)
            sent += len(chunk)
        self.wfile.flush()
        return sent

    def hold(self):
        """Sends nothing more until the client closes its end (or time is up)."""
        deadline = time.monotonic() + HOLD_SECONDS
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 0.1)
            if readable and not self.connection.recv(4096):
                return

    def log_line(self, range_header, status, sent):
        sys.stderr.write(f"GET {self.path} range={range_header or '-'} -> {status} {sent}\n")
        sys.stderr.flush()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass  # our own line above says what the test needs


class RelayServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler):
        super().__init__(address, handler)
        self._lock = threading.Lock()

    def take_stall(self):
        with self._lock:
            if self.stalls_left <= 0:
                return False
            self.stalls_left -= 1
            return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--upstream-file", required=True)
    parser.add_argument("--stall-after", type=int, required=True)
    parser.add_argument("--stalls", type=int, default=1)
    parser.add_argument("--lifetime", type=float, default=300.0)
    args = parser.parse_args()

    server = RelayServer(("127.0.0.1", 0), Relay)
    server.upstream_file = args.upstream_file
    server.stall_after = args.stall_after
    server.stalls_left = args.stalls
    stopper = threading.Timer(args.lifetime, server.shutdown)
    stopper.daemon = True
    stopper.start()
    print(f"relaying at http://127.0.0.1:{server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
