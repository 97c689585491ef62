// The float box's probe (ZARP_FLOATBOX_PROBE): the box writes what it shows
// after each of its frames and changes, unasked (unlike the island's probe,
// which answers asks), so it is read as the file stands.
import { readFileSync } from "node:fs";

// The box's state, or none before its first write or while the file is
// being replaced.
export function floatBoxProbeOf(probeFile) {
  try {
    return JSON.parse(readFileSync(probeFile, "utf8"));
  } catch {
    return undefined;
  }
}
