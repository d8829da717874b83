#!/usr/bin/env python3
"""Round trips of one key-record call through TRPCClient and through Python's xmlrpc.client,
against the same canned loopback server, for a small reply and a reply of about 5 MB.
Prints calls per second, interleaved over several rounds, with the median of each and the
ratio ours / python.

Usage: rpc_roundtrip.py BUILD_BENCH_DIR [SECONDS_PER_RUN] [ROUNDS]
"""

import os
import statistics
import subprocess
import sys
import time
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
ACCESS_CODE = "m37kd&8q2wz-4<t9bx"


def python_calls_per_second(port, seconds):
    url = "http://T4k8Pwmre27gNbz6:mxQ48K-7+2h$p91C3&@127.0.0.1:%d/tdkeys/xmlserver.php" % port
    proxy = xmlrpc.client.ServerProxy(url)
    calls = 0
    start = time.perf_counter()
    while True:
        proxy.td.getDongleRecord(ACCESS_CODE, 1)
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return calls / elapsed


def ours_calls_per_second(build, port, seconds):
    output = subprocess.run([os.path.join(build, "rpc_client_loop"), str(port), str(seconds)],
                            check=True, capture_output=True, text=True).stdout
    return float(output)


def main():
    build = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 2.0
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    print("| reply | TRPCClient calls/s | xmlrpc.client calls/s | ratio |")
    print("|---|---|---|---|")
    for name, reply in (("small", "reply_small.xml"), ("5MB", "reply_5mb.xml")):
        server = subprocess.Popen([os.path.join(build, "canned_server"),
                                   os.path.join(HERE, "data", reply)],
                                  stdout=subprocess.PIPE, text=True)
        try:
            port = int(server.stdout.readline().split()[1])
            ours, python = [], []
            for _ in range(rounds):
                ours.append(ours_calls_per_second(build, port, seconds))
                python.append(python_calls_per_second(port, seconds))
            mine, theirs = statistics.median(ours), statistics.median(python)
            print("| RoundTrip/%s | %.1f | %.1f | %.2f |" % (name, mine, theirs, mine / theirs))
        finally:
            server.terminate()
            server.wait(timeout=10)


if __name__ == "__main__":
    main()
