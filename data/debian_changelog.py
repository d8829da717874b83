#!/usr/bin/env python3
"""Writes CHANGELOG.md as the package's changelog in Debian's format, to stdout.

  debian_changelog.py CHANGELOG.md PACKAGE "NAME <ADDRESS>"

CHANGELOG.md holds one section per version, newest first: a heading
"## VERSION (YYYY-MM-DD)" and a list of "- " items, whose further lines are indented. Each
version becomes one entry signed by the maintainer on its date; Markdown's backticks go. Any
other heading or text outside a list item is refused, so nothing is lost on the way.
"""
import datetime
import re
import sys
import textwrap

HEADING = re.compile(r"^## (\d+(?:\.\d+)+) \((\d{4}-\d\d-\d\d)\)$")


def read_versions(path):
    versions = []
    with open(path, encoding="utf-8") as changelog:
        lines = changelog.read().splitlines()
    in_preamble = True
    for number, line in enumerate(lines, 1):
        heading = HEADING.match(line)
        if heading:
            in_preamble = False
            date = datetime.date.fromisoformat(heading.group(2))
            versions.append((heading.group(1), date, []))
        elif in_preamble or not line.strip():
            continue
        elif line.startswith("- "):
            versions[-1][2].append(line[2:].strip())
        elif line.startswith("  ") and versions[-1][2]:
            versions[-1][2][-1] += " " + line.strip()
        else:
            raise SystemExit(f"{path}:{number}: neither a version heading nor a list item")
    if not versions or not all(items for _, _, items in versions):
        raise SystemExit(f"{path}: every version needs a heading and at least one item")
    return versions


def debian_entry(package, maintainer, version, date, items):
    lines = [f"{package} ({version}) unstable; urgency=medium", ""]
    for item in items:
        text = item.replace("`", "")
        lines += textwrap.wrap(text, width=78, initial_indent="  * ", subsequent_indent="    ",
                               break_long_words=False, break_on_hyphens=False)
    # RFC 2822 in English whatever the locale: dpkg reads the day and month names.
    day = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")[date.weekday()]
    month = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
             "Dec")[date.month - 1]
    lines += ["", f" -- {maintainer}  {day}, {date.day:02d} {month} {date.year} 00:00:00 +0000"]
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    path, package, maintainer = sys.argv[1:]
    sys.stdout.write("\n".join(debian_entry(package, maintainer, *version)
                               for version in read_versions(path)))


if __name__ == "__main__":
    main()
