#!/usr/bin/env python3
# The native stages of a start, from the launch of the process to the first
# page's bundle answered, for several programs started alternately and
# directly (no WebDriver between), each with build/bench/libstartup_trace.so
# preloaded. Each program keeps one home folder for all its starts, so after
# the first it starts as a returning user would. Medians per stage, in ms from
# the launch; the bare window (build/bench/bare_webview) stops at its page's
# request. Run under one display and session bus:
#   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session \
#     python3 bench/native_stages.py 15 build/bench/bare_webview build/src/zarp-calendar OTHER_PROGRAM
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
build = os.environ.get("ZARP_BUILD_DIR", os.path.join(here, "..", "build"))
tracer = os.path.abspath(os.path.join(build, "bench", "libstartup_trace.so"))
OWN = ("process-loaded", "gtk-init-end", "first-window", "load-uri", "qt-init-end")
STAGES = OWN + ("web-process", "index-request", "bundle-request", "bundle-answer")


def stage_of(line, program_pid):
    parts = line.split()
    if len(parts) < 3:
        return None, None
    at, stage, detail = float(parts[0]), parts[2], parts[3] if len(parts) > 3 else ""
    if int(parts[1]) == program_pid and stage in OWN:
        return stage, at
    if stage == "process-loaded" and detail.endswith("/WebKitWebProcess"):
        return "web-process", at
    if stage == "scheme-request" and detail.endswith("/index.html"):
        return "index-request", at
    if "/assets/index-" in detail and detail.endswith(".js"):
        return ("bundle-request" if stage == "scheme-request" else "bundle-answer"), at
    return None, None


def start(program, home, trace):
    run_dir = os.path.join(home, "run")
    os.makedirs(run_dir, exist_ok=True)
    os.chmod(run_dir, 0o700)
    env = dict(os.environ, LD_PRELOAD=tracer, ZARP_STARTUP_TRACE=trace, HOME=home, NO_AT_BRIDGE="1",
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=run_dir)
    launched = time.time() * 1000
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=home)
    bare = os.path.basename(program) == "bare_webview"
    seen = {}
    deadline = time.time() + 30
    while time.time() < deadline and "bundle-answer" not in seen and not (bare and "index-request" in seen):
        time.sleep(0.05)
        if os.path.exists(trace):
            for line in open(trace):
                stage, at = stage_of(line, process.pid)
                if stage and stage not in seen:
                    seen[stage] = at - launched
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    if os.path.exists(trace):
        os.remove(trace)
    return seen


def main():
    runs, programs = int(sys.argv[1]), [os.path.abspath(p) for p in sys.argv[2:]]
    work = tempfile.mkdtemp(prefix="zarp-native-stages-")
    results = {p: {s: [] for s in STAGES} for p in programs}
    try:
        for run in range(runs):
            for index, program in (list(enumerate(programs)) if run % 2 == 0 else list(enumerate(programs))[::-1]):
                seen = start(program, os.path.join(work, f"home-{index}"), os.path.join(work, "trace"))
                for stage, at in seen.items():
                    results[program][stage].append(at)
                time.sleep(0.5)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{runs} starts each, alternating; load average {' '.join(open('/proc/loadavg').read().split()[:3])}")
    for index, program in enumerate(programs):
        print(f"  [{index}] {program}")
    print(f"{'stage':16s}" + "".join(f"{'[' + str(i) + ']':>10s}" for i in range(len(programs))))
    for stage in STAGES:
        cells = [statistics.median(results[p][stage]) if results[p][stage] else float("nan") for p in programs]
        print(f"{stage:16s}" + "".join(f"{c:10.1f}" for c in cells))


if __name__ == "__main__":
    main()
