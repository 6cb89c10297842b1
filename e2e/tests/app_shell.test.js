'use strict';
// quorvel-web serves the application: the page, the icon and the main stylesheet it links, and
// a deep link that starts at its own route.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useWebHost } = require('../lib/web');

const host = useWebHost(process.env.QUORVEL_WEB);

test('the application page links the icon and the main stylesheet, and both load', async () => {
  for (const path of ['/', '/client', '/recipe/42']) {
    const page = await host.browser.newPage();
    const failed = [];
    page.on('requestfailed', (r) => failed.push(r.url()));
    page.on('response', (r) => { if (r.status() >= 400) failed.push(`${r.status()} ${r.url()}`); });
    await page.goto(host.url + path);
    await page.waitForSelector('head link[rel="stylesheet"][href="/assets/styling/main.css"]', { state: 'attached' });
    await page.waitForSelector('head link[rel="icon"][href="/assets/favicon.ico"]', { state: 'attached' });
    await page.waitForFunction(() => document.querySelector('link[rel="stylesheet"]').sheet?.cssRules.length > 0);
    assert.equal(await page.title(), 'Quorvel');
    assert.equal(new URL(page.url()).pathname, path, 'the route stays the one opened');
    assert.deepEqual(failed, [], path);
    await page.close();
  }
});
