// The program's CPU time with the island open on the git tab against the
// island closed: the real program under Xvfb on a steady repository (5
// commits, 2 stashes, 4 changed files) named in the island's settings. The
// island is opened on the git tab and the pointer left over it for `seconds`
// (the board refreshes every 2 s), then moved away so that the island closes
// and the board stops, and left alone as long again. /proc/<pid>/stat gives
// the program's own user and system time and that of the children it reaped
// (the git runs).
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/island_git_cpu.mjs [seconds=120]
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import {
  nameRepositories,
  readProbe,
  startOnGitTab,
  xdo,
} from "../tests/e2e/island-git-tab.mjs";

const seconds = Number(process.argv[2] ?? 120);
const tick = 1000 / 100; // ms per clock tick (USER_HZ)
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The program's own CPU and that of its reaped children, in ms.
function cpuMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return {
    own: (Number(fields[11]) + Number(fields[12])) * tick, // utime + stime
    reaped: (Number(fields[13]) + Number(fields[14])) * tick, // cutime + cstime
  };
}

async function measure(pid) {
  const before = cpuMs(pid);
  await pause(seconds * 1000);
  const after = cpuMs(pid);
  const share = (ms) => `${((ms / (seconds * 1000)) * 100).toFixed(2)} %`;
  const own = after.own - before.own;
  const reaped = after.reaped - before.reaped;
  return { ownS: own / 1000, ownShare: share(own), reapedS: reaped / 1000, reapedShare: share(reaped) };
}

const home = mkdtempSync(join(tmpdir(), "zarp-bench-git-cpu-"));
const repo = join(home, "steady repo");
const probeFile = join(home, "island.json");
const git = (...args) =>
  execFileSync("git", ["-C", repo, ...args], { env: { ...process.env, HOME: home } });
writeFileSync(
  join(home, ".gitconfig"),
  "[user]\n\tname = Bench\n\temail = bench@example.com\n[init]\n\tdefaultBranch = main\n",
);
mkdirSync(repo);
git("init", "-q");
for (let i = 1; i <= 5; i++) {
  writeFileSync(join(repo, `file${i}.txt`), `version ${i}\n`);
  git("add", "-A");
  git("commit", "-qm", `Commit ${i}`);
}
for (let i = 1; i <= 2; i++) {
  writeFileSync(join(repo, "file1.txt"), `stashed ${i}\n`);
  git("stash", "-q");
}
for (let i = 1; i <= 3; i++) writeFileSync(join(repo, `file${i}.txt`), "changed\n");
writeFileSync(join(repo, "new.txt"), "new\n");
nameRepositories(home, [repo]);

const app = await startOnGitTab({ home, probeFile, env: { LANG: "C.UTF-8" }, firstStart: true });
try {
  await pause(5000); // the first refreshes and the island's motion are over
  const open = await measure(app.pid);
  if (readProbe(probeFile)?.tab !== 8 || !readProbe(probeFile)?.open) throw new Error("the git tab closed meanwhile");
  xdo("mousemove", "5", "1000");
  await app.waitFor(() => readProbe(probeFile)?.open === false, { what: "the island to close" });
  await pause(5000);
  const closed = await measure(app.pid);
  console.log(JSON.stringify({ seconds, load: loadavg().map((l) => l.toFixed(1)), open, closed }, null, 2));
} finally {
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}
