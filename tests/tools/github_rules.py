#!/usr/bin/env python3
"""GitHub's rules as the workflow model (tests/workflow_model.py) has them:
what an expression evaluates to, and a job's matrix combinations, each row
with what GitHub gives; and the files a step's shell text writes.

  github_rules.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, summary  # noqa: E402
import workflow_model  # noqa: E402


# Expressions as GitHub evaluates them, each with its value: the model of the
# workflow's conditions answers these. A context's missing key is null. The
# values are the ones GitHub's own evaluator, @actions/expressions, gives.
COMPARISONS = [
    ("matrix.n == 1", {"n": 1}, True),
    ("matrix.n == 1", {}, False),
    ("matrix.n < 1", {}, True),
    ("matrix.n >= 1", {"n": "2"}, True),
    ("1 == '1'", {}, True),
    ("null == 0", {}, True),
    ("'' == 0", {}, True),
    ("true == 1", {}, True),
    ("false == ''", {}, True),
    ("true < 2", {}, True),
    ("'Debian:12' == 'debian:12'", {}, True),
    ("'abc' < 'ABD'", {}, True),
    ("'10' < '9'", {}, True),
    ("'10' < 9", {}, False),
    ("'x' == 0", {}, False),
    ("'x' != 0", {}, True),
    ("'x' < 1 || 'x' >= 1", {}, False),
    ("null == null", {}, True),
    ("null < null", {}, False),
    ("matrix == matrix", {"n": 1}, True),
    ("matrix < matrix", {"n": 1}, False),
    ("'a' < '_'", {}, True),
    # && and || give one of their operands, not a boolean.
    ("0 && 'x'", {}, 0),
    ("'x' && 0", {}, 0),
    ("1 && 'x'", {}, "x"),
    ("null && 'x'", {}, None),
    ("'0' && 'x'", {}, "x"),
    ("'' || 'x'", {}, "x"),
    ("'a' || 'x'", {}, "a"),
    ("0 || ''", {}, ""),
    ("false || 0 || 'x'", {}, "x"),
    ("'' || 'x' && 0", {}, 0),
    ("matrix.os || 'none'", {}, "none"),
    ("matrix.os || 'none'", {"os": "debian:12"}, "debian:12"),
    ("matrix.n || 'x'", {"n": float("nan")}, "x"),
    # A string compared with a number is read as one.
    ("' 1 ' == 1", {}, True),
    ("'\t1\n' == 1", {}, True),
    ("'  ' == 0", {}, True),
    ("'010' == 10", {}, True),
    ("'+5' == 5", {}, True),
    ("'.5' == 0.5", {}, True),
    ("'1e3' == 1000", {}, True),
    ("'0x1f' == 31", {}, True),
    ("'0o17' == 15", {}, True),
    ("'Infinity' > 1000", {}, True),
    ("'-0x10' < 0", {}, False),
    ("'0x' == 0", {}, False),
    ("'0o8' == 8", {}, False),
    ("'12abc' == 12", {}, False),
    ("'1_000' == 1000", {}, False),
    ("'infinity' > 1000", {}, False),
    ("'inf' > 1000", {}, False),
    ("'x' <= 0", {}, False),
    ("'x' > 0", {}, False),
    ("matrix.n == 16", {"n": "0x10"}, True),
    ("matrix.n > 1", {"n": "abc"}, False),
    ("matrix.n <= 1", {"n": "abc"}, False),
    # A function reads its arguments as text, ignoring case.
    ("startsWith(matrix.os, 'n')", {}, False),
    ("startsWith(true, 'T')", {}, True),
    ("endsWith(1.50, '.5')", {}, True),
    ("contains(2.0, '.')", {}, False),
    ("contains(matrix, 'n')", {"n": 1}, False),
    ("contains(matrix.os, 'Debian:12')", {"os": ["debian:12", "debian:13"]}, True),
    ("contains(matrix.os, 'debian')", {"os": ["debian:12"]}, False),
]


def check_comparisons():
    """Each expression of COMPARISONS has GitHub's value in the workflow model."""
    for expression, matrix, want in COMPARISONS:
        try:
            have = workflow_model.value(expression, {"matrix": matrix})
        except TypeError as e:
            have = e
        same = workflow_model.kind(have) == workflow_model.kind(want) and have == want
        check("the workflow model: %r is %r for the matrix %s" % (expression, want, matrix),
              same, have)


# Matrices and the combinations GitHub runs of them: the axes crossed, the
# first outermost; exclude taken out first, on a partial match; then each
# include added to every crossed combination whose own values it keeps (and
# over what an earlier include added), or else a combination of its own.
MATRICES = [
    ("no matrix", None, [{}]),
    ("one axis", {"image": ["debian:12", "debian:13"]},
     [{"image": "debian:12"}, {"image": "debian:13"}]),
    ("two axes", {"os": ["x", "y"], "cc": ["gcc", "clang"]},
     [{"os": "x", "cc": "gcc"}, {"os": "x", "cc": "clang"}, {"os": "y", "cc": "gcc"},
      {"os": "y", "cc": "clang"}]),
    ("include alone", {"include": [{"runner": "a", "preset": "p"}, {"runner": "b"}]},
     [{"runner": "a", "preset": "p"}, {"runner": "b"}]),
    ("an include with a new key, on every combination",
     {"image": ["12", "13"], "include": [{"arch": "x86"}]},
     [{"image": "12", "arch": "x86"}, {"image": "13", "arch": "x86"}]),
    ("GitHub's own example of include",
     {"fruit": ["apple", "pear"], "animal": ["cat", "dog"],
      "include": [{"color": "green"}, {"color": "pink", "animal": "cat"},
                  {"fruit": "apple", "shape": "circle"}, {"fruit": "banana"},
                  {"fruit": "banana", "animal": "cat"}]},
     [{"fruit": "apple", "animal": "cat", "color": "pink", "shape": "circle"},
      {"fruit": "apple", "animal": "dog", "color": "green", "shape": "circle"},
      {"fruit": "pear", "animal": "cat", "color": "pink"},
      {"fruit": "pear", "animal": "dog", "color": "green"},
      {"fruit": "banana"}, {"fruit": "banana", "animal": "cat"}]),
    ("exclude of one combination",
     {"os": ["x", "y"], "cc": ["gcc", "clang"], "exclude": [{"os": "y", "cc": "clang"}]},
     [{"os": "x", "cc": "gcc"}, {"os": "x", "cc": "clang"}, {"os": "y", "cc": "gcc"}]),
    ("exclude on a partial match",
     {"os": ["x", "y"], "cc": ["gcc", "clang"], "exclude": [{"os": "x"}]},
     [{"os": "y", "cc": "gcc"}, {"os": "y", "cc": "clang"}]),
    ("include puts back what exclude took out",
     {"os": ["x", "y"], "exclude": [{"os": "y"}], "include": [{"os": "y", "extra": 1}]},
     [{"os": "x"}, {"os": "y", "extra": 1}]),
]


def check_matrices():
    """Each matrix of MATRICES has GitHub's combinations in the workflow model."""
    for what, matrix, want in MATRICES:
        job = {"strategy": {"matrix": matrix}} if matrix else {}
        have = workflow_model.combinations(job)
        check("the workflow model: %s: the combinations GitHub runs" % what,
              have == want, have)


# A step's shell text, and each file it writes with the command whose output
# goes there, in the ways a shell writes one; /dev/null is no file.
WRITES = [
    ("sha256sum Merrowdyne-*.zip >SHA256SUMS\ncat SHA256SUMS",
     [("sha256sum Merrowdyne-*.zip", "SHA256SUMS")]),
    ("sha256sum a.zip >> SHA256SUMS", [("sha256sum a.zip", "SHA256SUMS")]),
    ("sha256sum a.zip | tee SHA256SUMS", [("sha256sum a.zip", "SHA256SUMS")]),
    ("sha256sum a.zip | tee -a SHA256SUMS >/dev/null", [("sha256sum a.zip", "SHA256SUMS")]),
    ("sha256sum *.zip | sort | tee SUMS all.txt",
     [("sha256sum *.zip", "SUMS"), ("sha256sum *.zip", "all.txt")]),
    ('.ci/release-notes "$TAG" 2>&1 >"notes.md"', [('.ci/release-notes "$TAG"', "notes.md")]),
    ("sha256sum \\\n  a.zip >S && gh release view v1 >/dev/null 2>&1; ls | tee -a list",
     [("sha256sum a.zip", "S"), ("ls", "list")]),
    ("if gh release view v1 >/dev/null; then cat SUMS; fi", []),
]


def check_writes():
    """Each script of WRITES writes its files in the workflow model."""
    for script, want in WRITES:
        have = workflow_model.writes(script)
        check("the workflow model: %r writes %s" % (script, want), have == want, have)


def main():
    check_comparisons()
    check_matrices()
    check_writes()
    return summary()


if __name__ == "__main__":
    sys.exit(main())
