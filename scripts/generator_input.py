"""What the build's data generators share: the command line INPUT.json
OUTPUT, problems collected one line each, and a strict read of the JSON data,
in which a key given twice in one object is a problem rather than a silent
overwrite."""

import json
import sys


class Problems:
    def __init__(self):
        self.items = []

    def add(self, text):
        self.items.append(text)

    def check(self, condition, text):
        if not condition:
            self.add(text)
        return condition


def duplicates(values):
    """The values that stand more than once, each once, in first-seen order."""
    seen, dups = set(), []
    for v in values:
        if v in seen and v not in dups:
            dups.append(v)
        seen.add(v)
    return dups


def load_json(path, problems):
    """The data of the file; a key twice in one object is added to problems.
    An unreadable or malformed file raises OSError or ValueError."""

    def pairs_hook(pairs):
        for d in duplicates([k for k, _ in pairs]):
            problems.add(f"JSON key `{d}` stands twice in one object")
        return dict(pairs)

    with open(path, encoding="utf-8") as f:
        return json.load(f, object_pairs_hook=pairs_hook)


def generator_main(argv, usage, generate):
    """Runs generate(data, problems), which returns the output text, on the
    file argv[1] and writes argv[2]. Any problem stops it with one line per
    problem on standard error, and nothing is written."""
    if len(argv) != 3:
        print(f"usage: {usage}", file=sys.stderr)
        return 2
    src, dst = argv[1], argv[2]
    problems = Problems()
    try:
        data = load_json(src, problems)
    except (OSError, ValueError) as e:
        print(f"{src}: {e}", file=sys.stderr)
        return 1
    text = generate(data, problems)
    if problems.items:
        for item in problems.items:
            print(f"{src}: {item}", file=sys.stderr)
        return 1
    with open(dst, "w", encoding="utf-8") as f:
        f.write(text)
    return 0
