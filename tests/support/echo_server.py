#!/usr/bin/env python3
"""A plain XML-RPC server for interop tests: "echo" returns its argument unchanged, whatever
its type. Listens on 127.0.0.1, or on the address given (::1 for IPv6). Prints "READY <port>"
once it listens; stops on SIGTERM."""

import signal
import socket
import sys
import threading
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer


class QuietHandler(SimpleXMLRPCRequestHandler):
    def log_message(self, format, *args):
        pass


class IPv6Server(SimpleXMLRPCServer):
    address_family = socket.AF_INET6


def main():
    host = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
    server_class = IPv6Server if ":" in host else SimpleXMLRPCServer
    server = server_class((host, 0), requestHandler=QuietHandler, logRequests=False)
    server.register_function(lambda value: value, "echo")
    server.register_function(lambda *values: list(values), "echoAll")
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.2)
    server.server_close()


if __name__ == "__main__":
    sys.exit(main())
