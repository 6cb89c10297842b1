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
return { checks };
