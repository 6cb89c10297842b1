#!/usr/bin/env bash
# Installs the three Debian packages of a build tree into a fresh Debian 12 root and checks
# them as an administrator would meet them:
#   packaging/fresh_root_test.sh BUILD_DIR
# - apt installs the packages with the dependencies their Depends name (nothing else is there);
# - every program starts (--help), the unit file verifies with the root's own systemd;
# - the post-install made the quorvel user and /var/lib/quorvel, and enabled nothing;
# - the service, run as that user from the installed options file, migrates a database in
#   /var/lib/quorvel and answers /version;
# - removing the packages (and purging the service) leaves the data directory in place.
# Needs root (chroot) and debootstrap. The minimal Debian root is made once with debootstrap and
# kept as a tarball in ${QUORVEL_CACHE:-~/.cache/quorvel}; each run unpacks a new copy of it.
# Exits 77 (skipped) when not run as root or when the Debian mirror cannot be reached.
set -euo pipefail
build=$(cd "$1" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "fresh root test: needs root for chroot, skipped"; exit 77; }
mirror=${QUORVEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${QUORVEL_CACHE:-$HOME/.cache/quorvel}
base=$cache/bookworm-minbase.tar.gz
work=$(mktemp -d /var/tmp/quorvel-root.XXXXXX)
root=$work/root
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  for m in dev/pts dev proc; do
    mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m" || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "fresh root test: $*" >&2; exit 1; }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }

# Without the mirror there is nothing to install from: that is a machine without the network,
# not a fault of the packages.
if ! curl -fsS --max-time 30 -o /dev/null "$mirror/dists/bookworm/Release"; then
  echo "fresh root test: the Debian mirror $mirror cannot be reached, skipped"
  exit 77
fi

# ---- the fresh root ----
if [ ! -s "$base" ]; then
  command -v debootstrap >/dev/null || fail "debootstrap is not installed (scripts/setup.sh installs it)"
  mkdir -p "$cache"
  echo "making a minimal Debian 12 root with debootstrap (once; kept in $base)"
  debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 \
    || { tail -20 "$work/debootstrap.log"; fail "debootstrap failed"; }
  tar -C "$work/base" -czf "$base.part" . && mv "$base.part" "$base"
  rm -rf "$work/base"
fi
mkdir -p "$root"
tar -C "$root" -xzf "$base"
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
# Maintainer scripts of the packages must not start services in the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"

# ---- the packages ----
debs=$work/debs
(cd "$build" && cpack -G DEB -B "$debs" >/dev/null) || fail "cpack failed"
mkdir -p "$root/tmp/debs"
cp "$debs"/*.deb "$root/tmp/debs/"
in_root apt-get update -q >"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; fail "apt-get update in the root"; }
# systemd comes only to verify the unit; the packages themselves do not need it.
# The names are expanded here, outside the root, and handed to apt as paths inside it.
packages=()
for name in quorvel-server quorvel-web quorvel; do
  deb=$(cd "$root/tmp/debs" && ls "${name}"_*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || fail "cpack made no $name package"
  packages+=("/tmp/debs/$deb")
done
in_root apt-get install -y -q --no-install-recommends systemd "${packages[@]}" \
  >>"$work/apt.log" 2>&1 || { tail -30 "$work/apt.log"; fail "apt-get could not install the packages"; }
echo "installed into a fresh Debian 12 root: $(cd "$root/tmp/debs" && ls | tr '\n' ' ')"

# ---- the programs and the unit ----
for p in quorvel-server quorvel-web quorvel; do
  in_root "/usr/bin/$p" --help >"$work/$p.help" 2>&1 || { cat "$work/$p.help"; fail "$p --help"; }
done
in_root systemd-analyze verify --man=no /usr/lib/systemd/system/quorvel-server.service \
  >"$work/verify.log" 2>&1 || true
if grep -Eiq "(error|invalid|unknown|failed)" "$work/verify.log"; then
  cat "$work/verify.log"; fail "the unit file does not verify"
fi
in_root getent passwd quorvel >/dev/null || fail "the post-install made no quorvel user"
# Owner names are looked up inside the root: the quorvel user exists only there.
[ "$(in_root stat -c %U /var/lib/quorvel)" = quorvel ] || fail "/var/lib/quorvel is not the service's"
[ -e "$root/etc/systemd/system/multi-user.target.wants/quorvel-server.service" ] \
  && fail "the package enabled the service by itself"

# ---- the service as installed ----
port=$((20000 + RANDOM % 20000))
in_root /usr/sbin/runuser -u quorvel -- /usr/bin/quorvel-server migrate \
  --config /etc/quorvel/quorvel-server.conf >"$work/migrate.log" 2>&1 \
  || { cat "$work/migrate.log"; fail "migrate as the quorvel user"; }
# runuser stays as the service's parent and does not pass SIGTERM on, so the service writes its
# own pid (the same number outside the root: there is no pid namespace) and is stopped by it.
in_root /usr/sbin/runuser -u quorvel -- /bin/sh -c \
  'echo $$ >/tmp/quorvel-server.pid; exec /usr/bin/quorvel-server serve "$@"' quorvel-server \
  --config /etc/quorvel/quorvel-server.conf --listen "127.0.0.1:$port" --quiet \
  >"$work/server.log" 2>&1 &
for _ in $(seq 1 50); do
  [ -s "$root/tmp/quorvel-server.pid" ] && break
  sleep 0.1
done
server_pid=$(cat "$root/tmp/quorvel-server.pid" 2>/dev/null) || fail "the service did not start"
for _ in $(seq 1 100); do
  grep -q "listening on" "$work/server.log" && break
  sleep 0.1
done
version=$(curl -fsS "http://127.0.0.1:$port/version") || { cat "$work/server.log"; fail "no answer on /version"; }
echo "installed service answers /version: $version"
kill "$server_pid"
for _ in $(seq 1 100); do
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$server_pid" 2>/dev/null && fail "the service did not stop on SIGTERM"
server_pid=""
wait || true
[ -f "$root/var/lib/quorvel/quorvel.db" ] || fail "the database is not in /var/lib/quorvel"

# ---- removal keeps the data ----
# A clean stop leaves the database whole, its write-ahead log folded back in.
[ ! -s "$root/var/lib/quorvel/quorvel.db-wal" ] || fail "the service left an unmerged write-ahead log"
in_root apt-get purge -y -q quorvel-server quorvel-web quorvel >>"$work/apt.log" 2>&1 \
  || { tail -20 "$work/apt.log"; fail "apt-get purge"; }
[ ! -e "$root/usr/bin/quorvel-server" ] || fail "removal left the program"
[ -f "$root/var/lib/quorvel/quorvel.db" ] || fail "removal deleted the data directory"
echo "removed; /var/lib/quorvel kept: $(ls "$root/var/lib/quorvel" | tr '\n' ' ')"
