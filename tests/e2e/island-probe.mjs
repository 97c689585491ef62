// The island's state probe (ZARP_ISLAND_PROBE): the island builds and
// writes its state only when asked, so that a frame costs it nothing. A
// reader asks by creating `<file>.ask`; the island writes the file (when
// anything changed) and removes the ask. Synchronous, like the file reads it
// replaced, so the tests' conditions stay plain functions.
import { existsSync, readFileSync, writeFileSync } from "node:fs";

const nap = new Int32Array(new SharedArrayBuffer(4));

// The island's state as it is now, or undefined before its first answer.
// A program that does not answer in `waitMs` (busy, frozen or gone) gives
// what the file last held.
export function readIslandProbe(probeFile, waitMs = 2000) {
  const ask = `${probeFile}.ask`;
  try {
    writeFileSync(ask, "");
  } catch {
    return undefined; // the folder is gone: the run is over
  }
  const until = Date.now() + waitMs;
  while (existsSync(ask) && Date.now() < until) Atomics.wait(nap, 0, 0, 5);
  try {
    return existsSync(probeFile)
      ? JSON.parse(readFileSync(probeFile, "utf8"))
      : undefined;
  } catch {
    return undefined; // replaced while read
  }
}
