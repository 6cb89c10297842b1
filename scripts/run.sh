#!/usr/bin/env bash
# Runs Quorvel on this machine: the service on an embedded SQLite database, and the
# application in a desktop window (or, without a display, served to a browser).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
bin=build/release/bin
data=${QUORVEL_DATA:-$HOME/.local/share/quorvel}
mkdir -p "$data/outbox"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM

if [ -x "$bin/quorvel-server" ]; then
  "$bin/quorvel-server" serve --listen 127.0.0.1:8787 \
    --database "sqlite:$data/quorvel.db" --outbox "$data/outbox" --first-user &
  pids+=($!)
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/quorvel" ]; then
  "$bin/quorvel"
elif [ -x "$bin/quorvel-web" ]; then
  echo "No display: open http://127.0.0.1:8080/ in a browser."
  "$bin/quorvel-web" --listen 127.0.0.1:8080
elif ((${#pids[@]})); then
  echo "The service runs on http://127.0.0.1:8787 (Ctrl+C stops it)."
  wait
else
  echo "Nothing to run yet: the build produced no program." >&2
  exit 1
fi
