#!/usr/bin/env bash
# Installs what is missing, builds the program and tdrpc in build/run, starts the demo key
# service on 127.0.0.1 and opens the program against it; the service stops when the program
# exits. Extra arguments go to the program (for example --key 1001).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display; start it from a desktop session (or under xvfb-run)" >&2
  exit 1
fi
bash scripts/install-deps.sh run

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTD_SANITIZE=OFF \
  -DTD_BUILD_TESTS=OFF >/dev/null
# tdrpc too, so the command-line client is at hand against the same service.
cmake --build "$build" --target tandrel-keys tdrpc -j "$(nproc)"

service=tools/keyservice/keyservice.py
if [[ ! -f "$service" ]]; then
  echo "run: the demo key service $service is missing from this checkout" >&2
  exit 1
fi
ready=$(mktemp)
python3 -u "$service" --host 127.0.0.1 --port 0 >"$ready" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; rm -f "$ready"' EXIT

port=""
for _ in $(seq 100); do  # up to 10 s
  port=$(sed -n 's/^READY \([0-9][0-9]*\)$/\1/p' "$ready")
  [[ -n "$port" ]] && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$port" ]]; then
  echo "run: the demo key service did not start" >&2
  exit 1
fi

echo "demo key service on 127.0.0.1:$port (stops when the program ends)"
echo "tdrpc is $build/tools/tdrpc"
"$build/src/app/tandrel-keys" --service "http://127.0.0.1:$port" "$@"
