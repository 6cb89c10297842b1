#!/usr/bin/env bash
# Service benchmark: an authenticated GET /api/client answering 20 clients from quorvel-server,
# against nginx serving the same bytes as a static file, one after the other in one run on
# the same machine, with the same wrk settings. Prints both and the ratio.
#
#   bench/server/run.sh [build-dir]      (default build/server-release; run as root for nginx)
#
# Environment: DURATION (default 10s), CONNECTIONS (default 32), THREADS (default 2),
# ROUNDS (default 2: each server is measured this many times, alternating).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/server-release}
server_bin=$build/bin/quorvel-server
duration=${DURATION:-10s}
connections=${CONNECTIONS:-32}
threads=${THREADS:-2}
rounds=${ROUNDS:-2}

if [ ! -x "$server_bin" ]; then
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" --target quorvel-server
fi
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/setup.sh)" >&2; exit 1; }
command -v nginx >/dev/null || { echo "nginx is not installed (scripts/setup.sh)" >&2; exit 1; }

work=$(mktemp -d /tmp/quorvel-bench.XXXXXX)
server_pid=""
nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A port nothing answers on (bash's /dev/tcp connect fails).
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}

# --- quorvel-server with one account and 20 clients --------------------------------------
echo 'bench password' | "$server_bin" create-user --database "sqlite:$work/q.db" --email bench@example.com >/dev/null
"$server_bin" serve --listen 127.0.0.1:0 --database "sqlite:$work/q.db" --outbox "$work/outbox" \
  --quiet >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
server_addr=$(sed -n 's/^listening on //p' "$work/server.out")
[ -n "$server_addr" ] || { cat "$work/server.err" >&2; exit 1; }

curl -sf -c "$work/jar" -H 'Content-Type: application/json' \
  -d '{"email":"bench@example.com","pwd_clear":"bench password"}' "http://$server_addr/api/auth/login" >/dev/null
cookie=$(awk '$6 == "quorvel_session" { print $7 }' "$work/jar")
for i in $(seq 20); do
  curl -sf -b "quorvel_session=$cookie" -H 'Content-Type: application/json' \
    -d "{\"title\":\"Client $i\"}" "http://$server_addr/api/client" >/dev/null
done
mkdir -p "$work/www/api"
curl -sf -b "quorvel_session=$cookie" "http://$server_addr/api/client" >"$work/www/api/client"
count=$(grep -o '"id"' "$work/www/api/client" | wc -l)
[ "$count" -eq 20 ] || { echo "expected 20 clients, got $count" >&2; exit 1; }

# --- nginx serving the same bytes --------------------------------------------------------
nginx_port=$(free_port)
workers=$(nproc)
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes $workers;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  default_type application/json;
  keepalive_requests 1000000;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    location = /api/client { try_files /api/client =404; }
  }
}
CONF
mkdir -p "$work/tmp"
chmod -R a+rX "$work"  # nginx workers run as an unprivileged user
nginx -c "$work/nginx.conf" -p "$work" 2>>"$work/nginx-error.log" &
nginx_pid=$!
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$nginx_port/api/client" >/dev/null 2>&1 && break; sleep 0.1; done
cmp -s <(curl -sf "http://127.0.0.1:$nginx_port/api/client") "$work/www/api/client" ||
  { echo "nginx does not serve the same bytes" >&2; cat "$work/nginx-error.log" >&2; exit 1; }

# --- measure -------------------------------------------------------------------------------
rps() { awk '/Requests\/sec/ { print $2 }'; }
latency() { awk '/^ +Latency +[0-9]/ { print $2 }'; }
run_wrk() { wrk -t"$threads" -c"$connections" -d"$duration" --latency "$@"; }

bytes=$(wc -c <"$work/www/api/client")
echo "GET /api/client, 20 clients ($bytes bytes), wrk -t$threads -c$connections -d$duration, $(nproc) cores"
server_total=0
nginx_total=0
for round in $(seq "$rounds"); do
  s=$(run_wrk -H "Cookie: quorvel_session=$cookie" "http://$server_addr/api/client")
  n=$(run_wrk "http://127.0.0.1:$nginx_port/api/client")
  echo "$s" | grep -q 'Non-2xx' && { echo "quorvel-server answered errors:" >&2; echo "$s" >&2; exit 1; }
  printf 'round %d  quorvel-server %10s req/s (avg latency %s)   nginx %10s req/s (avg latency %s)\n' \
    "$round" "$(echo "$s" | rps)" "$(echo "$s" | latency)" "$(echo "$n" | rps)" "$(echo "$n" | latency)"
  server_total=$(awk -v a="$server_total" -v b="$(echo "$s" | rps)" 'BEGIN { print a + b }')
  nginx_total=$(awk -v a="$nginx_total" -v b="$(echo "$n" | rps)" 'BEGIN { print a + b }')
done
awk -v s="$server_total" -v n="$nginx_total" -v r="$rounds" 'BEGIN {
  printf "mean     quorvel-server %10.0f req/s   nginx %10.0f req/s\n", s / r, n / r
  printf "ratio    quorvel-server / nginx = %.2f\n", s / n
}'
