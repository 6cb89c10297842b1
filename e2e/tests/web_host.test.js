'use strict';
// The browser host end to end: quorvel-demo-web in headless Chromium. What travels: the page and
// its files over HTTP, page messages and edit batches over the WebSocket, one instance per tab.
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { useWebHost, waitForOutput } = require('../lib/web');

const PUBLIC = 'https://quorvel.example.org';
const host = useWebHost(process.env.QUORVEL_DEMO_WEB, ['--public-origin', PUBLIC]);

async function open(path = '/') {
  const page = await host.browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(host.url + path);
  await page.waitForSelector('#page');
  return { page, errors };
}

// The host logs "(N live)" whenever an instance opens or closes; the last one counts.
function liveInstances(output) {
  const counts = [...output.matchAll(/\((\d+) live\)/g)];
  return counts.length ? Number(counts[counts.length - 1][1]) : -1;
}

function get(path, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.get(host.url + path, { headers }, (res) => {
      let body = '';
      res.setEncoding('latin1');
      res.on('data', (c) => { body += c; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', reject);
  });
}

// A raw WebSocket handshake: resolves with the status the host answered (101 when accepted).
function handshake(headers) {
  return new Promise((resolve, reject) => {
    const req = http.request(host.url + '/ws', {
      headers: {
        Connection: 'Upgrade',
        Upgrade: 'websocket',
        'Sec-WebSocket-Version': '13',
        'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==',
        ...headers,
      },
    });
    req.on('upgrade', (res, socket) => { socket.destroy(); resolve(res.statusCode); });
    req.on('response', (res) => { res.resume(); resolve(res.statusCode); });
    req.on('error', reject);
    req.end();
  });
}

test('the page loads with its title, head links and the routed page', async () => {
  const { page, errors } = await open('/');
  assert.equal(await page.title(), 'Quorvel');
  const links = await page.$$eval('head link', (ls) => ls.map((l) => [l.rel, l.getAttribute('href')]));
  assert.deepEqual(links.sort(), [['icon', '/assets/favicon.ico'], ['stylesheet', '/assets/demo.css']]);
  // The stylesheet really arrived: its rule paints the heading.
  assert.equal(await page.$eval('#page', (h) => getComputedStyle(h).color), 'rgb(12, 34, 56)');
  assert.equal(await page.textContent('#page'), 'Counter');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a click and typed text reach the application and the page updates', async () => {
  const { page } = await open('/');
  await page.click('#inc');
  await page.click('#inc');
  await page.waitForFunction(() => document.querySelector('#count').textContent === '2');
  await page.click('#nav-form');
  await page.waitForSelector('#name');
  // At a person's pace: see the fast-typing case in page_script.test.js.
  await page.focus('#name');
  await page.keyboard.type('ketone', { delay: 80 });
  await page.waitForFunction(() => document.querySelector('#echo').textContent === 'ketone');
  await page.close();
});

test('timers fire on the instance thread', async () => {
  const { page } = await open('/');
  await page.click('#later');
  await page.waitForFunction(() => document.querySelector('#later-state').textContent === 'done');
  await page.close();
});

test('router links and browser history move between routes without reloading', async () => {
  const { page } = await open('/');
  await page.evaluate(() => { window.sameDocument = true; });
  await page.click('#nav-list');
  await page.waitForFunction(() => document.querySelector('#page').textContent === 'List');
  assert.equal(new URL(page.url()).pathname, '/list');
  await page.goBack();
  await page.waitForFunction(() => document.querySelector('#page').textContent === 'Counter');
  assert.equal(new URL(page.url()).pathname, '/');
  assert.equal(await page.evaluate(() => window.sameDocument), true);
  await page.close();
});

test('the path the browser opened is the initial route', async () => {
  for (const [path, heading] of [['/list', 'List'], ['/form?x=1#top', 'Form'], ['/nowhere/at/all', 'Not found']]) {
    const { page } = await open(path);
    assert.equal(await page.textContent('#page'), heading, path);
    await page.close();
  }
});

test('each tab runs its own instance, and a closed tab drops it', async () => {
  const a = await open('/');
  const b = await open('/');
  await a.page.click('#inc');
  await a.page.waitForFunction(() => document.querySelector('#count').textContent === '1');
  assert.equal(await b.page.textContent('#count'), '0');
  // A reload is a new connection and so a fresh instance.
  await a.page.reload();
  await a.page.waitForSelector('#count');
  assert.equal(await a.page.textContent('#count'), '0');
  await a.page.close();
  await b.page.close();
  await waitForOutput(host.program, (out) => liveInstances(out) === 0);
});

test('a target=_blank link opens in a new tab, outside the application', async () => {
  const { page } = await open('/');
  // No network here: answer the external address from the test instead.
  await page.context().route('https://example.org/**', (r) =>
    r.fulfill({ status: 200, contentType: 'text/html', body: '<title>help</title>' }));
  const popup = page.context().waitForEvent('page');
  await page.click('#external');
  const tab = await popup;
  await tab.waitForURL('https://example.org/help');
  // The application page itself stayed where it was.
  assert.equal(new URL(page.url()).pathname, '/');
  assert.equal(await page.textContent('#page'), 'Counter');
  await tab.close();
  await page.close();
});

test('files: embedded assets are served with their type, unknown ones are 404', async () => {
  const css = await get('/assets/demo.css');
  assert.equal(css.status, 200);
  assert.equal(css.headers['content-type'], 'text/css; charset=utf-8');
  assert.match(css.body, /#page/);
  const icon = await get('/assets/favicon.ico');
  assert.equal(icon.status, 200);
  assert.equal(icon.headers['content-type'], 'image/x-icon');
  assert.equal(icon.body.slice(0, 4), '\x00\x00\x01\x00');
  assert.equal((await get('/assets/missing.css')).status, 404);
  // Any other path is a route and gets the page.
  const deep = await get('/recipe/12');
  assert.equal(deep.status, 200);
  assert.match(deep.headers['content-type'], /^text\/html/);
});

test('only the host\'s own names and the page\'s own origin may open an application instance', async () => {
  const own = new URL(host.url).host;
  const port = new URL(host.url).port;
  assert.equal(await handshake({ Origin: `http://${own}` }), 101);
  assert.equal(await handshake({ Origin: 'http://evil.example' }), 403);
  assert.equal(await handshake({ Origin: `http://${own}.evil.example` }), 403);
  // DNS rebinding: a name the attacker owns, pointed at this address, with a matching Origin.
  const rebound = `evil.example:${port}`;
  assert.equal(await handshake({ Host: rebound, Origin: `http://${rebound}` }), 403);
  assert.equal((await get('/', { Host: rebound })).status, 403);
  assert.equal((await get('/', { Host: 'evil.example' })).status, 403);
  // localhost and the configured public origin are ours.
  assert.equal(await handshake({ Host: `localhost:${port}`, Origin: `http://localhost:${port}` }), 101);
  assert.equal((await get('/', { Host: `LocalHost:${port}` })).status, 200);
  assert.equal(await handshake({ Host: 'quorvel.example.org', Origin: PUBLIC }), 101);
  assert.equal((await get('/client', { Host: 'quorvel.example.org' })).status, 200);
  assert.equal(await handshake({ Host: 'quorvel.example.org', Origin: 'http://quorvel.example.org' }), 403);
});

test('the page runs under a strict content security policy, with no inline script', async () => {
  const page = await get('/');
  const policy = page.headers['content-security-policy'];
  assert.match(policy, /default-src 'none'/);
  assert.match(policy, /script-src 'self';/);
  assert.match(policy, /frame-ancestors 'none'/);
  assert.doesNotMatch(page.body, /<script>/);
  // The application runs under it, and an injected inline script does not.
  const tab = await host.browser.newPage();
  const violations = [];
  tab.on('console', (m) => { if (/Content Security Policy/.test(m.text())) violations.push(m.text()); });
  await tab.goto(host.url + '/');
  await tab.waitForSelector('#count');
  await tab.click('#inc');
  await tab.waitForFunction(() => document.querySelector('#count').textContent === '1');
  assert.deepEqual(violations, []);
  const ran = await tab.evaluate(() => {
    window.injected = false;
    const s = document.createElement('script');
    s.textContent = 'window.injected = true;';
    document.body.appendChild(s);
    return window.injected;
  });
  assert.equal(ran, false);
  await tab.close();
});
