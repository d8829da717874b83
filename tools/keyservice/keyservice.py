#!/usr/bin/env python3
"""Demo Dongle Server: answers the three key-service methods over XML-RPC for the keys in a
data file, behind HTTP Basic authentication, so the program and its tests have a real peer.
Empty strings go out as <string/>, as a PHP server writes them.

Usage: keyservice.py [--host 127.0.0.1] [--port 0] [--data keys.json]
                     [--certfile CERT.pem --keyfile KEY.pem]   (serves https)
Prints "READY <port>" once it listens; stops cleanly on SIGTERM or Ctrl-C.
"""

import argparse
import base64
import json
import os
import signal
import socketserver
import ssl
import sys
import threading
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer

END_POINT = "/tdkeys/xmlserver.php"
WRONG_ACCESS_CODE = 3


class KeyService:
    def __init__(self, data):
        self.data = data

    def _check(self, access_code):
        if access_code != self.data["accessCode"]:
            raise xmlrpc.client.Fault(WRONG_ACCESS_CODE, "Access denied: wrong access code")

    @staticmethod
    def _catalogue(captions):
        # Member names carry no meaning for the client; the order of the members does.
        return {"feature%02d" % index: caption for index, caption in enumerate(captions)}

    def get_dongle_record(self, access_code, key_number):
        self._check(access_code)
        entry = self.data["keys"].get(str(key_number))
        if entry is None:
            return {"Error": "Key %d is not known to the Dongle Server" % key_number}
        if "fault" in entry:
            raise xmlrpc.client.Fault(entry["fault"]["faultCode"], entry["fault"]["faultString"])
        if "array" in entry:
            return entry["array"]
        return entry["record"]

    def get_tryout_features(self, access_code):
        self._check(access_code)
        return self._catalogue(self.data["tryoutFeatures"])

    def get_non_tryout_features(self, access_code):
        self._check(access_code)
        return self._catalogue(self.data["nonTryoutFeatures"])


class Handler(SimpleXMLRPCRequestHandler):
    rpc_paths = (END_POINT,)
    # Answers in HTTP/1.1, so a client that asks for keep-alive keeps its connection for the
    # next call, as the program's start-up calls do.
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        if not self._authorized():
            body = b"Authentication required\n"
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="Dongle Server"')
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_POST()

    def _authorized(self):
        header = self.headers.get("Authorization", "")
        if not header.startswith("Basic "):
            return False
        try:
            # RFC 7617's charset: the credentials are UTF-8.
            user, _, password = base64.b64decode(header[6:]).decode("utf-8").partition(":")
        except ValueError:
            return False
        credentials = self.server.credentials
        return user == credentials[0] and password == credentials[1]

    def log_message(self, format, *args):  # keep test output quiet
        pass


class Server(socketserver.ThreadingMixIn, SimpleXMLRPCServer):
    daemon_threads = True
    allow_reuse_address = True

    def _marshaled_dispatch(self, data, dispatch_method=None, path=None):
        # PHP's xmlrpc extension, the likeliest real key server, writes an empty string as an
        # empty element, where this library writes a start and an end tag; answer as it does,
        # so the client meets that form here. The pair can stand for nothing but an empty
        # string: text holding "<" is escaped.
        response = super()._marshaled_dispatch(data, dispatch_method, path)
        return response.replace(b"<value><string></string></value>", b"<value><string/></value>")


def main():
    parser = argparse.ArgumentParser(description="Demo Dongle Server for the key configuration tool")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--data", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "keys.json"))
    parser.add_argument("--certfile", help="PEM certificate: serve https")
    parser.add_argument("--keyfile", help="PEM private key of --certfile")
    options = parser.parse_args()
    if bool(options.certfile) != bool(options.keyfile):
        parser.error("--certfile and --keyfile go together")

    with open(options.data, encoding="utf-8") as file:
        data = json.load(file)

    server = Server((options.host, options.port), requestHandler=Handler, allow_none=False,
                    logRequests=False, encoding="utf-8")
    server.credentials = (data["user"], data["password"])
    if options.certfile:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.certfile, options.keyfile)
        # The handshake runs in the connection's own thread, so a client that never finishes
        # it holds up nobody else.
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
    service = KeyService(data)
    server.register_function(service.get_dongle_record, "td.getDongleRecord")
    server.register_function(service.get_tryout_features, "td.getTryoutFeaturesList")
    server.register_function(service.get_non_tryout_features, "td.getNonTryoutFeaturesList")

    def stop(signum, frame):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.2)
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
