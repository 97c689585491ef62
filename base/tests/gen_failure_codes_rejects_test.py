#!/usr/bin/env python3
"""Runs the failure-code generator on broken copies of the shared list: each
must stop the build with a message naming the problem and write nothing; the
real list must pass."""

import copy
import json
import os
import subprocess
import sys
import tempfile

GENERATOR, DATA = sys.argv[1], sys.argv[2]


def run(data_text):
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "codes.json"), os.path.join(tmp, "failure_codes.h")
        with open(src, "w", encoding="utf-8") as f:
            f.write(data_text)
        r = subprocess.run([sys.executable, GENERATOR, src, dst], capture_output=True, text=True)
        return r.returncode, r.stderr, os.path.exists(dst)


def code_twice(d):
    d["codes"].append(dict(d["codes"][0]))


def lower_case_code(d):
    d["codes"][0]["code"] = "cloud_stale_account"


def no_meaning(d):
    d["codes"][1]["meaning"] = " "


def extra_member(d):
    d["codes"][2]["text"] = "shown"


def extra_top_level_member(d):
    d["version"] = 2


def empty_list(d):
    d["codes"] = []


CASES = [
    (code_twice, "code CLOUD_STALE_ACCOUNT is listed twice"),
    (lower_case_code, "bad code 'cloud_stale_account'"),
    (no_meaning, "has no meaning"),
    (extra_member, 'codes[2] must be an object with exactly "code" and "meaning"'),
    (extra_top_level_member, 'exactly "about" and "codes"'),
    (empty_list, '"codes" must be a non-empty list'),
]


def main():
    with open(DATA, encoding="utf-8") as f:
        text = f.read()
    base = json.loads(text)
    failures = []
    code, err, written = run(text)
    if code != 0 or not written:
        failures.append(f"real list refused: {err}")
    for mutate, expected in CASES:
        d = copy.deepcopy(base)
        mutate(d)
        code, err, written = run(json.dumps(d))
        if code == 0 or written or expected not in err:
            failures.append(f"{mutate.__name__}: exit {code}, output written {written}, stderr:\n{err}")
    code, err, _ = run(text.replace('"codes": [', '"codes": [], "codes": [', 1))
    if code == 0 or "'codes' stands twice" not in err:
        failures.append(f"duplicate JSON key accepted: {err}")
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
