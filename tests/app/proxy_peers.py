"""Peers for the tests of the program's proxy logic, started on 127.0.0.1 and stopped by the
tests: squid with Digest authentication, the demo key service over HTTPS, a PAC file server,
and a desktop of the test's own (GSettings in a key file under a private XDG folder).
Every wait is bounded."""
import contextlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

GUARD = 60


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(condition, what, guard=GUARD):
    deadline = time.monotonic() + guard
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit(f"timed out waiting for {what}")
        time.sleep(0.05)


def accepts(port):
    with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", port), 1):
        return True
    return False


def stop(child):
    """SIGTERM, then SIGKILL for a child that does not end within 10 s."""
    child.terminate()
    try:
        child.wait(10)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()


@contextlib.contextmanager
def process(command, port, what, **options):
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             **options)
    try:
        wait_until(lambda: accepts(port) or child.poll() is not None, what)
        if child.poll() is not None:
            raise SystemExit(f"{what} ended at start with status {child.returncode}")
        yield child
    finally:
        stop(child)


@contextlib.contextmanager
def squid_with_digest(user, password):
    """squid asking for Digest authentication; CONNECT goes to any port."""
    folder = tempfile.mkdtemp(prefix="td-squid-")
    os.chmod(folder, 0o755)  # squid drops root for its own user, which must read the files
    port = free_port()
    with open(os.path.join(folder, "passwd"), "w") as passwd:
        passwd.write(f"{user}:{password}\n")
    with open(os.path.join(folder, "squid.conf"), "w") as conf:
        conf.write(f"http_port 127.0.0.1:{port}\npid_filename none\ncache_log /dev/null\n"
                   "access_log none\ncache deny all\nshutdown_lifetime 0 seconds\n"
                   f"auth_param digest program /usr/lib/squid/digest_file_auth {folder}/passwd\n"
                   "auth_param digest children 1 startup=1\nauth_param digest realm keys\n"
                   "acl users proxy_auth REQUIRED\nhttp_access allow users\nhttp_access deny all\n")
    for name in ("passwd", "squid.conf"):
        os.chmod(os.path.join(folder, name), 0o644)
    try:
        with process(["squid", "-N", "-f", os.path.join(folder, "squid.conf")], port, "squid"):
            yield port
    finally:
        shutil.rmtree(folder, ignore_errors=True)


@contextlib.contextmanager
def https_key_service(source_dir, folder):
    """The demo key service over HTTPS with a certificate for 127.0.0.1; yields its URL and
    the certificate, which the client trusts as its root."""
    cert, key = os.path.join(folder, "service.pem"), os.path.join(folder, "service.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True, timeout=GUARD)
    port = free_port()
    script = os.path.join(source_dir, "tools", "keyservice", "keyservice.py")
    with process([sys.executable, script, "--host", "127.0.0.1", "--port", str(port),
                  "--certfile", cert, "--keyfile", key], port, "the key service"):
        yield f"https://127.0.0.1:{port}/tdkeys/xmlserver.php", cert


@contextlib.contextmanager
def file_server(folder):
    """Python's http.server on the folder; yields its base URL."""
    port = free_port()
    with process([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                  "--directory", folder], port, "the PAC file server"):
        yield f"http://127.0.0.1:{port}"


class Desktop:
    """A GNOME session's proxy settings in a key file under a private XDG folder: what
    gsettings writes there, libproxy's GSettings plugin reads in the program."""

    def __init__(self, folder):
        self.env = {key: value for key, value in os.environ.items()
                    if not key.lower().endswith("_proxy") and key not in (
                        "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION")}
        self.env.update({"XDG_CONFIG_HOME": os.path.join(folder, "config"),
                         "XDG_DATA_HOME": os.path.join(folder, "data"),
                         "GSETTINGS_BACKEND": "keyfile", "XDG_CURRENT_DESKTOP": "GNOME",
                         # libproxy 0.4 takes a session for GNOME's by this variable
                         "DESKTOP_SESSION": "gnome"})
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)

    def set(self, schema, key, value):
        subprocess.run(["gsettings", "set", schema, key, value], env=self.env, check=True,
                       timeout=GUARD)

    def proxy(self, mode, **keys):
        """mode "none", "manual" or "auto"; keys as "https_host" for the https schema's host."""
        self.set("org.gnome.system.proxy", "mode", mode)
        for name, value in keys.items():
            group, _, key = name.partition("_")
            schema = "org.gnome.system.proxy" + ("" if group == "proxy" else "." + group)
            self.set(schema, key.replace("_", "-"), str(value))


def run(command, env, guard=GUARD):
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=guard)
    return result.returncode, result.stdout, result.stderr
