'use strict';
// A real quorvel-server on a temporary SQLite database, with accounts made through its own
// create-user command. The application reaches the service at the origin fixed in its build
// (QUORVEL_SERVICE_URL), so the service listens exactly there; tests that use it hold the CTest
// resource lock "quorvel_service" so that two of them never want the port at once.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const assert = require('node:assert/strict');
const { stopChild } = require('./program');

function run(binary, args, input) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.setEncoding('utf8').on('data', (c) => { out += c; });
    child.stderr.setEncoding('utf8').on('data', (c) => { out += c; });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`${binary} ${args.join(' ')} exited ${code}:\n${out}`))));
    // A command that reads no input may be gone before its input is written: its exit status,
    // not the broken pipe, says how it went.
    child.stdin.on('error', (e) => { if (e.code !== 'EPIPE') reject(e); });
    child.stdin.end(input);
  });
}

// The text of the newest mail in `outbox` addressed to `to` that satisfies `accept`, waiting for
// the service's mail thread to deliver it. Bodies are CRLF-terminated; the lines come back as LF.
async function waitForMail(outbox, to, accept = () => true, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const names = fs.existsSync(outbox)
      ? fs.readdirSync(outbox).filter((n) => n.endsWith('.eml') && !n.startsWith('.')).sort().reverse()
      : [];
    for (const name of names) {
      const text = fs.readFileSync(path.join(outbox, name), 'utf8').replace(/\r\n/g, '\n');
      if (text.includes(`\nTo: <${to}>\n`) || text.startsWith(`To: <${to}>\n`)) {
        if (accept(text)) return text;
      }
    }
    if (Date.now() > deadline) throw new Error(`no mail to ${to} in ${outbox} (${names.length} files)`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// startService(binary, serviceUrl, { serveArgs }) → { url, database, outbox, createUser(email, password),
//   apiSession(email, password), command(...args), waitForMail(to, accept), output(), stop() }
// `serveArgs` go to `serve` as they are (e.g. ['--app-version', '99.0.0']).
async function startService(binary, serviceUrl, { serveArgs = [] } = {}) {
  if (!binary || !serviceUrl) throw new Error('QUORVEL_SERVER and QUORVEL_SERVICE_URL are needed (see e2e/CMakeLists.txt)');
  const origin = new URL(serviceUrl);
  if (origin.protocol !== 'http:') throw new Error(`the tests serve plain HTTP, the build wants ${serviceUrl}`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-e2e-service-'));
  const database = `sqlite:${path.join(dir, 'quorvel.db')}`;
  await run(binary, ['migrate', '--database', database], '');

  const outbox = path.join(dir, 'outbox');
  const child = spawn(binary, ['serve', '--listen', origin.host, '--database', database,
    '--outbox', outbox, '--password-cost', 'minimum', '--quiet', ...serveArgs],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`quorvel-server did not start:\n${out}`)), 15000);
    const onData = (c) => {
      out += c;
      if (/listening on /.test(out)) { clearTimeout(timer); resolve(); }
    };
    child.stdout.setEncoding('utf8').on('data', onData);
    child.stderr.setEncoding('utf8').on('data', onData);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`quorvel-server exited (${code}) before listening on ${origin.host} ` +
        `(is another service using that port?):\n${out}`));
    });
  });
  return {
    url: serviceUrl,
    database,
    outbox,
    // Another subcommand of the program on the same database ("waitlist", "list").
    command: (...args) => run(binary, [...args, '--database', database], ''),
    waitForMail: (to, accept, timeoutMs) => waitForMail(outbox, to, accept, timeoutMs),
    createUser: (email, password) =>
      run(binary, ['create-user', '--database', database, '--email', email, '--password-cost', 'minimum'], `${password}\n`),
    // The service's API with a session of its own (the application's cookie stays in
    // quorvel-web): resolves to call(method, path, body), which asserts a 2xx answer and returns
    // the decoded body.
    apiSession: async (email, password) => {
      const login = await fetch(serviceUrl + '/api/auth/login', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ email, pwd_clear: password }),
      });
      assert.equal(login.status, 200, await login.text());
      const cookie = login.headers.get('set-cookie').split(';')[0];
      return async (method, route, body) => {
        const response = await fetch(serviceUrl + route, {
          method,
          headers: { cookie, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
          body: body === undefined ? undefined : JSON.stringify(body),
        });
        const text = await response.text();
        assert.ok(response.status >= 200 && response.status < 300, `${method} ${route}: ${response.status} ${text}`);
        return text ? JSON.parse(text) : null;
      };
    },
    output: () => out,
    stop: async () => {
      await stopChild(child);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = { startService };
