'use strict';
// Diets, meal divisions and the moves between them: quorvel-web in Chromium against a real
// quorvel-server. A division and a diet are made on the client page (the ratio follows the
// typing), a meal recipe with foods is made through the service's API, a second diet moves the
// recipe with an autobalance, and activating another division brings the mismatch warning.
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

const apiSession = () => service.apiSession(EMAIL, PASSWORD);

function customFood(clientId, title, perGram) {
  return {
    food_type: 'Custom', client_ids: [clientId], fdc_id: null, source: 'Client', title,
    description: null, data: null, category: 'Other', subcategory: 'Uncategorized',
    carbs: 0, protein: 0, fat: 0, fiber: 0, water: 0, kcal: 0, ...perGram,
    keto_ratio: null, calcium_mg: null, iron_mg: null, potassium_mg: null,
    trust_level: 'UserCreated', source_recipe_id: null,
  };
}

async function waitText(page, selector, text) {
  await page.waitForFunction(
    ([s, t]) => {
      const e = document.querySelector(s);
      return e && e.textContent === t;
    },
    [selector, text], { timeout: TIMEOUT });
}

function section(page, title) {
  return page.locator('.client-resource-section', {
    has: page.locator('h2.resource-title', { hasText: new RegExp(`^${title}$`) }),
  });
}

test('a division, two diets, moving a recipe with autobalance, and a division mismatch', async () => {
  const page = await host.browser.newPage();
  await page.goto(host.url + '/client');
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  await page.fill('input#email', EMAIL);
  await page.fill('input#password', PASSWORD);
  await page.click('#auth .form-actions button');
  await page.locator('.client-create-form').waitFor({ timeout: TIMEOUT });
  await page.fill('.client-create-form input#title', 'Ann');
  await page.click('.client-create-form button[type=submit]');
  await page.locator('.client-header h1', { hasText: 'Edit Client: Ann' }).waitFor({ timeout: TIMEOUT });
  const clientId = Number(await page.inputValue('select.client-selector'));

  const diets = section(page, 'Diets');
  const divisions = section(page, 'Diet Divisions');
  await diets.locator('.resource-empty').waitFor({ timeout: TIMEOUT });
  await divisions.locator('.resource-empty').waitFor({ timeout: TIMEOUT });

  // A division: breakfast 30 / lunch 40 / dinner 30.
  await divisions.locator('.resource-header button', { hasText: 'Add Division' }).click();
  const meals = divisions.locator('.form-section .meal-input');
  await meals.nth(1).waitFor({ timeout: TIMEOUT });
  await divisions.locator('.division-inputs > button', { hasText: 'Add Meal' }).click();
  await meals.nth(2).waitFor({ timeout: TIMEOUT });
  const split = [['Breakfast', '30'], ['Lunch', '40'], ['Dinner', '30']];
  for (const [i, [name, percent]] of split.entries()) {
    await meals.nth(i).locator('input[type=text]').fill(name);
    await meals.nth(i).locator('input[type=number]').fill(percent);
  }
  await waitText(page, '.validation-feedback span', 'Total: 100.0% ✓');
  await divisions.locator('.form-actions button', { hasText: 'Save' }).click();
  const firstDivision = divisions.locator('.resource-list .resource-item.active');
  await firstDivision.waitFor({ timeout: TIMEOUT });
  assert.equal(await firstDivision.locator('.resource-item-content').textContent(),
    'Meals: Breakfast (30.0%), Lunch (40.0%), Dinner (30.0%)');

  // A diet: the ratio follows the typing.
  await diets.locator('.resource-header button', { hasText: 'Create Diet' }).click();
  await page.locator('.diet-form').waitFor({ timeout: TIMEOUT });
  assert.equal(await page.inputValue('input#target_ratio'), '2');
  const typing = [
    ['fat', '150', 'Current Ratio: 0.00:1', '⚠ Non-Ketogenic • Below target'],
    ['protein', '50', 'Current Ratio: 3.00:1', '✓ Ketogenic • Target met'],
    ['carbs', '30', 'Current Ratio: 1.88:1', '✓ Ketogenic • Below target'],
    ['fiber', '10', 'Current Ratio: 2.14:1', '✓ Ketogenic • Target met'],
  ];
  for (const [field, value, ratio, status] of typing) {
    await page.fill(`input#${field}`, value);
    await waitText(page, '.ratio-feedback .ratio-display', ratio);
    await waitText(page, '.ratio-feedback .ratio-status', status);
  }
  await page.fill('input#kcal', '1800');
  await page.fill('input#water', '2000');
  await page.click('.diet-form button[type=submit]');
  const activeDiet = diets.locator('.resource-list .resource-item.active');
  await activeDiet.waitFor({ timeout: TIMEOUT });
  assert.equal(await activeDiet.locator('.ratio-value').textContent(), '2.14:1');
  assert.equal(await page.locator('.diet-form').count(), 0);

  // A meal recipe with foods, made through the API; it takes the active diet.
  const api = await apiSession();
  const [firstDiet] = await api('GET', `/api/client/${clientId}/diet?current=true`);
  const butter = await api('POST', '/api/food', customFood(clientId, 'Butter',
    { fat: 0.81, protein: 0.01, carbs: 0.001, water: 0.16, kcal: 7.17 }));
  const egg = await api('POST', '/api/food', customFood(clientId, 'Egg',
    { fat: 0.1, protein: 0.13, carbs: 0.01, water: 0.75, kcal: 1.43 }));
  const spinach = await api('POST', '/api/food', customFood(clientId, 'Spinach',
    { fat: 0.004, protein: 0.029, carbs: 0.036, fiber: 0.022, water: 0.91, kcal: 0.23 }));
  const recipe = await api('POST', '/api/recipe', { client_id: clientId, title: 'Bacon and eggs', recipe_type: 'meal' });
  assert.equal(recipe.diet_id, firstDiet.id);
  const add = (food, amount) => ({ operation_type: 'AddFood', food_id: food.id, amount });
  await api('POST', `/api/recipe/${recipe.id}/delta`, {
    recipe_id: recipe.id, operations: [add(butter, 100), add(egg, 150), add(spinach, 100)],
  });

  // A second diet with another ratio: the diet change dialog lists the recipe.
  await diets.locator('.resource-header button', { hasText: 'Create Diet' }).click();
  await page.locator('.diet-form').waitFor({ timeout: TIMEOUT });
  assert.equal(await page.inputValue('input#fat'), '150', 'the form starts from the active diet');
  await page.fill('input#target_ratio', '3');
  await page.fill('input#fat', '180');
  await page.fill('input#carbs', '20');
  await page.fill('input#kcal', '1900');
  await waitText(page, '.ratio-feedback .ratio-display', 'Current Ratio: 3.00:1');
  await page.click('.diet-form button[type=submit]');
  const dialog = page.locator('.modal-overlay .diet-change-modal');
  await dialog.waitFor({ timeout: TIMEOUT });
  assert.equal(await dialog.locator('h3').textContent(), 'Update Recipes for New Diet');
  assert.deepEqual(await dialog.locator('.recipe-choice-item h4').allTextContents(), ['Bacon and eggs']);

  // Autobalance, Continue, the proposal, Apply.
  await dialog.locator('input[name=recipe-0]').nth(1).check();
  await dialog.locator('.modal-buttons button', { hasText: 'Continue' }).click();
  await dialog.locator('h3', { hasText: 'Review Changes' }).waitFor({ timeout: TIMEOUT });
  const proposal = dialog.locator('.autobalance-preview.success');
  await proposal.waitFor({ timeout: 30000 });
  const lines = await proposal.locator('li').allTextContents();
  assert.ok(lines.length > 0, 'the proposal changes some amounts');
  for (const line of lines) assert.match(line, /^(Butter|Egg|Spinach): \d+\.\dg → \d+\.\dg$/);
  await dialog.locator('.modal-buttons button', { hasText: 'Apply All Changes' }).click();
  await page.locator('.diet-change-modal').waitFor({ state: 'detached', timeout: TIMEOUT });

  // The recipe is tied to the new diet and holds the proposed amounts.
  const [secondDiet] = await api('GET', `/api/client/${clientId}/diet?current=true`);
  assert.notEqual(secondDiet.id, firstDiet.id);
  assert.equal(secondDiet.fat, 180);
  assert.equal((await api('GET', `/api/recipe/${recipe.id}`)).diet_id, secondDiet.id);
  const foods = await api('GET', `/api/recipe/${recipe.id}/food`);
  const amounts = Object.fromEntries(foods.map((f) => [f.title, f.amount.toFixed(1)]));
  for (const line of lines) {
    const [, title, to] = line.match(/^(\w+): .* → (\d+\.\d)g$/);
    assert.equal(amounts[title], to, `${title} amount`);
  }

  // Another division, activated: the banner and the mismatch dialog appear.
  await divisions.locator('.resource-header button', { hasText: 'Add Division' }).click();
  await waitText(page, '.validation-feedback span', 'Total: 100.0% ✓');
  await divisions.locator('.form-actions button', { hasText: 'Save' }).click();
  const inactive = divisions.locator('.resource-list .resource-item:not(.active)');
  await inactive.waitFor({ timeout: TIMEOUT });
  assert.equal(await inactive.locator('.resource-item-content').textContent(),
    'Meals: Breakfast (50.0%), Dinner (50.0%)');
  await inactive.locator('button', { hasText: 'Activate' }).click();
  const banner = page.locator('.client-resources-container > div.resource-error');
  await banner.waitFor({ timeout: TIMEOUT });
  assert.match(await banner.textContent(), /^⚠️ Division Mismatch: /);
  const warning = page.locator('.division-mismatch-modal');
  await warning.waitFor({ timeout: TIMEOUT });
  assert.equal(await warning.locator('h3').textContent(), 'Division Mismatch Detected');
  await warning.locator('.detail-item span', { hasText: /^ Division • / }).waitFor({ timeout: TIMEOUT });

  // Clone the diet onto it: a new active diet with the same targets and the active division.
  await warning.locator('button', { hasText: 'Clone Diet with Active Division' }).click();
  await warning.waitFor({ state: 'detached', timeout: TIMEOUT });
  await banner.waitFor({ state: 'detached', timeout: TIMEOUT });
  const activeDivision = (await api('GET', `/api/client/${clientId}/division`)).find((d) => d.active);
  await page.waitForFunction(
    () => document.querySelectorAll('.client-resource-section')[0].querySelectorAll('.resource-item').length === 3,
    null, { timeout: TIMEOUT });
  const [thirdDiet] = await api('GET', `/api/client/${clientId}/diet?current=true`);
  assert.equal(thirdDiet.division_id, activeDivision.id);
  assert.notEqual(thirdDiet.id, secondDiet.id);
  for (const key of ['target_ratio', 'fat', 'protein', 'carbs', 'fiber', 'kcal', 'water']) {
    assert.equal(thirdDiet[key], secondDiet[key], key);
  }
  // The recipe belongs to the previous diet now, so the diet change dialog offers it again.
  await page.locator('.diet-change-modal').waitFor({ timeout: TIMEOUT });
  await page.locator('.diet-change-modal .modal-buttons button', { hasText: 'Cancel' }).click();
  await page.locator('.diet-change-modal').waitFor({ state: 'detached', timeout: TIMEOUT });
  await page.close();
});
