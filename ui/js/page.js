// Applies the runtime's edit batches to the document and sends events back (ui/PROTOCOL.md).
// Plain script, no build step. The transport is a small shim that calls uiPage.connect(send)
// and hands every batch to uiPage.receive(batch).
(function () {
  'use strict';

  const nodes = new Map();  // id -> DOM node
  const listeners = new Map();  // id -> Map(event -> {flags, fn})
  const headNodes = new Set();  // ids inserted into <head>
  let send = null;
  let connections = 0;
  let failed = false;
  const outbox = [];

  function post(message) {
    const text = JSON.stringify(message);
    if (send) send(text); else outbox.push(text);
  }

  function root() { return document.body; }

  function lookup(id) {
    if (id === 1) return root();
    if (id === 2) return document.head;
    return nodes.get(id);
  }

  function forget(node) {
    if (node.__uiId !== undefined) {
      nodes.delete(node.__uiId);
      listeners.delete(node.__uiId);
      headNodes.delete(node.__uiId);
    }
    for (let c = node.firstChild; c; c = c.nextSibling) forget(c);
  }

  function register(id, node) {
    node.__uiId = id;
    nodes.set(id, node);
  }

  // A select's value only takes once a matching option exists: remember the wanted value and
  // apply it again after every batch that touched the select or its options.
  const pendingSelects = new Set();
  function noteSelect(node) {
    for (let n = node; n; n = n.parentNode) {
      if (n.tagName === 'SELECT') { pendingSelects.add(n); return; }
      if (n === document.body) return;
    }
  }

  // Typing outruns the round trip: the runtime answers each input event with the value it
  // rendered, and that answer arrives after newer keys. Assigning it would drop those keys and
  // throw the caret to the end. So a field the runtime controls remembers, per property, the
  // values it reported that the runtime has not answered yet (node.__uiPending[name]), in order.
  // A set equal to one of them is the answer to that report: the field already holds that input
  // or a newer one, so it is dropped together with the older reports. Any other value is the
  // application's own (a rejected or transformed input, a reset) and is assigned, clearing the
  // list. node.__uiSeen[name] is the last value the runtime set: the runtime answers a report
  // only when its rendered value changes or differs from the report, so a report equal to it
  // while nothing is pending gets no answer and is not remembered.
  function tracked(node, name) {
    if (name === 'value') return node.tagName === 'INPUT' || node.tagName === 'TEXTAREA';
    if (name === 'checked') return node.tagName === 'INPUT' && node.type === 'checkbox';
    return false;
  }

  function noteReported(node, name, value) {
    if (!node.__uiSeen || !(name in node.__uiSeen)) return;  // not controlled: no answers come
    if (!node.__uiPending) node.__uiPending = {};
    const pending = node.__uiPending[name] || (node.__uiPending[name] = []);
    const last = pending.length ? pending[pending.length - 1] : node.__uiSeen[name];
    if (value !== last) pending.push(value);
  }

  // Returns true when the set answers a report the field has since moved past.
  function isStaleAnswer(node, name, value) {
    if (!node.__uiSeen) node.__uiSeen = {};
    node.__uiSeen[name] = value;
    const pending = node.__uiPending && node.__uiPending[name];
    if (!pending || !pending.length) return false;
    const at = pending.indexOf(value);
    if (at < 0) {
      pending.length = 0;
      return false;
    }
    pending.splice(0, at + 1);
    return true;
  }

  function setProp(node, name, value) {
    if (node.tagName === 'SELECT' && name === 'value') {
      node.__uiValue = value;
      pendingSelects.add(node);
    }
    if (tracked(node, name) && isStaleAnswer(node, name, value)) return;
    if (node[name] !== value) node[name] = value;
  }

  function eventMessage(id, event) {
    const t = event.currentTarget;
    let value = '';
    let checked = false;
    if (t && typeof t.value === 'string') value = t.value;
    if (t && typeof t.checked === 'boolean') checked = t.checked;
    if (t && (event.type === 'input' || event.type === 'change')) {
      if (tracked(t, 'value')) noteReported(t, 'value', value);
      if (tracked(t, 'checked')) noteReported(t, 'checked', checked);
    }
    const message = { type: 'event', node: id, event: event.type, value: value, checked: checked };
    // Key events name their key ("Escape", "Enter"), so a dialog can close on Escape.
    if (typeof event.key === 'string') message.key = event.key;
    return message;
  }

  function listen(id, node, type, flags) {
    let map = listeners.get(id);
    if (!map) { map = new Map(); listeners.set(id, map); }
    const old = map.get(type);
    if (old) node.removeEventListener(type, old.fn);
    const fn = function (event) {
      if (flags & 1) event.preventDefault();
      if (flags & 2) event.stopPropagation();
      post(eventMessage(id, event));
    };
    map.set(type, { flags: flags, fn: fn });
    node.addEventListener(type, fn);
  }

  function unlisten(id, node, type) {
    const map = listeners.get(id);
    const old = map && map.get(type);
    if (!old) return;
    node.removeEventListener(type, old.fn);
    map.delete(type);
  }

  // An element rendered with `autofocus` takes focus when it enters the document (the browser
  // honours the attribute only while the page loads), and again whenever the attribute's value
  // changes. Done once the batch is applied, so the last such element wins and is laid out.
  let focusNext = null;
  // Where the focus was before an autofocus took it (taker -> previous element). When the taker
  // (a dialog, say) leaves the page while the focus is inside it, the focus goes back there,
  // unless the same batch gives it to another autofocus element.
  const focusReturns = new Map();
  let focusBack = null;
  let lastFocused = null;
  document.addEventListener('focusin', function (event) { lastFocused = event.target; }, true);
  function noteRemoval(node) {
    // Holding the focus, or held it last when nothing has it (a button disabled while it works
    // has lost the focus by the time its form goes).
    const active = document.activeElement;
    const holding = active && active !== document.body ? node.contains(active)
      : Boolean(lastFocused && node.contains(lastFocused));
    for (const [taker, previous] of focusReturns) {
      if (!node.contains(taker)) continue;
      if (holding && previous.isConnected && !node.contains(previous)) focusBack = previous;
      focusReturns.delete(taker);
    }
  }
  function applyFocus() {
    const target = focusNext && focusNext.isConnected ? focusNext
      : (focusBack && focusBack.isConnected && document.activeElement === document.body ? focusBack : null);
    const fromAutofocus = target === focusNext;
    // A form that closed in this batch, where the focus was, hands its way back on (the
    // dialog it opened will return the focus there).
    const returnTo = focusBack;
    focusNext = null;
    focusBack = null;
    if (!target) return;
    // A button disabled while its work runs loses the focus before the dialog it opens takes
    // it: then the element focused last stands for where the focus was.
    let previous = document.activeElement;
    if (!previous || previous === document.body) {
      previous = lastFocused && lastFocused.isConnected ? lastFocused : returnTo;
    }
    if (fromAutofocus && previous && previous.isConnected && previous !== target &&
        !target.contains(previous)) {
      focusReturns.set(target, previous);
    }
    target.focus();
  }
  function noteAutofocus(node) {
    if (node.nodeType !== 1 || !node.isConnected) return;
    const found = node.hasAttribute('autofocus') ? node : node.querySelector('[autofocus]');
    if (found) focusNext = found;
  }

  function reset() {
    for (const id of headNodes) {
      const n = nodes.get(id);
      if (n && n.parentNode) n.parentNode.removeChild(n);
    }
    headNodes.clear();
    const r = root();
    for (let c = r.firstChild; c;) {
      const next = c.nextSibling;
      if (c.tagName !== 'SCRIPT' && !c.__uiHost) r.removeChild(c);
      c = next;
    }
    nodes.clear();
    listeners.clear();
    pendingSelects.clear();
    focusReturns.clear();
  }

  function apply(edit) {
    const op = edit[0];
    switch (op) {
      case 'e': register(edit[1], document.createElement(edit[2])); return;
      case 't': register(edit[1], document.createTextNode(edit[2])); return;
      case 'x': { const n = lookup(edit[1]); if (n) n.data = edit[2]; return; }
      case 'a': {
        const n = lookup(edit[1]);
        if (!n) return;
        n.setAttribute(edit[2], edit[3]);
        // A new autofocus value on an element already shown asks for the focus again.
        if (edit[2] === 'autofocus' && n.isConnected) focusNext = n;
        return;
      }
      case 'ra': { const n = lookup(edit[1]); if (n) n.removeAttribute(edit[2]); return; }
      case 'p': { const n = lookup(edit[1]); if (n) setProp(n, edit[2], edit[3]); return; }
      case 'i':
      case 'm': {
        const parent = lookup(edit[1]);
        const n = lookup(edit[2]);
        if (!parent || !n) break;
        const before = edit[3] ? lookup(edit[3]) : null;
        parent.insertBefore(n, before || null);
        if (edit[1] === 2) headNodes.add(edit[2]);
        noteSelect(parent);
        if (op === 'i') noteAutofocus(n);
        return;
      }
      case 'r': {
        const n = lookup(edit[1]);
        if (!n) return;
        const parent = n.parentNode;
        if (parent) {
          if (n.nodeType === 1) noteRemoval(n);
          parent.removeChild(n);
          noteSelect(parent);
        }
        forget(n);
        return;
      }
      case 'l': { const n = lookup(edit[1]); if (n) listen(edit[1], n, edit[2], edit[3]); return; }
      case 'rl': { const n = lookup(edit[1]); if (n) unlisten(edit[1], n, edit[2]); return; }
      case 'u':
        if (location.pathname + location.search + location.hash !== edit[1]) {
          if (edit[2]) history.replaceState(null, '', edit[1]);
          else history.pushState(null, '', edit[1]);
        }
        return;
      case 'z': reset(); return;
      default: break;
    }
    console.warn('ui: edit skipped', edit);
  }

  // The host's own word to the user, above the application: the connection is gone
  // ("lost", the host reconnects by itself), or the application failed on this page ("failed",
  // with a button that reloads it). Styled here, so it shows whatever the application's
  // stylesheets say, and kept out of the application root's reset.
  let noticeNode = null;
  function showNotice(kind, title, detail, reload) {
    hideNotice();
    const box = document.createElement('div');
    box.__uiHost = true;
    box.id = 'ui-host-notice';
    box.setAttribute('role', 'alert');
    box.dataset.uiNotice = kind;
    Object.assign(box.style, {
      position: 'fixed', top: '0', left: '0', right: '0', zIndex: '2147483647',
      padding: '12px 16px', font: '15px/1.4 sans-serif', color: '#1a1a1a',
      background: kind === 'failed' ? '#f8d7da' : '#fff3cd',
      borderBottom: '1px solid ' + (kind === 'failed' ? '#dc3545' : '#ffc107'),
      boxShadow: '0 2px 6px rgba(0,0,0,.2)',
    });
    const heading = document.createElement('strong');
    heading.textContent = title;
    box.appendChild(heading);
    if (detail) {
      const more = document.createElement('div');
      more.className = 'ui-host-notice-detail';
      more.textContent = detail;
      more.style.fontSize = '13px';
      box.appendChild(more);
    }
    if (reload) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'ui-host-notice-reload';
      button.textContent = 'Reload';
      button.style.marginTop = '8px';
      button.addEventListener('click', function () { location.reload(); });
      box.appendChild(button);
    }
    document.body.appendChild(box);
    noticeNode = box;
  }

  function hideNotice() {
    if (noticeNode && noticeNode.parentNode) noticeNode.parentNode.removeChild(noticeNode);
    noticeNode = null;
  }

  function fail(reason) {
    if (failed) return;
    failed = true;
    send = null;
    outbox.length = 0;
    showNotice('failed', 'Something went wrong and this page had to stop.',
      reason ? 'Reload the page to start it again. (' + reason + ')' : 'Reload the page to start it again.', true);
  }

  function notice(n) {
    if (typeof n.open === 'string') window.open(n.open, '_blank', 'noopener');
    else if (typeof n.failed === 'string') fail(n.failed);
    else console.warn('ui: notice skipped', n);
  }

  function receive(batch) {
    const edits = typeof batch === 'string' ? JSON.parse(batch) : batch;
    if (!Array.isArray(edits)) { notice(edits); return; }
    if (failed) return;
    for (const edit of edits) apply(edit);
    for (const select of pendingSelects) {
      if (select.__uiValue !== undefined && select.value !== select.__uiValue) {
        select.value = select.__uiValue;
      }
    }
    pendingSelects.clear();
    applyFocus();
  }

  // Links that open outside the application, and forms, are decided here, before any listener
  // of the runtime: a native submission or navigation would replace the application.
  document.addEventListener('click', function (event) {
    const a = event.target && event.target.closest ? event.target.closest('a[href]') : null;
    if (!a) return;
    if (a.getAttribute('target') === '_blank') {
      event.preventDefault();
      post({ type: 'open', url: a.href });
    }
  }, true);
  document.addEventListener('submit', function (event) { event.preventDefault(); }, true);
  // Once the user has left a field, every answer still on its way is applied in order, so the
  // field ends on the application's value even if a remembered report was never answered.
  document.addEventListener('focusout', function (event) {
    const t = event.target;
    if (t && t.__uiPending) t.__uiPending = {};
  }, true);
  window.addEventListener('popstate', function () {
    post({ type: 'nav', path: location.pathname + location.search + location.hash });
  });

  window.uiPage = {
    connect: function (sender) {
      if (failed) return;
      if (connections++ > 0) {
        // A new connection is a fresh instance: what the previous one rendered, and what the
        // page queued for it, mean nothing to it.
        reset();
        outbox.length = 0;
      }
      hideNotice();
      document.documentElement.removeAttribute('data-disconnected');
      send = sender;
      send(JSON.stringify({ type: 'ready', path: location.pathname + location.search + location.hash }));
      while (outbox.length) send(outbox.shift());
    },
    receive: receive,
    // The transport is gone; the host is trying to connect again.
    lost: function () {
      if (failed) return;
      send = null;
      document.documentElement.setAttribute('data-disconnected', '');
      showNotice('lost', 'The connection was lost. Reconnecting...', '', false);
    },
    // The application failed on this page (also what a `failed` notice does).
    failed: fail,
    // The host would not open an instance for this page now (too many tabs): `reason` says why.
    refused: function (reason) {
      if (failed) return;
      failed = true;
      send = null;
      outbox.length = 0;
      showNotice('refused', reason || 'The host cannot open this page now.', '', true);
    },
  };
})();
