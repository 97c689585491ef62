"""The check each data generator's rejection test makes: the real data passes,
and every broken copy stops the generator with a message naming the problem
and writes nothing. Imported by the tests from beside the generator."""

import copy
import json
import os
import subprocess
import sys
import tempfile


def run(generator, data_text, output_name):
    """Runs the generator on the text; returns (exit code, stderr, output written)."""
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "data.json"), os.path.join(tmp, output_name)
        with open(src, "w", encoding="utf-8") as f:
            f.write(data_text)
        r = subprocess.run([sys.executable, "-B", generator, src, dst], capture_output=True, text=True)
        return r.returncode, r.stderr, os.path.exists(dst)


def check_rejections(generator, data_path, output_name, cases, text_cases=()):
    """cases: (mutate(data), expected message); text_cases: (edit(text),
    expected message), for breakage a parsed copy cannot hold, such as a key
    given twice. Prints each miss; returns the test's exit status."""
    with open(data_path, encoding="utf-8") as f:
        text = f.read()
    base = json.loads(text)
    failures = []
    code, err, written = run(generator, text, output_name)
    if code != 0 or not written:
        failures.append(f"real data refused: {err}")
    broken = [(mutate.__name__, expected, json.dumps(mutated(base, mutate))) for mutate, expected in cases]
    broken += [(edit.__name__, expected, edit(text)) for edit, expected in text_cases]
    for name, expected, data_text in broken:
        code, err, written = run(generator, data_text, output_name)
        if code == 0 or written or expected not in err:
            failures.append(f"{name}: exit {code}, output written {written}, stderr:\n{err}")
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


def mutated(base, mutate):
    d = copy.deepcopy(base)
    mutate(d)
    return d
