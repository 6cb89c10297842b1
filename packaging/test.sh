#!/usr/bin/env bash
# Checks the installed layout and the Debian packages of a build tree:
#   packaging/test.sh BUILD_DIR
# 1. cmake --install into a temporary prefix: programs, desktop entry, metainfo, icons, manual
#    pages, unit file and options file in their places; the desktop entry and the metainfo
#    validate; the programs start (--help).
# 2. cpack builds the three packages; their Depends come from the linked libraries.
# 3. The service package, unpacked into a temporary root: the unit file verifies, the service
#    starts from its options file against a data directory in that root and answers /version,
#    and the maintainer scripts keep the data directory on removal.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "packaging test: $*" >&2; exit 1; }

# ---- 1. install into a prefix ----
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/quorvel bin/quorvel-web bin/quorvel-server \
         share/applications/app.quorvel.Quorvel.desktop \
         share/metainfo/app.quorvel.Quorvel.metainfo.xml \
         share/icons/hicolor/scalable/apps/quorvel.svg \
         share/icons/hicolor/16x16/apps/quorvel.png share/icons/hicolor/256x256/apps/quorvel.png \
         share/man/man1/quorvel.1 share/man/man1/quorvel-web.1 share/man/man1/quorvel-server.1 \
         lib/systemd/system/quorvel-server.service etc/quorvel/quorvel-server.conf; do
  [ -e "$prefix/$f" ] || fail "cmake --install did not put $f in place"
done
desktop-file-validate "$prefix/share/applications/app.quorvel.Quorvel.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/app.quorvel.Quorvel.metainfo.xml" >/dev/null \
  || appstreamcli validate --no-net "$prefix/share/metainfo/app.quorvel.Quorvel.metainfo.xml"
grep -q "^\.SH" "$prefix/share/man/man1/quorvel-server.1" || fail "quorvel-server(1) is empty"
grep -q -- "config\\\\fR FILE" "$prefix/share/man/man1/quorvel-server.1" || fail "quorvel-server(1) lacks the options"
"$prefix/bin/quorvel-server" --help | grep -q "serve" || fail "quorvel-server --help"
"$prefix/bin/quorvel-web" --help >/dev/null || fail "quorvel-web --help"
# The window program answers --help before it needs a display.
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/quorvel" --help | grep -q "Usage: quorvel" \
  || fail "quorvel --help without a display"

# ---- 2. the packages ----
debs=$work/debs
(cd "$build" && cpack -G DEB -B "$debs" >/dev/null) || fail "cpack failed"
for p in quorvel quorvel-web quorvel-server; do
  deb=$(ls "$debs"/${p}_*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || fail "no package $p"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$p: Depends: $depends"
  case $p in
    quorvel) [[ $depends == *libwebkit2gtk-4.1-0* && $depends == *libgtk-3-0* ]] || fail "$p Depends" ;;
    quorvel-web) [[ $depends == *libcurl4* ]] || fail "$p Depends" ;;
    quorvel-server) [[ $depends == *libsqlite3-0* && $depends == *libsodium23* && $depends == *adduser* ]] || fail "$p Depends" ;;
  esac
done
server_deb=$(ls "$debs"/quorvel-server_*.deb)
dpkg-deb -c "$server_deb" | awk '{print $6}' > "$work/contents"
grep -qx "./etc/quorvel/quorvel-server.conf" "$work/contents" || fail "no options file in the package"
grep -qx "./usr/lib/systemd/system/quorvel-server.service" "$work/contents" || fail "no unit in the package"
control=$work/control
dpkg-deb -e "$server_deb" "$control"
grep -qx "/etc/quorvel/quorvel-server.conf" "$control/conffiles" || fail "the options file is not a conffile"
grep -q "adduser --system" "$control/postinst" || fail "postinst does not create the user"
if grep -v "^#" "$control/postinst" | grep -Eq "systemctl (enable|start)"; then fail "postinst must enable nothing"; fi
sh -n "$control/postinst" && sh -n "$control/postrm"

# ---- 3. the service from its package, in a temporary root ----
root=$work/root
dpkg-deb -x "$server_deb" "$root"
if command -v systemd-analyze >/dev/null 2>&1; then
  # Verified against this machine's systemd, with the programs where the package put them.
  sed "s|/usr/bin/quorvel-server|$root/usr/bin/quorvel-server|g" \
    "$root/usr/lib/systemd/system/quorvel-server.service" > "$work/quorvel-server.service"
  systemd-analyze verify --man=no "$work/quorvel-server.service" 2>&1 \
    | grep -v "^$" | tee "$work/verify.log" || true
  if grep -Eiq "(error|invalid|unknown|failed)" "$work/verify.log"; then fail "the unit file does not verify"; fi
fi
mkdir -p "$root/var/lib/quorvel"
port=$((20000 + RANDOM % 20000))
sed -e "s|/var/lib/quorvel|$root/var/lib/quorvel|g" -e "s|^listen .*|listen 127.0.0.1:$port|" \
  "$root/etc/quorvel/quorvel-server.conf" > "$work/quorvel-server.conf"
"$root/usr/bin/quorvel-server" migrate --config "$work/quorvel-server.conf" >/dev/null
"$root/usr/bin/quorvel-server" serve --config "$work/quorvel-server.conf" --quiet >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  grep -q "listening on" "$work/server.log" && break
  sleep 0.1
done
version=$(curl -fsS "http://127.0.0.1:$port/version") || { cat "$work/server.log"; fail "no answer on /version"; }
echo "service from the package answers /version: $version"
kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""
[ -f "$root/var/lib/quorvel/quorvel.db" ] || fail "the database is not in the data directory"
# Removal keeps the data: postrm touches nothing under /var/lib/quorvel.
if grep -q "/var/lib/quorvel" "$control/postrm" | grep -q "rm "; then fail "postrm removes data"; fi
