#!/usr/bin/env python3
"""Reads the real program's accessibility tree through AT-SPI, from another process, as a
screen reader does: under Xvfb with a window manager, on a D-Bus session and an
accessibility bus of the test's own.

Usage: accessibility_test.py PROGRAM SOURCE_DIR

Against the demo key service, with dongle number 1 preset:
1. While the start-up check runs the window is busy, and the check window is an alert whose
   name change tells the verdict; busy ends once the check is over.
2. Every node a user can reach has a role and a name; rows that hold no feature say so;
   the licence captions label their values.
3. Tab walks the controls in the designed order.
4. Download (Alt+D): every changed name is told once, the status bar's twice (what runs,
   then what ended), each changed tick once by a checked-state event; then the information
   box shows, and the rows' checked states are the key's.
5. The rows offer no action, and Space on them changes no tick.

Qt 6.4's AT-SPI bridge shows the busy state but sends no event when it changes, so the
busy state is read, not heard.

Every wait is bounded; the buses, the window manager and Xvfb are stopped at the end.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end_test as e2e  # noqa: E402  (the display, the service and the program)

GUARD = 60
# The record of dongle 1 in the demo service's keys.json.
KEY_ONE = {"Dongle Type": [0], "Non-Tryout Features": [0, 2], "Tryout Features": list(range(32))}


class Display(e2e.Display):
    """Xvfb with a screen size of its own, so that the end-to-end test's display, which may
    be starting at the same moment, is never taken for this one."""

    WIDTH, HEIGHT = 1048, 788


class Bus:
    """A D-Bus session bus of the test's own, with the accessibility bus launched on it."""

    def __init__(self, display, directory):
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1",
             f"--address=unix:dir={directory}"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.daemon.stdout.readline().strip()
        if not self.address:
            raise SystemExit("dbus-daemon printed no address")
        self.env = {**display.env(), "DBUS_SESSION_BUS_ADDRESS": self.address}
        self.launcher = subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        e2e.wait_until(self.a11y_bus_up, "the accessibility bus")

    def a11y_bus_up(self):
        reply = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True,
            timeout=GUARD)
        return reply.returncode == 0 and "unix:" in reply.stdout

    def close(self):
        for process in (self.launcher, self.daemon):
            process.terminate()
            try:
                process.wait(timeout=GUARD)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class WindowManager:
    """openbox on the test's display."""

    def __init__(self, display, env):
        def await_manager(process):
            e2e.wait_until(lambda: process.poll() is not None or
                           "_NET_SUPPORTING_WM_CHECK(WINDOW)" in display.run(
                               "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), "the window manager")

        # openbox writes its messages to its standard output.
        self.process = e2e.start_x_client(["openbox", "--sm-disable"], env, "openbox",
                                          await_manager, display.name, output_too=True)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=GUARD)


class Reader:
    """The screen reader's side: the tree and the events, read through pyatspi."""

    def __init__(self):
        import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.events = []
        pyatspi.Registry.registerEventListener(
            self.heard, "object:state-changed", "object:property-change:accessible-name",
            "window:create")

    def heard(self, event):
        """(type, detail, role, name, parent's name, index in the parent, parent's role); the
        name is the
        node's name when the event is read, which may be newer than the event."""
        try:
            source = event.source
            parent = source.parent
            self.events.append((event.type, event.detail1, source.getRoleName(), source.name,
                                parent.name if parent else None, source.getIndexInParent(),
                                parent.getRoleName() if parent else None))
        except Exception:  # a node already gone
            self.events.append((event.type, event.detail1, None, None, None, None, None))

    def find_dialog(self, app, title):
        for window in app:
            if window is not None and window.name == title:
                return window
        return None

    def pump(self, seconds=0.0):
        deadline = time.monotonic() + seconds
        while True:
            while self.context.iteration(False):
                pass
            if time.monotonic() >= deadline:
                return
            time.sleep(0.02)

    def wait(self, condition, what):
        deadline = time.monotonic() + GUARD
        while True:
            self.pump()
            result = condition()
            if result:
                return result
            if time.monotonic() > deadline:
                raise SystemExit(f"not within {GUARD} s: {what}")
            time.sleep(0.05)

    def application(self, pid):
        for app in self.pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None

    def frame(self, app, title):
        for window in app:
            if window is not None and window.name == title:
                return window
        return None

    def walk(self, node):
        yield node
        for child in node:
            if child is not None:
                yield from self.walk(child)

    def find(self, root, role, name=None):
        for node in self.walk(root):
            if node.getRoleName() == role and (name is None or node.name == name):
                return node
        return None

    def has(self, node, state):
        return node.getState().contains(state)


def checked_rows(reader, frame):
    rows = {}
    for name in KEY_ONE:
        listing = reader.find(frame, "list", name)
        rows[name] = [i for i, row in enumerate(listing)
                      if reader.has(row, reader.pyatspi.STATE_CHECKED)]
    return rows


def status_text(reader, frame):
    bar = reader.find(frame, "status bar")
    return [node.name for node in reader.walk(bar) if node.getRoleName() == "label"]


def main():
    program, source_dir = sys.argv[1], sys.argv[2]
    directory = tempfile.mkdtemp(prefix="td-a11y-")
    display = Display(directory)
    bus = manager = service = app = None
    try:
        bus = Bus(display, directory)
        os.environ.update({"DBUS_SESSION_BUS_ADDRESS": bus.address, "DISPLAY": display.name})
        manager = WindowManager(display, bus.env)
        reader = Reader()
        service, port = e2e.start_service(source_dir)
        env = {**bus.env, "QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
        if env.get("ASAN_OPTIONS"):
            env["ASAN_OPTIONS"] += ":strict_string_checks=0"
        app = start_program(reader, program, port, env)
        run(reader, display, app)
        display.key("ctrl+q")
        e2e.expect_exit(app, "Ctrl+Q")
    finally:
        if app and app.poll() is None:
            app.kill()
            app.wait()
        if service:
            service.terminate()
            service.wait(timeout=GUARD)
        for part in (manager, bus, display):
            if part:
                part.close()
        shutil.rmtree(directory, ignore_errors=True)
    print("1 passed, 0 failed")


def start_program(reader, program, port, env):
    """Starts the program and waits until it is on the accessibility bus."""
    return e2e.start_x_client(
        [program, "--service", f"http://127.0.0.1:{port}", "--key", "1"], env, "the program",
        lambda app: reader.wait(lambda: app.poll() is not None or reader.application(app.pid),
                                "the program on the bus"), os.environ["DISPLAY"])


def run(reader, display, app):
    pyatspi = reader.pyatspi
    application = reader.wait(lambda: reader.application(app.pid), "the program on the bus")
    frame = reader.wait(lambda: reader.frame(application, e2e.WINDOW_TITLE), "the main window")
    download = reader.wait(lambda: reader.find(frame, "push button", "Download"), "Download")

    # 1. The start-up check, told as it goes: the window is busy while it runs (the verdict
    # alone stays two seconds), and it ends with Download on.
    reader.wait(lambda: reader.has(frame, pyatspi.STATE_BUSY) or
                reader.has(download, pyatspi.STATE_SENSITIVE), "the busy state")
    if not reader.has(frame, pyatspi.STATE_BUSY):
        raise SystemExit("the window was never busy during the start-up check")
    reader.wait(lambda: reader.has(download, pyatspi.STATE_SENSITIVE), "the start-up check")
    heard = reader.events
    if not any(e[0] == "object:property-change:accessible-name" and e[2] == "alert"
               for e in heard):
        raise SystemExit(f"the check window's verdict was not told: {heard}")
    if reader.has(frame, pyatspi.STATE_BUSY):
        raise SystemExit("the window is still busy after the start-up check")

    # 2. Every node a user can reach has a role and a name; no row reads "..." or nothing.
    for node in reader.walk(frame):
        role = node.getRoleName()
        reachable = reader.has(node, pyatspi.STATE_FOCUSABLE) or role in (
            "push button", "check box", "menu item", "list item", "text", "list")
        if reachable and (not node.name or role in ("unknown", "")):
            raise SystemExit(f"a {role or 'node without role'} has no name")
        if role == "list item" and node.name.strip() in ("", "...", "undefined"):
            raise SystemExit(f"a row reads {node.name!r}")

    # The licence captions are the labels of their values, told with them, not apart.
    for caption in ("Hard", "Soft"):
        label = reader.find(frame, "label", caption)
        labelled = [relation.getTarget(0).name for relation in label.getRelationSet()
                    if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR]
        if not labelled or not labelled[0].startswith(f"{caption} licenses "):
            raise SystemExit(f"{caption} labels {labelled}")

    # 3. Tab walks the controls in the designed order.
    window = display.window_id(e2e.WINDOW_TITLE)
    display.focus(window)
    reader.events.clear()
    order = []
    for _ in range(6):
        display.key("Tab")
        before = len(order)
        reader.wait(lambda: focus_moves(reader, order) > before, "the focus to move")
    expected = ["Download", "Clear", "Dongle Type", "Non-Tryout Features", "Tryout Features",
                "Dongle number"]
    if order != expected:
        raise SystemExit(f"Tab order {order}, expected {expected}")

    # 4. Download: busy and what runs, each changed tick told once, then the box.
    reader.events.clear()
    display.key("alt+d")
    reader.wait(lambda: reader.find_dialog(application, "Information"), "the box after Download")
    reader.pump(0.5)
    heard = list(reader.events)
    # Each name that changed is told once, the status bar's twice: what runs, what ended.
    renamed = [(e[6], e[4], e[5]) for e in heard
               if e[0] == "object:property-change:accessible-name"]
    status = [place for place in renamed if place[0] == "status bar"]
    others = [place for place in renamed if place[0] in ("panel", "list")]
    if len(status) != 2 or len(others) != len(set(others)):
        raise SystemExit(f"names told: {renamed}")
    if "Dongle #1 downloaded" not in status_text(reader, frame):
        raise SystemExit(f"the status bar says {status_text(reader, frame)}")
    if reader.has(frame, pyatspi.STATE_BUSY):
        raise SystemExit("the window is still busy after the Download")
    ticks = [(e[4], e[5]) for e in heard if e[0] == "object:state-changed:checked"]
    if len(ticks) != len(set(ticks)):
        raise SystemExit(f"a tick was told more than once: {sorted(ticks)}")
    changed = sum(len(rows) for rows in KEY_ONE.values())
    if len(ticks) != changed:
        raise SystemExit(f"{len(ticks)} ticks told, {changed} changed")
    display.key("Return")
    reader.wait(lambda: not reader.find_dialog(application, "Information"), "the box to close")
    if checked_rows(reader, frame) != KEY_ONE:
        raise SystemExit(f"checked rows {checked_rows(reader, frame)}, expected {KEY_ONE}")

    # 5. The rows are read-only: no action to offer, and Space changes no tick.
    for name in KEY_ONE:
        for row in reader.find(frame, "list", name):
            try:
                actions = row.queryAction().nActions
            except NotImplementedError:
                actions = 0
            if actions:
                raise SystemExit(f"a row of {name} offers {actions} actions")
    display.focus(window)
    for key in ("shift+Tab", "Down", "space", "Down", "space"):
        display.key(key)
    reader.pump(0.5)
    if checked_rows(reader, frame) != KEY_ONE:
        raise SystemExit(f"Space changed a tick: {checked_rows(reader, frame)}")


def focus_moves(reader, order):
    """Collects the controls the focus came to, a list's rows as their list."""
    for event in reader.events:
        if event[0] == "object:state-changed:focused" and event[1] == 1:
            name = event[4] if event[2] == "list item" else event[3]
            if not order or order[-1] != name:
                order.append(name)
    reader.events.clear()
    return len(order)


if __name__ == "__main__":
    main()
