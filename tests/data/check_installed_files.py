#!/usr/bin/env python3
"""Checks of the files `cmake --install` puts in place.

  check_installed_files.py install-tree --cmake CMAKE --build DIR --bindir D --datadir D
      --mandir D --help-dir-from-bindir D --app-id ID --version V
    Installs the build into a scratch prefix and checks the layout: the programs run and
    name the version, the help file lies where the installed program looks for it, the icon
    is the hicolor theme's, the manual pages (compressed) and the completion name every option
    of the programs' --help, the licence and changelog are there, and (with TD_APPSTREAMCLI
    set) the AppStream data validates with its desktop entry and icon.
  check_installed_files.py release --version V --date YYYY-MM-DD --changelog CHANGELOG.md
      --debian-changelog FILE --metainfo FILE --cpack-config FILE --man PAGE...
    Checks that every place that names the release names the one version and date: the
    newest CHANGELOG.md entry, the package's changelog, the AppStream release, the package
    version and the manual pages' titles.
  check_installed_files.py silent PROGRAM ARGUMENTS...
    Runs a validator that prints nothing when it has nothing to say; any output fails.
  check_installed_files.py man-page MAN PAGE
    Formats the page with every warning on; any warning fails.
"""
import argparse
import datetime
import email.utils
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def run(argv, **options):
    return subprocess.run(argv, capture_output=True, text=True, timeout=60, **options)


def long_options(help_text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", help_text))


def man_page_options(path):
    with gzip.open(path, "rt", encoding="utf-8") as page:
        text = page.read()
    return long_options(text.replace("\\-", "-"))


def completion_options(path, program):
    script = f'source "{path}"; COMP_WORDS=({program} --); COMP_CWORD=1; _{program}; ' \
             'printf "%s\\n" "${COMPREPLY[@]}"'
    result = run(["bash", "-c", script])
    check(result.returncode == 0, f"the completion failed: {result.stderr}")
    return set(result.stdout.split())


def png_size(path):
    with open(path, "rb") as image:
        head = image.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG")
    return struct.unpack(">II", head[16:24])


def install_tree(arguments):
    prefix = tempfile.mkdtemp(prefix="td_install_")
    try:
        result = run([arguments.cmake, "--install", arguments.build, "--prefix", prefix])
        check(result.returncode == 0, "cmake --install failed:\n" + result.stdout + result.stderr)
        if failures:
            return
        bindir = os.path.join(prefix, arguments.bindir)
        datadir = os.path.join(prefix, arguments.datadir)
        mandir = os.path.join(prefix, arguments.mandir)
        files = {
            "program": os.path.join(bindir, "tandrel-keys"),
            "tdrpc": os.path.join(bindir, "tdrpc"),
            "help": os.path.normpath(os.path.join(bindir, arguments.help_dir_from_bindir,
                                                  "tandrel-keys-help.html")),
            "desktop": os.path.join(datadir, "applications", arguments.app_id + ".desktop"),
            "metainfo": os.path.join(datadir, "metainfo", arguments.app_id + ".metainfo.xml"),
            "svg": os.path.join(datadir, "icons/hicolor/scalable/apps/tandrel-keys.svg"),
            "png": os.path.join(datadir, "icons/hicolor/256x256/apps/tandrel-keys.png"),
            "man program": os.path.join(mandir, "man1/tandrel-keys.1.gz"),
            "man tdrpc": os.path.join(mandir, "man1/tdrpc.1.gz"),
            "completion": os.path.join(datadir, "bash-completion/completions/tdrpc"),
            "copyright": os.path.join(datadir, "doc/tandrel-keys/copyright"),
            "changelog": os.path.join(datadir, "doc/tandrel-keys/changelog.gz"),
        }
        for what, path in files.items():
            check(os.path.isfile(path), f"the {what} file is not at {path}")
        if failures:
            return

        environment = {key: value for key, value in os.environ.items()
                       if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        version = run([files["tdrpc"], "--version"])
        check(version.stdout == f"tdrpc {arguments.version}\n", f"tdrpc --version: {version}")
        program_version = run([files["program"], "--version"], env=environment)
        check(program_version.stdout.endswith(f" {arguments.version}\n"),
              f"tandrel-keys --version: {program_version}")

        check(png_size(files["png"]) == (256, 256), "the PNG icon is not 256 by 256")
        svg = ElementTree.parse(files["svg"]).getroot()
        check(svg.tag == "{http://www.w3.org/2000/svg}svg", "the SVG icon is no SVG document")
        with open(files["desktop"], encoding="utf-8") as entry:
            desktop = dict(line.strip().split("=", 1) for line in entry if "=" in line)
        check(desktop.get("Icon") == "tandrel-keys", "the menu entry names another icon")
        check(desktop.get("Exec", "").split()[0] == "tandrel-keys",
              "the menu entry starts another program")

        tdrpc_help = run([files["tdrpc"], "--help"]).stdout
        program_help = run([files["program"], "--help"], env=environment).stdout
        for page, help_text in ((files["man tdrpc"], tdrpc_help),
                                (files["man program"], program_help)):
            missing = long_options(help_text) - man_page_options(page)
            check(not missing, f"{os.path.basename(page)} lacks {sorted(missing)}")
        completed = completion_options(files["completion"], "tdrpc")
        check(completed == long_options(tdrpc_help),
              f"the completion offers {sorted(completed)}, tdrpc --help lists "
              f"{sorted(long_options(tdrpc_help))}")

        appstreamcli = os.environ.get("TD_APPSTREAMCLI")
        if appstreamcli:
            tree = run([appstreamcli, "validate-tree", "--no-net", "--explain", prefix])
            check(tree.returncode == 0, "appstreamcli validate-tree:\n" + tree.stdout + tree.stderr)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


def release(arguments):
    version, date = arguments.version, arguments.date
    with open(arguments.changelog, encoding="utf-8") as changelog:
        newest = re.search(r"^## (\S+) \((\S+)\)$", changelog.read(), re.MULTILINE)
    check(newest and newest.groups() == (version, date),
          f"the newest CHANGELOG.md entry is {newest and newest.group(0)}, not {version} of {date}")

    with open(arguments.debian_changelog, encoding="utf-8") as changelog:
        text = changelog.read()
    head = re.match(r"tandrel-keys \((\S+)\) ", text)
    check(head and head.group(1) == version, f"the package's changelog starts with {text[:40]!r}")
    signed = re.search(r"^ -- .+?  (.+)$", text, re.MULTILINE)
    signed_date = signed and email.utils.parsedate_to_datetime(signed.group(1)).date()
    check(signed_date == datetime.date.fromisoformat(date),
          f"the package's changelog is signed on {signed_date}")

    releases = ElementTree.parse(arguments.metainfo).getroot().findall("releases/release")
    check([(item.get("version"), item.get("date")) for item in releases[:1]] == [(version, date)],
          "the AppStream data's newest release is "
          f"{[(item.get('version'), item.get('date')) for item in releases[:1]]}")

    with open(arguments.cpack_config, encoding="utf-8") as config:
        package = re.search(r'^set\(CPACK_PACKAGE_VERSION "(.*)"\)$', config.read(), re.MULTILINE)
    check(package and package.group(1) == version,
          f"the package's version is {package and package.group(1)}")

    for page in arguments.man:
        with open(page, encoding="utf-8") as source:
            title = source.readline().replace("\\-", "-")
        fields = re.match(r'\.TH \S+ 1 (\S+) "\S+ (\S+)"', title)
        check(fields and fields.groups() == (date, version),
              f"{os.path.basename(page)}'s title is {title.strip()}")


def silent(argv):
    result = run(argv)
    output = (result.stdout + result.stderr).strip()
    check(result.returncode == 0 and not output,
          f"{os.path.basename(argv[0])} (status {result.returncode}):\n{output}")


def man_page(man, page):
    environment = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    result = run([man, "--warnings", "-l", page], env=environment)
    check(result.returncode == 0 and not result.stderr.strip() and result.stdout.strip(),
          f"man --warnings -l {page} (status {result.returncode}):\n{result.stderr}")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "silent":
        silent(sys.argv[2:])
    elif len(sys.argv) == 4 and sys.argv[1] == "man-page":
        man_page(sys.argv[2], sys.argv[3])
    elif len(sys.argv) > 1 and sys.argv[1] == "release":
        parser = argparse.ArgumentParser()
        parser.add_argument("command")
        for option in ("version", "date", "changelog", "debian-changelog", "metainfo",
                       "cpack-config"):
            parser.add_argument("--" + option, required=True)
        parser.add_argument("--man", nargs="+", required=True)
        release(parser.parse_args())
    else:
        parser = argparse.ArgumentParser()
        parser.add_argument("command", choices=["install-tree"])
        for option in ("cmake", "build", "bindir", "datadir", "mandir", "help-dir-from-bindir",
                       "app-id", "version"):
            parser.add_argument("--" + option, required=True)
        install_tree(parser.parse_args())
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
