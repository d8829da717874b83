#!/usr/bin/env bash
# Checks the Debian packages: builds them (build/deb), runs Debian's package checker lintian
# on both, where any error or warning fails, then builds them once more from a copy of the
# tree in another folder (build/deb-check/tree, removed afterwards) and compares the packages
# byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh deb-check

SOURCE_DATE_EPOCH=$(bash scripts/source-date-epoch.sh)
export SOURCE_DATE_EPOCH
# build-deb.sh ends by naming the packages it made. The second tree lies inside the first:
# a compiler cache that writes paths below a base folder as relative ones (ccache's base_dir)
# then treats both trees alike, as -ffile-prefix-map does without it.
work="$PWD/build/deb-check"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
bash scripts/build-deb.sh | tee "$work/first"
mapfile -t packages < <(grep '\.deb$' "$work/first")
if [[ ${#packages[@]} -eq 0 ]]; then
  echo "check-deb: the build named no package" >&2
  exit 1
fi

# lintian warns that it runs as root, which the test machines are; it is no finding.
echo "lintian ${packages[*]}"
lintian --fail-on error,warning --info "${packages[@]}" \
  2> >(grep -v 'running with root privileges' >&2)

# The copy holds what git tracks and what is new but not ignored, as the commit will; a tree
# without git is copied without its build folders.
copy="$work/tree"
mkdir "$copy"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf - | tar -xf - -C "$copy"
else
  tar --exclude=./build -cf - . | tar -xf - -C "$copy"
fi
echo "building again in $copy"
bash "$copy/scripts/build-deb.sh" | tee "$work/again"
mapfile -t again < <(grep '\.deb$' "$work/again")

status=0
for package in "${packages[@]}"; do
  other="$copy/build/deb/$(basename "$package")"
  if cmp "$package" "$other"; then
    echo "identical: $(basename "$package")"
  else
    status=1
    diff <(dpkg-deb -c "$package") <(dpkg-deb -c "$other") || true
  fi
done
if [[ ${#again[@]} -ne ${#packages[@]} ]]; then
  echo "the second build made ${again[*]}" >&2
  status=1
fi
exit $status
