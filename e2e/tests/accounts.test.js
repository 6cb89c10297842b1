'use strict';
// Account journeys around the work, in Chromium against a real quorvel-server with real mail in
// its outbox folder: resetting a forgotten password, joining from the waitlist by the mailed
// sign-up link, and two visitors of the waitlist page from one address.
const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useWebHost } = require('../lib/web');
const { startService } = require('../lib/service');
const { launchBrowser } = require('../lib/browser');

const host = useWebHost(process.env.QUORVEL_WEB);
let service;
const EMAIL = 'dana@example.com';
const OLD_PASSWORD = 'keto-plan-42';
const TIMEOUT = 10000;

before(async () => {
  service = await startService(process.env.QUORVEL_SERVER, process.env.QUORVEL_SERVICE_URL);
  await service.createUser(EMAIL, OLD_PASSWORD);
});
after(async () => {
  if (service) await service.stop();
});

// A new tab is a new application instance: no session, no visitor cookie.
async function freshPage(path, browser = host.browser) {
  const page = await browser.newPage();
  await page.goto(host.url + path);
  return page;
}

test('a forgotten password is reset with the mailed code and the user lands signed in', async () => {
  const page = await freshPage('/client');
  await page.locator('#auth .forgot-password-link a').waitFor({ timeout: TIMEOUT });
  await page.click('#auth .forgot-password-link a');
  await page.locator('#auth .auth-form h1', { hasText: 'Reset Your Password' }).waitFor({ timeout: TIMEOUT });
  await page.fill('input#email', EMAIL);
  await page.click('#auth .form-actions button');
  await page.locator('.success-message h2', { hasText: 'Check Your Email' }).waitFor({ timeout: TIMEOUT });

  const mail = await service.waitForMail(EMAIL, (t) => t.includes('Reset code ID:'));
  const id = mail.match(/Reset code ID: (\d+)/)[1];
  const code = mail.match(/Reset code: +(\S+)/)[1];

  await page.click('.success-message a', { hasText: 'I Have My Reset Code' });
  await page.locator('input#reset-code-id').waitFor({ timeout: TIMEOUT });
  assert.equal(new URL(page.url()).pathname, '/auth/reset');
  await page.fill('input#reset-code-id', id);
  await page.fill('input#email', EMAIL);
  await page.fill('input#reset-code', code);
  await page.fill('input#new-password', 'fresh-start-7');
  await page.fill('input#confirm-password', 'fresh-start-7');
  await page.click('#auth .form-actions button');
  await page.locator('button.logout-btn').waitFor({ timeout: TIMEOUT });
  assert.equal(new URL(page.url()).pathname, '/auth/reset', 'the page does not move');
  assert.equal(await page.locator('#auth div.error').count(), 0);

  // The new password signs in; the old one no longer does.
  await page.click('button.logout-btn');
  await page.click('.navbar-brand');
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  await page.fill('input#email', EMAIL);
  await page.fill('input#password', OLD_PASSWORD);
  await page.click('#auth .form-actions button');
  await page.locator('#auth div.error').waitFor({ timeout: TIMEOUT });
  await page.fill('input#password', 'fresh-start-7');
  await page.click('#auth .form-actions button');
  await page.locator('button.logout-btn').waitFor({ timeout: TIMEOUT });
  await page.close();
});

async function joinWaitlist(page, first, email) {
  await page.locator('#alpha_interest_form').waitFor({ timeout: TIMEOUT });
  await page.fill('#alpha_interest_form input#first_name', first);
  await page.fill('#alpha_interest_form input#email', email);
  await page.check('#alpha_interest_form input#beta_contact');
  await page.click('#alpha_interest_form button[type=submit]');
  await page.locator('#alpha_interest_form div.success').waitFor({ timeout: TIMEOUT });
  assert.equal(await page.textContent('#alpha_interest_form div.success'),
    'Thank you for your interest! We\'ll be in touch soon.');
}

// Leaves the waitlist page and comes back inside the same application instance, so the visit
// is made again with the visitor cookie the service set the first time.
async function reopenWaitlist(page) {
  await page.click('.navbar-brand');
  await page.locator('#auth .auth-toggle a', { hasText: 'Request access' }).waitFor({ timeout: TIMEOUT });
  await page.click('#auth .auth-toggle a');
  await page.locator('.alpha-form-section h2', { hasText: /Stay Updated|You're Already Registered!/ })
    .waitFor({ timeout: TIMEOUT });
}

async function registeredEmail(page) {
  await page.locator('.alpha-form-section h2', { hasText: 'You\'re Already Registered!' }).waitFor({ timeout: TIMEOUT });
  return page.evaluate(() => [...document.querySelectorAll('.registration-details p')]
    .find((p) => p.textContent.startsWith('Email: ')).textContent);
}

test('two visitors from one address each see only their own waitlist entry', async () => {
  const otherBrowser = await launchBrowser();
  const first = await freshPage('/alpha');
  const second = await freshPage('/alpha', otherBrowser);
  await joinWaitlist(first, 'Ana', 'ana@example.com');
  // The second visitor comes from the same address (the web host) but sees a blank form.
  await second.locator('#alpha_interest_form').waitFor({ timeout: TIMEOUT });
  assert.equal(await second.locator('.registration-details').count(), 0);
  await joinWaitlist(second, 'Ben', 'ben@example.com');

  await reopenWaitlist(first);
  assert.equal(await registeredEmail(first), 'Email: ana@example.com');
  await reopenWaitlist(second);
  assert.equal(await registeredEmail(second), 'Email: ben@example.com');
  assert.equal((await second.content()).includes('ana@example.com'), false);
  await first.close();
  await otherBrowser.close();
});

test('joining the waitlist, invited from the command line, signing up from the mailed link', async () => {
  const visitor = await freshPage('/alpha');
  await joinWaitlist(visitor, 'Cleo', 'cleo@example.com');
  await visitor.close();

  const listed = await service.command('waitlist', 'list');
  const line = listed.split('\n').find((l) => l.includes('cleo@example.com'));
  assert.ok(line, `the entry is listed:\n${listed}`);
  const id = line.split('\t')[0].trim();
  await service.command('waitlist', 'invite', id, '--site-url', host.url, '--outbox', service.outbox);

  const mail = await service.waitForMail('cleo@example.com', (t) => t.includes('/invite/'));
  const link = mail.match(/(http:\/\/\S+\/invite\/\S+)/)[1];
  assert.ok(link.startsWith(`${host.url}/invite/${id}-`), link);

  const signup = await host.browser.newPage();
  await signup.goto(link);
  await signup.locator('.signup-form h2', { hasText: 'Create Your Account' }).waitFor({ timeout: TIMEOUT });
  await signup.fill('input#email', 'cleo@example.com');
  await signup.fill('input#first_name', 'Cleo');
  await signup.fill('input#password', 'alpha-tester-1');
  await signup.fill('input#password_confirm', 'alpha-tester-1');
  await signup.click('.signup-form button[type=submit]');
  await signup.locator('button.logout-btn').waitFor({ timeout: TIMEOUT });
  await signup.waitForFunction(() => location.pathname === '/', null, { timeout: TIMEOUT });
  assert.equal(await signup.locator('#invite').count(), 0);

  // The link was used up: opened again, signing up with it is refused.
  const again = await freshPage(new URL(link).pathname);
  await again.locator('.signup-form').waitFor({ timeout: TIMEOUT });
  await again.fill('input#email', 'other@example.com');
  await again.fill('input#password', 'alpha-tester-2');
  await again.fill('input#password_confirm', 'alpha-tester-2');
  await again.click('.signup-form button[type=submit]');
  const error = again.locator('.signup-form div.error');
  await error.waitFor({ timeout: TIMEOUT });
  assert.equal(await error.textContent(),
    'Generic Error: Failed to create account. The invitation may have already been used.');
  await signup.close();
  await again.close();
});
