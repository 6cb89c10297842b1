'use strict';
// The browser host under pressure: a cap on open tabs, connections that never say `ready`, and
// a system that has no thread left for another instance. Whatever is refused, the process and
// the tabs already open carry on.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startProgram } = require('../lib/program');
const { launchBrowser } = require('../lib/browser');
const { waitForOutput } = require('../lib/web');

const binary = process.env.QUORVEL_DEMO_WEB;

// A raw tab: connects, says ready, and reports the first batch or the close, whichever comes.
function rawTab(url) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url.replace('http:', 'ws:') + '/ws');
    const timer = setTimeout(() => reject(new Error('neither a batch nor a close in 10 s')), 10000);
    ws.onopen = () => ws.send(JSON.stringify({ type: 'ready', path: '/' }));
    ws.onmessage = () => { clearTimeout(timer); resolve({ open: true, ws }); };
    ws.onclose = (e) => { clearTimeout(timer); resolve({ open: false, code: e.code, reason: e.reason }); };
    ws.onerror = () => {};
  });
}

async function counterWorks(page, expected) {
  await page.click('#inc');
  await page.waitForFunction((n) => document.querySelector('#count').textContent === String(n), expected);
}

test('tabs beyond --max-tabs are refused with a reason the page shows', async () => {
  const program = await startProgram(binary, ['--listen', '127.0.0.1:0', '--max-tabs', '2']);
  const browser = await launchBrowser();
  try {
    const pages = [];
    for (let i = 0; i < 3; i++) {
      const page = await browser.newPage();
      await page.goto(program.url + '/');
      pages.push(page);
    }
    await pages[0].waitForSelector('#count');
    await pages[1].waitForSelector('#count');
    const notice = pages[2].locator('#ui-host-notice[data-ui-notice="refused"]');
    await notice.waitFor();
    assert.match(await notice.textContent(), /Too many tabs are open on this host/);
    assert.equal(await pages[2].locator('#count').count(), 0);
    await counterWorks(pages[0], 1);

    // Once a tab closes there is room again: the refused one reloads into an instance.
    await pages[1].close();
    await waitForOutput(program, (out) => /instance \d+ closed \(1 live\)/.test(out));
    await pages[2].click('#ui-host-notice button');
    await pages[2].waitForSelector('#count');
    await counterWorks(pages[2], 1);
    await counterWorks(pages[0], 2);
  } finally {
    await browser.close();
    assert.equal(await program.stop(15000), 0, program.output());
  }
});

test('a connection that never says ready is closed and frees its instance', async () => {
  const program = await startProgram(binary, ['--listen', '127.0.0.1:0', '--max-tabs', '1']);
  try {
    const started = Date.now();
    const closed = await new Promise((resolve) => {
      const ws = new WebSocket(program.url.replace('http:', 'ws:') + '/ws');
      ws.onclose = (e) => resolve(e);
      ws.onerror = () => {};
    });
    const waited = Date.now() - started;
    assert.ok(waited >= 4000 && waited < 9000, `closed after ${waited} ms`);
    assert.match(program.output(), /sent no ready; closing/);
    // The only place is free again.
    const tab = await rawTab(program.url);
    assert.equal(tab.open, true);
    tab.ws.close();
  } finally {
    assert.equal(await program.stop(15000), 0, program.output());
  }
});

test('with no thread left for another instance, that connection is refused and the rest live on', async () => {
  // As an unprivileged user (the limit does not bind root), at most 4 threads: the host's own
  // and three instances.
  const program = await startProgram('setpriv',
    ['--reuid=65534', '--regid=65534', '--clear-groups', 'prlimit', '--nproc=4', binary,
      '--listen', '127.0.0.1:0']);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(program.url + '/');
    await page.waitForSelector('#count');
    const tabs = [];
    for (let i = 0; i < 6; i++) tabs.push(await rawTab(program.url));
    const open = tabs.filter((t) => t.open);
    const refused = tabs.filter((t) => !t.open);
    assert.ok(open.length >= 1 && refused.length >= 1, JSON.stringify(tabs.map((t) => t.open)));
    for (const t of refused) {
      assert.equal(t.code, 1013);
      assert.match(t.reason, /cannot open another tab right now/);
    }
    assert.match(program.output(), /cannot start an instance: .*Resource temporarily unavailable/);
    // The tab that was there first still works, and so do the raw ones that got in.
    await counterWorks(page, 1);
    for (const t of open) t.ws.close();
    await page.close();
    await waitForOutput(program, (out) => /\(0 live\)\s*$/.test(out), 10000);
  } finally {
    await browser.close();
    assert.equal(await program.stop(15000), 0, program.output());
  }
});

test('quorvel-web itself survives running out of threads', { skip: !process.env.QUORVEL_WEB }, async () => {
  // The application's instances have more threads of their own (the HTTP client): whichever
  // thread cannot be started, the connection that needed it ends and nothing else does.
  const program = await startProgram('setpriv',
    ['--reuid=65534', '--regid=65534', '--clear-groups', 'prlimit', '--nproc=5',
      process.env.QUORVEL_WEB, '--listen', '127.0.0.1:0']);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(program.url + '/');
    await page.waitForSelector('head link[rel="stylesheet"]', { state: 'attached' });
    const tabs = [];
    for (let i = 0; i < 8; i++) tabs.push(await rawTab(program.url));
    assert.ok(tabs.some((t) => !t.open), 'some connection was turned away');
    assert.match(program.output(), /Resource temporarily unavailable/);
    for (const t of tabs) if (t.open) t.ws.close();
    // The process is alive and the first tab's instance still answers: a new route renders.
    assert.equal(program.child.exitCode, null);
    const before = await page.content();
    await page.evaluate(() => { history.pushState(null, '', '/client'); dispatchEvent(new PopStateEvent('popstate')); });
    await page.waitForFunction((b) => document.documentElement.outerHTML !== b, before);
    assert.equal(await page.locator('#ui-host-notice').count(), 0);
  } finally {
    await browser.close();
    assert.equal(await program.stop(15000), 0, program.output());
  }
});
