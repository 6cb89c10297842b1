'use strict';
// Autobalancing a meal from the recipe editor: quorvel-web in Chromium against a real
// quorvel-server and its optimiser. The client, diet, division and recipes are made through the
// service's own API; the journey itself goes through the page.
const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useWebHost } = require('../lib/web');
const { startService } = require('../lib/service');

const host = useWebHost(process.env.QUORVEL_WEB);
let service;
let api;
const EMAIL = 'ada@example.com';
const PASSWORD = 'keto-plan-42';
const TIMEOUT = 15000;

// A signed-in API client of its own (its session is not the page's).
async function signInApi(origin) {
  const login = await fetch(`${origin}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: EMAIL, pwd_clear: PASSWORD }),
  });
  assert.equal(login.status, 200, await login.text());
  const cookie = login.headers.get('set-cookie').split(';')[0];
  return async function call(method, path, body) {
    const response = await fetch(`${origin}${path}`, {
      method,
      headers: { cookie, 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    assert.ok(response.status >= 200 && response.status < 300, `${method} ${path}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
}

async function seedFood(title) {
  const found = await api('GET', `/api/food?q=${encodeURIComponent(title)}`);
  const food = found.find((f) => f.title === title);
  assert.ok(food, `seed food ${title} not found among ${found.map((f) => f.title).join(', ')}`);
  return food;
}

// A meal far below a 3:1 ratio: lean protein and vegetables with a little oil.
async function makeMeal(clientId, title, { locked }) {
  const recipe = await api('POST', '/api/recipe', {
    client_id: clientId, title, recipe_type: 'meal', finished_grams: null, default_locked: null,
    default_step_size: null, default_min_grams: null, default_max_grams: null,
  });
  const rows = [['Chicken, poultry, breast, skinless', 150], ['Spinach', 100], ['Paneer', 50],
    ['Coconut oil', 5]];
  const operations = [];
  for (const [name, amount] of rows) {
    const food = await seedFood(name);
    operations.push({
      operation_type: 'AddFood', food_id: food.id, amount, locked, step_size: 1,
      min_grams: null, max_grams: null,
    });
  }
  await api('POST', `/api/recipe/${recipe.id}/delta`, { recipe_id: recipe.id, operations });
  return recipe;
}

let clientId;
let meal;
let lockedMeal;

before(async () => {
  service = await startService(process.env.QUORVEL_SERVER, process.env.QUORVEL_SERVICE_URL);
  await service.createUser(EMAIL, PASSWORD);
  api = await signInApi(service.url);
  clientId = (await api('POST', '/api/client', { title: 'Rosa' })).id;
  const division = await api('POST', `/api/client/${clientId}/division`, {
    divisions: { meals: [{ name: 'Breakfast', percentage: 30 }, { name: 'Lunch', percentage: 40 },
      { name: 'Dinner', percentage: 30 }], snacks: [] },
  });
  // A meal recipe gets the whole day (meals add up to 100 %), so its targets are these.
  await api('POST', `/api/client/${clientId}/diet`, {
    division_id: division.id, active: true, target_ratio: 3, water: 300, fiber: 5, protein: 40,
    carbs: 10, kcal: 1500, fat: 150,
  });
  meal = await makeMeal(clientId, 'Chicken lunch', { locked: false });
  lockedMeal = await makeMeal(clientId, 'Fixed lunch', { locked: true });
});
after(async () => {
  if (service) await service.stop();
});

// Signs in on the recipe's own page and selects the client, whose active diet gives the targets.
async function openRecipe(recipe) {
  const page = await host.browser.newPage();
  await page.goto(`${host.url}/recipe/${recipe.id}`);
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  await page.fill('input#email', EMAIL);
  await page.fill('input#password', PASSWORD);
  await page.click('#auth .form-actions button');
  await page.locator('select.client-selector').waitFor({ timeout: TIMEOUT });
  await page.waitForFunction(
    (id) => [...document.querySelectorAll('select.client-selector option')].some((o) => o.value === id),
    String(clientId), { timeout: TIMEOUT });
  await page.selectOption('select.client-selector', String(clientId));
  await page.locator('.recipe-macros').waitFor({ timeout: TIMEOUT });
  assert.equal(new URL(page.url()).pathname, `/recipe/${recipe.id}`);
  return page;
}

function macroLines(page) {
  return page.$$eval('.macro-breakdown > p:not(.targets-explanation)',
    (ps) => ps.map((p) => ({ text: p.textContent, cls: p.className })));
}

test('a meal far off target is autobalanced and the applied proposal meets the target', async () => {
  const page = await openRecipe(meal);
  assert.equal(await page.textContent('.recipe-macros > h3'), '🍽️ Meal Macros');
  await page.locator('.ratio-section .ratio-status-bad', { hasText: '⚠ Non-ketogenic' }).waitFor({ timeout: TIMEOUT });
  assert.equal(await page.textContent('.ratio-section .ratio-target'), 'Target: 3.00:1');

  await page.click('.ratio-section button.btn.btn-primary');
  const dialog = page.locator('.modal-overlay .modal-content.autobalance-results');
  await dialog.waitFor({ timeout: TIMEOUT });
  assert.equal(await dialog.locator('h3').textContent(), 'Autobalance Results');
  assert.equal(await dialog.locator('.success-message').textContent(), '✓ Optimization successful!');
  const newRatio = await dialog.locator('p', { hasText: 'New ratio: ' }).textContent();
  assert.match(newRatio, /^New ratio: \d+\.\d\d:1 \(Target: 3\.00:1\)$/);
  assert.match(await dialog.locator('p.iterations-info').textContent(), /^Completed in \d+ iterations$/);
  const changes = await dialog.locator('.changes-list .change-item').allTextContents();
  assert.ok(changes.length > 0, 'the proposal lists changes');
  for (const change of changes) assert.match(change, /^.+: \d+\.\dg → \d+\.\dg$/);

  await dialog.locator('.modal-buttons button.btn.btn-primary', { hasText: 'Apply Changes' }).click();
  await page.locator('.modal-overlay').waitFor({ state: 'detached', timeout: TIMEOUT });
  await page.locator('.ratio-section .ratio-status-good', { hasText: '✓ Ketogenic - Target met' })
    .waitFor({ timeout: TIMEOUT });
  assert.equal(await page.textContent('.ratio-section .ratio-status-good'), '✓ Ketogenic - Target met');
  // The panel now shows the ratio the dialog announced.
  const current = await page.textContent('.ratio-section .ratio-compliant');
  assert.equal(current, `Current: ${newRatio.match(/New ratio: (\S+):1/)[1]}:1`);

  const lines = await macroLines(page);
  assert.deepEqual(lines.map((l) => l.text.split(':')[0]), ['Carbs', 'Protein', 'Kcal', 'Water', 'Fat', 'Fiber']);
  for (const { text, cls } of lines) {
    assert.ok(['macro-excellent', 'macro-good', 'macro-poor'].includes(cls), `${text} graded "${cls}"`);
  }

  // The amounts were saved: a fresh load of the recipe has the proposed grams.
  const saved = await api('GET', `/api/recipe/${meal.id}/food`);
  for (const change of changes) {
    const [, title, , grams] = change.match(/^(.+): (\d+\.\d)g → (\d+\.\d)g$/);
    const row = saved.find((r) => r.title === title);
    assert.ok(row, title);
    assert.equal(row.amount.toFixed(1), grams);
  }
  await page.close();
});

test('a recipe with every row locked shows the service\'s reason', async () => {
  const page = await openRecipe(lockedMeal);
  await page.click('.ratio-section button.btn.btn-primary');
  const failure = page.locator('.autobalance-results .error-message');
  await failure.waitFor({ timeout: TIMEOUT });
  const text = await failure.textContent();
  assert.ok(text.startsWith('Optimization failed: '), text);
  assert.ok(text.length > 'Optimization failed: '.length, 'the reason follows');
  assert.match(text, /locked/);
  assert.match(await page.locator('.autobalance-results p', { hasText: 'Best ratio achieved: ' }).textContent(),
    /^Best ratio achieved: \d+\.\d\d:1$/);
  await page.click('.autobalance-results button.btn.btn-secondary');
  await page.locator('.modal-overlay').waitFor({ state: 'detached', timeout: TIMEOUT });
  await page.close();
});
