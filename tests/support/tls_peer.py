#!/usr/bin/env python3
"""A TLS server on 127.0.0.1 (or --host ::1) for the transport's tests, driven record by record.

Prints its port on stdout, serves one connection the way --mode says, and exits. The TLS
engine runs over memory buffers, so the test can cut, alter or delay the bytes of a record
on their way to the socket.

Modes (after the handshake):
  echo         send back what arrives until the client closes
  close-notify send "hello", then close_notify, then close
  plain-eof    send "hello", then close without close_notify
  cut          send a record of "hello world" without its last 5 bytes, then close
  tamper       send a record of "hello world" with one byte altered, then wait
  trickle      send a record of "hello world" in 7 pieces 40 ms apart, then close_notify
  stall        send half a record of "hello world", then wait
  sink         read nothing and wait
  sni          send "sni=<name the client asked for>\\n", then close_notify
  reset        abort the connection with a reset
  https        answer HTTP POSTs until stopped: "<reply>" + body + "</reply>|cookie=" + the
               request's Cookie header, setting the secure cookie "session=s1"
  reply        read one HTTP request (its head and Content-Length body), send --reply
               (with backslash escapes), then end the way --then says:
               close-notify, plain-eof (close without close_notify), endless (the --fill
               bytes, random ones when there are none, again and again until the client
               closes) or trickle (one byte of --fill every 100 ms until the client closes)
"""
import argparse
import os
import select
import socket
import ssl
import struct
import sys
import time

WAIT_LIMIT = 20.0  # seconds any wait of this peer may take


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--mode", default="echo")
    parser.add_argument("--tls13-only", action="store_true")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--reply", default="")
    parser.add_argument("--then", default="close-notify")
    parser.add_argument("--fill", default="")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    if args.tls13_only:
        context.minimum_version = ssl.TLSVersion.TLSv1_3
    requested = {"name": ""}

    def remember_name(_object, name, _context):
        requested["name"] = name or ""

    context.sni_callback = remember_name

    family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.bind((args.host, 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    if args.mode == "https":
        serve_https(context, listener)
        return
    listener.settimeout(WAIT_LIMIT)
    try:
        connection, _ = listener.accept()
    except socket.timeout:
        return
    connection.settimeout(WAIT_LIMIT)
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_side=True)
    try:
        if handshake(connection, tls, incoming, outgoing):
            if args.mode == "reply":
                serve_reply(args, connection, tls, incoming, outgoing)
            else:
                serve(args.mode, connection, tls, incoming, outgoing, requested["name"])
    except (OSError, ssl.SSLError):
        pass
    finally:
        connection.close()


def serve_https(context, listener):
    import http.server

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            cookie = self.headers.get("Cookie", "").encode()
            reply = b"<reply>" + body + b"</reply>|cookie=" + cookie
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(reply)))
            self.send_header("Set-Cookie", "session=s1; path=/; secure")
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(listener.getsockname(), Handler, bind_and_activate=False)
    server.socket.close()
    server.socket = context.wrap_socket(listener, server_side=True)
    while True:
        server.handle_request()


def flush(connection, outgoing):
    data = outgoing.read()
    if data:
        connection.sendall(data)


def handshake(connection, tls, incoming, outgoing):
    while True:
        try:
            tls.do_handshake()
            flush(connection, outgoing)
            return True
        except ssl.SSLWantReadError:
            flush(connection, outgoing)
            data = connection.recv(65536)
            if not data:
                return False
            incoming.write(data)


def record(tls, outgoing, text):
    tls.write(text)
    return outgoing.read()


def wait_for_close(connection):
    """Reads (and drops) until the client closes, so the client's close sends no reset."""
    deadline = time.monotonic() + WAIT_LIMIT
    while time.monotonic() < deadline:
        ready, _, _ = select.select([connection], [], [], 0.1)
        if ready:
            try:
                if not connection.recv(65536):
                    return
            except OSError:
                return


def close_notify(connection, tls, outgoing):
    try:
        tls.unwrap()
    except ssl.SSLWantReadError:
        pass
    flush(connection, outgoing)


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def read_request(connection, tls, incoming):
    """Reads one request: its head and as many body bytes as its Content-Length says."""
    data = b""
    deadline = time.monotonic() + WAIT_LIMIT
    while time.monotonic() < deadline:
        head, found, body = data.partition(b"\r\n\r\n")
        if found:
            length = 0
            for line in head.split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value.strip() or b"0")
            if len(body) >= length:
                return
        try:
            data += tls.read(65536)
        except ssl.SSLWantReadError:
            more = connection.recv(65536)
            if not more:
                return
            incoming.write(more)


def serve_reply(args, connection, tls, incoming, outgoing):
    read_request(connection, tls, incoming)
    if args.reply:
        connection.sendall(record(tls, outgoing, unescape(args.reply)))
    fill = unescape(args.fill)
    deadline = time.monotonic() + WAIT_LIMIT
    if args.then == "close-notify":
        close_notify(connection, tls, outgoing)
        wait_for_close(connection)
    elif args.then == "plain-eof":
        connection.shutdown(socket.SHUT_WR)
        wait_for_close(connection)
    elif args.then == "endless":
        while time.monotonic() < deadline:
            connection.sendall(record(tls, outgoing, fill or os.urandom(16384)))
    elif args.then == "trickle":
        while time.monotonic() < deadline:
            for byte in fill:
                connection.sendall(record(tls, outgoing, bytes([byte])))
                time.sleep(0.1)
    else:
        sys.exit("unknown ending " + args.then)


def serve(mode, connection, tls, incoming, outgoing, name):
    if mode == "echo":
        while True:
            try:
                data = tls.read(65536)
            except ssl.SSLWantReadError:
                data = connection.recv(65536)
                if not data:
                    return
                incoming.write(data)
                continue
            except ssl.SSLZeroReturnError:
                return
            if not data:
                return
            tls.write(data)
            flush(connection, outgoing)
    elif mode == "close-notify":
        connection.sendall(record(tls, outgoing, b"hello"))
        close_notify(connection, tls, outgoing)
        wait_for_close(connection)
    elif mode == "plain-eof":
        connection.sendall(record(tls, outgoing, b"hello"))
        connection.shutdown(socket.SHUT_WR)
        wait_for_close(connection)
    elif mode == "cut":
        connection.sendall(record(tls, outgoing, b"hello world")[:-5])
        connection.shutdown(socket.SHUT_WR)
        wait_for_close(connection)
    elif mode == "tamper":
        data = bytearray(record(tls, outgoing, b"hello world"))
        data[len(data) // 2] ^= 0x40
        connection.sendall(bytes(data))
        wait_for_close(connection)
    elif mode == "trickle":
        data = record(tls, outgoing, b"hello world")
        step = max(1, len(data) // 7 + 1)
        for start in range(0, len(data), step):
            connection.sendall(data[start:start + step])
            time.sleep(0.04)
        close_notify(connection, tls, outgoing)
        wait_for_close(connection)
    elif mode == "stall":
        data = record(tls, outgoing, b"hello world")
        connection.sendall(data[: len(data) // 2])
        wait_for_close(connection)
    elif mode == "sink":
        time.sleep(WAIT_LIMIT)
    elif mode == "sni":
        connection.sendall(record(tls, outgoing, ("sni=%s\n" % name).encode()))
        close_notify(connection, tls, outgoing)
        wait_for_close(connection)
    elif mode == "reset":
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
