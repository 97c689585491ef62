// Starts the two calendar services the end-to-end tests connect to (Radicale
// and the Google fake, docs/calendar-test-services.md), seeds them, and reads
// their state back.
import { execFileSync, spawn } from 'node:child_process';
import { request as httpsRequest, createServer as createHttpsServer } from 'node:https';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { appPath } from './harness.mjs';

export const buildDir = () => resolve(dirname(appPath), '..');

export function startService(program, args) {
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((r) => child.on('exit', r));
  const firstLine = new Promise((res, rej) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => res(JSON.parse(line)));
    child.once('exit', (code) => rej(new Error(`${program} ended with ${code} before it was ready`)));
  });
  return {
    ready: firstLine,
    async stop() {
      child.kill('SIGTERM');
      await exited;
    },
  };
}

// iCloud sign-ins take an e-mail address as the Apple ID and a 16-letter app-specific password.
export const RADICALE_USER = 'tester@example.com';
export const RADICALE_PASSWORD = 'abcdefghijklmnop';
const ICLOUD_HOST = 'caldav.icloud.com';

export async function startRadicale() {
  const service = startService(join(buildDir(), 'src/calendar/zarp_radicale_server'), [
    '--user',
    RADICALE_USER,
    '--password',
    RADICALE_PASSWORD,
    '--calendar',
    'work:Work',
  ]);
  const info = await service.ready;
  const folder = join(info.folder, `collections/collection-root/${RADICALE_USER}/work`);
  return {
    ...info,
    stop: service.stop,
    /** Puts one iCalendar object as a file of the collection, which Radicale reads on every request. */
    put(name, lines) {
      writeFileSync(join(folder, `${name}.ics`), ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//zarp e2e//EN', ...lines, 'END:VCALENDAR', ''].join('\r\n'));
    },
    /** Gives the calendar a colour, as a client that sets `calendar-color` would. */
    setColor(color) {
      const props = JSON.parse(readFileSync(join(folder, '.Radicale.props'), 'utf8'));
      writeFileSync(join(folder, '.Radicale.props'), JSON.stringify({ ...props, 'ICAL:calendar-color': color }));
    },
    /** Every stored object's text, joined: what the server holds now. */
    contents() {
      return readdirSync(folder)
        .filter((file) => file.endsWith('.ics'))
        .map((file) => readFileSync(join(folder, file), 'utf8'))
        .join('\n');
    },
    objectHolding(text) {
      return readdirSync(folder)
        .filter((file) => file.endsWith('.ics'))
        .map((file) => readFileSync(join(folder, file), 'utf8'))
        .find((content) => content.includes(text));
    },
  };
}

export async function startFakeGoogle() {
  const dir = mkdtempSync(join(tmpdir(), 'zarp-e2e-google-'));
  const service = startService(join(buildDir(), 'src/calendar/google/zarp_fake_google_server'), [
    '--dir',
    dir,
    '--primary',
    'tester@example.com',
    '--calendar',
    'work',
  ]);
  const info = await service.ready;
  const api = async (method, path, body) => {
    const response = await fetch(`${info.apiUrl}${path}`, {
      method,
      headers: body ? { 'Content-Type': 'application/json' } : {},
      body: body ? JSON.stringify(body) : undefined,
    });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
    return response.json();
  };
  const control = async (method, path) => {
    const response = await fetch(new URL(path, info.apiUrl), { method });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
    return response.json();
  };
  return {
    ...info,
    async stop() {
      await service.stop();
      rmSync(dir, { recursive: true, force: true });
    },
    insert: (calendar, event) => api('POST', `/calendars/${encodeURIComponent(calendar)}/events`, event),
    get: (calendar, id) => api('GET', `/calendars/${encodeURIComponent(calendar)}/events/${encodeURIComponent(id)}`),
    list: (calendar) => api('GET', `/calendars/${encodeURIComponent(calendar)}/events`),
    /** The next event create is applied and never answered: its caller waits for good. */
    stallNextCreate: () => control('POST', '/control/stall-next-create'),
    /** The changing requests seen so far, in order: [{method, target}]. */
    writes: () => control('GET', '/control/writes'),
  };
}

const readBody = (stream) =>
  new Promise((res) => {
    const chunks = [];
    stream.on('data', (chunk) => chunks.push(chunk));
    stream.on('end', () => res(Buffer.concat(chunks)));
  });

const utcStamp = (ms) => new Date(ms).toISOString().replace(/[-:]/g, '').replace(/\.\d+/, '');
const parseStamp = (text) =>
  Date.UTC(+text.slice(0, 4), +text.slice(4, 6) - 1, +text.slice(6, 8), +text.slice(9, 11), +text.slice(11, 13), +text.slice(13, 15));

/**
 * The occurrences of the daily series in a REPORT answer, as iCloud's
 * server-side expansion gives them (Radicale 3.1 does not expand): one VEVENT
 * per occurrence in the window with its RECURRENCE-ID, no RRULE or EXDATE.
 * Only what the seeded series use: UTC times, FREQ=DAILY with COUNT.
 */
function expandReport(xml, start, end) {
  const from = parseStamp(start);
  const to = parseStamp(end);
  return xml.replace(/(<C:calendar-data>)([\s\S]*?)(<\/C:calendar-data>)/g, (all, open, data, close) => {
    const lines = data.split(/\r?\n/);
    if (!lines.some((line) => line.startsWith('RRULE:'))) return all;
    const value = (name) => lines.find((line) => line.startsWith(`${name}:`))?.slice(name.length + 1);
    const count = Number(/COUNT=(\d+)/.exec(value('RRULE'))?.[1] ?? 0);
    const first = parseStamp(value('DTSTART'));
    const length = parseStamp(value('DTEND')) - first;
    const excluded = new Set(
      lines.filter((line) => /^EXDATE[;:]/.test(line)).flatMap((line) => line.slice(line.indexOf(':') + 1).split(',')),
    );
    const body = lines.filter(
      (line) => line !== '' && !/^(BEGIN|END):VEVENT$/.test(line) && !/^(RRULE|EXDATE|DTSTART|DTEND)[;:]/.test(line),
    );
    const header = body.filter((line) => !/^(UID|SUMMARY|DTSTAMP|SEQUENCE|DESCRIPTION|LOCATION)[;:]/.test(line));
    const props = body.filter((line) => /^(UID|SUMMARY|DTSTAMP|SEQUENCE|DESCRIPTION|LOCATION)[;:]/.test(line));
    const events = [];
    for (let i = 0; i < count; i++) {
      const at = first + i * 86400000;
      if (excluded.has(utcStamp(at)) || at >= to || at + length <= from) continue;
      events.push('BEGIN:VEVENT', ...props, `RECURRENCE-ID:${utcStamp(at)}`, `DTSTART:${utcStamp(at)}`, `DTEND:${utcStamp(at + length)}`, 'END:VEVENT');
    }
    const calendar = header.filter((line) => line !== 'END:VCALENDAR');
    return `${open}${[...calendar, ...events, 'END:VCALENDAR', ''].join('\r\n')}${close}`;
  });
}

/**
 * Radicale as iCloud. The iCloud provider talks only to iCloud hosts on port
 * 443 with their own certificates, and Radicale's certificate names
 * 127.0.0.1 only: this proxy answers as caldav.icloud.com with a certificate
 * of a test CA made here and passes every request on to Radicale (the
 * program's connect-to entry sends caldav.icloud.com:443 to it).
 */
export async function startIcloudProxy(radicale, dir) {
  const file = (name) => join(dir, name);
  const openssl = (...args) => execFileSync('openssl', args, { stdio: 'ignore' });
  openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=zarp e2e iCloud CA',
    '-keyout', file('ca.key'), '-out', file('ca.pem'));
  openssl('req', '-newkey', 'rsa:2048', '-nodes', '-subj', `/CN=${ICLOUD_HOST}`, '-keyout', file('host.key'), '-out', file('host.csr'));
  writeFileSync(file('host.ext'), `subjectAltName=DNS:${ICLOUD_HOST}\n`);
  openssl('x509', '-req', '-in', file('host.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'), '-CAcreateserial',
    '-days', '2', '-extfile', file('host.ext'), '-out', file('host.pem'));
  const upstream = new URL(radicale.url);
  const radicaleCa = readFileSync(radicale.caFile);
  const server = createHttpsServer({ key: readFileSync(file('host.key')), cert: readFileSync(file('host.pem')) }, async (req, res) => {
    const body = await readBody(req);
    const window = req.method === 'REPORT' ? /<c:expand start="(\w+)" end="(\w+)"/i.exec(body.toString()) : null;
    const forward = httpsRequest(
      {
        host: upstream.hostname,
        port: upstream.port,
        path: req.url,
        method: req.method,
        headers: { ...req.headers, 'accept-encoding': 'identity' },
        ca: radicaleCa,
        servername: upstream.hostname,
      },
      async (answer) => {
        const headers = { ...answer.headers };
        if (!window) {
          res.writeHead(answer.statusCode ?? 502, headers);
          answer.pipe(res);
          return;
        }
        const expanded = Buffer.from(expandReport((await readBody(answer)).toString(), window[1], window[2]));
        delete headers['transfer-encoding'];
        headers['content-length'] = String(expanded.length);
        res.writeHead(answer.statusCode ?? 502, headers);
        res.end(expanded);
      },
    );
    forward.on('error', () => {
      res.writeHead(502);
      res.end();
    });
    forward.end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    caFile: file('ca.pem'),
    connectTo: `${ICLOUD_HOST}:443:127.0.0.1:${server.address().port}`,
    wellKnown: `https://${ICLOUD_HOST}/.well-known/caldav`,
    stop: () => new Promise((r) => server.close(r)),
  };
}

/** The program's environment for both services, or for Google alone when `icloud` is null (a test build reads these, docs/calendar-test-services.md). */
export function serviceEnv(icloud, google, caFile) {
  const services = icloud ? [google, icloud] : [google];
  writeFileSync(caFile, services.map((service) => readFileSync(service.caFile, 'utf8')).join(''));
  return {
    TZ: 'UTC',
    ZARP_TEST_ONLY_CA_FILE: caFile,
    ZARP_TEST_ONLY_CONNECT_TO: services.map((service) => service.connectTo).join(' '),
    ZARP_TEST_ONLY_PROXY: 'none',
    ZARP_TEST_ONLY_GOOGLE_OAUTH_AUTHORIZE_URL: google.authorizeUrl,
    ZARP_TEST_ONLY_GOOGLE_OAUTH_TOKEN_URL: google.tokenUrl,
    ZARP_TEST_ONLY_GOOGLE_OAUTH_CLIENT_ID: 'fake-client',
    ZARP_TEST_ONLY_GOOGLE_OAUTH_CLIENT_SECRET: 'fake-secret',
    ...(icloud ? { ZARP_TEST_ONLY_ICLOUD_CALDAV_WELL_KNOWN: icloud.wellKnown } : {}),
    ZARP_TEST_ONLY_BROWSER: resolve(buildDir(), '../src/calendar/google/testing/browser-follows-redirects.sh'),
  };
}
