'use strict';
// Desktop smoke test, run under xvfb-run: the real program opens its window, the page script
// runs in WebKit, the page and its files come through the custom URI scheme, and page messages
// reach C++ through the script message handler.
//
// The program runs with QUORVEL_DESKTOP_PROBE naming a script (probe_common.js followed by
// the program's own probe) that the desktop host runs in the page after the first batch; the
// host prints its result as one "probe: {json}" line. The probe returns { checks: {name: bool} }.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');
const { stopChild } = require('../lib/program');

const program = process.env.QUORVEL_DESKTOP_PROGRAM;
const probe = process.env.QUORVEL_DESKTOP_PROBE_SCRIPT;

function childrenOf(pid) {
  const tasks = fs.readdirSync(`/proc/${pid}/task`);
  return tasks.flatMap((t) => fs.readFileSync(`/proc/${pid}/task/${t}/children`, 'utf8').split(' '))
    .filter(Boolean).map(Number);
}

function commandOf(pid) {
  try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch { return ''; }
}

function windows() {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  return [...tree.matchAll(/^\s*0x[0-9a-f]+ "([^"]*)":.*?\s(\d+)x(\d+)\+-?\d+\+-?\d+/gm)]
    .map((m) => ({ title: m[1], width: Number(m[2]), height: Number(m[3]) }));
}

test('the window opens, renders the page and talks to C++', async () => {
  assert.ok(program && probe, 'QUORVEL_DESKTOP_PROGRAM and QUORVEL_DESKTOP_PROBE_SCRIPT');
  assert.ok(process.env.DISPLAY, 'run under xvfb-run');
  const script = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-probe-')), 'probe.js');
  fs.writeFileSync(script, fs.readFileSync(path.join(__dirname, 'probe_common.js'), 'utf8') +
    fs.readFileSync(probe, 'utf8'));

  // The application's probe signs in: it needs the service at the origin built into it.
  let service = null;
  if (process.env.QUORVEL_SERVER) {
    const { startService } = require('../lib/service');
    service = await startService(process.env.QUORVEL_SERVER, process.env.QUORVEL_SERVICE_URL);
    await service.createUser('smoke@example.com', 'smoke-test-password');
  }

  const child = spawn(program, [], {
    env: { ...process.env, QUORVEL_DESKTOP_PROBE: script, GDK_BACKEND: 'x11' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.setEncoding('utf8').on('data', (c) => { out += c; });
  child.stderr.setEncoding('utf8').on('data', (c) => { out += c; });
  try {
    const line = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no probe line in 60 s:\n${out}`)), 60000);
      const poll = setInterval(() => {
        const m = /^probe(-error)?: (.*)$/m.exec(out);
        if (m) { clearInterval(poll); clearTimeout(timer); resolve(m); }
      }, 50);
      child.on('exit', (code) => { clearInterval(poll); clearTimeout(timer); reject(new Error(`exited ${code}:\n${out}`)); });
    });
    assert.equal(line[1], undefined, `the probe failed: ${line[2]}`);
    const result = JSON.parse(line[2]);
    for (const [name, ok] of Object.entries(result.checks)) assert.equal(ok, true, `${name}: ${JSON.stringify(result)}`);

    // The page process dies (QUORVEL_DESKTOP_CRASH): the window says so, the page comes back
    // as a fresh instance, and the probe runs again in it.
    if (process.env.QUORVEL_DESKTOP_CRASH) {
      const webProcess = childrenOf(child.pid).find((pid) => commandOf(pid).includes('WebKitWebProcess'));
      assert.ok(webProcess, `no web process among ${childrenOf(child.pid)}`);
      process.kill(webProcess, 'SIGKILL');
      const again = await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no second probe line in 60 s:\n${out}`)), 60000);
        const poll = setInterval(() => {
          const lines = [...out.matchAll(/^probe(-error)?: (.*)$/gm)];
          if (lines.length > 1) { clearInterval(poll); clearTimeout(timer); resolve(lines[1]); }
        }, 50);
      });
      assert.match(out, /the page process crashed; starting the page again/);
      assert.equal(again[1], undefined, `the probe failed after the crash: ${again[2]}`);
      for (const [name, ok] of Object.entries(JSON.parse(again[2]).checks)) assert.equal(ok, true, `after the crash, ${name}`);
    }

    // The window is there with its title and a real size (a bare one would be 200×200).
    const mine = windows().filter((w) => w.title === 'Quorvel');
    assert.equal(mine.length, 1, JSON.stringify(windows()));
    assert.ok(mine[0].width >= 800 && mine[0].height >= 600, JSON.stringify(mine[0]));
  } finally {
    if (service) await service.stop();
    const code = await stopChild(child, 10000);
    // SIGTERM closes the window like the user would: a clean exit.
    assert.equal(code, 0, out);
  }
});
