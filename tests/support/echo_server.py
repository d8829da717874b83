#!/usr/bin/env python3
"""A plain XML-RPC server for interop tests: "echo" returns its argument unchanged, whatever
its type. Prints "READY <port>" once it listens; stops on SIGTERM."""

import signal
import sys
import threading
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer


class QuietHandler(SimpleXMLRPCRequestHandler):
    def log_message(self, format, *args):
        pass


def main():
    server = SimpleXMLRPCServer(("127.0.0.1", 0), requestHandler=QuietHandler, logRequests=False)
    server.register_function(lambda value: value, "echo")
    server.register_function(lambda *values: list(values), "echoAll")
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.2)
    server.server_close()


if __name__ == "__main__":
    sys.exit(main())
