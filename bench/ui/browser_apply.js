'use strict';
// Times the page's side of the benchmark operations: headless Chromium applies the very batches
// the C++ side produced (ui_bench --dump-batches=DIR) with ui/js/page.js, including JSON parsing
// and the style and layout the change forces. Paint is not included (headless, no frame).
//
//   node bench/ui/browser_apply.js DIR
const fs = require('node:fs');
const path = require('node:path');
const { launchBrowser } = require('../../e2e/lib/browser.js');

async function main() {
  const dir = process.argv[2];
  const script = fs.readFileSync(path.join(__dirname, '../../ui/js/page.js'), 'utf8');
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setContent('<!DOCTYPE html><html><head></head><body></body></html>');
    await page.addScriptTag({ content: script });
    for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.json')).sort()) {
      const data = JSON.parse(fs.readFileSync(path.join(dir, file), 'utf8'));
      const setup = data.setup.map((b) => JSON.stringify(b));
      const op = JSON.stringify(data.op);
      const ms = await page.evaluate(({ setup, op }) => {
        const times = [];
        for (let i = 0; i < 25; i++) {
          window.uiPage.receive([['z']]);
          for (const b of setup) window.uiPage.receive(b);
          void document.body.offsetHeight;
          const t0 = performance.now();
          window.uiPage.receive(op);
          void document.body.offsetHeight;
          times.push(performance.now() - t0);
        }
        times.sort((a, b) => a - b);
        return times[times.length >> 1];
      }, { setup, op });
      console.log(`${file.replace('.json', '').padEnd(22)} ${(ms * 1000).toFixed(0).padStart(8)} us (median of 25)`);
    }
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
