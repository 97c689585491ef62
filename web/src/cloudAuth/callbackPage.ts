// The web copy of the sign-in result page ("/cloud-auth/callback.html"): the core's own template,
// palettes, messages and icons (src/net/oauth/page/), with the page in web mode. The build reads the
// files and writes the page; nothing here runs in the application.
import { bytesToBase64 } from '../shell/base64';

/** The page's files as the build reads them. */
export interface PageFiles {
  template: string;
  appearance: string;
  messages: { en: string; zh: string };
  /** Icon key to its bytes: "account" is a PNG, the others are SVG. */
  icons: Record<string, Uint8Array>;
}

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

/** Members in ascending key order at every level, as the core writes maps. */
function ordered(value: Json): Json {
  if (Array.isArray(value)) return value.map(ordered);
  if (value === null || typeof value !== 'object') return value;
  const out: { [key: string]: Json } = {};
  for (const key of Object.keys(value).sort()) out[key] = ordered(value[key]);
  return out;
}

function integrationMessages(catalogue: string): Json {
  const parsed = JSON.parse(catalogue) as Record<string, string>;
  return Object.fromEntries(Object.entries(parsed).filter(([key]) => key.startsWith('integration_')));
}

function replaceFirst(text: string, placeholder: string, value: string): string {
  const at = text.indexOf(placeholder);
  return at < 0 ? text : text.slice(0, at) + value + text.slice(at + placeholder.length);
}

export function renderCallbackPage(files: PageFiles): string {
  const manifest = JSON.parse(files.appearance) as { themes?: Json; darkThemes?: Json; css?: string };
  const icons: { [key: string]: Json } = {};
  for (const [key, bytes] of Object.entries(files.icons))
    icons[key] = `data:image/${key === 'account' ? 'png' : 'svg+xml'};base64,${bytesToBase64(bytes)}`;
  const config = ordered({
    appearance: { darkThemes: manifest.darkThemes ?? null, themes: manifest.themes ?? null },
    icons,
    locale: null,
    messages: { en: integrationMessages(files.messages.en), zh: integrationMessages(files.messages.zh) },
    mode: 'web',
    provider: 'account',
    status: 'invalid',
    theme: null,
  });
  // "<" written as an escape can never close the script element that holds the configuration.
  const text = JSON.stringify(config).replace(/</g, '\\u003c');
  return replaceFirst(replaceFirst(files.template, '{{config}}', text), '{{theme-css}}', manifest.css ?? '');
}
