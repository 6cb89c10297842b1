// Applies the runtime's edit batches to the document and sends events back (ui/PROTOCOL.md).
// Plain script, no build step. The transport is a small shim that calls uiPage.connect(send)
// and hands every batch to uiPage.receive(batch).
(function () {
  'use strict';

  const nodes = new Map();  // id -> DOM node
  const listeners = new Map();  // id -> Map(event -> {flags, fn})
  const headNodes = new Set();  // ids inserted into <head>
  let send = null;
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

  function reset() {
    for (const id of headNodes) {
      const n = nodes.get(id);
      if (n && n.parentNode) n.parentNode.removeChild(n);
    }
    headNodes.clear();
    const r = root();
    for (let c = r.firstChild; c;) {
      const next = c.nextSibling;
      if (c.tagName !== 'SCRIPT') r.removeChild(c);
      c = next;
    }
    nodes.clear();
    listeners.clear();
    pendingSelects.clear();
  }

  function apply(edit) {
    const op = edit[0];
    switch (op) {
      case 'e': register(edit[1], document.createElement(edit[2])); return;
      case 't': register(edit[1], document.createTextNode(edit[2])); return;
      case 'x': { const n = lookup(edit[1]); if (n) n.data = edit[2]; return; }
      case 'a': { const n = lookup(edit[1]); if (n) n.setAttribute(edit[2], edit[3]); return; }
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
        return;
      }
      case 'r': {
        const n = lookup(edit[1]);
        if (!n) return;
        const parent = n.parentNode;
        if (parent) { parent.removeChild(n); noteSelect(parent); }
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

  function receive(batch) {
    const edits = typeof batch === 'string' ? JSON.parse(batch) : batch;
    for (const edit of edits) apply(edit);
    for (const select of pendingSelects) {
      if (select.__uiValue !== undefined && select.value !== select.__uiValue) {
        select.value = select.__uiValue;
      }
    }
    pendingSelects.clear();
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
      send = sender;
      send(JSON.stringify({ type: 'ready', path: location.pathname + location.search + location.hash }));
      while (outbox.length) send(outbox.shift());
    },
    receive: receive,
  };
})();
