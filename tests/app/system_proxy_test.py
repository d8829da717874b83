#!/usr/bin/env python3
"""The system's proxy as the program finds it through libproxy, in a desktop of the test's
own: GNOME's settings by hand, a PAC file served from the loopback (libproxy's PAC plugin),
one that fails to run, a PAC server that never answers, and the environment. A direct answer where a proxy is set fails the
test, as libproxy gives one when its plugins are missing. Last, the start-up check with only
the desktop's proxy set reaches the key service over HTTPS through squid with Digest
authentication.

Usage: system_proxy_test.py PROXY_PROBE SOURCE_DIR
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile

from proxy_peers import (GUARD, Desktop, file_server, https_key_service, run, squid_with_digest,
                         stop)

URL = "https://keys.example:443/tdkeys/xmlserver.php"
GOOD_PAC = 'function FindProxyForURL(url, host) { return "PROXY 10.9.9.9:8080; DIRECT"; }\n'
BROKEN_PAC = "function FindProxyForURL(url, host) { return ; ( }\n"


def program_through_pac(program, desktop, folder, base):
    """The program's first connection goes to the PAC's proxy; returns what went wrong."""
    with socket.socket() as proxy:
        proxy.bind(("127.0.0.1", 0))
        proxy.listen(4)
        proxy.settimeout(GUARD)
        with open(os.path.join(folder, "program.pac"), "w") as pac:
            pac.write('function FindProxyForURL(url, host) '
                      f'{{ return "PROXY 127.0.0.1:{proxy.getsockname()[1]}"; }}\n')
        desktop.proxy("auto", proxy_autoconfig_url=f"{base}/program.pac")
        child = subprocess.Popen([program, "--service", "https://keys.example.com/"],
                                 env={**desktop.env, "QT_QPA_PLATFORM": "offscreen"},
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            try:
                connection, _ = proxy.accept()
            except socket.timeout:
                return "the program never came to the PAC's proxy"
            with connection:
                connection.settimeout(GUARD)
                request = connection.recv(200).split(b"\r\n")[0]
            if request != b"CONNECT keys.example.com:443 HTTP/1.0":
                return f"the proxy was asked {request!r}"
            child.send_signal(signal.SIGTERM)
            status = child.wait(GUARD)
            return None if status == 0 else f"the program ended with {status}: " + \
                child.stderr.read().decode(errors="replace")[-1500:]
        finally:
            if child.poll() is None:
                stop(child)


def main():
    probe, source_dir, program = sys.argv[1:4]
    failures = []

    def expect(what, env, line, limit_ms=30000):
        status, output, errors = run([probe, "lookup", URL, str(limit_ms)], env)
        if status != 0 or output.strip() != line:
            failures.append(f"{what}: wanted {line!r}, got {output.strip()!r} (status {status})"
                            f" {errors[-400:]}")

    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "good.pac"), "w") as pac:
            pac.write(GOOD_PAC)
        with open(os.path.join(folder, "broken.pac"), "w") as pac:
            pac.write(BROKEN_PAC)
        desktop = Desktop(os.path.join(folder, "desktop"))

        desktop.proxy("manual", https_host="10.0.0.5", https_port=3128)
        expect("GNOME's settings", desktop.env,
               "System proxy 10.0.0.5:3128, from the desktop settings")
        with file_server(folder) as base:
            desktop.proxy("auto", proxy_autoconfig_url=f"{base}/good.pac")
            expect("a PAC file", desktop.env,
                   "System proxy 10.9.9.9:8080, from the automatic configuration (PAC)")
            desktop.proxy("auto", proxy_autoconfig_url=f"{base}/broken.pac")
            expect("a PAC file that fails", desktop.env,
                   "No proxy: direct connection\n"
                   "(the automatic configuration (PAC) could not be run)")
            fault = program_through_pac(program, desktop, folder, base)
            if fault:
                failures.append(f"the program with a PAC file: {fault}")
        # A PAC server that takes the connection and never answers: libproxy would wait for
        # ever; the lookup gives up at its limit and the connection goes direct.
        with socket.socket() as silent:
            silent.bind(("127.0.0.1", 0))
            silent.listen(4)
            desktop.proxy("auto", proxy_autoconfig_url=f"http://127.0.0.1:{silent.getsockname()[1]}/")
            expect("a PAC server that never answers", desktop.env,
                   "No proxy: direct connection\n"
                   "(the automatic configuration (PAC) could not be run)", limit_ms=500)
        outside = {key: value for key, value in desktop.env.items() if key != "DESKTOP_SESSION"}
        expect("the environment", {**outside, "https_proxy": "http://10.1.2.3:8080"},
               "System proxy 10.1.2.3:8080, from the environment")
        desktop.proxy("none")
        expect("no proxy", desktop.env, "No proxy: direct connection")

        # Only the desktop's proxy, which asks for Digest authentication: the check goes
        # through it to the service over HTTPS.
        # "@" comes percent-encoded in libproxy's answer. (squid's password file takes no ":".)
        with squid_with_digest("anna", "pw@4711") as squid, \
                https_key_service(source_dir, folder) as (service, root):
            # GNOME leaves the loopback out of its proxy by default; this service lives there.
            desktop.set("org.gnome.system.proxy", "ignore-hosts", "[]")
            desktop.proxy("manual", https_host="127.0.0.1", https_port=squid,
                          http_use_authentication="true", http_authentication_user="anna",
                          http_authentication_password="pw@4711")
            status, output, errors = run([probe, "check", service, root], desktop.env)
            if status != 0 or f"System proxy 127.0.0.1:{squid}, from the desktop" not in output:
                failures.append(f"the check through the desktop's proxy: {output} {errors[-800:]}")
            desktop.set("org.gnome.system.proxy.http", "authentication-password", "wrong")
            status, output, errors = run([probe, "check", service, root], desktop.env)
            if status == 0 or "407" not in output:
                failures.append(f"a wrong proxy password passed: {output} {errors[-800:]}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
