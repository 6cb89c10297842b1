'use strict';
// Many application instances come and go: every closed connection must drop its instance, and
// the host must end cleanly afterwards. Run against the asan build, the clean exit is also the
// leak check (LeakSanitizer turns a leak into a failing exit code).
const test = require('node:test');
const assert = require('node:assert/strict');
const { startProgram } = require('../lib/program');
const { launchBrowser } = require('../lib/browser');
const { waitForOutput } = require('../lib/web');
const http = require('node:http');

const binary = process.env.QUORVEL_DEMO_WEB;
const CYCLES = Number(process.env.QUORVEL_CYCLES || 60);

function liveInstances(output) {
  const counts = [...output.matchAll(/\((\d+) live\)/g)];
  return counts.length ? Number(counts[counts.length - 1][1]) : -1;
}

// One tab's life without a browser: connect, say where the page is, take the first batch, and
// either click something or hang up at once.
function session(url, path, { click }) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url.replace('http:', 'ws:') + '/ws');
    const timer = setTimeout(() => { ws.close(); reject(new Error('no batch in 5 s')); }, 5000);
    let batches = 0;
    ws.onopen = () => ws.send(JSON.stringify({ type: 'ready', path }));
    ws.onmessage = (e) => {
      batches += 1;
      const edits = JSON.parse(e.data);
      if (batches === 1 && click) {
        // The first button of the page (on / and /list it changes what is shown).
        const button = edits.find((edit) => edit[0] === 'e' && edit[2] === 'button');
        ws.send(JSON.stringify({ type: 'event', node: button[1], event: 'click', value: '', checked: false }));
        return;
      }
      clearTimeout(timer);
      ws.close();
      resolve(batches);
    };
    ws.onerror = () => { clearTimeout(timer); reject(new Error('socket error')); };
  });
}

function dropAfterHandshake(url) {
  return new Promise((resolve, reject) => {
    const req = http.request(url + '/ws', {
      headers: {
        Connection: 'Upgrade',
        Upgrade: 'websocket',
        'Sec-WebSocket-Version': '13',
        'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==',
      },
    });
    req.on('upgrade', (res, socket) => { socket.destroy(); resolve(); });
    req.on('response', (res) => reject(new Error(`status ${res.statusCode}`)));
    req.on('error', reject);
    req.end();
  });
}

test('connections come and go without leaving an instance behind', async () => {
  const program = await startProgram(binary, ['--listen', '127.0.0.1:0']);
  try {
    // Raw sessions, a few at a time, some of them talking before they hang up.
    for (let i = 0; i < CYCLES; i += 4) {
      await Promise.all([0, 1, 2, 3].map((k) =>
        session(program.url, ['/', '/list', '/form', '/nowhere'][k], { click: k < 2 && (i + k) % 2 === 0 })));
    }
    // Hanging up mid-handshake or before saying anything.
    for (let i = 0; i < 10; i++) {
      const ws = new WebSocket(program.url.replace('http:', 'ws:') + '/ws');
      if (i % 2) ws.onopen = () => ws.close(); else setTimeout(() => ws.close(), 0);
    }
    // Dropping the TCP connection right after the handshake, with no close frame (a tab killed
    // or a network gone): the instance must notice and end, keep-alive timer or not.
    for (let i = 0; i < 5; i++) await dropAfterHandshake(program.url);
    // Real tabs, closed with a timer still pending in the application.
    const browser = await launchBrowser();
    for (let i = 0; i < 5; i++) {
      const page = await browser.newPage();
      await page.goto(program.url + '/');
      await page.click('#later');
      await page.close();
    }
    await browser.close();
    await waitForOutput(program, (out) => liveInstances(out) === 0, 15000);
  } finally {
    const code = await program.stop(15000);
    assert.equal(code, 0, `exit code ${code}; output:\n${program.output().slice(-4000)}`);
  }
});
