'use strict';
// The page script's hard cases in a real engine, driven by the C++ runtime through the browser
// host: keyed moves, a controlled input that keeps its caret, prevented submit, stopped
// propagation, and a <select> whose value arrives with (or before) its options.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useWebHost } = require('../lib/web');

const host = useWebHost(process.env.QUORVEL_DEMO_WEB);

async function open(path) {
  const page = await host.browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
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

// Keys faster than the round trip: the echo of an older value arrives after newer keys and is
// assigned over them, so a character typed in between is lost and the caret jumps to the end.
// The page script has to recognise a stale echo; until it does this stays a known failure.
test('typing faster than the round trip loses no characters', {
  todo: 'stale value echoes overwrite newer input in the page script',
}, async () => {
  const { page } = await open('/form');
  for (let round = 0; round < 5; round++) {
    await page.click('#clear');
    await page.waitForFunction(() => document.querySelector('#name').value === '');
    await page.type('#name', 'quick brown fox');
    await page.waitForTimeout(300);
    assert.equal(await page.$eval('#name', (el) => el.value), 'quick brown fox');
  }
  await page.close();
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
