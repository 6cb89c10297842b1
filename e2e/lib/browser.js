'use strict';
// Debian's Chromium through playwright-core. Never downloads a browser: the executable is the
// system one, and every launch gets a fresh profile that is removed afterwards.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// Without the networking flags Chromium keeps dialling out to a closed network.
const ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// launchBrowser() → { context, newPage(), close() }. newPage() opens a page as a browser that
// has never been to the host would (no cookies), so each test's page gets its own service
// session; pages opened with context.newPage() share the browser's cookies like tabs do.
async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-e2e-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
  });
  return {
    context,
    newPage: async () => {
      await context.clearCookies();
      return context.newPage();
    },
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

module.exports = { launchBrowser, CHROMIUM_ARGS: ARGS };
