'use strict';
// One tab's failure stays in that tab, and a dropped connection comes back: quorvel-demo-web in
// Chromium. The demo's /trouble page fails on purpose in each way an application can (an
// exception from a handler, a render or a task, a failed runtime check).
const test = require('node:test');
const assert = require('node:assert/strict');
const { startProgram } = require('../lib/program');
const { launchBrowser } = require('../lib/browser');
const { useWebHost, waitForOutput } = require('../lib/web');

const binary = process.env.QUORVEL_DEMO_WEB;
const host = useWebHost(binary);

async function open(path) {
  const page = await host.browser.newPage();
  await page.goto(host.url + path);
  await page.waitForSelector('#page');
  return page;
}

async function clickAndCount(page, expected) {
  await page.click('#inc');
  await page.waitForFunction((n) => document.querySelector('#count').textContent === String(n), expected);
}

const failures = (output) => [...output.matchAll(/instance \d+ failed: (.*)/g)].map((m) => m[1]);

test('a failure ends only its own tab, which says so and reloads into a fresh instance', async () => {
  const other = await open('/');
  await clickAndCount(other, 1);
  let count = 1;
  for (const [button, reason] of [
    ['#throw', 'a handler of the demo failed'],
    ['#check', 'check failed: use_context'],
    ['#render', 'a render of the demo failed'],
    ['#task', 'a task of the demo failed'],
  ]) {
    const failing = await open('/trouble');
    await failing.click(button);
    const notice = failing.locator('#ui-host-notice[data-ui-notice="failed"]');
    await notice.waitFor();
    assert.match(await notice.textContent(), /Something went wrong and this page had to stop/);
    assert.match(await notice.textContent(), new RegExp(reason));
    await waitForOutput(host.program, (out) => failures(out).some((f) => f.includes(reason)));
    // The page stays put: no reconnect loop into the failed state.
    assert.equal(await failing.locator('#ui-host-notice[data-ui-notice="lost"]').count(), 0);

    // The other tab never noticed.
    count += 1;
    await clickAndCount(other, count);

    // Reload: the same route in a fresh instance that works.
    await failing.click('#ui-host-notice button');
    await failing.waitForFunction(() => document.querySelector('#page')?.textContent === 'Trouble' &&
      !document.querySelector('#ui-host-notice'));
    await failing.click('#nav-counter');
    await clickAndCount(failing, 1);
    await failing.close();
  }
  await other.close();
});

test('a malformed message ends that connection\'s instance only', async () => {
  const other = await open('/');
  const closed = await new Promise((resolve, reject) => {
    const ws = new WebSocket(host.url.replace('http:', 'ws:') + '/ws');
    ws.onopen = () => ws.send(JSON.stringify({ type: 'ready', path: '/' }));
    let batches = 0;
    ws.onmessage = (e) => {
      if (++batches === 1) ws.send('{"type": "event", "node": ');
    };
    ws.onclose = (e) => resolve({ code: e.code, batches });
    ws.onerror = () => {};
    setTimeout(() => reject(new Error('not closed')), 5000);
  });
  assert.equal(closed.code, 1011);
  assert.equal(closed.batches, 2, 'the first batch, then the failure notice');
  await clickAndCount(other, 1);
  await other.close();
});

test('a dropped connection shows a banner and reconnects to a fresh instance', async () => {
  let program = await startProgram(binary, ['--listen', '127.0.0.1:0']);
  const address = new URL(program.url);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(program.url + '/');
    await page.waitForSelector('#count');
    await clickAndCount(page, 1);
    assert.equal(await program.stop(15000), 0);

    const banner = page.locator('#ui-host-notice[data-ui-notice="lost"]');
    await banner.waitFor();
    assert.match(await banner.textContent(), /connection was lost/i);
    assert.ok(await banner.isVisible());

    program = await startProgram(binary, ['--listen', `${address.hostname}:${address.port}`]);
    await banner.waitFor({ state: 'detached', timeout: 15000 });
    // A fresh instance: the count starts over, and the page works.
    await page.waitForFunction(() => document.querySelector('#count')?.textContent === '0');
    await clickAndCount(page, 1);
    assert.equal(await page.locator('#count').count(), 1, 'the old document is gone');
    await page.close();
  } finally {
    await browser.close();
    assert.equal(await program.stop(15000), 0, program.output());
  }
});
