#!/usr/bin/env python3
"""Sends each text of a JSON list to an XML-RPC server's "echo" with Python's xmlrpc.client,
as a string and as a struct whose member is named by the text, and prints one JSON list with
what came back for each: [string, member name, member value], or null where the client
raised. Usage: python_echo_client.py URL FILE"""

import json
import sys
import xmlrpc.client


def echo(proxy, text):
    try:
        value = proxy.echo(text)
        member = proxy.echo({text: text})
        [(name, inner)] = member.items()
        return [value, name, inner]
    except Exception:
        return None


def main():
    proxy = xmlrpc.client.ServerProxy(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as source:
        texts = json.load(source)
    print(json.dumps([echo(proxy, text) for text in texts]))


if __name__ == "__main__":
    sys.exit(main())
