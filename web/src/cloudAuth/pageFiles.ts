/// <reference types="node" />
// Reads the sign-in result page's files for the build (and the tests); never part of the app.
import { readFileSync, readdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { PageFiles } from './callbackPage';

export function readPageFiles(folder: string): PageFiles {
  const text = (name: string) => readFileSync(resolve(folder, name), 'utf8');
  const icons: Record<string, Uint8Array> = {};
  for (const name of readdirSync(resolve(folder, 'icons')).sort())
    icons[name.replace(/\.(png|svg)$/, '')] = readFileSync(resolve(folder, 'icons', name));
  return {
    template: text('integration_page.html'),
    appearance: text('appearance.json'),
    messages: { en: text('messages/en.json'), zh: text('messages/zh.json') },
    icons,
  };
}
