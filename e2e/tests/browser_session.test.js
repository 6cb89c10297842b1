'use strict';
// One service session per browser: quorvel-web names each browser with a cookie of its own and
// its tabs share one cookie store, so a reload or a second tab stays signed in, a different
// browser does not, and signing out in one tab signs out the others.
const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useWebHost } = require('../lib/web');
const { launchBrowser } = require('../lib/browser');
const { startService } = require('../lib/service');

const host = useWebHost(process.env.QUORVEL_WEB);
let service;
const EMAIL = 'rhea@example.com';
const PASSWORD = 'keto-plan-42';
const TIMEOUT = 10000;

before(async () => {
  service = await startService(process.env.QUORVEL_SERVER, process.env.QUORVEL_SERVICE_URL);
  await service.createUser(EMAIL, PASSWORD);
});
after(async () => {
  if (service) await service.stop();
});

const signedIn = (page) => page.locator('button.logout-btn').waitFor({ timeout: TIMEOUT });
const signInPage = (page) =>
  page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });

test('tabs of one browser share its session, from sign-in to sign-out', async () => {
  const browser = host.browser.context;
  await browser.clearCookies();
  const first = await browser.newPage();
  await first.goto(host.url + '/client');
  await signInPage(first);

  // The browser holds only the host's own name for it; the service cookie stays on the host.
  const cookies = await browser.cookies();
  assert.deepEqual(cookies.map((c) => c.name), ['ui_browser']);
  const [cookie] = cookies;
  assert.match(cookie.value, /^[0-9a-f]{64}$/);
  assert.equal(cookie.httpOnly, true);
  assert.equal(cookie.sameSite, 'Strict');
  assert.equal(cookie.secure, false, 'served over plain HTTP');

  await first.fill('input#email', EMAIL);
  await first.fill('input#password', PASSWORD);
  await first.click('#auth .form-actions button');
  await signedIn(first);

  await first.reload();
  await signedIn(first);
  assert.equal(await first.locator('#auth').count(), 0, 'a reload is still signed in');
  assert.deepEqual((await browser.cookies()).map((c) => c.value), [cookie.value], 'same name');

  const second = await browser.newPage();
  await second.goto(host.url + '/client');
  await signedIn(second);

  // Another browser has a session of its own: none yet.
  const stranger = await launchBrowser();
  try {
    const elsewhere = await stranger.newPage();
    await elsewhere.goto(host.url + '/client');
    await signInPage(elsewhere);
    const [theirs] = await stranger.context.cookies();
    assert.notEqual(theirs.value, cookie.value);
  } finally {
    await stranger.close();
  }

  await first.click('button.logout-btn');
  await first.click('.navbar-brand');
  await signInPage(first);
  // The other tab's next request finds no session: it turns into the sign-in page without a
  // reload, and a reload stays there.
  await second.fill('.client-create-form input#title', 'Dora');
  await second.click('.client-create-form button[type=submit]');
  await signInPage(second);
  await second.reload();
  await signInPage(second);
  await first.close();
  await second.close();
});

test('a link from another site opens a tab of the same session', async () => {
  // The page request of a cross-site navigation carries no SameSite=Strict cookie; the page's
  // own connection does, and the browser keeps its name.
  const browser = host.browser.context;
  await browser.clearCookies();
  const first = await browser.newPage();
  await first.goto(host.url + '/client');
  await signInPage(first);
  await first.fill('input#email', EMAIL);
  await first.fill('input#password', PASSWORD);
  await first.click('#auth .form-actions button');
  await signedIn(first);
  const [named] = await browser.cookies();

  const mail = await browser.newPage();
  await mail.setContent(`<a id="link" href="${host.url}/client">open</a>`);
  await Promise.all([mail.waitForNavigation(), mail.click('#link')]);
  await signedIn(mail);
  assert.deepEqual((await browser.cookies()).map((c) => c.value), [named.value]);
  await first.click('button.logout-btn');
  await first.close();
  await mail.close();
});

test('a name the host does not know is replaced, and gets no session', async () => {
  const browser = host.browser.context;
  await browser.clearCookies();
  const url = new URL(host.url);
  await browser.addCookies([{ name: 'ui_browser', value: 'f'.repeat(64), domain: url.hostname, path: '/' }]);
  const page = await browser.newPage();
  await page.goto(host.url + '/client');
  await signInPage(page);
  const [cookie] = await browser.cookies();
  assert.match(cookie.value, /^[0-9a-f]{64}$/);
  assert.notEqual(cookie.value, 'f'.repeat(64));
  await page.close();
});
