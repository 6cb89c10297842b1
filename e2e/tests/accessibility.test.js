'use strict';
// Accessibility of every page and dialog, in Chromium against a real quorvel-server: axe-core
// finds no serious or critical violation, disabled buttons stay readable, errors are announced,
// focus lands somewhere sensible after signing in, creating and deleting, and Escape closes
// dialogs. One signed-in journey visits the pages in the order a dietitian meets them.
const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useWebHost } = require('../lib/web');
const { startService } = require('../lib/service');
const { audit, disabledContrast } = require('../lib/a11y');

const host = useWebHost(process.env.QUORVEL_WEB);
let service;
const EMAIL = 'ines@example.com';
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

// Everything found on the way is gathered, so one run lists every fault instead of the first.
function findings() {
  const list = [];
  return {
    list,
    async check(page, label) {
      // Settle first: a batch on its way would change what axe sees.
      await page.waitForTimeout(150);
      list.push(...await audit(page, label), ...await disabledContrast(page, label));
    },
    add(line) { list.push(line); },
  };
}

// What has focus, as a short description: "H1 Edit Client: Ann".
function focused(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    if (!e || e === document.body) return 'BODY';
    return `${e.tagName} ${(e.getAttribute('aria-label') || e.textContent || e.value || '').trim().slice(0, 60)}`;
  });
}

async function expectFocus(page, found, label, pattern) {
  try {
    await page.waitForFunction((source) => {
      const e = document.activeElement;
      if (!e || e === document.body) return false;
      const text = `${e.tagName} ${(e.getAttribute('aria-label') || e.textContent || e.value || '').trim()}`;
      return new RegExp(source).test(text);
    }, pattern.source, { timeout: 3000 });
  } catch {
    found.add(`${label}: focus is on ${await focused(page)}, expected ${pattern}`);
  }
}

// Escape must close the dialog; if it does not, the finding is noted and the dialog is closed
// with its own button so the journey goes on.
async function expectEscapeCloses(page, found, label, dialog, closeButton) {
  await page.keyboard.press('Escape');
  try {
    await page.locator(dialog).waitFor({ state: 'detached', timeout: 3000 });
  } catch {
    found.add(`${label}: Escape does not close the dialog`);
    await page.locator(closeButton).click();
    await page.locator(dialog).waitFor({ state: 'detached', timeout: TIMEOUT });
  }
}

// An error must reach a screen reader when it appears: it sits in a live region (role=alert or
// status, or aria-live) when it is inserted.
async function expectAnnounced(page, found, label, selector) {
  await page.locator(selector).first().waitFor({ timeout: TIMEOUT });
  const live = await page.$eval(selector, (e) => {
    for (let n = e; n; n = n.parentElement) {
      const role = n.getAttribute('role');
      if (role === 'alert' || role === 'status' || (n.getAttribute('aria-live') || 'off') !== 'off') return true;
    }
    return false;
  });
  if (!live) found.add(`${label}: ${selector} is not in a live region`);
}

function section(page, title) {
  return page.locator('.client-resource-section', {
    has: page.locator('h2.resource-title', { hasText: new RegExp(`^${title}$`) }),
  });
}

test('the pages without a session', async () => {
  const found = findings();
  const page = await host.browser.newPage();
  await page.goto(host.url + '/client');
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  await found.check(page, 'sign-in');
  await page.fill('input#email', EMAIL);
  await page.fill('input#password', 'not-the-password');
  await page.click('#auth .form-actions button');
  await expectAnnounced(page, found, 'sign-in error', '#auth div.error');
  await found.check(page, 'sign-in with an error');

  // Asking for a reset code: the answer replaces the form and takes the focus.
  await page.goto(host.url + '/auth/forgot-password');
  await page.locator('#auth .auth-form h1', { hasText: 'Reset Your Password' }).waitFor({ timeout: TIMEOUT });
  await found.check(page, 'forgot password');
  await page.fill('input#email', EMAIL);
  await page.click('#auth .form-actions button');
  await page.locator('.success-message h2', { hasText: 'Check Your Email' }).waitFor({ timeout: TIMEOUT });
  await expectFocus(page, found, 'after asking for a reset code', /^H2 Check Your Email$/);
  await expectAnnounced(page, found, 'reset code sent', '.success-message h2');
  await found.check(page, 'reset code sent');
  // A code the service refuses: the error is announced.
  await page.goto(host.url + '/auth/reset');
  await page.locator('input#reset-code-id').waitFor({ timeout: TIMEOUT });
  await page.fill('input#reset-code-id', '1');
  await page.fill('input#email', EMAIL);
  await page.fill('input#reset-code', 'WRONGCODE');
  await page.fill('input#new-password', 'fresh-start-7');
  await page.fill('input#confirm-password', 'fresh-start-7');
  await page.click('#auth .form-actions button');
  await expectAnnounced(page, found, 'password reset error', '#auth div.error');
  await found.check(page, 'password reset with an error');

  for (const [path, ready, label] of [
    ['/auth/reset', 'input#reset-code-id', 'password reset'],
    ['/alpha', '#alpha_interest_form', 'waitlist'],
    ['/invite/7-not-a-real-code', '.signup-form', 'invitation sign-up'],
  ]) {
    await page.goto(host.url + path);
    await page.locator(ready).first().waitFor({ timeout: TIMEOUT });
    await found.check(page, label);
  }
  // The sign-up form's error, from a code the service refuses.
  await page.fill('input#email', 'someone@example.com');
  await page.fill('input#password', 'alpha-tester-2');
  await page.fill('input#password_confirm', 'alpha-tester-2');
  await page.click('.signup-form button[type=submit]');
  await expectAnnounced(page, found, 'invitation sign-up error', '.signup-form div.error');
  await page.close();
  assert.deepEqual(found.list, []);
});

test('the signed-in pages and their dialogs', async () => {
  const found = findings();
  const page = await host.browser.newPage();
  await page.goto(host.url + '/client');
  await page.locator('#auth .auth-form h1', { hasText: 'Login' }).waitFor({ timeout: TIMEOUT });
  await page.fill('input#email', EMAIL);
  await page.fill('input#password', PASSWORD);
  await page.click('#auth .form-actions button');
  await page.locator('.no-client-layout .client-create-form').waitFor({ timeout: TIMEOUT });
  await expectFocus(page, found, 'after sign-in', /^(H1|H2|INPUT)\b/);
  await found.check(page, 'clients, none chosen');
  // An empty title is refused with an error.
  await page.click('.client-create-form button[type=submit]');
  if (await page.locator('.client-create-form div.error').count()) {
    await expectAnnounced(page, found, 'client create error', '.client-create-form div.error');
  }

  await page.fill('.client-create-form input#title', 'Ann');
  await page.click('.client-create-form button[type=submit]');
  await page.locator('.client-header h1', { hasText: 'Edit Client: Ann' }).waitFor({ timeout: TIMEOUT });
  await expectFocus(page, found, 'after creating a client', /^H1 Edit Client: Ann$/);
  const clientId = Number(await page.inputValue('select.client-selector'));
  const diets = section(page, 'Diets');
  const divisions = section(page, 'Diet Divisions');
  await diets.locator('.resource-empty').waitFor({ timeout: TIMEOUT });
  await divisions.locator('.resource-empty').waitFor({ timeout: TIMEOUT });
  await section(page, 'Invitations').locator('.resource-empty').waitFor({ timeout: TIMEOUT });
  await found.check(page, 'client page');

  await divisions.locator('.resource-header button', { hasText: 'Add Division' }).click();
  await page.locator('.validation-feedback').waitFor({ timeout: TIMEOUT });
  // A form opening in place starts at its first field; once it closes, the focus is back on
  // the button that opened it.
  await expectFocus(page, found, 'division form opened', /^INPUT Meal name$/);
  await found.check(page, 'division form');
  await divisions.locator('.form-actions button', { hasText: 'Save' }).click();
  await divisions.locator('.resource-list .resource-item.active').waitFor({ timeout: TIMEOUT });
  await expectFocus(page, found, 'division saved', /^BUTTON Add Division$/);

  await diets.locator('.resource-header button', { hasText: 'Create Diet' }).click();
  await page.locator('.diet-form').waitFor({ timeout: TIMEOUT });
  await found.check(page, 'diet form');
  for (const [field, value] of [['fat', '150'], ['protein', '50'], ['carbs', '30'], ['fiber', '10'],
    ['kcal', '1800'], ['water', '2000']]) {
    await page.fill(`input#${field}`, value);
  }
  await page.click('.diet-form button[type=submit]');
  await diets.locator('.resource-list .resource-item.active').waitFor({ timeout: TIMEOUT });
  await expectFocus(page, found, 'diet saved', /^BUTTON Create Diet$/);

  await section(page, 'Invitations').locator('.resource-header button').click();
  await page.locator('.invitation-form').waitFor({ timeout: TIMEOUT });
  await found.check(page, 'client page with its forms');

  // Recipes: the list, the create dialog (closed with Escape, then used).
  await page.click('.navbar-center a:text-is("Recipes")');
  await page.locator('#recipes .recipe-sections').waitFor({ timeout: TIMEOUT });
  await found.check(page, 'recipes');
  // Every kind of button, disabled, on a page and in a card, as the stylesheets draw them.
  await page.evaluate(() => {
    const kinds = ['btn btn-primary', 'btn btn-secondary', 'btn btn-danger', 'btn btn-success',
      'btn btn-link', 'btn btn-primary btn-sm', 'btn btn-secondary btn-xs'];
    const probe = document.createElement('div');
    probe.id = 'disabled-probe';
    for (const where of ['recipe-section', 'modal-content']) {
      const box = document.createElement('div');
      box.className = where;
      for (const kind of kinds) {
        const b = document.createElement('button');
        b.className = kind;
        b.disabled = true;
        b.textContent = `Disabled ${kind}`;
        box.appendChild(b);
      }
      probe.appendChild(box);
    }
    document.querySelector('#recipes').appendChild(probe);
  });
  found.list.push(...await disabledContrast(page, 'disabled buttons'));
  assert.equal(await page.locator('#disabled-probe button:disabled').count(), 14);
  await page.evaluate(() => document.getElementById('disabled-probe').remove());
  await page.click('.section-header button:text-is("Create Recipe")');
  await page.locator('.modal-overlay .modal-content').waitFor({ timeout: TIMEOUT });
  await expectFocus(page, found, 'recipe dialog opened', /^INPUT\b/);
  await found.check(page, 'recipe dialog');
  await expectEscapeCloses(page, found, 'recipe dialog', '.modal-overlay',
    '.modal-buttons button:text-is("Cancel")');
  await expectFocus(page, found, 'recipe dialog closed', /^BUTTON Create Recipe$/);
  await page.click('.section-header button:text-is("Create Recipe")');
  await page.fill('input#recipe-title', 'Lunch');
  await page.click('.modal-buttons button[type=submit]');
  await page.locator('.modal-overlay').waitFor({ state: 'detached', timeout: TIMEOUT });
  await page.locator('.recipe-item span.recipe-name', { hasText: 'Lunch' }).waitFor({ timeout: TIMEOUT });
  await expectFocus(page, found, 'after creating a recipe', /Lunch/);

  // The editor with the macro panel, then the autobalance dialog.
  const api = await apiSession();
  await page.click('.recipe-item button:text-is("Open Recipe")');
  await page.waitForURL(/\/recipe\/\d+$/, { timeout: TIMEOUT });
  const recipeId = Number(new URL(page.url()).pathname.split('/').pop());
  const seed = async (title) => (await api('GET', `/api/food?q=${encodeURIComponent(title)}`))
    .find((f) => f.title === title);
  const operations = [];
  for (const [title, amount] of [['Spinach', 100], ['Paneer', 50], ['Coconut oil', 5]]) {
    const food = await seed(title);
    assert.ok(food, `seed food ${title}`);
    operations.push({ operation_type: 'AddFood', food_id: food.id, amount, step_size: 1 });
  }
  await api('POST', `/api/recipe/${recipeId}/delta`, { recipe_id: recipeId, operations });
  await page.click('.navbar-center a:text-is("Recipes")');
  await page.locator('#recipes .recipe-sections').waitFor({ timeout: TIMEOUT });
  await page.click('.recipe-item button:text-is("Open Recipe")');
  await page.locator('.recipe-macros').waitFor({ timeout: TIMEOUT });
  await page.locator('.recipe-content > .food-item').nth(2).waitFor({ timeout: TIMEOUT });
  await found.check(page, 'recipe editor');
  await page.fill('.add-food input.search-input', 'ghee');
  await page.locator('.search-results .food-result').first().waitFor({ timeout: TIMEOUT });
  await found.check(page, 'recipe editor with search results');
  // Adding a food takes the results away: the focus goes back to the search field.
  await page.locator('.search-results .food-result button', { hasText: 'Add' }).first().click();
  await page.locator('.recipe-content > .food-item').nth(3).waitFor({ timeout: TIMEOUT });
  await expectFocus(page, found, 'after adding a food', /^INPUT Search for foods$/);
  // Deleting an ingredient takes its row away: the focus goes to the recipe's heading.
  const added = page.locator('.recipe-content > .food-item').nth(3);
  await added.locator('button.btn-expand').click();
  await added.locator('.btn-group button.btn-danger', { hasText: 'Delete' }).click();
  await page.locator('.recipe-content > .food-item').nth(3).waitFor({ state: 'detached', timeout: TIMEOUT });
  await expectFocus(page, found, 'after deleting an ingredient', /^H1 Lunch$/);
  await page.locator('.food-item button.btn-expand').first().click();
  await page.locator('.food-item .food-details').waitFor({ timeout: TIMEOUT });
  await found.check(page, 'recipe editor with a food row open');
  await page.click('.ratio-section button.btn.btn-primary');
  await page.locator('.modal-overlay .autobalance-results').waitFor({ timeout: TIMEOUT });
  await page.locator('.autobalance-results .modal-buttons').waitFor({ timeout: 30000 });
  await found.check(page, 'autobalance dialog');
  await expectEscapeCloses(page, found, 'autobalance dialog', '.modal-overlay',
    '.autobalance-results .modal-buttons button.btn-secondary');
  await expectFocus(page, found, 'autobalance dialog closed', /^BUTTON .*Autobalance/i);

  // The diet change dialog, from a second diet.
  await page.click('.navbar-center a:text-is("Clients")');
  await diets.locator('.resource-header button', { hasText: 'Create Diet' }).click();
  await page.locator('.diet-form').waitFor({ timeout: TIMEOUT });
  await page.fill('input#target_ratio', '3');
  await page.fill('input#fat', '180');
  await page.click('.diet-form button[type=submit]');
  await page.locator('.modal-overlay .diet-change-modal').waitFor({ timeout: TIMEOUT });
  await found.check(page, 'diet change dialog');
  await expectEscapeCloses(page, found, 'diet change dialog', '.diet-change-modal',
    '.diet-change-modal .modal-buttons button:text-is("Cancel")');
  await expectFocus(page, found, 'diet change dialog closed', /^BUTTON Create Diet$/);

  // Foods: the library and its form.
  await page.click('#navbar a:text-is("Foods")');
  await page.locator('#food > .section-header h2').waitFor({ timeout: TIMEOUT });
  await found.check(page, 'food library');
  await page.locator('#food > .section-header > button', { hasText: 'Create New Food' }).click();
  await page.locator('#food > .form-group h3').waitFor({ timeout: TIMEOUT });
  await found.check(page, 'food form');
  const values = { name: 'Custard', carbs: '12.3', protein: '3.5', fat: '20', fiber: '1', kcal: '250' };
  for (const [name, value] of Object.entries(values)) {
    await page.locator(`#food > .form-group input[name=${name}]`).fill(value);
  }
  await page.locator('#food > .form-group button[type=submit]').click();
  const custard = page.locator('.food-list > .food-item', { has: page.locator('h4', { hasText: 'Custard' }) });
  await custard.waitFor({ timeout: TIMEOUT });
  await expectFocus(page, found, 'after creating a food', /^DIV Custard/);
  await found.check(page, 'food library with a food');
  await custard.locator('.food-item-actions button', { hasText: 'Edit' }).click();
  await page.locator('.food-list .form-group h4').waitFor({ timeout: TIMEOUT });
  await found.check(page, 'food edit form');
  await custard.locator('.food-item-actions button', { hasText: 'Cancel' }).click();
  await custard.locator('.food-item-actions button.btn-danger', { hasText: 'Delete' }).click();
  await custard.waitFor({ state: 'detached', timeout: TIMEOUT });
  await expectFocus(page, found, 'after deleting a food', /^H2 Custom Foods for Ann$/);

  // Account.
  await page.click('#navbar a:text-is("Account")');
  await page.locator('.view-container > h1', { hasText: 'Account Settings' }).waitFor({ timeout: TIMEOUT });
  await page.locator('.view-container input').first().waitFor({ timeout: TIMEOUT });
  await found.check(page, 'account');

  // Deleting the recipe: focus must not be lost with the removed row.
  await page.click('.navbar-center a:text-is("Recipes")');
  await page.locator('.recipe-item span.recipe-name', { hasText: 'Lunch' }).waitFor({ timeout: TIMEOUT });
  await page.click('.recipe-item button.btn-expand');
  await page.click('.recipe-item button:text-is("Delete")');
  await page.click('.recipe-item button:text-is("Confirm Delete")');
  await page.locator('div.no-recipes').waitFor({ timeout: TIMEOUT });
  await expectFocus(page, found, 'after deleting a recipe', /^(H1|H2|H3)\b/);
  await page.close();
  assert.deepEqual(found.list, []);
});
