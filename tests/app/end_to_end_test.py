#!/usr/bin/env python3
"""Runs the real program under Xvfb as a user would, with the keyboard alone (xdotool).

Usage: end_to_end_test.py PROGRAM SOURCE_DIR

1. Against the demo key service: the window shows the program's
   icon; typing a dongle number, Enter and Alt+D (Download's letter) download its record,
   whose check marks then show on the screen; Ctrl+Q ends the program.
2. Against a peer that accepts and never answers: Ctrl+Q during the hanging start-up call,
   and SIGTERM during it, each end the program at once, and the peer sees the connection go.
3. Against a closed port, where the program sits in its error boxes: SIGTERM ends it.

Every wait is bounded only to keep a broken program from hanging the run; the bound for the
hanging call (20 s) stays under the program's own read timeout (30 s), so an exit within it
means the call was aborted, not timed out.
"""
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

WINDOW_TITLE = "Tandrel Key Configuration"
CHECK_TITLE = "Internet check"
HANG_GUARD = 60
# Xvfb now and then resets a new connection on a busy machine (a few in a thousand, many
# more under load); a client it turned away tries again, the program included.
CONNECT_ATTEMPTS = 5
ABORT_GUARD = 20  # below the program's 30 s read timeout
MARK_COLOUR = (0, 128, 0)  # the lists' check mark


class Display:
    """An Xvfb display whose screen is also a file, so the test can read its pixels."""

    # An unusual screen size tells this test's Xvfb from any other that answers on a number.
    WIDTH, HEIGHT = 1040, 780

    def __init__(self, directory):
        self.frame_file = os.path.join(directory, "Xvfb_screen0")
        self.xvfb = None
        for number in free_display_numbers():
            self.name = f":{number}"
            self.log = open(os.path.join(directory, "Xvfb.log"), "w")
            # -noreset: by default the server resets itself whenever its last client leaves,
            # and a client that connects meanwhile (the next xwininfo, the window manager, the
            # program) has its connection reset.
            self.xvfb = subprocess.Popen(
                ["Xvfb", self.name, "-screen", "0", f"{self.WIDTH}x{self.HEIGHT}x24", "-nolisten",
                 "tcp", "-noreset", "-fbdir", directory],
                stdout=subprocess.DEVNULL, stderr=self.log)
            wait_until(lambda: self.answers() or self.xvfb.poll() is not None,
                       f"Xvfb to answer on {self.name}")
            if self.xvfb.poll() is None:
                return
        raise SystemExit("no Xvfb display could be started")

    def answers(self):
        info = subprocess.run(["xwininfo", "-root"], env=self.env(), capture_output=True,
                              text=True, timeout=HANG_GUARD).stdout
        return f"Width: {self.WIDTH}" in info and f"Height: {self.HEIGHT}" in info

    def env(self):
        return {**os.environ, "DISPLAY": self.name}

    def run(self, *command):
        """Runs an X client; one whose connection the server turned away runs again."""
        for _ in range(CONNECT_ATTEMPTS):
            result = subprocess.run(list(command), env=self.env(), capture_output=True, text=True,
                                    timeout=HANG_GUARD)
            if result.returncode == 0 or not turned_away(result.stderr):
                return result.stdout
        raise SystemExit(f"{command[0]} could not open {self.name}: {result.stderr.strip()}")

    def windows(self):
        return self.run("xwininfo", "-root", "-tree")

    def window_id(self, title):
        match = re.search(r'^\s*(0x[0-9a-f]+) "' + re.escape(title) + '"', self.windows(),
                          re.MULTILINE)
        return match.group(1) if match else None

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "50", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "50", text)

    def focus(self, window):
        # No window manager here: the test gives the keyboard focus as one would.
        self.run("xdotool", "windowfocus", "--sync", window)

    def pixels_of_colour(self, colour):
        """How many pixels of the screen have exactly this colour (the file is in XWD form)."""
        with open(self.frame_file, "rb") as frame:
            data = frame.read()
        header = struct.unpack(">25I", data[:100])
        header_size, width, height = header[0], header[4], header[5]
        bits_per_pixel, bytes_per_line, colours = header[11], header[12], header[19]
        if bits_per_pixel != 32:
            raise SystemExit(f"unexpected screen format: {bits_per_pixel} bits per pixel")
        start = header_size + colours * 12
        wanted = bytes((colour[2], colour[1], colour[0]))  # blue, green, red, unused
        count = 0
        for row in range(height):
            line = data[start + row * bytes_per_line:start + row * bytes_per_line + width * 4]
            count += sum(1 for i in range(0, len(line), 4) if line[i:i + 3] == wanted)
        return count

    def close(self):
        self.xvfb.terminate()
        self.xvfb.wait(timeout=HANG_GUARD)
        self.log.close()


def turned_away(stderr):
    # The X clients' words (openbox's among them), and the program's own line for a display
    # that did not answer.
    return ("open display" in stderr or "open the display" in stderr or
            "could not connect to display" in stderr or "no display: set DISPLAY" in stderr)


def free_display_numbers():
    """Display numbers nobody holds. Other test runs on the machine may live in their own /tmp
    yet share the abstract socket names, where a client would meet their server: a number
    counts as free only when its abstract socket can be taken."""
    first = 100 + os.getpid() % 400
    for number in range(first, first + 50):
        if os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.bind(f"\0/tmp/.X11-unix/X{number}")
        except OSError:
            continue
        finally:
            probe.close()
        yield number


def wait_until(condition, what, guard=HANG_GUARD, display=None):
    deadline = time.monotonic() + guard
    while not condition():
        if time.monotonic() > deadline:
            shown = ""
            if display:
                titles = re.findall(r'^\s*0x[0-9a-f]+ "([^"]+)"', display.windows(), re.MULTILINE)
                shown = "; windows: " + ", ".join(titles)
            raise SystemExit(f"not within {guard} s: {what}{shown}")
        time.sleep(0.1)


def start_service(source_dir):
    script = os.path.join(source_dir, "tools", "keyservice", "keyservice.py")
    service = subprocess.Popen([sys.executable, "-u", script, "--host", "127.0.0.1", "--port", "0"],
                               stdout=subprocess.PIPE, text=True)
    deadline = time.monotonic() + HANG_GUARD
    while time.monotonic() < deadline:
        line = service.stdout.readline()
        match = re.match(r"READY (\d+)", line or "")
        if match:
            return service, int(match.group(1))
        if not line:
            break
    service.kill()
    raise SystemExit("the demo key service did not print READY")


class SilentPeer:
    """Accepts connections on 127.0.0.1 and never answers; notes when a client goes away."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.accepted = threading.Event()
        self.client_gone = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        self.listener.settimeout(HANG_GUARD)
        try:
            connection, _ = self.listener.accept()
        except OSError:
            return
        with connection:
            self.accepted.set()
            connection.settimeout(HANG_GUARD)
            try:
                while connection.recv(4096):
                    pass
            except OSError:
                pass
            self.client_gone.set()

    def close(self):
        self.listener.close()


def closed_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_program(program, display, port, *extra):
    env = {**display.env(), "QT_QPA_PLATFORM": "xcb"}
    # libxkbcommon-x11 strndup()s key names out of buffers that carry no terminator, which
    # strndup allows but AddressSanitizer's strict string checks report; every other check
    # stays on.
    if env.get("ASAN_OPTIONS"):
        env["ASAN_OPTIONS"] += ":strict_string_checks=0"
    window = []

    def await_window(app):
        def shown():
            if app.poll() is not None:
                return True
            window[:] = [display.window_id(WINDOW_TITLE)] if display.window_id(WINDOW_TITLE) else []
            return bool(window)

        wait_until(shown, f"a window titled '{WINDOW_TITLE}'")

    app = start_x_client([program, "--service", f"http://127.0.0.1:{port}", *extra], env,
                         "the program", await_window, display.name)
    return app, window[0]


def start_x_client(argv, env, name, await_ready, display_name, output_too=False):
    """Starts an X client and waits, with await_ready(process), until it is ready or has ended.
    A client the display turned away (Xvfb did so to every client that met one of its resets,
    before -noreset) starts again. What it wrote to its standard error (and its standard
    output, with output_too) is kept for program_errors."""
    for _ in range(CONNECT_ATTEMPTS):
        errors = tempfile.TemporaryFile(mode="w+")
        process = subprocess.Popen(argv, env=env, stdout=errors if output_too else None,
                                   stderr=errors)
        process.errors = errors
        await_ready(process)
        if process.poll() is None:
            return process
        text = program_errors(process)
        if not turned_away(text):
            sys.stderr.write(text)
            raise SystemExit(f"{name} ended early with status {process.returncode}")
    raise SystemExit(f"{name} could not open {display_name}")


def program_errors(app):
    """What the program wrote to its standard error (sanitizer reports included)."""
    app.errors.seek(0)
    text = app.errors.read()
    app.errors.close()
    return text


def expect_exit(app, label, guard=HANG_GUARD):
    try:
        status = app.wait(timeout=guard)
    except subprocess.TimeoutExpired:
        app.kill()
        app.wait()
        sys.stderr.write(program_errors(app))
        raise SystemExit(f"{label}: the program did not end within {guard} s")
    text = program_errors(app)
    if status != 0:
        sys.stderr.write(text)
        raise SystemExit(f"{label}: exit status {status}")


def download_with_the_keyboard(program, display, port):
    app, window = start_program(program, display, port)
    try:
        icon = display.run("xprop", "-id", window, "_NET_WM_ICON")
        if "Icon (32 x 32)" not in icon:
            raise SystemExit("the window carries no 32 x 32 icon: " + icon[:200])
        display.focus(window)  # the focus starts in the dongle number
        display.type("65535")
        display.key("Return")
        if display.pixels_of_colour(MARK_COLOUR):
            raise SystemExit("check marks show before any Download")

        # Download is off until the start-up check has passed; its letter does nothing
        # until then, so it is pressed until the box that follows a Download shows.
        def downloaded():
            if display.window_id(CHECK_TITLE) is None:
                display.key("alt+d")
            return display.window_id("Information") is not None

        wait_until(downloaded, "the box after the Download", display=display)
        display.key("Return")  # OK
        wait_until(lambda: display.window_id("Information") is None, "the box to close")
        if not display.pixels_of_colour(MARK_COLOUR):
            raise SystemExit("no check mark shows after the Download")
        display.focus(window)
        display.key("ctrl+q")
        expect_exit(app, "Ctrl+Q after a Download")
        print("demo service: Download with the keyboard alone, icon shown, Ctrl+Q ends it")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def end_during_a_hanging_call(program, display, how):
    peer = SilentPeer()
    app, window = start_program(program, display, peer.port)
    try:
        if not peer.accepted.wait(HANG_GUARD):
            raise SystemExit(f"{how}: the start-up call never reached the silent peer")
        if how == "Ctrl+Q":
            display.focus(window)
            display.key("ctrl+q")
        else:
            app.send_signal(signal.SIGTERM)
        expect_exit(app, f"{how} during a hanging call", ABORT_GUARD)
        if not peer.client_gone.wait(HANG_GUARD):
            raise SystemExit(f"{how}: the connection stayed open")
        print(f"silent peer: {how} during the hanging call ends the program")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        peer.close()


def sigterm_in_error_boxes(program, display):
    app, _ = start_program(program, display, closed_port(), "--key", "1")
    try:
        time.sleep(1.0)  # let the start-up check fail into its boxes
        app.send_signal(signal.SIGTERM)
        expect_exit(app, "SIGTERM with the error boxes open")
        print("unreachable service: SIGTERM ends the program from its boxes")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def main():
    program, source_dir = sys.argv[1], sys.argv[2]
    frame_directory = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"td-e2e-{os.getpid()}")
    os.makedirs(frame_directory, exist_ok=True)
    display = Display(frame_directory)
    service = None
    runs = 0
    try:
        service, port = start_service(source_dir)
        download_with_the_keyboard(program, display, port)
        runs += 1
        for how in ("Ctrl+Q", "SIGTERM"):
            end_during_a_hanging_call(program, display, how)
            runs += 1
        sigterm_in_error_boxes(program, display)
        runs += 1
    finally:
        if service:
            service.terminate()
            service.wait(timeout=HANG_GUARD)
        display.close()
        for name in os.listdir(frame_directory):
            os.remove(os.path.join(frame_directory, name))
        os.rmdir(frame_directory)
    print(f"{runs} passed, 0 failed")


if __name__ == "__main__":
    main()
