#!/usr/bin/env bash
# Installs the pinned npm packages once per test run: skipped when node_modules already matches
# package-lock.json (npm writes node_modules/.package-lock.json as its own record of the tree).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -f node_modules/.package-lock.json ] && [ -d node_modules/playwright-core ] &&
   [ node_modules/.package-lock.json -nt package-lock.json ]; then
  echo "e2e: node_modules is up to date"
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error
