"""Test names, groups, test binaries, cache variables and source paths: as the
trees, configured here afresh, list them, and as the source has them."""
import fnmatch
import re

from document import PLACEHOLDER, hold, quoted_commands


def check_trees(doc, facts):
    """Test names, labels, binaries, cache variables and source paths: the trees and the source."""
    trees = facts.trees
    every = trees.all_tests()
    source = "ctest's list of the %s tree, configured here afresh"
    given = quoted_commands(doc, facts)

    def found(regex):
        return [(m.groups(), line) for command, line in given for m in re.finditer(regex, command)]
    for (preset, regex), line in found(r"ctest --preset (\w+).*? -R '?([^'\s]+)'?"):
        if PLACEHOLDER.search(regex):
            continue
        hold(doc, line, "ctest -R %s finds a test of the %s tree" % (regex, preset),
             any(re.search(regex, t) for t in trees.tests.get(preset, ())), source % preset)
    for (preset, regex), line in found(r"ctest --preset (\w+).*? -L '?([^'\s]+)'?"):
        hold(doc, line, "ctest -L %s finds a group of the %s tree" % (regex, preset),
             any(re.search(regex, label) for label in trees.labels.get(preset, ())),
             source % preset, sorted(trees.labels.get(preset, ())))
    for (binary, pattern), line in found(r"(build/\S+) --gtest_filter='?([^'\s]+)'?"):
        preset = next((n for n, d in facts.binary_dirs.items() if binary.startswith(d + "/")), None)
        hold(doc, line, "--gtest_filter=%s finds a test of the %s tree"
             % (pattern, preset), any(fnmatch.fnmatchcase(t, p) for p in pattern.split(":")
                                      for t in trees.tests.get(preset, ())), source % preset)
    for span, line in doc.spans:
        if span in facts.cmake_commands or span in facts.helpers:
            continue
        if re.fullmatch(r"[a-z][a-z0-9]*(?:_[a-z0-9*-]+)+", span) and not PLACEHOLDER.search(span):
            hold(doc, line, "test %s is a test of a tree" % span,
                 any(fnmatch.fnmatchcase(t, span) for t in every),
                 "ctest's lists of the trees, configured here afresh",
                 do="name a test as `ctest -N` lists it, or write a CMake command as it is called")
    for (variable,), line in found(r"-D(\w+)="):
        hold(doc, line, "cache variable %s is a tree's" % variable,
             any(variable in c for c in trees.cache.values()), "the trees' CMakeCache.txt")
    # Paths of the source, first in a code span or a command line.
    tops = {p.split("/")[0] for p in facts.source_paths}
    for text, line in quoted_commands(doc, facts):
        word = (text.split() or [""])[0].rstrip(":,;")
        path = word.replace("\\", "/")
        if ("/" not in path or path.split("/")[0] not in tops or PLACEHOLDER.search(path)
                or "..." in path):
            continue
        hold(doc, line, "%s is in the source" % word,
             in_source(path, facts.source_paths), "the source tree")


def in_source(path, paths):
    """Whether a path, "*" and "?" as a glob takes them, names one of the source's paths."""
    regex = "".join("[^/]*" if c == "*" else "[^/]" if c == "?" else re.escape(c) for c in path)
    return any(re.fullmatch(regex + ("" if path.endswith("/") else "/?"), p) for p in paths)


CHECKS = [check_trees]

# The rows' own source: the paths their documents name, there or not.
ROW_FACTS = {"source_paths": {
    ".ci/release-notes", "host/plugin.cpp", "tools/build", "tools/test", "tests/unit/",
    "tests/lint/", "tests/tools/", "tests/contract/", "tests/harness/", "tests/docs/"}}

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # Names: a helper of the scripts is no test; a test is the trees'.
    ("CONTRIBUTING.md", "The helper `stand_in` puts a script in place of a tool.", None),
    ("CONTRIBUTING.md", "The test `game_identiti` runs one load.", (1, "ctest's lists")),
    ("README.md", "The source is in `host/plugin.cpp`.", None),
    ("README.md", "The source is in `host/plugins.cpp`.", (1, "source tree")),
    ("README.md", "The source is in `host/plugin`.", (1, "source tree")),
    ("CONTRIBUTING.md", "Run one with `ctest --preset mingw\n-R readme --output-on-failure`.",
     None),
    ("CONTRIBUTING.md", "Run one with `ctest --preset mingw\n-R readmee --output-on-failure`.",
     (1, "ctest's list of the mingw tree")),
]
