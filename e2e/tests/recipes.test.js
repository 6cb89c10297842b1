'use strict';
// A meal from creation to deletion: quorvel-web in Chromium against a real quorvel-server on a
// temporary database (with its seed food table). The page is one application instance with its
// own session, so the journey moves through the application's own links, never page.goto.
const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useWebHost } = require('../lib/web');
const { startService } = require('../lib/service');

const host = useWebHost(process.env.QUORVEL_WEB);
let service;
const EMAIL = 'rita@example.com';
const PASSWORD = 'keto-plan-42';
const TIMEOUT = 10000;

before(async () => {
  service = await startService(process.env.QUORVEL_SERVER, process.env.QUORVEL_SERVICE_URL);
  await service.createUser(EMAIL, PASSWORD);
});
after(async () => {
  if (service) await service.stop();
});

// Waits until `selector` has exactly `text`, and says what it had when it never does.
async function expectText(page, selector, text) {
  try {
    await page.waitForFunction(
      ([s, t]) => [...document.querySelectorAll(s)].some((e) => e.textContent === t),
      [selector, text], { timeout: TIMEOUT });
  } catch (e) {
    const seen = await page.evaluate((s) => [...document.querySelectorAll(s)].map((x) => x.textContent), selector);
    assert.fail(`${selector} never read ${JSON.stringify(text)}; it reads ${JSON.stringify(seen)}`);
  }
}

async function signInWithAClient(page) {
  await page.goto(host.url + '/client');
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  await page.fill('input#email', EMAIL);
  await page.fill('input#password', PASSWORD);
  await page.click('#auth .form-actions button');
  await page.locator('.client-create-form').waitFor({ timeout: TIMEOUT });
  await page.fill('.client-create-form input#title', 'Ann');
  await page.click('.client-create-form button[type=submit]');
  await expectText(page, '.client-header h1', 'Edit Client: Ann');
}

async function toRecipeList(page) {
  await page.click('.navbar-center a:text-is("Recipes")');
  await page.locator('#recipes .recipe-sections').waitFor({ timeout: TIMEOUT });
}

test('create a meal, add ghee at 20 g with a 5 g step, rename it, delete it', async () => {
  const page = await host.browser.newPage();
  await signInWithAClient(page);
  await toRecipeList(page);
  await expectText(page, '.recipe-section h3.section-title', '🍽️ Meals (0)');
  await expectText(page, 'div.no-recipes', 'No recipes found. Create your first recipe!');

  // Create a meal through the dialog.
  await page.click('.section-header button:text-is("Create Recipe")');
  await page.locator('.modal-overlay .modal-content').waitFor({ timeout: TIMEOUT });
  await page.fill('input#recipe-title', 'Lunch');
  await page.click('.modal-buttons button[type=submit]');
  await page.locator('.modal-overlay').waitFor({ state: 'detached', timeout: TIMEOUT });
  await expectText(page, '.recipe-section h3.section-title', '🍽️ Meals (1)');
  await expectText(page, '.recipe-item span.recipe-name', 'Lunch');
  await expectText(page, '.recipe-item span.recipe-type', '🍽️ Meal');

  // Open it: an empty recipe, no diet to compare against.
  await page.click('.recipe-item button:text-is("Open Recipe")');
  await page.waitForURL(/\/recipe\/\d+$/, { timeout: TIMEOUT });
  await expectText(page, '.recipe-page-header h1', 'Lunch');
  await expectText(page, '.recipe-sidebar > div', 'No diet set to compare macros against');
  assert.equal(await page.locator('.recipe-content > .food-item').count(), 0);

  // Search the food table and add ghee: a 1 g row.
  await page.fill('.add-food input.search-input', 'ghee');
  await expectText(page, '.search-results .food-result strong', 'Ghee');
  const ghee = page.locator('.food-result', { has: page.locator('strong', { hasText: /^Ghee$/ }) });
  await ghee.locator('button:text-is("Add")').click();
  await expectText(page, '.food-item span.food-title', 'Ghee');
  await expectText(page, '.food-item .food-controls > span', 'Amount: 1');
  assert.equal(await page.inputValue('.add-food input.search-input'), '');
  assert.equal(await page.locator('.search-results').count(), 0);

  // 20 g with a 5 g step, saved.
  const row = page.locator('.food-item', { has: page.locator('span.food-title', { hasText: /^Ghee$/ }) });
  await row.locator('button.btn-expand').click();
  const amount = row.locator('.food-properties > .amount-editor input.amount-input');
  const step = row.locator('.constraint-controls > .amount-editor').nth(0).locator('input.amount-input');
  await amount.waitFor({ timeout: TIMEOUT });
  await amount.fill('20');
  await step.fill('5');
  await expectText(page, '.food-item .nutrition-grid > div', 'Fat: 1.00g/g (20.00g currently)');
  await row.locator('button:text-is("Save")').click();
  await expectText(page, '.food-item .food-controls > span', 'Amount: 20');
  assert.equal(await page.locator('.food-item .food-details').count(), 0);
  assert.equal(await page.locator('.food-item div.error-message').count(), 0);
  // What the service stored comes back when the row opens again.
  await row.locator('button.btn-expand').click();
  await amount.waitFor({ timeout: TIMEOUT });
  assert.equal(await amount.inputValue(), '20');
  assert.equal(await step.inputValue(), '5');
  await row.locator('button:text-is("Cancel")').click();

  // Rename it to a title holding a slash, a blank and a question mark.
  await toRecipeList(page);
  await expectText(page, '.recipe-item span.recipe-name', 'Lunch');
  await page.click('.recipe-item button.btn-expand');
  await page.locator('.recipe-item input.title-input').waitFor({ timeout: TIMEOUT });
  await page.fill('.recipe-item input.title-input', 'Lunch / day 2?');
  await page.click('.recipe-item button:text-is("Save")');
  await expectText(page, '.recipe-item span.recipe-name', 'Lunch / day 2?');
  assert.equal(await page.locator('.recipe-item .recipe-editing').count(), 0);
  assert.equal(await page.locator('.recipe-item div.error').count(), 0);

  // Delete it: two clicks.
  await page.click('.recipe-item button.btn-expand');
  await page.click('.recipe-item button:text-is("Delete")');
  await expectText(page, '.recipe-item div.delete-warning',
    '⚠️ This will permanently delete the recipe and all its foods');
  await page.click('.recipe-item button:text-is("Confirm Delete")');
  await expectText(page, 'div.no-recipes', 'No recipes found. Create your first recipe!');
  await expectText(page, '.recipe-section h3.section-title', '🍽️ Meals (0)');
  await page.close();
});
