#!/usr/bin/env python3
"""Reads XML-RPC reply documents with xmlrpc.client.loads, the reading the client's differential
tests compare with. Takes a file holding a JSON list of documents (each as hex of its bytes) and
prints one JSON list with a picture of each reading:
  ["string", text] ["int", n] ["double", x] ["boolean", b] ["dateTime", "YYYYMMDDTHH:MM:SS"]
  ["base64", hex of the bytes] ["struct", [[key, picture], ...]] ["array", [picture, ...]]
  ["fault", code, text] ["unusable"] (loads raised, or the reply holds no single value)"""

import datetime
import json
import sys
import xmlrpc.client


def picture(value):
    if isinstance(value, bool):
        return ["boolean", value]
    if isinstance(value, int):
        return ["int", value]
    if isinstance(value, float):
        return ["double", value]
    if isinstance(value, str):
        return ["string", value]
    if isinstance(value, bytes):
        return ["base64", value.hex()]
    if isinstance(value, datetime.datetime):
        return ["dateTime", value.strftime("%Y%m%dT%H:%M:%S")]
    if isinstance(value, dict):
        return ["struct", [[key, picture(item)] for key, item in value.items()]]
    if isinstance(value, list):
        return ["array", [picture(item) for item in value]]
    raise TypeError("no picture for %r" % (value,))


def read(document):
    try:
        params, _ = xmlrpc.client.loads(document, use_datetime=True, use_builtin_types=True)
    except xmlrpc.client.Fault as fault:
        return ["fault", fault.faultCode, fault.faultString]
    except Exception:
        return ["unusable"]
    if len(params) != 1:
        return ["unusable"]
    return picture(params[0])


def main():
    with open(sys.argv[1], encoding="ascii") as source:
        documents = json.load(source)
    print(json.dumps([read(bytes.fromhex(document)) for document in documents]))


if __name__ == "__main__":
    sys.exit(main())
