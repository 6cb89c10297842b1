'use strict';
// Shared set-up for tests against a browser-host program: one program on port 0 and one browser
// for the whole file, a fresh page per test.
const assert = require('node:assert/strict');
const { after, before } = require('node:test');
const { startProgram } = require('./program');
const { launchBrowser } = require('./browser');

// useWebHost(binaryPath, args) → an object whose `url`, `program` and `browser` are filled
// in before the first test of the file runs.
function useWebHost(binary, args = []) {
  if (!binary) throw new Error('no program path given (see e2e/CMakeLists.txt)');
  const env = {};
  before(async () => {
    env.program = await startProgram(binary, ['--listen', '127.0.0.1:0', ...args]);
    env.url = env.program.url;
    env.browser = await launchBrowser();
  });
  after(async () => {
    if (env.browser) await env.browser.close();
    if (!env.program) return;
    // A clean exit after SIGTERM: every instance ended (and, in the asan build, nothing leaked).
    const code = await env.program.stop(15000);
    assert.equal(code, 0, `exit code ${code}; output:\n${env.program.output().slice(-4000)}`);
  });
  return env;
}

// Waits until `predicate(output)` holds for the program's combined output.
async function waitForOutput(program, predicate, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (predicate(program.output())) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`output never matched; it was:\n${program.output()}`);
}

module.exports = { useWebHost, waitForOutput };
