'use strict';
// Sharing a client by invitation: quorvel-web in Chromium against a real quorvel-server. The
// code reaches the second user only by mail (the service's outbox folder), as it would in use.
const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useWebHost } = require('../lib/web');
const { startService } = require('../lib/service');

const host = useWebHost(process.env.QUORVEL_WEB);
let service;
const OWNER = 'owner@example.com';
const GUEST = 'guest@example.com';
const PASSWORD = 'keto-plan-42';
const TIMEOUT = 10000;

before(async () => {
  service = await startService(process.env.QUORVEL_SERVER, process.env.QUORVEL_SERVICE_URL);
  await service.createUser(OWNER, PASSWORD);
  await service.createUser(GUEST, PASSWORD);
});
after(async () => {
  if (service) await service.stop();
});

async function signedIn(email, path = '/client') {
  const page = await host.browser.newPage();  // its own application instance and session
  await page.goto(host.url + path);
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  await page.fill('input#email', email);
  await page.fill('input#password', PASSWORD);
  await page.click('#auth .form-actions button');
  await page.locator('button.logout-btn').waitFor({ timeout: TIMEOUT });
  return page;
}

function invitationItem(page, email) {
  return page.locator('.client-resources-container .resource-item', {
    has: page.locator('.resource-item-title', { hasText: email }),
  });
}

async function statusOf(page, email) {
  const item = invitationItem(page, email);
  await item.waitFor({ timeout: TIMEOUT });
  return (await item.locator('.resource-item-content').textContent()).trim();
}

async function sendInvitation(page, email) {
  // The invitation section is the one titled so; the diet and division sections stand before it.
  await page.click('.client-resource-section:has(h2.resource-title:text-is("Invitations")) .resource-header button');
  await page.locator('.invitation-form').waitFor({ timeout: TIMEOUT });
  await page.fill('input#invitation-email', email);
  await page.click('.invitation-form button[type=submit]');
  await invitationItem(page, email).waitFor({ timeout: TIMEOUT });
  assert.equal(await page.locator('.invitation-form').count(), 0, 'the form closes once sent');
}

test('an owner shares a client; the guest redeems the mailed code; a pending one is revoked', async () => {
  const owner = await signedIn(OWNER);
  await owner.locator('.client-create-form').waitFor({ timeout: TIMEOUT });
  await owner.fill('.client-create-form input#title', 'Sam Shared');
  await owner.click('.client-create-form button[type=submit]');
  await owner.locator('.client-header h1', { hasText: 'Edit Client: Sam Shared' }).waitFor({ timeout: TIMEOUT });
  const section = owner.locator('.client-resources-container .client-resource-section', {
    has: owner.locator('h2.resource-title', { hasText: 'Invitations' }),
  });
  await section.locator('.resource-empty').waitFor({ timeout: TIMEOUT });
  assert.equal(await section.locator('.resource-empty').textContent(),
    'No invitations sent yet. Send an invitation to share this client.');

  await sendInvitation(owner, GUEST);
  await sendInvitation(owner, 'colleague@example.com');
  assert.equal(await statusOf(owner, GUEST), 'Status: Pending');
  assert.equal(await invitationItem(owner, GUEST).locator('.resource-item-actions button').textContent(), 'Revoke');

  // The guest reads the code from the mail; it never showed on the owner's page.
  const mail = await service.waitForMail(GUEST, (t) => /Invitation code: \d+-\S+/.test(t));
  const code = mail.match(/Invitation code: (\d+-\S+)/)[1];
  assert.equal((await owner.content()).includes(code.split('-')[1]), false);

  const guest = await signedIn(GUEST);
  await guest.locator('.no-client-layout .invitation-redeem').waitFor({ timeout: TIMEOUT });
  // A wrong code first: the service's one answer for every unusable code.
  await guest.fill('input#invitation_code', `${code.split('-')[0]}-NOTTHECODE`);
  await guest.click('.invitation-redeem button[type=submit]');
  const error = guest.locator('.invitation-redeem div.error');
  await error.waitFor({ timeout: TIMEOUT });
  assert.equal(await error.textContent(), 'Generic Error: Invitation code not found or has expired');

  await guest.fill('input#invitation_code', `  ${code}  `);
  await guest.click('.invitation-redeem button[type=submit]');
  await guest.locator('.client-header h1', { hasText: 'Edit Client: Sam Shared' }).waitFor({ timeout: TIMEOUT });
  const selector = await guest.evaluate(() => {
    const s = document.querySelector('select.client-selector');
    return [...s.options].map((o) => o.textContent);
  });
  assert.deepEqual(selector, ['Select Client', 'Sam Shared']);

  // The owner revokes the invitation still pending; the redeemed one shows as accepted once the
  // list loads again.
  await invitationItem(owner, 'colleague@example.com').locator('button', { hasText: 'Revoke' }).click();
  await owner.waitForFunction(() => [...document.querySelectorAll('.resource-item')].some((i) =>
    i.textContent.includes('colleague@example.com') && i.textContent.includes('Status: Revoked')),
  null, { timeout: TIMEOUT });
  assert.equal(await invitationItem(owner, 'colleague@example.com').locator('.resource-item-actions button').count(), 0);
  await owner.selectOption('select.client-selector', '0');
  await owner.locator('.no-client-layout').waitFor({ timeout: TIMEOUT });
  const samId = await owner.evaluate(() => [...document.querySelectorAll('select.client-selector option')]
    .find((o) => o.textContent === 'Sam Shared').value);
  await owner.selectOption('select.client-selector', samId);
  await owner.waitForFunction((email) => [...document.querySelectorAll('.resource-item')].some((i) =>
    i.textContent.includes(email) && i.textContent.includes('Status: Accepted')), GUEST, { timeout: TIMEOUT });
  assert.match(await invitationItem(owner, GUEST).locator('.resource-item-meta').textContent(), /Accepted: /);

  await owner.close();
  await guest.close();
});
