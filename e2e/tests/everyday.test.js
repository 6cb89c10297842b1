'use strict';
// Everyday sign-in and outage journeys in Chromium against a real quorvel-server: Enter signs
// in, too many failed sign-ins say how long to wait (not that the password is wrong), and while
// the service is down one banner says so, logout still signs this browser out, and the banner
// goes once the service answers again.
const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useWebHost } = require('../lib/web');
const { startService } = require('../lib/service');

const host = useWebHost(process.env.QUORVEL_WEB);
let service;
const PASSWORD = 'keto-plan-42';
const TIMEOUT = 10000;
const BANNER = 'Cannot reach the Quorvel service — changes are not being saved. Retrying…';

const start = () => startService(process.env.QUORVEL_SERVER, process.env.QUORVEL_SERVICE_URL);

before(async () => {
  service = await start();
  for (const who of ['enter', 'locked', 'outage']) await service.createUser(`${who}@example.com`, PASSWORD);
});
after(async () => {
  if (service) await service.stop();
});

async function signInPage() {
  const page = await host.browser.newPage();
  await page.goto(host.url + '/client');
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  return page;
}

const errorText = (page) => page.locator('#auth div.error').textContent({ timeout: TIMEOUT });

test('Enter in the password field signs in', async () => {
  const page = await signInPage();
  await page.fill('input#email', 'enter@example.com');
  await page.fill('input#password', PASSWORD);
  await page.press('input#password', 'Enter');
  await page.locator('button.logout-btn').waitFor({ timeout: TIMEOUT });
  await page.close();
});

test('too many failed sign-ins say how long to wait, even with the right password', async () => {
  const page = await signInPage();
  // One failure in the page shows the usual message...
  await page.fill('input#email', 'locked@example.com');
  await page.fill('input#password', 'wrong-0');
  await page.press('input#email', 'Enter');
  assert.match((await errorText(page)).trim(), /Invalid email or password$/);
  // ...then the account is pushed past its limit directly (the page would show the same text
  // for each failure, with nothing to wait on between them).
  let status = 0;
  for (let i = 1; i < 10 && status !== 429; i++) {
    const answer = await fetch(service.url + '/api/auth/login', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'locked@example.com', pwd_clear: 'wrong-' + i }),
    });
    status = answer.status;
    if (status === 429) assert.ok(Number(answer.headers.get('retry-after')) > 0, 'Retry-After');
  }
  assert.equal(status, 429);
  // The right password is refused for now, and the message says why instead of calling it wrong.
  await page.fill('input#password', PASSWORD);
  await page.click('#auth .form-actions button');
  const tooMany = /Too many failed sign-ins\. Try again in (\d+) minutes?\.$/;
  await page.locator('#auth div.error', { hasText: 'Too many failed sign-ins' }).waitFor({ timeout: TIMEOUT });
  const message = (await errorText(page)).trim();
  assert.match(message, tooMany);
  const minutes = Number(message.match(tooMany)[1]);
  assert.ok(minutes >= 1 && minutes <= 15, `waits ${minutes} minutes`);
  assert.equal(await page.locator('button.logout-btn').count(), 0);
  await page.close();
});

test('while the service is down a banner says so and logout still signs out', async () => {
  const page = await signInPage();
  await page.fill('input#email', 'outage@example.com');
  await page.fill('input#password', PASSWORD);
  await page.click('#auth .form-actions button');
  await page.locator('.client-create-form').waitFor({ timeout: TIMEOUT });
  assert.equal(await page.locator('.service-banner').count(), 0);

  await service.stop();
  service = null;
  await page.fill('.client-create-form input#title', 'Ann');
  await page.click('.client-create-form button[type=submit]');
  const banner = page.locator('.service-banner');
  await banner.waitFor({ timeout: TIMEOUT });
  assert.equal((await banner.textContent()).trim(), BANNER);
  assert.equal(await banner.count(), 1, 'one banner, not one per failed form');

  await page.click('button.logout-btn');
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  assert.match(await page.locator('.session-notice').textContent(), /^Signed out on this computer\./);

  // Back up: the banner goes with the next answer (its probe runs every few seconds).
  service = await start();
  await banner.waitFor({ state: 'detached', timeout: 15000 });
  await page.close();
});
