#!/usr/bin/env bash
# Makes docs/main-window.png: the main window after a Download of dongle 65535 from the demo
# key service, drawn by the program's own window code under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/screenshot
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTD_SANITIZE=OFF >/dev/null
cmake --build "$build" --target make_screenshot -j 2

ready=$(mktemp)
exec 3>"$ready.display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
python3 -u tools/keyservice/keyservice.py --host 127.0.0.1 --port 0 >"$ready" &
service_pid=$!
trap 'kill "$service_pid" "$xvfb_pid" 2>/dev/null || true; rm -f "$ready" "$ready.display"' EXIT

port="" display=""
for _ in $(seq 100); do
  port=$(sed -n 's/^READY \([0-9][0-9]*\)$/\1/p' "$ready")
  display=$(head -n1 "$ready.display")
  [[ -n "$port" && -n "$display" ]] && break
  sleep 0.1
done
[[ -n "$port" && -n "$display" ]] || { echo "screenshot: Xvfb or the key service did not start" >&2; exit 1; }

DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$build/tests/app/make_screenshot" "$port" 65535 docs/main-window.png
echo "wrote docs/main-window.png"
