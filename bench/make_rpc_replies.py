#!/usr/bin/env python3
"""Writes the fixed reply documents of the round-trip benchmark: a small key record and a
reply of about 5 MB (a struct of records and a long array). Deterministic, so the checked-in
files can be made again byte for byte."""

import os
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))


def record(number):
    return {"keyno": number, "tdmajorversion": 7, "visitorlicensecount": number % 50,
            "hardlimit": 10, "softlimit": 5, "keytype": number % 8 + 1,
            "nontryoutfeatures": str(number * 2654435761 % 4294967296),
            "tryoutfeatures": str(number * 40503 % 4294967296)}


def write(name, value):
    text = xmlrpc.client.dumps((value,), methodresponse=True, encoding="utf-8")
    with open(os.path.join(HERE, "data", name), "w", encoding="utf-8", newline="") as file:
        file.write(text)


write("reply_small.xml", record(1))
big = {"record%05d" % n: record(n) for n in range(5200)}
big["captions"] = ["Feature caption number %d with caf\u00e9 & \u20ac" % n for n in range(20000)]
write("reply_5mb.xml", big)
