'use strict';
// Starts one of our programs (quorvel-web, quorvel-server) on port 0 and waits for the line in
// which it reports the address it bound, so tests never race for a fixed port.
const { spawn } = require('node:child_process');

const ADDRESS_LINE = /listening on (https?:\/\/[^\s/]+)\/?/;

// startProgram(binary, args, { env, timeoutMs }) → { url, child, output(), stop() }
// `url` is the origin without a trailing slash, e.g. "http://127.0.0.1:40123".
function startProgram(binary, args = [], { env = {}, timeoutMs = 15000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let settled = false;
    const fail = (err) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      child.kill('SIGKILL');
      reject(new Error(`${err}\n--- output of ${binary} ---\n${out}`));
    };
    const timer = setTimeout(() => fail(`no address line within ${timeoutMs} ms`), timeoutMs);
    const onData = (chunk) => {
      out += chunk;
      const m = !settled && ADDRESS_LINE.exec(out);
      if (!m) return;
      settled = true;
      clearTimeout(timer);
      resolve({ url: m[1], child, output: () => out, stop: (graceMs) => stopChild(child, graceMs) });
    };
    child.stdout.setEncoding('utf8').on('data', onData);
    child.stderr.setEncoding('utf8').on('data', (c) => { out += c; });
    child.on('error', (e) => fail(`cannot start: ${e.message}`));
    child.on('exit', (code, signal) => fail(`exited early (code ${code}, signal ${signal})`));
    // Keep reading after the address line so output() stays complete.
  });
}

// SIGTERM, then SIGKILL if it lingers; resolves with the exit code (null when killed).
function stopChild(child, graceMs = 5000) {
  if (child.exitCode !== null || child.signalCode !== null) {
    return Promise.resolve(child.exitCode);
  }
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
    child.once('exit', (code) => { clearTimeout(timer); resolve(code); });
    child.kill('SIGTERM');
  });
}

module.exports = { startProgram, stopChild };
