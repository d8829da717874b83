#!/usr/bin/env python3
"""An XML-RPC echo server behind Digest authentication, for loopback tests.

    digest_server.py [--proxy] [--algorithms SHA-256,MD5] [--stale-first] USER PASSWORD

Every request must carry a valid Digest answer (qop=auth) for one of the offered algorithms;
otherwise it gets 401 with a Basic challenge and one Digest challenge per algorithm, all on
one header line. With --proxy it answers as a proxy would: absolute request targets, 407 and
the Proxy- header fields. With --stale-first, the first answer to each nonce of a first challenge
is refused as stale with a new nonce. A nonce's count must grow with each use. Successful replies carry a
nextnonce. "stats" returns [challenges sent, stale refusals, answers accepted, requests that
carried Basic credentials, which anyone on the path could read]. Prints
"READY <port>" once it listens; stops on SIGTERM."""

import argparse
import hashlib
import secrets
import signal
import sys
import threading
import urllib.parse
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer

REALM = "keys@example.org"
HASHES = {"MD5": hashlib.md5, "SHA-256": hashlib.sha256}


def parse_params(text):
    """name=value pairs of one Digest answer; values unquoted and unescaped."""
    params, i, n = {}, 0, len(text)
    while i < n:
        while i < n and text[i] in " ,\t":
            i += 1
        start = i
        while i < n and text[i] != "=":
            i += 1
        name = text[start:i].strip().lower()
        i += 1
        if i < n and text[i] == '"':
            i += 1
            value = ""
            while i < n and text[i] != '"':
                if text[i] == "\\":
                    i += 1
                value += text[i]
                i += 1
            i += 1
        else:
            start = i
            while i < n and text[i] != ",":
                i += 1
            value = text[start:i].strip()
        if name:
            params[name] = value
    return params


class State:
    def __init__(self, options):
        self.options = options
        self.lock = threading.Lock()
        self.nonces = {}  # nonce -> last nc seen, or None while never answered
        self.stats = [0, 0, 0, 0]
        self.issued_as_stale = set()

    def new_nonce(self):
        nonce = secrets.token_urlsafe(24)
        self.nonces[nonce] = None
        return nonce


def make_handler(state):
    options = state.options
    prefix = "Proxy-" if options.proxy else ""

    class Handler(SimpleXMLRPCRequestHandler):
        def is_rpc_path_valid(self):
            return True

        def log_message(self, format, *args):
            pass

        def refuse(self, stale=False):
            nonce = state.new_nonce()
            if stale:
                state.issued_as_stale.add(nonce)
            challenges = ['Basic realm="%s"' % REALM]
            for algorithm in options.algorithms.split(","):
                challenges.append(
                    'Digest realm="%s", qop="auth", algorithm=%s, nonce="%s", opaque="op"%s'
                    % (REALM, algorithm, nonce, ", stale=true" if stale else ""))
            self.send_response(407 if options.proxy else 401)
            self.send_header(prefix + "Authenticate" if options.proxy else "WWW-Authenticate",
                             ", ".join(challenges))
            self.send_header("Content-Length", "0")
            self.end_headers()

        def check(self):
            value = self.headers.get(prefix + "Authorization", "")
            if not value.startswith("Digest "):
                return "refuse"
            p = parse_params(value[7:])
            user = p.get("username")
            if user is None and p.get("username*", "").startswith("UTF-8''"):
                user = urllib.parse.unquote(p["username*"][7:], encoding="utf-8")
            algorithm = p.get("algorithm", "MD5")
            if (user != options.user or p.get("realm") != REALM or algorithm not in HASHES
                    or p.get("qop") != "auth" or p.get("uri") != self.path
                    or p.get("opaque") != "op"):
                return "refuse"
            h = lambda text: HASHES[algorithm](text.encode()).hexdigest()
            secret = h("%s:%s:%s" % (user, REALM, options.password))
            expected = h(":".join([secret, p.get("nonce", ""), p.get("nc", ""),
                                   p.get("cnonce", ""), "auth",
                                   h("%s:%s" % (self.command, self.path))]))
            if p.get("response") != expected:
                return "refuse"
            nonce, count = p["nonce"], int(p.get("nc", "0"), 16)
            if nonce not in state.nonces:
                return "stale"
            last = state.nonces[nonce]
            if last is not None and count <= last:
                return "refuse"
            state.nonces[nonce] = count
            if options.stale_first and last is None and nonce not in state.issued_as_stale:
                del state.nonces[nonce]
                return "stale"
            return "ok"

        def do_POST(self):
            with state.lock:
                if self.headers.get(prefix + "Authorization", "").startswith("Basic "):
                    state.stats[3] += 1
                verdict = self.check()
                if verdict != "ok":
                    state.stats[0] += 1
                    if verdict == "stale":
                        state.stats[1] += 1
                    length = int(self.headers.get("Content-Length", "0"))
                    self.rfile.read(length)
                    self.refuse(stale=verdict == "stale")
                    return
                state.stats[2] += 1
                self.next_nonce = state.new_nonce()
            super().do_POST()

        def end_headers(self):
            next_nonce = getattr(self, "next_nonce", None)
            if next_nonce:
                self.send_header(prefix + "Authentication-Info",
                                 'nextnonce="%s", qop=auth' % next_nonce)
                self.next_nonce = None
            super().end_headers()

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--proxy", action="store_true")
    parser.add_argument("--algorithms", default="SHA-256")
    parser.add_argument("--stale-first", action="store_true")
    parser.add_argument("user")
    parser.add_argument("password")
    options = parser.parse_args()
    state = State(options)
    server = SimpleXMLRPCServer(("127.0.0.1", 0), requestHandler=make_handler(state),
                                logRequests=False)
    server.register_function(lambda value: value, "echo")
    server.register_function(lambda: list(state.stats), "stats")
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.2)
    server.server_close()


if __name__ == "__main__":
    sys.exit(main())
