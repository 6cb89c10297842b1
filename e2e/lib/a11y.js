'use strict';
// Accessibility checks on a live page: axe-core (npm) injected into the document, plus the one
// thing axe leaves out on purpose, the contrast of disabled controls.
const fs = require('node:fs');

const AXE = require.resolve('axe-core/axe.min.js');

// Impacts that fail a page. Minor and moderate findings are left to review.
const FAILING = new Set(['serious', 'critical']);

// Evaluated through the browser's debugging protocol: the pages' Content-Security-Policy only
// lets the application's own script files run, so an added <script> element would be refused.
async function injectAxe(page) {
  if (await page.evaluate(() => typeof window.axe === 'object')) return;
  await page.evaluate(fs.readFileSync(AXE, 'utf8'));
}

// The serious and critical violations on the page as it stands, one readable line per element:
// "<label>: <rule> (<impact>) <selector>: <summary>".
async function audit(page, label) {
  await injectAxe(page);
  const result = await page.evaluate(async () => {
    // Best practices too: landmarks and "all content in landmarks" are among them.
    const r = await window.axe.run(document, {
      resultTypes: ['violations'],
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
    });
    return r.violations.map((v) => ({
      id: v.id, impact: v.impact,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), summary: n.failureSummary })),
    }));
  });
  const lines = [];
  for (const v of result) {
    if (!FAILING.has(v.impact)) continue;
    for (const n of v.nodes) {
      lines.push(`${label}: ${v.id} (${v.impact}) ${n.target}: ${n.summary.replace(/\s+/g, ' ')}`);
    }
  }
  return lines;
}

// Disabled buttons are exempt from the contrast rule in axe (and in WCAG), but a dimmed label
// a dietitian cannot read is still unreadable: each disabled button's text must reach 4.5:1
// against what is behind it, after the button's own opacity.
async function disabledContrast(page, label, minimum = 4.5) {
  const found = await page.evaluate((min) => {
    const parse = (c) => {
      const m = c.match(/rgba?\(([^)]+)\)/);
      if (!m) return [0, 0, 0, 0];
      const p = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
      return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
    };
    const over = (top, bottom) => {
      const a = top[3];
      return [0, 1, 2].map((i) => top[i] * a + bottom[i] * (1 - a)).concat(1);
    };
    // The colour behind `el`: the nearest opaque background up the tree, layered.
    const behind = (el) => {
      const layers = [];
      for (let e = el; e; e = e.parentElement) {
        const c = parse(getComputedStyle(e).backgroundColor);
        if (c[3] > 0) layers.push(c);
        if (c[3] === 1) break;
      }
      let colour = [255, 255, 255, 1];
      for (const c of layers.reverse()) colour = over(c, colour);
      return colour;
    };
    const luminance = (c) => {
      const ch = c.slice(0, 3).map((v) => {
        const s = v / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * ch[0] + 0.7152 * ch[1] + 0.0722 * ch[2];
    };
    const ratio = (a, b) => {
      const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (hi + 0.05) / (lo + 0.05);
    };
    const out = [];
    for (const b of document.querySelectorAll('button:disabled, input[type=submit]:disabled')) {
      if (!b.offsetParent || !b.textContent.trim()) continue;
      const style = getComputedStyle(b);
      let opacity = 1;
      for (let e = b; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
      const page = behind(b.parentElement);
      const own = behind(b);
      const fg = over(parse(style.color), own);
      // Opacity fades the whole button into what lies behind it.
      const seenFg = over([...fg.slice(0, 3), opacity], page);
      const seenBg = over([...own.slice(0, 3), opacity], page);
      const r = ratio(seenFg, seenBg);
      if (r < min) out.push(`"${b.textContent.trim()}" ${r.toFixed(2)}:1`);
    }
    return out;
  }, minimum);
  return found.map((f) => `${label}: disabled button ${f} is below ${minimum}:1`);
}

module.exports = { audit, disabledContrast, injectAxe };
