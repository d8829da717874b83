#!/usr/bin/env python3
"""Round trips of one key-record call against the same canned loopback server, for a small
reply and a reply of about 5 MB, through:
  ours      TRPCClient, a new connection per call
  xmlrpc-c  the C++ client of the xmlrpc-c library over its curl transport, a new connection
            per call
  raw       the limit: our exact request bytes on a new connection, read until close
  python    Python's xmlrpc.client
and, against a server that keeps its connections (HTTP/1.1), for the small reply:
  keep      TRPCClient keeping its connection between calls
  curl-keep libcurl posting the same bytes with its easy handle (and connection) kept
  raw-keep  the kept limit: our exact request bytes again and again on one connection, each
            reply read by its Content-Length
Each implementation runs SECONDS per round, interleaved over ROUNDS rounds; prints the median
calls per second of each and the ratios, each taken within the same run, then the median CPU
time (user and system) the client spends per call, which a loaded machine moves far less than
the rate.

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
    """Calls per second and CPU microseconds per call."""
    url = "http://T4k8Pwmre27gNbz6:mxQ48K-7+2h$p91C3&@127.0.0.1:%d/tdkeys/xmlserver.php" % port
    proxy = xmlrpc.client.ServerProxy(url)
    calls = 0
    start = time.perf_counter()
    cpu = time.process_time()
    while True:
        proxy.td.getDongleRecord(ACCESS_CODE, 1)
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return calls / elapsed, (time.process_time() - cpu) * 1e6 / calls


def native_calls_per_second(build, impl, port, seconds):
    """Calls per second and CPU microseconds per call of the client process."""
    process = subprocess.Popen([os.path.join(build, "rpc_client_loop"), impl, str(port),
                                str(seconds)], stdout=subprocess.PIPE, text=True)
    output = process.stdout.read()
    process.stdout.close()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError("rpc_client_loop %s failed" % impl)
    rate, calls = output.split()
    return float(rate), (usage.ru_utime + usage.ru_stime) * 1e6 / int(calls)


class CannedServer:
    def __init__(self, build, reply, keep):
        arguments = [os.path.join(build, "canned_server"), os.path.join(HERE, "data", reply)]
        self.process = subprocess.Popen(arguments + (["--keep"] if keep else []),
                                        stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline().split()[1])

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.process.terminate()
        self.process.wait(timeout=10)


def measure(build, reply, keep, impls, seconds, rounds):
    """Medians over the rounds: calls per second, and CPU microseconds per call."""
    rates = {impl: [] for impl in impls}
    cpu = {impl: [] for impl in impls}
    with CannedServer(build, reply, keep) as server:
        for _ in range(rounds):
            for impl in impls:
                if impl == "python":
                    rate, per_call = python_calls_per_second(server.port, seconds)
                else:
                    rate, per_call = native_calls_per_second(build, impl, server.port, seconds)
                rates[impl].append(rate)
                cpu[impl].append(per_call)
    return ({impl: statistics.median(values) for impl, values in rates.items()},
            {impl: statistics.median(values) for impl, values in cpu.items()})


def print_cpu(title, impls, cpu):
    print("| %s, CPU µs per call | %s |" % (title, " | ".join("%s %.1f" % (impl, cpu[impl])
                                                              for impl in impls)))


def main():
    build = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 1.5
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    print("New connection per call (medians of %d rounds, calls/s):" % rounds)
    print("| reply | ours | xmlrpc-c | raw limit | python | ours/xmlrpc-c | ours/limit | ours/python |")
    print("|---|---|---|---|---|---|---|---|")
    impls = ["ours", "xmlrpc-c", "raw", "python"]
    cpu_rows = []
    for name, reply in (("small", "reply_small.xml"), ("5MB", "reply_5mb.xml")):
        m, cpu = measure(build, reply, False, impls, seconds, rounds)
        cpu_rows.append((name, cpu))
        print("| RoundTrip/%s | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | %.2f |" %
              (name, m["ours"], m["xmlrpc-c"], m["raw"], m["python"], m["ours"] / m["xmlrpc-c"],
               m["ours"] / m["raw"], m["ours"] / m["python"]))
    print()
    for name, cpu in cpu_rows:
        print_cpu(name, impls, cpu)
    print()
    print("Connection kept between calls (HTTP/1.1 server):")
    print("| reply | ours (keep) | libcurl (handle kept) | raw kept limit | ours/libcurl | ours/limit |")
    print("|---|---|---|---|---|---|")
    impls = ["keep", "curl-keep", "raw-keep"]
    m, cpu = measure(build, "reply_small.xml", True, impls, seconds, rounds)
    print("| RoundTrip/small/keep | %.1f | %.1f | %.1f | %.2f | %.2f |" %
          (m["keep"], m["curl-keep"], m["raw-keep"], m["keep"] / m["curl-keep"],
           m["keep"] / m["raw-keep"]))
    print()
    print_cpu("small/keep", impls, cpu)


if __name__ == "__main__":
    main()
