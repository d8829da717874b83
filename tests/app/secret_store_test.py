#!/usr/bin/env python3
"""Remembered proxy settings with a real secret service: gnome-keyring-daemon on a private
D-Bus session bus (dbus-run-session), its keyring unlocked with a test password. One start of
the program logic remembers the proxy; the next ones load it, reach the key service over
HTTPS through squid with Digest authentication with nothing typed, and forget it. The password
is in no file under the test's XDG folders. Without a secret service the rest is remembered
and the note says the password is not.

Usage: secret_store_test.py PROXY_PROBE SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile

from proxy_peers import GUARD, https_key_service, run, squid_with_digest, stop, wait_until

PASSWORD = "pw-Kq7-unique-4711"
KEYRING_PASSWORD = "test-keyring-password"


def files_holding(folder, data):
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as file:
                    if data in file.read():
                        found.append(path)
    return found


def secret_service_ready(env):
    result = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
         "string:org.freedesktop.secrets"], env=env, capture_output=True, text=True, timeout=GUARD)
    return "boolean true" in result.stdout


def inside(probe, source_dir):
    failures = []

    def check(condition, what, output=""):
        if not condition:
            failures.append(f"{what}: {output}")

    with tempfile.TemporaryDirectory() as folder:
        env = {key: value for key, value in os.environ.items()
               if not key.lower().endswith("_proxy")
               and key not in ("DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION")}
        for name in ("config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(folder, name), mode=0o700)
        env.update({"XDG_CONFIG_HOME": os.path.join(folder, "config"),
                    "XDG_DATA_HOME": os.path.join(folder, "data"),
                    "XDG_CACHE_HOME": os.path.join(folder, "cache"),
                    "XDG_RUNTIME_DIR": os.path.join(folder, "runtime"),
                    "HOME": folder, "XDG_CURRENT_DESKTOP": "GNOME"})
        settings_file = os.path.join(folder, "config", "tandrel-keys", "tandrel-keys.conf")

        # No secret service at all: the rest is kept, the note says the password is not.
        nobody = {**env, "DBUS_SESSION_BUS_ADDRESS": f"unix:path={folder}/no-bus"}
        status, output, errors = run([probe, "remember", "127.0.0.1", "3128", "anna", PASSWORD],
                                     nobody)
        check(status == 1 and "not the password" in output, "without a secret service",
              output + errors[-600:])
        check(not files_holding(folder, PASSWORD.encode()), "the password in a file")
        os.remove(settings_file)

        keyring = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            keyring.stdin.write(KEYRING_PASSWORD.encode())
            keyring.stdin.close()
            wait_until(lambda: secret_service_ready(env) or keyring.poll() is not None,
                       "the secret service")
            check(keyring.poll() is None, "gnome-keyring-daemon ended")
            with squid_with_digest("anna", PASSWORD) as squid, \
                    https_key_service(source_dir, folder) as (service, root):
                status, output, errors = run(
                    [probe, "remember", "127.0.0.1", str(squid), "anna", PASSWORD], env)
                check(status == 0 and "secret store" in output, "remember", output + errors[-600:])

                # The next start: nothing typed, all of it back.
                status, output, errors = run([probe, "load"], env)
                check(status == 0 and f"password={PASSWORD}\n" in output, "load after a restart",
                      output + errors[-600:])
                status, output, errors = run([probe, "check", service, root], env)
                check(status == 0 and f"remembered proxy 127.0.0.1:{squid}" in output
                      and "reachable" in output, "the check with remembered settings",
                      output + errors[-600:])
                with open(settings_file, "rb") as file:
                    check(b"anna" in file.read(), "the user name in the settings file")
                check(not files_holding(folder, PASSWORD.encode()), "the password in a file",
                      str(files_holding(folder, PASSWORD.encode())))

                # Forget: the file's entries go, and so does the secret (entries written back
                # by hand find no password).
                status, output, errors = run([probe, "forget"], env)
                check(status == 0, "forget", output + errors[-600:])
                status, output, _ = run([probe, "load"], env)
                check(status == 1 and "host=" not in output, "load after forget", output)
                with open(settings_file, "a") as file:
                    file.write("[proxy]\nuse-proxy=true\nhost=127.0.0.1\nport=3128\n"
                               "use-authorization=true\nuser-name=anna\n")
                status, output, _ = run([probe, "load"], env)
                check(status == 0 and "password=\n" in output, "the secret after forget", output)
        finally:
            stop(keyring)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


def main():
    if sys.argv[1] == "--inside":
        return inside(*sys.argv[2:4])
    # A session bus of the test's own, gone with the run.
    return subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                           "--inside", *sys.argv[1:3]], timeout=240).returncode


if __name__ == "__main__":
    sys.exit(main())
