// The demo's own part: a click goes to C++ through the message handler, and the batch it causes
// comes back through script evaluation.
await until(() => document.querySelector('#count'), 'the counter');
document.querySelector('#inc').click();
document.querySelector('#inc').click();
await until(() => document.querySelector('#count').textContent === '2', 'the count to reach 2');
checks.events = true;
return { checks };
