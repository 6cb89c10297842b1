'use strict';
// A dietitian's own food, from its label to a recipe and out again: quorvel-web in Chromium
// against a real quorvel-server on a temporary database. The foods page takes and shows values
// per 100 g; the service stores them per gram, which the test reads back from the service.
const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useWebHost } = require('../lib/web');
const { startService } = require('../lib/service');

const host = useWebHost(process.env.QUORVEL_WEB);
let service;
const EMAIL = 'dana@example.com';
const PASSWORD = 'keto-plan-42';
const TIMEOUT = 10000;

before(async () => {
  service = await startService(process.env.QUORVEL_SERVER, process.env.QUORVEL_SERVICE_URL);
  await service.createUser(EMAIL, PASSWORD);
});
after(async () => {
  if (service) await service.stop();
});

// The service as a second client of its own, for what the journey does not do through the pages
// (making the recipe) and for reading back what was stored.
async function apiSession() {
  const login = await fetch(`${service.url}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: EMAIL, pwd_clear: PASSWORD }),
  });
  assert.equal(login.status, 200, await login.text());
  const cookie = login.headers.getSetCookie().map((c) => c.split(';')[0]).join('; ');
  return async (method, path, body) => {
    const response = await fetch(`${service.url}${path}`, {
      method,
      headers: { cookie, 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, body: text ? JSON.parse(text) : null };
  };
}

// In-application navigation as the browser's history does it: the page asks the application to
// show `path` without reloading (a reload would start a new application instance, signed out).
async function goTo(page, path) {
  await page.evaluate((p) => {
    history.pushState({}, '', p);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}

async function openFoods(page) {
  await page.locator('#navbar a', { hasText: 'Foods' }).click();
  await page.locator('#food > .section-header h2').waitFor({ timeout: TIMEOUT });
}

function item(page, title) {
  return page.locator('.food-list > .food-item', { has: page.locator('h4', { hasText: title }) });
}

async function createFood(page, values) {
  await page.locator('#food > .section-header > button', { hasText: 'Create New Food' }).click();
  const form = page.locator('#food > .form-group');
  await form.locator('h3', { hasText: 'Create New Custom Food' }).waitFor({ timeout: TIMEOUT });
  for (const [name, value] of Object.entries(values)) {
    await form.locator(`input[name=${name}]`).fill(value);
  }
  await form.locator('button[type=submit]').click();
  await item(page, values.name).waitFor({ timeout: TIMEOUT });
  assert.equal(await page.locator('#food > .form-group').count(), 0, 'the form closes');
}

async function waitForTitles(page, expected) {
  await page.waitForFunction(
    (want) => JSON.stringify([...document.querySelectorAll('.food-list > .food-item h4')]
      .map((e) => e.textContent)) === JSON.stringify(want),
    expected, { timeout: TIMEOUT });
}

test('a custom food: create, find, edit, use in a recipe, refused delete, delete', async () => {
  const page = await host.browser.newPage();
  await page.goto(host.url + '/food');
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  await page.fill('input#email', EMAIL);
  await page.fill('input#password', PASSWORD);
  await page.click('#auth .form-actions button');
  await page.locator('.food-no-client h2', { hasText: 'No Client Selected' }).waitFor({ timeout: TIMEOUT });

  // A client to make the foods for.
  await page.locator('#navbar a', { hasText: 'Clients' }).click();
  await page.fill('.client-create-form input#title', 'Ann');
  await page.click('.client-create-form button[type=submit]');
  await page.locator('.client-header h1', { hasText: 'Edit Client: Ann' }).waitFor({ timeout: TIMEOUT });
  const clientId = Number(await page.inputValue('select.client-selector'));
  assert.ok(clientId > 0);

  await openFoods(page);
  assert.equal(await page.textContent('#food > .section-header h2'), 'Custom Foods for Ann');
  await page.locator('#food > div.no-data h4', { hasText: 'No Custom Foods' }).waitFor({ timeout: TIMEOUT });

  // Two foods typed from their labels, per 100 g.
  await createFood(page, {
    name: 'Hospital custard', description: 'Kitchen recipe with vanilla and cream',
    carbs: '12.3', protein: '3.5', fat: '20', fiber: '1', kcal: '250',
  });
  await createFood(page, {
    name: 'Label bar', description: 'Oat and coconut',
    carbs: '30', protein: '8', fat: '25', fiber: '6', kcal: '380',
  });
  await waitForTitles(page, ['Label bar', 'Hospital custard']);
  const custard = item(page, 'Hospital custard');
  assert.equal(await custard.locator('.food-item-nutrition').textContent(),
    'Carbs: 12.3g | Protein: 3.5g | Fat: 20.0g | Kcal: 250.0');
  assert.equal(await custard.locator('.food-item-basis').textContent(), 'per 100 g');
  assert.equal(await custard.locator('.food-item-title > span').textContent(), 'Custom');
  assert.equal(await custard.locator('div.trust-indicator').getAttribute('class'),
    'trust-indicator trust-user-created');

  // Stored per gram.
  const api = await apiSession();
  const stored = await api('GET', '/api/food');
  assert.equal(stored.status, 200);
  const custardId = stored.body.find((f) => f.title === 'Hospital custard').id;
  const storedCustard = stored.body.find((f) => f.id === custardId);
  assert.equal(storedCustard.carbs, 0.123);
  assert.equal(storedCustard.kcal, 2.5);
  assert.equal(storedCustard.fiber, 0.01);

  // Found by a word of its description.
  await page.fill('.food-search-container > input', 'vanilla');
  await waitForTitles(page, ['Hospital custard']);
  await page.fill('.food-search-container > input', 'nothing-like-this');
  await page.locator('#food > div.no-data', { hasText: "No foods found matching 'nothing-like-this'" })
    .waitFor({ timeout: TIMEOUT });
  await page.locator('.food-search-container > button', { hasText: 'Clear' }).click();
  await waitForTitles(page, ['Label bar', 'Hospital custard']);

  // Its fiber edited: the form shows the stored value per 100 g as it was typed.
  await custard.locator('.food-item-actions button', { hasText: 'Edit' }).click();
  const editForm = page.locator('.food-list > .form-group', { has: page.locator('h4', { hasText: 'Edit Food: Hospital custard' }) });
  await editForm.waitFor({ timeout: TIMEOUT });
  assert.equal(await editForm.locator('input[name=carbs]').inputValue(), '12.3');
  assert.equal(await editForm.locator('input[name=fiber]').inputValue(), '1');
  await editForm.locator('input[name=fiber]').fill('2.5');
  await editForm.locator('button[type=submit]', { hasText: 'Update Food' }).click();
  await editForm.waitFor({ state: 'detached', timeout: TIMEOUT });
  assert.equal((await api('GET', '/api/food')).body.find((f) => f.id === custardId).fiber, 0.025);
  await custard.locator('.food-item-actions button', { hasText: 'Edit' }).click();
  await editForm.waitFor({ timeout: TIMEOUT });
  assert.equal(await editForm.locator('input[name=fiber]').inputValue(), '2.5');
  await custard.locator('.food-item-actions button', { hasText: 'Cancel' }).click();
  await editForm.waitFor({ state: 'detached', timeout: TIMEOUT });

  // Used in a recipe: the recipe editor's food search finds it for this client.
  const recipe = await api('POST', '/api/recipe', {
    client_id: clientId, title: 'Lunch', recipe_type: 'meal', finished_grams: null,
    default_locked: null, default_step_size: null, default_min_grams: null, default_max_grams: null,
  });
  assert.equal(recipe.status, 201, JSON.stringify(recipe.body));
  await goTo(page, `/recipe/${recipe.body.id}`);
  const search = page.locator('.add-food input.search-input');
  await search.waitFor({ timeout: TIMEOUT });
  await search.fill('custard');
  const result = page.locator('.search-results .food-result', { has: page.locator('strong', { hasText: 'Hospital custard' }) });
  await result.waitFor({ timeout: TIMEOUT });
  await result.locator('button', { hasText: 'Add' }).click();
  const row = page.locator('.recipe-content .food-item', { has: page.locator('.food-title', { hasText: 'Hospital custard' }) });
  await row.waitFor({ timeout: TIMEOUT });

  // Its deletion is refused while the recipe uses it.
  await openFoods(page);
  await item(page, 'Hospital custard').locator('button.btn-danger', { hasText: 'Delete' }).click();
  const message = page.locator('#food > .error-messages > .error-message');
  await message.waitFor({ timeout: TIMEOUT });
  assert.equal(await message.textContent(),
    'Generic Error: Cannot delete this food because it is used in one or more recipes. ' +
    'Please remove it from recipes first.');
  await waitForTitles(page, ['Label bar', 'Hospital custard']);

  // Removed from the recipe, it can be deleted.
  await goTo(page, `/recipe/${recipe.body.id}`);
  await row.waitFor({ timeout: TIMEOUT });
  await row.locator('button.btn-expand').click();
  await row.locator('.btn-group button.btn-danger', { hasText: 'Delete' }).click();
  await row.waitFor({ state: 'detached', timeout: TIMEOUT });
  assert.equal((await api('GET', `/api/recipe/${recipe.body.id}/food`)).body.length, 0);

  await openFoods(page);
  await waitForTitles(page, ['Label bar', 'Hospital custard']);
  await item(page, 'Hospital custard').locator('button.btn-danger', { hasText: 'Delete' }).click();
  await waitForTitles(page, ['Label bar']);
  assert.equal(await page.locator('#food > .error-messages').count(), 0, 'the reload cleared the errors');
  const left = await api('GET', '/api/food');
  assert.deepEqual(left.body.map((f) => f.title), ['Label bar']);
  await page.close();
});
