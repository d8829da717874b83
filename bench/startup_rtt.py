#!/usr/bin/env python3
"""The program's three start-up calls over a link with a 50 ms round trip: the demo key
service over HTTPS (a fresh certificate for 127.0.0.1), behind latency_relay.py, called by
startup_calls with a new connection per call and with the connection kept. Prints the time
the three calls took, that time in round trips, and the relay's count of connections and
turnarounds, for each way, as the median of ROUNDS runs.

Usage: startup_rtt.py BUILD_BENCH_DIR [ROUNDS]
"""

import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
RTT_MS = 50.0


def ready(arguments):
    process = subprocess.Popen(arguments, stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if not line.startswith("READY "):
        raise RuntimeError("%s did not start" % arguments[0])
    return process, int(line.split()[1])


def certificate(directory):
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    os.path.join(directory, "key.pem"), "-out", os.path.join(directory, "cert.pem"),
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    return os.path.join(directory, "cert.pem"), os.path.join(directory, "key.pem")


def run_once(build, cert, service_port, way):
    relay, port = ready([sys.executable, os.path.join(HERE, "latency_relay.py"), str(service_port)])
    try:
        elapsed = float(subprocess.run([os.path.join(build, "startup_calls"), str(port), cert, way],
                                       check=True, capture_output=True, text=True).stdout)
    finally:
        relay.terminate()
        summary = relay.communicate(timeout=10)[0].split()
    connections = int(summary[summary.index("CONNECTIONS") + 1])
    turnarounds = sum(int(count) for count in summary[summary.index("TURNAROUNDS") + 1:])
    return elapsed, connections, turnarounds


def main():
    build = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as directory:
        cert, key = certificate(directory)
        service, service_port = ready([sys.executable,
                                       os.path.join(ROOT, "tools", "keyservice", "keyservice.py"),
                                       "--certfile", cert, "--keyfile", key])
        try:
            print("| calls | ms (median of %d) | round trips of 50 ms | connections | turnarounds |"
                  % rounds)
            print("|---|---|---|---|---|")
            for way in ("new", "keep"):
                runs = [run_once(build, cert, service_port, way) for _ in range(rounds)]
                elapsed = statistics.median(run[0] for run in runs)
                print("| %s | %.0f | %.1f | %d | %d |" % (
                    "new connection per call" if way == "new" else "connection kept", elapsed,
                    elapsed / RTT_MS, runs[0][1], statistics.median(run[2] for run in runs)))
        finally:
            service.terminate()
            service.wait(timeout=10)


if __name__ == "__main__":
    main()
