#!/usr/bin/env python3
"""Starts the real program under Xvfb, finds its main window and ends it with SIGTERM.

Usage: end_to_end_test.py PROGRAM SOURCE_DIR

Runs twice: against the demo key service, and against a closed port,
where the program sits in its error boxes when SIGTERM comes. Each run must find the window
within 30 s and see the program exit with status 0 within 15 s of the signal.
"""
import os
import re
import signal
import socket
import subprocess
import sys
import time

WINDOW_TITLE = "Tandrel Key Configuration"


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    deadline = time.monotonic() + 15
    digits = b""
    with os.fdopen(read_end, "rb", buffering=0) as pipe:
        while time.monotonic() < deadline and not digits.endswith(b"\n"):
            chunk = pipe.read(16)
            if not chunk:
                break
            digits += chunk
    if not digits.strip():
        xvfb.kill()
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + digits.decode().strip()


def start_service(source_dir):
    script = os.path.join(source_dir, "tools", "keyservice", "keyservice.py")
    service = subprocess.Popen([sys.executable, "-u", script, "--host", "127.0.0.1", "--port", "0"],
                               stdout=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        line = service.stdout.readline()
        match = re.match(r"READY (\d+)", line or "")
        if match:
            return service, int(match.group(1))
        if not line:
            break
    service.kill()
    raise SystemExit("the demo key service did not print READY")


def closed_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def window_shown(display):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env={**os.environ, "DISPLAY": display},
                          capture_output=True, text=True, timeout=10).stdout
    return f'"{WINDOW_TITLE}"' in tree


def run_program(program, display, port, label):
    env = {**os.environ, "DISPLAY": display, "QT_QPA_PLATFORM": "xcb"}
    # libxkbcommon-x11 strndup()s key names out of buffers that carry no terminator, which
    # strndup allows but AddressSanitizer's strict string checks report; every other check
    # stays on.
    if env.get("ASAN_OPTIONS"):
        env["ASAN_OPTIONS"] += ":strict_string_checks=0"
    app = subprocess.Popen([program, "--service", f"http://127.0.0.1:{port}", "--key", "1"], env=env)
    try:
        deadline = time.monotonic() + 30
        while not window_shown(display):
            if app.poll() is not None:
                raise SystemExit(f"{label}: the program ended early with status {app.returncode}")
            if time.monotonic() > deadline:
                raise SystemExit(f"{label}: no window titled '{WINDOW_TITLE}' within 30 s")
            time.sleep(0.2)
        time.sleep(1.0)  # let the start-up check begin, so the signal meets nested loops
        app.send_signal(signal.SIGTERM)
        try:
            status = app.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise SystemExit(f"{label}: the program did not end within 15 s of SIGTERM")
        if status != 0:
            raise SystemExit(f"{label}: exit status {status} after SIGTERM")
        print(f"{label}: window found, clean exit on SIGTERM")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def main():
    program, source_dir = sys.argv[1], sys.argv[2]
    xvfb, display = start_display()
    service = None
    try:
        service, port = start_service(source_dir)
        run_program(program, display, port, "demo service")
        run_program(program, display, closed_port(), "unreachable service")
    finally:
        if service:
            service.terminate()
            service.wait(timeout=10)
        xvfb.terminate()
        xvfb.wait(timeout=10)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
