// Runs inside the page (body of an async function). Waits for the first render, then gathers
// what every program must show: the title, its head links, and proof that the files behind
// them came through the custom scheme.
const until = async (condition, what, ms = 15000) => {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
};
await until(() => document.querySelectorAll('head link').length >= 2, 'head links');
const links = [...document.querySelectorAll('head link')];
const icon = links.find((l) => l.rel === 'icon');
const sheets = links.filter((l) => l.rel === 'stylesheet');
await until(() => sheets.every((l) => l.sheet), 'stylesheets to load');
const iconBytes = icon ? (await (await fetch(icon.href)).arrayBuffer()).byteLength : 0;
const checks = {
  title: document.title === 'Quorvel',
  scheme: location.protocol === 'quorvel:',
  icon: iconBytes > 0,
  stylesheets: sheets.length > 0 && sheets.every((l) => l.sheet.cssRules.length > 0),
  rendered: document.body.children.length > 0,
};
