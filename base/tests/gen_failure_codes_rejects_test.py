#!/usr/bin/env python3
"""Runs the failure-code generator on broken copies of the shared list: each
must stop the build with a message naming the problem and write nothing; the
real list must pass."""

import os
import sys

GENERATOR, DATA = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.dirname(GENERATOR))
from generator_rejects import check_rejections  # noqa: E402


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


def codes_twice(text):
    return text.replace('"codes": [', '"codes": [], "codes": [', 1)


TEXT_CASES = [(codes_twice, "`codes` stands twice")]


if __name__ == "__main__":
    sys.exit(check_rejections(GENERATOR, DATA, "failure_codes.h", CASES, TEXT_CASES))
