// The environment of a Chinese desktop for one suite. The machine may have no
// zh_CN locale installed: one is made from the locales package's sources into
// a folder of the suite's (glibc reads LOCPATH before its own locale archive),
// which needs no root. With a locale the C library has, the web view's
// languages are Chinese, and so the front end's, which the island and the
// other native surfaces follow; LANG alone, naming a locale the C library
// lacks, leaves all of them in English.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export function makeChineseLocale() {
  const folder = mkdtempSync(join(tmpdir(), "zarp-e2e-locales-"));
  execFileSync("localedef", ["-i", "zh_CN", "-f", "UTF-8", join(folder, "zh_CN.UTF-8")]);
  return {
    env: { LANG: "zh_CN.UTF-8", LANGUAGE: "", LC_ALL: "", LOCPATH: folder },
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}
