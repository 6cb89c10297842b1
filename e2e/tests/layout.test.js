'use strict';
// Layout and glyphs in Chromium against a real quorvel-server: with a 200-character client
// name chosen and the update notice showing, no page scrolls sideways from 800 px wide up and
// every link of the bar stays on screen and clickable; the recipe type emoji render in colour
// and the marks and non-Latin letters the pages use have glyphs (not the empty "tofu" box).
// Screenshots of a failing page are kept under QUORVEL_E2E_ARTIFACTS (the build tree).
const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { PNG } = require('pngjs');
const { useWebHost } = require('../lib/web');
const { startService } = require('../lib/service');

const host = useWebHost(process.env.QUORVEL_WEB);
let service;
const EMAIL = 'lena@example.com';
const PASSWORD = 'keto-plan-42';
const TIMEOUT = 10000;
const ARTIFACTS = process.env.QUORVEL_E2E_ARTIFACTS || path.join(os.tmpdir(), 'quorvel-e2e-artifacts');
// No blank to break at: the name has to be cut or wrapped anywhere.
const LONG_NAME = `Anneliese-${'Marguerite-Hohenberg-'.repeat(10)}`.slice(0, 200);
const WORLD_NAME = 'Zoë Παπαδοπούλου 李小龍';
let clientId;

async function signInApi() {
  const login = await fetch(service.url + '/api/auth/login', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: EMAIL, pwd_clear: PASSWORD }),
  });
  assert.equal(login.status, 200, await login.text());
  const cookie = login.headers.get('set-cookie').split(';')[0];
  return async (method, p, body) => {
    const response = await fetch(service.url + p, {
      method,
      headers: { cookie, 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    assert.ok(response.status >= 200 && response.status < 300, `${method} ${p}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
}

before(async () => {
  // A newer version on offer, so the update notice is on screen throughout.
  service = await startService(process.env.QUORVEL_SERVER, process.env.QUORVEL_SERVICE_URL,
    { serveArgs: ['--app-version', '999.0.0'] });
  await service.createUser(EMAIL, PASSWORD);
  const api = await signInApi();
  clientId = (await api('POST', '/api/client', { title: LONG_NAME })).id;
  await api('POST', '/api/client', { title: WORLD_NAME });
  for (const [title, type] of [['Lunch', 'meal'], ['Crackers', 'snack'], ['Sauce', 'component']]) {
    await api('POST', '/api/recipe', { client_id: clientId, title, recipe_type: type });
  }
});
after(async () => {
  if (service) await service.stop();
});

async function keepScreenshot(page, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

async function signInAndChoose(page) {
  await page.goto(host.url + '/client');
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  await page.fill('input#email', EMAIL);
  await page.fill('input#password', PASSWORD);
  await page.click('#auth .form-actions button');
  await page.waitForFunction(
    (id) => [...document.querySelectorAll('select.client-selector option')].some((o) => o.value === id),
    String(clientId), { timeout: TIMEOUT });
  await page.selectOption('select.client-selector', String(clientId));
  await page.locator('.client-header h1').waitFor({ timeout: TIMEOUT });
}

// What is wrong with the page at this size, as lines; empty when it fits.
async function layoutFaults(page) {
  const faults = await page.evaluate(() => {
    const out = [];
    const width = document.scrollingElement.scrollWidth;
    if (width > innerWidth) out.push(`the page is ${width} px wide in a ${innerWidth} px window`);
    const selector = document.querySelector('select.client-selector');
    if (selector) {
      const box = selector.getBoundingClientRect();
      if (box.width > 400) out.push(`the client selector is ${Math.round(box.width)} px wide`);
    }
    return out;
  });
  return faults;
}

const SIZES = [[800, 600], [1280, 800], [1920, 1080]];
const LINKS = [['.navbar-center a', 'Clients'], ['.navbar-center a', 'Recipes'],
  ['.navbar-center a', 'Foods'], ['.navbar-right a', 'Account'], ['.navbar-right a', 'Support'],
  ['.navbar-right button', 'Logout']];
const PAGES = [
  ['Clients', '.client-header h1'],
  ['Recipes', '#recipes .recipe-sections'],
  ['Foods', '#food > .section-header h2'],
  ['Account', '.view-container > h1'],
];

test('a 200-character client name and the update notice leave the bar usable at every size', async () => {
  const page = await host.browser.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await signInAndChoose(page);
  const selector = page.locator('select.client-selector');
  assert.equal(await selector.getAttribute('title'), LONG_NAME, 'the whole name is in the tooltip');
  await page.locator('.update-notification').waitFor({ timeout: TIMEOUT });

  const faults = [];
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    for (const [link, ready] of PAGES) {
      await page.locator('#navbar a', { hasText: new RegExp(`^${link}$`) }).click();
      await page.locator(ready).first().waitFor({ timeout: TIMEOUT });
      await page.waitForTimeout(100);
      const here = `${width}×${height} ${link}`;
      const found = (await layoutFaults(page)).map((f) => `${here}: ${f}`);
      // Every control of the bar is inside the window and nothing lies on top of it.
      for (const [where, text] of LINKS) {
        const control = page.locator(where, { hasText: new RegExp(`^${text}$`) });
        try {
          await control.click({ trial: true, timeout: 1500 });
          const box = await control.boundingBox();
          if (!box || box.x < 0 || box.x + box.width > width) found.push(`${here}: ${text} is off screen`);
        } catch (e) {
          found.push(`${here}: ${text} cannot be clicked (${e.message.split('\n')[0]})`);
        }
      }
      if (found.length) {
        found.push(`screenshot: ${await keepScreenshot(page, `layout-${width}x${height}-${link}`)}`);
      }
      faults.push(...found);
    }
  }
  await page.close();
  assert.deepEqual(faults, []);
});

// The pixels of a screenshot of `locator`, decoded.
async function pixels(locator) {
  return PNG.sync.read(await locator.screenshot());
}

// How many pixels differ from the corner one (the background): what was drawn.
function inked(png) {
  let n = 0;
  const [r0, g0, b0] = png.data;
  for (let i = 0; i < png.data.length; i += 4) {
    const d = Math.max(Math.abs(png.data[i] - r0), Math.abs(png.data[i + 1] - g0), Math.abs(png.data[i + 2] - b0));
    if (d > 30) n += 1;
  }
  return n;
}

function samePixels(a, b) {
  return a.width === b.width && a.height === b.height && a.data.equals(b.data);
}

// U+10FFFD is a private-use code point no font covers: it shows what a missing glyph looks like.
const MISSING = '\u{10FFFD}';

test('recipe type emoji render in colour, marks and non-Latin letters have glyphs', async () => {
  const page = await host.browser.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await signInAndChoose(page);
  await page.locator('#navbar a', { hasText: /^Recipes$/ }).click();
  await page.locator('.recipe-item span.recipe-type').nth(2).waitFor({ timeout: TIMEOUT });
  const faults = [];

  // Each label copied white on white: letters, a monochrome symbol and the missing-glyph box are
  // drawn in the text colour and vanish; a colour emoji keeps its own colours. The first copy
  // has the missing glyph instead of the emoji, to show the difference.
  await page.evaluate((missing) => {
    const box = document.createElement('div');
    box.id = 'glyph-probe';
    box.style.cssText = 'position:fixed;left:0;top:0;z-index:99999;background:#fff;padding:4px';
    document.body.appendChild(box);
    const labels = [...document.querySelectorAll('.recipe-section h3.section-title, .recipe-item span.recipe-type')];
    const control = labels[0].cloneNode(true);
    control.textContent = control.textContent.replace(/^\S+/, missing);
    for (const label of [control, ...labels]) {
      const copy = label === control ? control : label.cloneNode(true);
      copy.classList.add('probe-label');
      copy.style.cssText = 'display:block;color:#fff;background:#fff;margin:2px 0';
      box.appendChild(copy);
    }
  }, MISSING);
  const copies = page.locator('#glyph-probe .probe-label');
  const missingInk = inked(await pixels(copies.nth(0)));
  if (missingInk !== 0) faults.push(`the missing glyph leaves ${missingInk} pixels drawn white on white`);
  const count = await copies.count();
  assert.equal(count, 7, 'three section titles, three type labels and the control');
  for (let i = 1; i < count; i += 1) {
    const n = inked(await pixels(copies.nth(i)));
    if (n < 20) faults.push(`"${await copies.nth(i).textContent()}" draws ${n} pixels of its own: no colour emoji`);
  }

  // Marks and letters drawn in the same cell as the missing glyph must not look like it.
  const glyphs = ['✓', '⚠', 'ë', 'Π', 'λ', '李', '龍'];
  await page.evaluate(([list, missing]) => {
    const box = document.getElementById('glyph-probe');
    for (const g of [...list, missing]) {
      const cell = document.createElement('span');
      cell.className = 'probe-cell';
      cell.style.cssText = 'display:inline-block;width:40px;height:40px;font-size:28px;line-height:40px;text-align:center;color:#000;background:#fff';
      cell.textContent = g;
      box.appendChild(cell);
    }
  }, [glyphs, MISSING]);
  const cells = page.locator('#glyph-probe .probe-cell');
  const tofu = await pixels(cells.nth(glyphs.length));
  for (const [i, g] of glyphs.entries()) {
    if (samePixels(await pixels(cells.nth(i)), tofu)) faults.push(`${g} renders as the missing-glyph box`);
  }
  if (faults.length) faults.push(`screenshot: ${await keepScreenshot(page, 'glyphs')}`);
  await page.close();
  assert.deepEqual(faults, []);
});
