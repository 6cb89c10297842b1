// The demo's own part: a click goes to C++ through the message handler, and the batch it causes
// comes back through script evaluation.
await until(() => document.querySelector('#count'), 'the counter');
document.querySelector('#inc').click();
document.querySelector('#inc').click();
await until(() => document.querySelector('#count').textContent === '2', 'the count to reach 2');
checks.events = true;

// An exception from a component ends the application on this page only: the page says so and
// offers a reload, and the program lives on (the test ends it cleanly afterwards).
document.querySelector('#nav-trouble').click();
await until(() => document.querySelector('#throw'), 'the trouble page');
document.querySelector('#throw').click();
await until(() => document.querySelector('#ui-host-notice[data-ui-notice="failed"]'), 'the failure notice');
checks.failure_shown = /had to stop/.test(document.querySelector('#ui-host-notice').textContent) &&
  !!document.querySelector('#ui-host-notice button');
// A reload (after a crash of the page process) starts at the counter again.
history.replaceState(null, '', '/');
return { checks };
