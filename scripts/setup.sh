#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: when everything is
# present it only checks and returns; `apt-get update` runs only when something is missing.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config clang lld libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  nlohmann-json3-dev libhowardhinnant-date-dev libsqlite3-dev libpq-dev libsodium-dev
  libboost1.81-dev libcurl4-openssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libeigen3-dev coinor-libcbc-dev coinor-libclp-dev libglpk-dev
  # runtime tools for tests, end-to-end and benchmarks
  sqlite3 xvfb xauth x11-utils chromium nodejs wrk nginx-light curl ca-certificates
  # packaging: manual pages from --help, desktop entry and metainfo checks, unit file checks
  help2man desktop-file-utils appstream systemd dpkg-dev fakeroot debootstrap
  # fonts the pages need: colour emoji (recipe type labels, marks), wide script coverage and
  # Chinese, Japanese and Korean names (the Droid fallback: small, unlike the full Noto CJK set)
  fonts-noto-color-emoji fonts-dejavu-core fonts-noto-core fonts-droid-fallback
  python3-aiosmtpd
  # (a PostgreSQL server is not needed until that backend exists; libpq-dev above is the client)
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm ships with Debian's nodejs only as a separate package; some machines carry a node
# with its own npm. Install Debian's npm only when there is none.
if ! command -v npm >/dev/null 2>&1; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends npm
fi
