// The application: its root links the icon and the main stylesheet.
checks.app_links = !!document.querySelector('head link[rel="icon"][href="/assets/favicon.ico"]') &&
  !!document.querySelector('head link[rel="stylesheet"][href="/assets/styling/main.css"]');

// Signing in through the real form: typed text reaches C++ as input events, the click starts the
// request to the service, and the signed-in bar replaces the sign-in page.
await until(() => document.querySelector('#auth input#email'), 'the sign-in form');
const type = (selector, text) => {
  const input = document.querySelector(selector);
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
type('input#email', 'smoke@example.com');
type('input#password', 'smoke-test-password');
document.querySelector('#auth .form-actions button').click();
await until(() => document.querySelector('button.logout-btn'), 'the signed-in navigation bar');
checks.signed_in = !document.querySelector('#auth');

// Opening a recipe: a client made on the client page, a meal made in the recipe list's dialog,
// then its editor with the food search, all through the application's own links and buttons.
const click = (selector, text) => {
  const found = [...document.querySelectorAll(selector)].find((e) => text === undefined || e.textContent === text);
  if (!found) throw new Error('nothing to click: ' + selector + ' ' + (text || ''));
  found.click();
};
click('.navbar-center a', 'Clients');
await until(() => document.querySelector('.client-create-form input#title'), 'the client form');
type('.client-create-form input#title', 'Smoke');
click('.client-create-form button[type=submit]');
await until(() => document.querySelector('.client-header h1'), 'the new client');
click('.navbar-center a', 'Recipes');
await until(() => document.querySelector('#recipes .section-header button'), 'the recipe list');
click('#recipes .section-header button', 'Create Recipe');
await until(() => document.querySelector('input#recipe-title'), 'the creation dialog');
type('input#recipe-title', 'Smoke supper');
click('.modal-buttons button[type=submit]');
await until(() => document.querySelector('.recipe-item span.recipe-name'), 'the new recipe in the list');
click('.recipe-item button', 'Open Recipe');
await until(() => document.querySelector('#recipe .recipe-sidebar .add-food') && document.querySelector('.recipe-page-header h1'), 'the recipe editor');
checks.recipe_opened = /^\/recipe\/\d+$/.test(location.pathname) &&
  document.querySelector('.recipe-page-header h1').textContent === 'Smoke supper' &&
  !!document.querySelector('head link[rel="stylesheet"][href="/assets/styling/recipe.css"]');
return { checks };
