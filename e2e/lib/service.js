'use strict';
// A real quorvel-server on a temporary SQLite database, with accounts made through its own
// create-user command. The application reaches the service at the origin fixed in its build
// (QUORVEL_SERVICE_URL), so the service listens exactly there; tests that use it hold the CTest
// resource lock "quorvel_service" so that two of them never want the port at once.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { stopChild } = require('./program');

function run(binary, args, input) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.setEncoding('utf8').on('data', (c) => { out += c; });
    child.stderr.setEncoding('utf8').on('data', (c) => { out += c; });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`${binary} ${args.join(' ')} exited ${code}:\n${out}`))));
    child.stdin.end(input);
  });
}

// startService(binary, serviceUrl) → { url, database, createUser(email, password), output(), stop() }
async function startService(binary, serviceUrl) {
  if (!binary || !serviceUrl) throw new Error('QUORVEL_SERVER and QUORVEL_SERVICE_URL are needed (see e2e/CMakeLists.txt)');
  const origin = new URL(serviceUrl);
  if (origin.protocol !== 'http:') throw new Error(`the tests serve plain HTTP, the build wants ${serviceUrl}`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-e2e-service-'));
  const database = `sqlite:${path.join(dir, 'quorvel.db')}`;
  await run(binary, ['migrate', '--database', database], '');

  const child = spawn(binary, ['serve', '--listen', origin.host, '--database', database,
    '--outbox', path.join(dir, 'outbox'), '--password-cost', 'minimum', '--quiet'],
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
    createUser: (email, password) =>
      run(binary, ['create-user', '--database', database, '--email', email, '--password-cost', 'minimum'], `${password}\n`),
    output: () => out,
    stop: async () => {
      await stopChild(child);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = { startService };
