// The X screen as the capture suites read it: xdotool, the program's
// windows by its pid, a PNG's pixels and one pixel of the screen through
// ImageMagick, and the colours of the capture peer's window of four
// quadrants.
import { execFileSync } from "node:child_process";

export const xdotool = (...args) =>
  execFileSync("xdotool", args.map(String), {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "pipe"],
  }).trim();

// The program's visible windows (its top-level windows carry its pid in
// _NET_WM_PID) with their places and names.
export function windowsOfPid(pid) {
  let ids;
  try {
    ids = xdotool("search", "--all", "--onlyvisible", "--pid", pid, "")
      .split("\n")
      .filter(Boolean);
  } catch {
    return []; // xdotool answers 1 when nothing matches
  }
  const found = [];
  for (const id of ids) {
    try {
      const out = xdotool("getwindowgeometry", "--shell", id);
      const value = (key) =>
        Number(out.match(new RegExp(`${key}=(-?\\d+)`))[1]);
      let name = "";
      try {
        name = xdotool("getwindowname", id);
      } catch {
        // a window without a name
      }
      found.push({
        id,
        x: value("X"),
        y: value("Y"),
        w: value("WIDTH"),
        h: value("HEIGHT"),
        name,
      });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// A PNG's size and its pixels as RGB bytes, through ImageMagick.
export function pixelsOf(source) {
  const [w, h] = execFileSync(
    "identify",
    ["-format", "%w %h", `png:${source}`],
    { encoding: "utf8" },
  )
    .trim()
    .split(" ")
    .map(Number);
  const rgb = execFileSync(
    "convert",
    [`png:${source}`, "-depth", "8", "rgb:-"],
    { maxBuffer: 64 << 20 },
  );
  return {
    w,
    h,
    at: (x, y) => [...rgb.subarray((y * w + x) * 3, (y * w + x) * 3 + 3)],
  };
}

// One pixel of the screen as the X server shows it.
export const screenPixel = (x, y) => [
  ...execFileSync("import", [
    "-window",
    "root",
    "-crop",
    `1x1+${x}+${y}`,
    "-depth",
    "8",
    "rgb:-",
  ]).subarray(0, 3),
];

// The capture peer's colour at a point of its window (`quadrants` its size).
export function quadrantColour(quadrants, x, y) {
  const right = x >= quadrants.w / 2;
  const bottom = y >= quadrants.h / 2;
  if (!bottom) return right ? [0, 255, 0] : [255, 0, 0];
  return right ? [255, 255, 0] : [0, 0, 255];
}
