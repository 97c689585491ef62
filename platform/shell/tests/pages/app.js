// A minimal client of docs/ipc.md, and the scenarios the GUI tests drive
// (chosen by the page's ?scenario= parameter).
'use strict';

const Z = window.__ZARP_INTERNALS__;

function invoke(command, args, key) {
  return invokeText(command, JSON.stringify(args || {}), key);
}

// The body as written, for what JSON.stringify cannot make (a key given twice).
function invokeText(command, body, key) {
  return fetch('ipc://localhost/' + encodeURIComponent(command), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': key === undefined ? Z.invokeKey : key },
    body,
  }).then(async (response) => {
    const value = await response.json();
    if (response.headers.get('Zarp-Ipc-Result') === 'resolve') return value;
    throw value;
  });
}

function settle(promise) {
  return promise.then((value) => ({ resolved: value }), (error) => ({ rejected: String(error) }));
}

const listeners = {};
let nextHandler = 1;
function listen(event, fn) {
  const handler = nextHandler++;
  listeners[handler] = fn;
  return invoke('plugin:event|listen', { event, handler });
}
if (Z) {
  Z.onEvent = (event, handler, payload) => { if (listeners[handler]) listeners[handler](payload, event); };
}

const scenarios = {
  async hello() {
    await invoke('report', { label: Z.label });
  },

  async calls() {
    const results = {};
    results.echo = await settle(invoke('echo', { value: 42, text: '日程' }));
    results.missing = await settle(invoke('missing'));
    results.forbidden = await settle(invoke('forbidden'));
    results.version = await settle(invoke('plugin:app|version'));
    results.join = await settle(invoke('plugin:path|join', { paths: ['/a', 'b', '../c'] }));
    results.title = await settle(invoke('plugin:window|title'));
    results.badArgs = await settle(invoke('plugin:window|set_title', { value: 7 }));
    results.repeatedArg = await settle(invokeText('plugin:window|set_title', '{"value":"a","value":"b"}'));
    results.repeatedOther = await settle(invokeText('echo', '{"value":1,"x":{"k":1,"k":2},"x":3}'));
    results.unknownOp = await settle(invoke('plugin:window|fly'));
    results.dropped = await settle(invoke('drop'));
    results.close = await settle(invoke('plugin:window|close'));
    results.visibleAfterClose = await settle(invoke('plugin:window|is_visible'));
    try { window.__ZARP_INTERNALS__ = {}; } catch (e) { /* non-writable */ }
    try { Z.invokeKey = 'changed'; } catch (e) { /* non-writable */ }
    results.keyKept = window.__ZARP_INTERNALS__ === Z && Z.invokeKey !== 'changed';
    results.label = Z.label;
    await invoke('report', results);
  },

  async wrongKey() {
    const outcomes = [];
    const pending = [];
    for (let i = 0; i < 17; i++) {
      outcomes.push('pending');
      pending.push(invoke('echo', { i }, 'wrong-key-wrong-key!').then(
        () => { outcomes[i] = 'resolved'; }, () => { outcomes[i] = 'rejected'; }));
    }
    await Promise.race(pending);
    await invoke('report', { outcomes });
  },

  // The right key with every method but POST: what each request comes back with.
  async methods() {
    const statuses = {};
    for (const method of ['GET', 'HEAD', 'PUT', 'DELETE']) {
      const init = { method, headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': Z.invokeKey } };
      if (method === 'PUT' || method === 'DELETE') init.body = '{"value":1}';
      statuses[method] = await fetch('ipc://localhost/echo', init).then(
        (response) => ({ status: response.status }),
        () => 'network error');
    }
    const post = await settle(invoke('echo', { value: 2 }));
    await invoke('report', { statuses, post });
  },

  // A raw body with the naming headers out, raw bytes back.
  async rawBody() {
    const response = await fetch('ipc://localhost/bytes', {
      method: 'POST',
      headers: {
        'Content-Type': 'application/octet-stream',
        'Zarp-Invoke-Key': Z.invokeKey,
        'X-Video-Id': 'clip-1',
        'X-Video-Mime': 'video/webm',
      },
      body: new Uint8Array([0, 1, 127, 128, 255, 123, 34]),
    });
    const bytes = Array.from(new Uint8Array(await response.arrayBuffer()));
    await invoke('report', {
      result: response.headers.get('Zarp-Ipc-Result'),
      type: response.headers.get('Content-Type'),
      bytes,
    });
  },

  async channel() {
    const received = [];
    let done;
    const all = new Promise((resolve) => { done = resolve; });
    Z.onChannel = (id, index, message) => {
      received.push([id, index, message]);
      if (received.length === 50) done();
    };
    const answer = await invoke('stream', { onData: '__CHANNEL__:7', count: 50 });
    await all;
    await invoke('report', { answer, received });
  },

  async updater() {
    const results = {};
    const messages = [];
    Z.onChannel = (id, index, message) => messages.push([id, index, message]);
    results.check = await settle(invoke('plugin:updater|check',
                                        { timeout: 15000, headers: { 'Cache-Control': 'no-cache' } }));
    const rid = results.check.resolved ? results.check.resolved.rid : 0;
    results.installEarly = await settle(invoke('plugin:updater|install', { rid }));
    results.download = await settle(invoke('plugin:updater|download', { rid, onEvent: '__CHANNEL__:9' }));
    // Channel messages travel apart from the answer: wait for the last one.
    while (results.download.resolved !== undefined && !messages.some((m) => m[2].event === 'Finished')) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    results.install = await settle(invoke('plugin:updater|install', { rid }));
    results.close = await settle(invoke('plugin:resources|close', { rid }));
    results.installClosed = await settle(invoke('plugin:updater|install', { rid }));
    results.messages = messages;
    await invoke('report', results);
  },

  async events() {
    let ping = null;
    await listen('ping', (payload) => { ping = payload; });
    await listen('finish', () => invoke('report', { label: Z.label, ping }));
    await invoke('ready');
  },

  // Stays open while another window closes, and reports what reaches it after.
  async survivor() {
    await listen('after-close', () => invoke('report', { label: Z.label, alive: true }));
    await invoke('ready');
  },

  // Closes the way the first-run guide does: the user's close reaches the page,
  // which destroys its own window with a call and channel messages in flight.
  async closing() {
    // `held` comes once the held call has reached the program.
    await listen('held', () => invoke('plugin:window|destroy').catch(() => undefined));
    await listen('zarp://close-requested', () => invoke('hold', { onData: '__CHANNEL__:3' }).catch(() => undefined));
    await listen('ping', () => undefined);
    await invoke('ready');
    await invoke('plugin:window|close');
  },

  async links() {
    document.getElementById('cancelled').addEventListener('click', (e) => e.preventDefault());
    for (const [id, init] of [['external', {}], ['file', {}], ['external', { metaKey: true }],
                              ['external', { altKey: true }], ['external', { button: 1 }], ['cancelled', {}]]) {
      const link = document.getElementById(id);
      link.dispatchEvent(new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true, button: 0 }, init)));
    }
    const ftp = await settle(invoke('plugin:opener|open_url', { url: 'ftp://example.com/' }));
    await invoke('report', { ftp });
  },

  // A script sends the window to another site (the address in ?to=); the
  // page reports where it is a moment later, if it is still there.
  async leave() {
    location.href = new URLSearchParams(location.search).get('to');
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await invoke('report', { href: location.href });
  },

  // Waits for the test to click a link (added with ?to= as its address).
  async stay() {
    const link = document.createElement('a');
    link.id = 'plain';
    link.href = new URLSearchParams(location.search).get('to');
    link.textContent = 'a plain link';
    document.body.append(link);
    await invoke('report', { ready: true });
  },

  async internals() {
    await invoke('report', { internals: typeof window.__ZARP_INTERNALS__ });
  },

  // A window created hidden that its page shows, with content taller than the
  // window (the onboarding window's way).
  async tallContent() {
    await invoke('plugin:window|show');
    await new Promise((resolve) => setTimeout(resolve, 300));
    await invoke('report', {
      size: await invoke('plugin:window|inner_size'),
      resizable: await invoke('plugin:window|is_resizable'),
    });
  },
};

const scenario = new URLSearchParams(location.search).get('scenario');
// Tall from the first layout on.
if (scenario === 'tallContent') document.documentElement.style.height = '700px';
window.addEventListener('DOMContentLoaded', () => {
  if (scenarios[scenario]) scenarios[scenario]().catch((e) => invoke('report', { failed: String(e) }));
});
