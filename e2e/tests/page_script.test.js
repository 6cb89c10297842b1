'use strict';
// The page script's hard cases in a real engine, driven by the C++ runtime through the browser
// host: keyed moves, a controlled input that keeps its caret (also when keys outrun the round
// trip), prevented submit, stopped propagation, and a <select> whose value arrives with (or
// before) its options.
const test = require('node:test');
const assert = require('node:assert/strict');
const { join } = require('node:path');
const { useWebHost } = require('../lib/web');

const host = useWebHost(process.env.QUORVEL_DEMO_WEB);
const PAGE_SCRIPT = join(__dirname, '..', '..', 'ui', 'js', 'page.js');

// `latencyMs` holds back every message the page sends, as a slow network would: each key then
// reaches the runtime, and its answer comes back, well after the next key.
async function open(path, { latencyMs = 0 } = {}) {
  const page = await host.browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  if (latencyMs) {
    await page.addInitScript((ms) => {
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) { setTimeout(() => send.call(this, data), ms); };
    }, latencyMs);
  }
  await page.goto(host.url + path);
  await page.waitForSelector('#page');
  return { page, errors };
}

// Marks every list item's DOM node so that a test can tell a moved node from a re-created one.
const tagItems = () => {
  for (const li of document.querySelectorAll('#items > li')) li.dataset.tag = li.textContent;
};
const items = () => [...document.querySelectorAll('#items > li')].map((li) => [li.textContent, li.dataset.tag ?? null]);

test('keyed moves keep each item\'s DOM node', async () => {
  const { page, errors } = await open('/list');
  assert.deepEqual((await page.evaluate(items)).map(([t]) => t), ['a', 'b', 'c', 'd', 'e']);
  // [button, order afterwards, items that are new in that step]
  const cases = [
    ['#reverse', ['e', 'd', 'c', 'b', 'a'], []],
    ['#rotate', ['d', 'c', 'b', 'a', 'e'], []],
    ['#remove-first', ['c', 'b', 'a', 'e'], []],
    ['#prepend', ['f', 'c', 'b', 'a', 'e'], ['f']],
    ['#shuffle', ['e', 'c', 'f', 'a', 'b'], []],
  ];
  for (const [button, expected, fresh] of cases) {
    await page.evaluate(tagItems);
    await page.click(button);
    await page.waitForFunction((want) => [...document.querySelectorAll('#items > li')]
      .map((li) => li.textContent).join() === want, expected.join());
    // An item that existed before the step is the very same node (its tag survived).
    for (const [text, tag] of await page.evaluate(items)) {
      assert.equal(tag ?? 'new', fresh.includes(text) ? 'new' : text, `${button}: item ${text}`);
    }
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// Types like a person (a key every 80 ms): each echo of the runtime arrives before the next key.
async function typeCarefully(page, selector, text) {
  if (selector) await page.focus(selector);
  await page.keyboard.type(text, { delay: 80 });
}

test('a controlled input keeps the caret where the user typed', async () => {
  const { page } = await open('/form');
  await typeCarefully(page, '#name', 'abcd');
  await page.waitForFunction(() => document.querySelector('#echo').textContent === 'abcd');
  // Put the caret after "ab" and type there: the runtime echoes the value back as a property;
  // an unconditional assignment would throw the caret to the end.
  await page.$eval('#name', (el) => el.setSelectionRange(2, 2));
  await typeCarefully(page, null, 'XY');
  await page.waitForFunction(() => document.querySelector('#echo').textContent === 'abXYcd');
  assert.deepEqual(await page.$eval('#name', (el) => [el.value, el.selectionStart, el.selectionEnd]),
    ['abXYcd', 4, 4]);
  // The runtime's own change (clearing) still reaches the field.
  await page.click('#clear');
  await page.waitForFunction(() => document.querySelector('#name').value === '');
  await page.close();
});

// Keys faster than the round trip: the runtime's answer to an older key arrives after newer
// keys. Assigned over them, it would lose the keys typed in between and throw the caret to the end.
// Waits for the runtime to have taken `want`, then checks that the field shows it too.
async function settlesOn(page, want, what, latencyMs) {
  const shown = () => [document.querySelector('#name').value, document.querySelector('#echo').textContent];
  await page.waitForFunction((w) => document.querySelector('#echo').textContent === w, want, { timeout: 5000 })
    .catch(() => {});
  await page.waitForTimeout(latencyMs * 2 + 50);  // answers still on their way must not undo it
  assert.deepEqual(await page.evaluate(shown), [want, want], `${what}: [field, runtime]`);
}

test('typing faster than the round trip loses no characters and keeps the caret', async () => {
  // [network latency of the page's messages, pause between keys]
  for (const [latencyMs, keyDelay] of [[0, 0], [50, 10]]) {
    const what = `latency ${latencyMs} ms, keys every ${keyDelay} ms`;
    const { page, errors } = await open('/form', { latencyMs });
    for (let round = 0; round < 3; round++) {
      await page.click('#clear');
      await page.waitForFunction(() => document.querySelector('#name').value === '');
      await page.type('#name', 'quick brown fox', { delay: keyDelay });
      await settlesOn(page, 'quick brown fox', what, latencyMs);
    }
    // In the middle of the text, too: the caret stays after what was typed.
    await page.$eval('#name', (el) => el.setSelectionRange(6, 6));
    await page.keyboard.type('red ', { delay: keyDelay });
    await settlesOn(page, 'quick red brown fox', what, latencyMs);
    assert.equal(await page.$eval('#name', (el) => el.selectionStart), 10, `${what}: caret`);
    assert.deepEqual(errors, [], what);
    await page.close();
  }
});

// The same race with the runtime's answers under the test's control: the page script alone, in
// the browser, fed batches by hand. A field is controlled (value "" and an input listener); steps
// are keys the user types or clicks (['key', text]), batches from the runtime (['set', value]),
// and what the field shows afterwards.
test('the page tells a late answer to an older input from the application\'s own value', async () => {
  const field = (type, prop, initial, event) => [
    ['e', 3, 'input'], ['a', 3, 'id', 'f'], ['a', 3, 'type', type], ['p', 3, prop, initial],
    ['l', 3, event, 0], ['i', 1, 3, 0]];
  const text = field('text', 'value', '', 'input');
  const box = field('checkbox', 'checked', false, 'change');
  const cases = [
    ['late answers are dropped', text, 'value', [
      ['key', 'a'], ['key', 'b'], ['set', 'a'], ['is', 'ab'], ['key', 'c'], ['set', 'ab'],
      ['is', 'abc'], ['set', 'abc'], ['is', 'abc']]],
    ['a rejected input is replaced by the application\'s value', text, 'value', [
      ['key', 'a'], ['key', 'b'], ['set', 'a'], ['is', 'ab'], ['set', 'a'], ['is', 'a']]],
    ['a transformed input is shown as the application has it', text, 'value', [
      ['key', 'a'], ['key', 'b'], ['set', 'A'], ['is', 'A'], ['set', 'AB'], ['is', 'AB']]],
    ['the application clears the field while answers are on their way', text, 'value', [
      ['key', 'a'], ['key', 'b'], ['key', 'c'], ['set', 'a'], ['set', ''], ['is', ''],
      ['set', 'abc'], ['is', 'abc']]],
    ['a field the user left takes every answer in order', text, 'value', [
      ['key', 'a'], ['key', 'b'], ['blur'], ['set', 'a'], ['is', 'a'], ['set', 'ab'], ['is', 'ab']]],
    ['a checkbox clicked twice keeps its last state', box, 'checked', [
      ['click'], ['click'], ['set', true], ['is', false], ['set', false], ['is', false],
      ['click'], ['set', false], ['is', false]]],
  ];
  for (const [name, batch, prop, steps] of cases) {
    const page = await host.browser.newPage();
    await page.setContent('<!doctype html><html><head></head><body></body></html>');
    await page.addScriptTag({ path: PAGE_SCRIPT });
    await page.evaluate((edits) => {
      window.sent = [];
      uiPage.connect((m) => window.sent.push(JSON.parse(m)));
      uiPage.receive(edits);
    }, batch);
    await page.focus('#f');
    for (const [i, [step, arg]] of steps.entries()) {
      if (step === 'key') await page.keyboard.type(arg);
      if (step === 'click') await page.click('#f');
      if (step === 'blur') await page.$eval('#f', (el) => el.blur());
      if (step === 'set') await page.evaluate(([p, v]) => uiPage.receive([['p', 3, p, v]]), [prop, arg]);
      if (step === 'is') assert.equal(await page.$eval('#f', (el, p) => el[p], prop), arg, `${name}, step ${i}`);
    }
    // Every input reached the runtime, whatever the page showed in between.
    const reported = await page.evaluate(() => window.sent.filter((m) => m.type === 'event').length);
    assert.equal(reported, steps.filter(([s]) => s === 'key' || s === 'click').length, name);
    await page.close();
  }
});

test('a submitted form stays on the page and its handler runs', async () => {
  const { page } = await open('/form');
  await page.evaluate(() => { window.stillHere = true; });
  await page.fill('#field', 'x');
  await page.click('#submit');
  await page.waitForFunction(() => document.querySelector('#submitted').textContent === 'submitted 1');
  await page.press('#field', 'Enter');
  await page.waitForFunction(() => document.querySelector('#submitted').textContent === 'submitted 2');
  assert.equal(await page.evaluate(() => window.stillHere), true);
  assert.equal(new URL(page.url()).pathname, '/form');
  assert.equal(new URL(page.url()).search, '');
  await page.close();
});

test('a stopped click does not reach the outer listener', async () => {
  const { page } = await open('/');
  await page.click('#inner');
  await page.click('#inner');
  await page.waitForFunction(() => document.querySelector('#inner-count').textContent === '2');
  // The outer box itself still hears clicks that start outside the inner button.
  await page.click('#outer-pad');
  await page.waitForFunction(() => document.querySelector('#outer-count').textContent === '1');
  await page.click('#inner');
  await page.waitForFunction(() => document.querySelector('#inner-count').textContent === '3');
  assert.equal(await page.textContent('#outer-count'), '1');
  await page.close();
});

test('a select takes its value once its options exist, and again when they change', async () => {
  const { page } = await open('/form');
  // The value "y" was set before any option existed.
  assert.equal(await page.$eval('#choice', (s) => s.options.length), 0);
  await page.click('#load-options');
  await page.waitForFunction(() => document.querySelector('#choice').options.length === 3);
  assert.equal(await page.$eval('#choice', (s) => s.value), 'y');
  // The user picks one: the runtime hears it and shows it.
  await page.selectOption('#choice', 'z');
  await page.waitForFunction(() => document.querySelector('#chosen').textContent === 'z');
  // Options replaced by others that include the chosen value: it must stay selected.
  await page.click('#other-options');
  await page.waitForFunction(() => document.querySelector('#choice').options.length === 4);
  assert.equal(await page.$eval('#choice', (s) => s.value), 'z');
  await page.close();
});

// The script alone in a blank document, fed batches by hand: what it sends is collected.
async function bare() {
  const page = await host.browser.newPage();
  await page.setContent('<!doctype html><html><head></head><body></body></html>');
  await page.addScriptTag({ path: PAGE_SCRIPT });
  await page.evaluate(() => {
    window.sent = [];
    window.uiPage.connect((m) => window.sent.push(JSON.parse(m)));
  });
  return page;
}

test('key events name their key; other events carry none', async () => {
  const page = await bare();
  await page.evaluate(() => window.uiPage.receive([
    ['e', 3, 'div'], ['l', 3, 'keydown', 0], ['l', 3, 'click', 0],
    ['e', 4, 'input'], ['i', 3, 4, 0], ['i', 1, 3, 0]]));
  await page.focus('input');
  await page.keyboard.press('Escape');
  await page.click('input');
  const events = await page.evaluate(() => window.sent.filter((m) => m.type === 'event'));
  assert.deepEqual(events.map((m) => [m.node, m.event, m.key]), [[3, 'keydown', 'Escape'], [3, 'click', undefined]]);
  await page.close();
});

test('an element takes focus when inserted with autofocus or given a new autofocus value', async () => {
  const page = await bare();
  const active = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
  // A subtree holding the element, inserted in one go: the focus lands inside it.
  await page.evaluate(() => window.uiPage.receive([
    ['e', 3, 'div'], ['e', 4, 'input'], ['a', 4, 'id', 'first'], ['i', 3, 4, 0],
    ['e', 5, 'h1'], ['a', 5, 'id', 'title'], ['a', 5, 'tabindex', '-1'], ['a', 5, 'autofocus', ''],
    ['i', 3, 5, 0], ['i', 1, 3, 0]]));
  assert.equal(await active(), 'title');
  // The user moves on; later batches that keep the heading do not pull focus back to it.
  await page.focus('#first');
  await page.evaluate(() => window.uiPage.receive([['m', 3, 5, 4], ['a', 5, 'class', 'x']]));
  assert.equal(await active(), 'first');
  // A fresh element with the attribute does.
  await page.evaluate(() => window.uiPage.receive([
    ['r', 5], ['e', 6, 'button'], ['a', 6, 'id', 'fresh'], ['a', 6, 'autofocus', ''], ['i', 3, 6, 0]]));
  assert.equal(await active(), 'fresh');
  // A new value of the attribute on an element already shown asks for the focus again.
  await page.focus('#first');
  await page.evaluate(() => window.uiPage.receive([['a', 6, 'autofocus', '2']]));
  assert.equal(await active(), 'fresh');
  await page.close();
});

test('the focus goes back where it was when the element that took it leaves', async () => {
  const page = await bare();
  const active = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
  await page.evaluate(() => window.uiPage.receive([
    ['e', 3, 'button'], ['a', 3, 'id', 'opener'], ['t', 4, 'Open'], ['i', 3, 4, 0], ['i', 1, 3, 0]]));
  await page.focus('#opener');
  // A dialog opens with its field focused, the user moves within it, the dialog goes.
  await page.evaluate(() => window.uiPage.receive([
    ['e', 5, 'div'], ['e', 6, 'input'], ['a', 6, 'id', 'field'], ['a', 6, 'autofocus', ''],
    ['i', 5, 6, 0], ['e', 7, 'button'], ['a', 7, 'id', 'inside'], ['i', 5, 7, 0], ['i', 1, 5, 0]]));
  assert.equal(await active(), 'field');
  await page.focus('#inside');
  await page.evaluate(() => window.uiPage.receive([['r', 5]]));
  assert.equal(await active(), 'opener');
  // Gone together with a new element taking the focus: the new one keeps it.
  await page.evaluate(() => window.uiPage.receive([
    ['e', 5, 'input'], ['a', 5, 'id', 'again'], ['a', 5, 'autofocus', ''], ['i', 1, 5, 0]]));
  assert.equal(await active(), 'again');
  await page.evaluate(() => window.uiPage.receive([
    ['r', 5], ['e', 8, 'h1'], ['a', 8, 'id', 'heading'], ['a', 8, 'tabindex', '-1'],
    ['a', 8, 'autofocus', ''], ['i', 1, 8, 0]]));
  assert.equal(await active(), 'heading');
  // The opener is disabled while its work runs (and so loses the focus) before the dialog
  // comes: the focus still goes back to it afterwards.
  await page.focus('#opener');
  await page.evaluate(() => window.uiPage.receive([['p', 3, 'disabled', true]]));
  await page.evaluate(() => window.uiPage.receive([
    ['p', 3, 'disabled', false], ['e', 9, 'div'], ['a', 9, 'tabindex', '-1'],
    ['a', 9, 'autofocus', ''], ['i', 1, 9, 0]]));
  await page.evaluate(() => window.uiPage.receive([['r', 9]]));
  assert.equal(await active(), 'opener');
  // A form whose submit button is disabled while it saves (so nothing has the focus) goes:
  // the focus still goes back to the opener.
  await page.evaluate(() => window.uiPage.receive([
    ['e', 10, 'form'], ['e', 11, 'input'], ['a', 11, 'autofocus', ''], ['i', 10, 11, 0],
    ['e', 12, 'button'], ['a', 12, 'id', 'save'], ['i', 10, 12, 0], ['i', 1, 10, 0]]));
  await page.focus('#save');
  await page.evaluate(() => window.uiPage.receive([['p', 12, 'disabled', true]]));
  await page.evaluate(() => window.uiPage.receive([['r', 10]]));
  assert.equal(await active(), 'opener');
  // Removed while the focus is elsewhere: the focus stays.
  await page.focus('#opener');
  await page.evaluate(() => window.uiPage.receive([['r', 8]]));
  assert.equal(await active(), 'opener');
  await page.close();
});
