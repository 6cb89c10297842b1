'use strict';
// Signing in and working on clients: quorvel-web in Chromium against a real quorvel-server on a
// temporary database. Every test opens its own page, which is its own application instance
// with its own session.
const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useWebHost } = require('../lib/web');
const { startService } = require('../lib/service');

const host = useWebHost(process.env.QUORVEL_WEB);
let service;
const EMAIL = 'dana@example.com';
const PASSWORD = 'keto-plan-42';

before(async () => {
  service = await startService(process.env.QUORVEL_SERVER, process.env.QUORVEL_SERVICE_URL);
  await service.createUser(EMAIL, PASSWORD);
});
after(async () => {
  if (service) await service.stop();
});

const TIMEOUT = 10000;

async function openSignInPage(path) {
  const page = await host.browser.newPage();
  await page.goto(host.url + path);
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  return page;
}

async function signIn(page, password = PASSWORD) {
  await page.fill('input#email', EMAIL);
  await page.fill('input#password', password);
  await page.click('#auth .form-actions button');
}

async function selectorState(page) {
  return page.evaluate(() => {
    const select = document.querySelector('select.client-selector');
    if (!select) return null;
    return { value: select.value, options: [...select.options].map((o) => o.textContent) };
  });
}

async function waitForSelector(page, value, options) {
  await page.waitForFunction(
    ([v, o]) => {
      const s = document.querySelector('select.client-selector');
      return s && s.value === v && JSON.stringify([...s.options].map((x) => x.textContent)) === JSON.stringify(o);
    },
    [value, options], { timeout: TIMEOUT });
}

async function heading(page, text) {
  await page.locator('.client-header h1', { hasText: text }).waitFor({ timeout: TIMEOUT });
  assert.equal(await page.textContent('.client-header h1'), text);
}

test('a wrong password is refused, then the right one opens the requested page', async () => {
  const page = await openSignInPage('/client');
  await signIn(page, 'not-the-password');
  const error = page.locator('#auth div.error');
  await error.waitFor({ timeout: TIMEOUT });
  assert.equal(await error.textContent(), 'Generic Error: Invalid email or password');
  assert.equal(await page.inputValue('input#email'), EMAIL, 'what was typed stays');

  await page.fill('input#password', PASSWORD);
  await page.click('#auth .form-actions button');
  await page.locator('.client-create-form h1', { hasText: 'Create New Client' }).waitFor({ timeout: TIMEOUT });
  assert.equal(await page.locator('#auth').count(), 0);
  assert.equal(new URL(page.url()).pathname, '/client');
  assert.equal(await page.textContent('button.logout-btn'), 'Logout');
  await waitForSelector(page, '0', ['Select Client']);
  await page.close();
});

test('create, rename and delete clients while the selector follows', async () => {
  const page = await openSignInPage('/client');
  await signIn(page);
  await page.locator('.client-create-form').waitFor({ timeout: TIMEOUT });

  // Create: the new client is selected once the list has reloaded.
  await page.fill('.client-create-form input#title', 'Ann');
  await page.click('.client-create-form button[type=submit]');
  await heading(page, 'Edit Client: Ann');
  const annId = (await selectorState(page)).value;
  assert.notEqual(annId, '0');
  await waitForSelector(page, annId, ['Select Client', 'Ann']);

  // Rename: heading, field and selector show the new name.
  await page.fill('#client input#title', 'Annie Lee');
  await page.click('#client .form-actions button[type=submit]');
  await heading(page, 'Edit Client: Annie Lee');
  await waitForSelector(page, annId, ['Select Client', 'Annie Lee']);

  // Clear the selection in the bar, then create a second client from the form it brings.
  await page.selectOption('select.client-selector', '0');
  await page.locator('.client-create-form').waitFor({ timeout: TIMEOUT });
  await page.fill('.client-create-form input#title', 'Bob');
  await page.click('.client-create-form button[type=submit]');
  await heading(page, 'Edit Client: Bob');
  const bobId = (await selectorState(page)).value;
  assert.ok(![annId, '0'].includes(bobId));
  await waitForSelector(page, bobId, ['Select Client', 'Annie Lee', 'Bob']);

  // Choosing in the selector switches the workspace.
  await page.selectOption('select.client-selector', annId);
  await heading(page, 'Edit Client: Annie Lee');
  await page.selectOption('select.client-selector', bobId);
  await heading(page, 'Edit Client: Bob');

  // Delete takes two clicks; afterwards the first remaining client is selected.
  await page.click('.client-actions button');
  // The click's answer arrives over the WebSocket: wait for it rather than read at once.
  await page.locator('.client-actions button', { hasText: 'Confirm Delete' }).waitFor({ timeout: TIMEOUT });
  assert.equal(await page.textContent('.client-actions button'), 'Confirm Delete');
  await page.locator('.delete-warning').waitFor({ timeout: TIMEOUT });
  await page.click('.client-actions button');
  await heading(page, 'Edit Client: Annie Lee');
  await waitForSelector(page, annId, ['Select Client', 'Annie Lee']);

  // Deleting the last one leaves the create form and an empty selector.
  await page.click('.client-actions button');
  await page.click('.client-actions button');
  await page.locator('.no-client-layout .client-create-form').waitFor({ timeout: TIMEOUT });
  await waitForSelector(page, '0', ['Select Client']);
  await page.close();
});

test('logout on the client page keeps the route; signing in again shows the client page', async () => {
  const page = await openSignInPage('/client');
  await signIn(page);
  await page.locator('.client-create-form').waitFor({ timeout: TIMEOUT });
  await page.fill('.client-create-form input#title', 'Cora');
  await page.click('.client-create-form button[type=submit]');
  await heading(page, 'Edit Client: Cora');

  await page.click('button.logout-btn');
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  assert.equal(new URL(page.url()).pathname, '/client');
  assert.equal(await page.locator('button.logout-btn').count(), 0);
  assert.equal(await page.locator('select.client-selector').count(), 0);

  await signIn(page);
  await heading(page, 'Edit Client: Cora');
  assert.equal(new URL(page.url()).pathname, '/client');
  await page.close();
});
